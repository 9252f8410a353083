// Checks the loopback servers themselves with an independent client (libcurl),
// so a fault in the engine tests points at the engine, not at its test bench.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace qt = quorvane::test_support;
using namespace std::chrono_literals;

namespace {

// Holds the result of one transfer; status stays 0 when no response head arrived, as the reset
// test checks.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
};

struct EasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

// Serves as the libcurl write and header callback: it appends the bytes to the string passed as
// user data and returns their count, because any other return makes curl abort the transfer.
size_t append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

Easy new_easy() {
    Easy easy(curl_easy_init());
    // Turns off signals, which libcurl may otherwise use for name-lookup time-outs and which do
    // not mix with the threads here; the 20 s cap keeps a broken server from stalling a test.
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 20000L);
    return easy;
}

// Uses the given handle, so repeated calls on one handle can reuse its cached connection; headers
// collects the raw header lines, including the status line.
Fetched fetch(CURL* curl, const std::string& url, const std::string& ca_file = "") {
    Fetched out;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
    // Without a CA file, curl keeps its default trust store, which does not contain the test CA.
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    out.code = curl_easy_perform(curl);
    // Read even after a failed transfer; curl reports 0 when no response head was received.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    return out;
}

Fetched fetch(const std::string& url, const std::string& ca_file = "") {
    Easy easy = new_easy();
    return fetch(easy.get(), url, ca_file);
}

// Does a plain blocking connect: it returns true once the TCP handshake completes, which a
// listening socket allows before any accept, while a bound but non-listening port refuses.
bool tcp_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Checks the request line and headers curl sent through the server's record; header lookup ignores
// case, hence HOST.
TEST(LoopbackServer, ServesAResponseAndRecordsTheRequest) {
    qt::Response response;
    response.header("Server", "Loopback/1").body = "hello";
    qt::LoopbackServer server(qt::serve(response));
    ASSERT_GT(server.port(), 0);

    Fetched got = fetch(server.base_url() + "/page?x=1");
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "hello");
    EXPECT_NE(got.headers.find("Server: Loopback/1"), std::string::npos);
    EXPECT_EQ(server.accepted_count(), 1);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/page?x=1");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].header("HOST"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(requests[0].header("X-Missing").has_value());
}

TEST(LoopbackServer, KeepAliveServesSeveralRequestsOnOneConnection) {
    qt::LoopbackServer server(qt::serve(qt::Router([](const qt::Request& request) {
        qt::Response response;
        response.body = "you asked for " + request.target;
        return response;
    })));
    // One easy handle for both fetches keeps the connection alive between them, so a single accept
    // serves both requests.
    Easy easy = new_easy();
    Fetched first = fetch(easy.get(), server.base_url() + "/one");
    Fetched second = fetch(easy.get(), server.base_url() + "/two");
    EXPECT_EQ(first.body, "you asked for /one");
    EXPECT_EQ(second.body, "you asked for /two");
    EXPECT_EQ(server.accepted_count(), 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(LoopbackServer, ClosingResponseMakesTheClientReconnect) {
    qt::Response response;
    response.body = "bye";
    // The server closes after its reply, so the second fetch on the same handle has to open a
    // second connection.
    response.close_connection = true;
    qt::LoopbackServer server(qt::serve(response));
    Easy easy = new_easy();
    EXPECT_EQ(fetch(easy.get(), server.base_url() + "/").body, "bye");
    EXPECT_EQ(fetch(easy.get(), server.base_url() + "/").body, "bye");
    EXPECT_EQ(server.accepted_count(), 2);
}

struct FramingCase {
    const char* name;
    qt::Framing framing;
    std::size_t chunk_size;
};

class Framings : public testing::TestWithParam<FramingCase> {};

TEST_P(Framings, BodyArrivesWhole) {
    qt::Response response;
    response.body = qt::filler(20000);
    // Each framing delimits the same 20000-byte body differently; 4093 does not divide 20000, so
    // the last chunk is short, at 3628 bytes.
    response.framing = GetParam().framing;
    response.chunk_size = GetParam().chunk_size;
    qt::LoopbackServer server(qt::serve(response));
    Fetched got = fetch(server.base_url() + "/");
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.body, response.body);
}

INSTANTIATE_TEST_SUITE_P(LoopbackServer, Framings,
                         testing::Values(FramingCase{"length", qt::Framing::content_length, 0},
                                         FramingCase{"chunked", qt::Framing::chunked, 1000},
                                         FramingCase{"chunked_odd", qt::Framing::chunked, 4093},
                                         FramingCase{"until_close", qt::Framing::until_close, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpResponses, ChunkedEncodingIsExact) {
    // Chunk sizes are in hex, and each piece holds at most the given size: 11 bytes in fives give
    // 5, 5 and 1, then the zero terminator; 26 bytes fit in one chunk of size 1a.
    EXPECT_EQ(qt::chunked("hello world", 5), "5\r\nhello\r\n5\r\n worl\r\n1\r\nd\r\n0\r\n\r\n");
    EXPECT_EQ(qt::chunked("", 5), "0\r\n\r\n");
    EXPECT_EQ(qt::chunked(std::string(26, 'x'), 100).substr(0, 4), "1a\r\n");
}

TEST(HttpResponses, HeadCarriesFramingUnlessGiven) {
    qt::Response response;
    response.status = 404;
    response.body = "abc";
    EXPECT_EQ(qt::serialize_head(response), "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\n");
    // An explicit Content-Length replaces the computed one rather than adding a second header.
    response.header("Content-Length", "99");
    EXPECT_EQ(qt::serialize_head(response), "HTTP/1.1 404 Not Found\r\nContent-Length: 99\r\n\r\n");
}

class Codings : public testing::TestWithParam<const char*> {};

TEST_P(Codings, ClientDecodesToThePlainBody) {
    std::string coding = GetParam();
    if (coding == "br" && !qt::brotli_available()) GTEST_SKIP() << "no brotli encoder in this build";
    const std::string plain = qt::filler(50000);
    qt::Response response = qt::encoded(plain, coding);
    // The filler must shrink to under a quarter of its size, which shows the body really was
    // encoded.
    EXPECT_LT(response.body.size(), plain.size() / 4);
    qt::LoopbackServer server(qt::serve(response));

    Easy easy = new_easy();
    // An empty string makes curl offer every encoding it supports and decode the reply before the
    // write callback sees it.
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    Fetched got = fetch(easy.get(), server.base_url() + "/");
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.body, plain);
}

INSTANTIATE_TEST_SUITE_P(HttpResponses, Codings, testing::Values("gzip", "deflate", "br"));

TEST(HttpResponses, RedirectIsFollowed) {
    qt::LoopbackServer server(qt::serve(qt::Router([](const qt::Request& request) {
        // curl resolves the relative Location against /old; the status checked is that of the
        // final response.
        if (request.target == "/old") return qt::redirect(302, "/new");
        qt::Response response;
        response.body = "arrived";
        return response;
    })));
    Easy easy = new_easy();
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    Fetched got = fetch(easy.get(), server.base_url() + "/old");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "arrived");
}

TEST(HttpResponses, SlowBodyArrivesWholeInPieces) {
    qt::Response response;
    response.body = qt::filler(1000);
    // Sends 1000 bytes in pieces of 100, with 20 ms pauses between them.
    qt::LoopbackServer server(qt::slow_body(response, 100, 20ms));
    auto start = std::chrono::steady_clock::now();
    Fetched got = fetch(server.base_url() + "/");
    EXPECT_EQ(got.body, response.body);
    // Nine pauses of 20 ms at least; a lower bound only.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 180ms);
}

TEST(HttpResponses, DelayedHeadersRunIntoAClientTimeout) {
    qt::Response response;
    qt::LoopbackServer server(qt::delay_headers(response, 3s));
    Easy easy = new_easy();
    // The client gives up at 300 ms, long before the 3 s delay ends; the server's destructor then
    // has to cut the handler's wait short.
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 300L);
    EXPECT_EQ(fetch(easy.get(), server.base_url() + "/").code, CURLE_OPERATION_TIMEDOUT);
}

TEST(HttpResponses, BrokenBodiesAreSeenAsPartial) {
    qt::Response response;
    response.body = "only this";
    {
        // The connection ends before the declared body is complete, which curl reports as a
        // partial file.
        qt::LoopbackServer server(qt::short_body(response, 5000));
        EXPECT_EQ(fetch(server.base_url() + "/").code, CURLE_PARTIAL_FILE);
    }
    {
        qt::LoopbackServer server(qt::close_after_headers(response));
        EXPECT_EQ(fetch(server.base_url() + "/").code, CURLE_PARTIAL_FILE);
    }
}

TEST(HttpResponses, ResetAndRawRepliesFailTheClient) {
    {
        qt::LoopbackServer server(qt::reset_on_accept());
        Fetched got = fetch(server.base_url() + "/");
        EXPECT_NE(got.code, CURLE_OK);
        // No status means no response head arrived; the accept count shows that the reset came
        // after the accept.
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(server.accepted_count(), 1);
    }
    {
        qt::LoopbackServer server(qt::raw_reply("this is not HTTP\r\n\r\n"));
        EXPECT_NE(fetch(server.base_url() + "/").code, CURLE_OK);
    }
}

TEST(LoopbackServer, StopsPromptlyWithStuckClients) {
    // Held in a unique_ptr so that reset() runs the destructor, and with it stop(), at a moment
    // the test can time.
    auto server = std::make_unique<qt::LoopbackServer>(qt::never_answer());
    std::string url = server->base_url() + "/";
    // The client runs on its own thread and blocks waiting for an answer; the 100 ms sleep gives
    // it time to send its request.
    auto client = std::async(std::launch::async, [url] { return fetch(url).code; });
    ASSERT_TRUE(server->wait_for_accepted(1));
    std::this_thread::sleep_for(100ms);

    auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Ten seconds is below the client's own 20 s time-out, so the client must end because the
    // server closed its side.
    ASSERT_EQ(client.wait_for(10s), std::future_status::ready);
    EXPECT_NE(client.get(), CURLE_OK);
}

TEST(LoopbackServer, StopsPromptlyWithSilentConnection) {
    auto server = std::make_unique<qt::LoopbackServer>(qt::accept_and_hold());
    // tcp_connect closes its socket at once; the connection still held on the server side must not
    // keep stop() from returning.
    ASSERT_TRUE(tcp_connect(server->port()));
    ASSERT_TRUE(server->wait_for_accepted(1));
    auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(TcpHelpers, AcceptOnlyListenerCountsAndRefusingPortRefuses) {
    qt::AcceptOnlyListener listener;
    // With the default limit of 0 the listener never stops listening, so all three connects
    // succeed.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tcp_connect(listener.port()));
    EXPECT_TRUE(listener.wait_for_accepted(3));
    EXPECT_EQ(listener.accepted_count(), 3);

    qt::RefusingPort refusing;
    EXPECT_FALSE(tcp_connect(refusing.port()));
    // The bound but non-listening port refuses both a bare connect and curl.
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(refusing.port()) + "/").code, CURLE_COULDNT_CONNECT);
}

TEST(TcpHelpers, ListenerCanStopListeningAfterSomeAccepts) {
    qt::AcceptOnlyListener listener(1);
    EXPECT_TRUE(tcp_connect(listener.port()));
    // Waits for the first accept before the second attempt, which is then refused.
    ASSERT_TRUE(listener.wait_for_accepted(1));
    EXPECT_FALSE(tcp_connect(listener.port()));
    EXPECT_EQ(listener.accepted_count(), 1);
}

TEST(TestCertificates, GoodCertificateIsTrustedThroughTheCa) {
    const auto& certs = qt::TestCertificates::shared();
    qt::Response response;
    response.body = "secure";
    qt::LoopbackServer server(qt::serve(response), certs.server());
    EXPECT_TRUE(server.is_tls());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Fetched got = fetch("https://" + std::string(host) + ":" + std::to_string(server.port()) + "/", certs.ca_file());
        ASSERT_EQ(got.code, CURLE_OK) << host << ": " << curl_easy_strerror(got.code);
        EXPECT_EQ(got.body, "secure");
    }
}

TEST(TestCertificates, BadCertificatesAreRejected) {
    const auto& certs = qt::TestCertificates::shared();
    // Each identity fails a different check against the test CA: no chain to it, a name other than
    // localhost, and a validity period already past.
    for (const auto* identity : {&certs.self_signed(), &certs.wrong_name(), &certs.expired()}) {
        qt::LoopbackServer server(qt::serve(qt::Response{}), *identity);
        Fetched got = fetch("https://localhost:" + std::to_string(server.port()) + "/", certs.ca_file());
        EXPECT_EQ(got.code, CURLE_PEER_FAILED_VERIFICATION) << identity->cert_file;
    }
}

TEST(TestCertificates, WrongNameCertificateIsGoodForItsOwnName) {
    const auto& certs = qt::TestCertificates::shared();
    qt::LoopbackServer server(qt::serve(qt::Response{}), certs.wrong_name());
    Easy easy = new_easy();
    std::string route = std::string(qt::TestCertificates::OTHER_NAME) + ":" + std::to_string(server.port()) +
                        ":127.0.0.1";
    curl_slist* resolve = curl_slist_append(nullptr, route.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolve);
    Fetched got = fetch(easy.get(),
                        "https://" + std::string(qt::TestCertificates::OTHER_NAME) + ":" +
                            std::to_string(server.port()) + "/",
                        certs.ca_file());
    // The list is freed only after the transfer, because curl reads it while the transfer runs.
    curl_slist_free_all(resolve);
    EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
}
