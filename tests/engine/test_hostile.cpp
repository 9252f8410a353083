// Hostile servers: one table of servers that misbehave on purpose, each with
// the outcome the engine must give (a measured result or a "Test failed: "
// message), within its time-outs and without its memory growing with what
// the server sends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostile_support.h"

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// The no-data time-out of every case unless a case says otherwise.
constexpr auto TIMEOUT = 1s;
// A guard against a hang, far above what any case needs with TIMEOUT.
constexpr auto HANG_GUARD = 30s;

using ServerPtr = std::unique_ptr<ts::LoopbackServer>;

ServerPtr plain(ts::Handler handler) { return std::make_unique<ts::LoopbackServer>(std::move(handler)); }

ServerPtr tls(ts::Handler handler, const ts::TlsIdentity& (ts::TestCertificates::*identity)() const =
                                        &ts::TestCertificates::server) {
    return std::make_unique<ts::LoopbackServer>(std::move(handler), (ts::TestCertificates::shared().*identity)());
}

// Reads the request, then lets `send` write whatever it likes.
ts::Handler after_request(std::function<void(ts::Connection&)> send) {
    return [send = std::move(send)](ts::Connection& connection) {
        if (connection.read_request()) send(connection);
    };
}

std::string ok_head(const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nServer: hostile\r\n" + extra;
}

// Header lines of `line_size` bytes, to `total` bytes, then the end of the
// block (when the client is still reading) and a small body.
ts::Handler header_flood(std::size_t total, std::size_t line_size) {
    return after_request([total, line_size](ts::Connection& connection) {
        if (!connection.write(ok_head())) return;
        std::string block;
        for (std::size_t n = 0; block.size() + line_size <= 64 * 1024; ++n) {
            std::string line = "X-Filler-" + std::to_string(n) + ": ";
            line.append(line_size - line.size() - 2, 'f');
            block += line + "\r\n";
        }
        for (std::size_t sent = 0; sent < total; sent += block.size())
            if (!connection.write(block)) return;
        connection.write("Content-Length: 2\r\n\r\nok");
    });
}

// One header line of `size` bytes.
ts::Handler giant_header_line(std::size_t size) {
    return after_request([size](ts::Connection& connection) {
        if (!connection.write(ok_head("X-Giant: "))) return;
        const std::string piece(64 * 1024, 'g');
        for (std::size_t sent = 0; sent < size; sent += piece.size())
            if (!connection.write(piece)) return;
        connection.write("\r\nContent-Length: 2\r\n\r\nok");
    });
}

// The whole response, cut after `keep` bytes, then a reset.
ts::Handler reset_after(ts::Response response, std::size_t keep) {
    return after_request([bytes = ts::serialize(response), keep](ts::Connection& connection) {
        if (connection.write(std::string_view(bytes).substr(0, keep))) {
            connection.sleep_for(50ms);  // let the client read what came
            connection.reset();
        }
    });
}

// Headers with Content-Length of the body, then the body one byte each
// `pause`; with `stall_after` set, it falls silent for good after that many.
ts::Handler drip(std::string body, std::chrono::milliseconds pause, std::size_t stall_after = std::string::npos) {
    return after_request([body, pause, stall_after](ts::Connection& connection) {
        ts::Response head = page(body, "dripper");
        if (!connection.write(ts::serialize_head(head))) return;
        const std::size_t send = std::min(body.size(), stall_after);
        if (!connection.write_drip(std::string_view(body).substr(0, send), 1, pause)) return;
        if (send < body.size()) connection.sleep_for(10min);
    });
}

ts::Response gzip_labelled(std::string body) {
    ts::Response response = page(std::move(body), "hostile");
    response.header("Content-Encoding", "gzip");
    return response;
}

std::string zeros(std::size_t size) { return std::string(size, '\0'); }

enum class Url { http_localhost, https_localhost };

struct HostileCase {
    const char* name;
    std::function<ServerPtr()> server;
    Ending expected;
    // For a result: the body bytes the engine must count and the status.
    // A negative count -N: some bytes, but fewer than N.
    long long body_bytes = 0;
    int status = 200;
    // For a failure: a text the message must hold, if any.
    const char* message_part = "";
    // Whether the final headers arrive ("Downloading content..." reported).
    bool headers_arrive = false;
    Url url = Url::http_localhost;
    std::chrono::milliseconds timeout = TIMEOUT;
    long max_redirects = 5;
    // For a failure: how many requests the server may see at most.
    std::size_t max_requests = 1;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

const std::string PAGE = ts::filler(20000);

const HostileCase CASES[] = {
    // Silence.
    {"accepts_and_never_reads", [] { return plain(ts::accept_and_hold()); }, Ending::failure},
    {"reads_and_never_answers", [] { return plain(ts::never_answer()); }, Ending::failure},
    {"https_server_that_never_speaks_tls", [] { return plain(ts::accept_and_hold()); }, Ending::failure, 0, 200,
     "TLS handshake timed out", false, Url::https_localhost},
    // Cut short.
    {"headers_then_close", [] { return plain(ts::close_after_headers(page(PAGE))); }, Ending::failure, 0, 200, "",
     true},
    {"content_length_longer_than_body", [] { return plain(ts::short_body(page(PAGE), PAGE.size() * 4)); },
     Ending::failure, 0, 200, "", true},
    {"reset_in_the_middle_of_the_body",
     [] { return plain(reset_after(page(PAGE), ts::serialize_head(page(PAGE)).size() + PAGE.size() / 2)); },
     Ending::failure, 0, 200, "", true},
    {"reset_at_once", [] { return plain(ts::reset_on_accept()); }, Ending::failure, 0, 200, "", false,
     Url::http_localhost, TIMEOUT, 5, 0},
    {"closes_without_a_byte", [] { return plain(after_request([](ts::Connection&) {})); }, Ending::failure},
    // Broken framing.
    {"chunk_size_not_hex",
     [] { return plain(ts::raw_reply(ok_head("Transfer-Encoding: chunked\r\n\r\n") + "5\r\nhello\r\nzz\r\n")); },
     Ending::failure, 0, 200, "", true},
    {"chunk_longer_than_its_size",
     [] { return plain(ts::raw_reply(ok_head("Transfer-Encoding: chunked\r\n\r\n") + "5\r\nhello, world\r\n0\r\n\r\n")); },
     Ending::failure, 0, 200, "", true},
    {"chunk_size_overflows",
     [] {
         return plain(ts::raw_reply(ok_head("Transfer-Encoding: chunked\r\n\r\n") + "fffffffffffffffffffff\r\nx\r\n"));
     },
     Ending::failure, 0, 200, "", true},
    {"chunked_body_without_its_last_chunk",
     [] { return plain(ts::raw_reply(ok_head("Transfer-Encoding: chunked\r\n\r\n") + "5\r\nhello\r\n")); },
     Ending::failure, 0, 200, "", true},
    // Codings.
    // Nothing is decoded: what the label claims does not matter, the bytes
    // as sent are measured.
    {"gzip_label_on_a_plain_body", [] { return plain(ts::serve(gzip_labelled(PAGE))); }, Ending::result,
     static_cast<long long>(PAGE.size()), 200, "", true},
    // Whole framing around a coded stream that stops early: what came is measured.
    {"gzip_stream_cut_in_half",
     [] {
         const std::string packed = ts::gzip_encode(ts::filler(200000));
         return plain(ts::serve(gzip_labelled(packed.substr(0, packed.size() / 2))));
     },
     Ending::result, -200000, 200, "", true},
    // 256 MiB of zeros packed into some 256 KiB: counted as sent, never unpacked.
    {"gzip_bomb_is_counted_as_sent",
     [] { return plain(ts::serve(gzip_labelled(ts::gzip_encode(zeros(256u << 20))))); }, Ending::result, -(1 << 20),
     200, "", true},
    // Not HTTP.
    {"reply_that_is_not_http", [] { return plain(ts::raw_reply("SSH-2.0-OpenSSH_9.2\r\n\r\n")); }, Ending::failure},
    {"binary_noise", [] { return plain(ts::raw_reply(std::string("\x16\x03\x01\x00\xff\x00\x01\x02\x80", 9) + zeros(4096))); },
     Ending::failure},
    {"status_line_without_a_code", [] { return plain(ts::raw_reply("HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok")); },
     Ending::failure},
    // Oversized headers: several megabytes in one block, in many lines or
    // one, and a block that would never end.
    {"header_block_of_8_mib", [] { return plain(header_flood(8u << 20, 100)); }, Ending::failure},
    {"one_header_line_of_8_mib", [] { return plain(giant_header_line(8u << 20)); }, Ending::failure},
    {"header_block_of_512_mib", [] { return plain(header_flood(512u << 20, 1000)); }, Ending::failure},
    // Redirects.
    {"endless_redirect_loop", [] { return plain(ts::serve(ts::redirect(302, "/again"))); }, Ending::failure, 0, 200,
     "", false, Url::http_localhost, TIMEOUT, 5, 6},
    {"redirect_to_ftp", [] { return plain(ts::serve(ts::redirect(302, "ftp://localhost/file"))); }, Ending::failure},
    {"redirect_to_file", [] { return plain(ts::serve(ts::redirect(301, "file:///etc/passwd"))); }, Ending::failure},
    {"redirect_to_gopher", [] { return plain(ts::serve(ts::redirect(307, "gopher://localhost/"))); },
     Ending::failure},
    // Slow bodies: a steady drip is measured; a drip that stops fails after
    // the no-data time-out.
    {"body_dripping_one_byte_a_second", [] { return plain(drip("drip!!", 1s)); }, Ending::result, 6, 200, "", true,
     Url::http_localhost, 2500ms},
    // Slower on average than a byte a second, yet no wait reaches the time-out.
    {"body_dripping_a_byte_every_1500_ms", [] { return plain(drip("drip", 1500ms)); }, Ending::result, 4, 200, "",
     true, Url::http_localhost, 2s},
    {"drip_that_stops", [] { return plain(drip("drip!!", 300ms, 3)); }, Ending::failure, 0, 200,
     "No data received from the server", true},
    // TLS.
    {"tls_certificate_for_another_name",
     [] { return tls(ts::serve(page(PAGE)), &ts::TestCertificates::wrong_name); }, Ending::failure, 0, 200, "", false,
     Url::https_localhost, TIMEOUT, 5, 0},
    {"tls_certificate_expired", [] { return tls(ts::serve(page(PAGE)), &ts::TestCertificates::expired); },
     Ending::failure, 0, 200, "", false, Url::https_localhost, TIMEOUT, 5, 0},
    {"tls_certificate_self_signed", [] { return tls(ts::serve(page(PAGE)), &ts::TestCertificates::self_signed); },
     Ending::failure, 0, 200, "", false, Url::https_localhost, TIMEOUT, 5, 0},
    {"https_to_a_plain_http_server", [] { return plain(ts::serve(page(PAGE))); }, Ending::failure, 0, 200, "", false,
     Url::https_localhost, TIMEOUT, 5, 0},
    // The control row: the same road with a well-behaved server.
    {"well_behaved_https", [] { return tls(ts::serve(page(PAGE))); }, Ending::result, static_cast<long long>(PAGE.size()), 200, "", true,
     Url::https_localhost},
};

class HostileServer : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, EndsAsExpectedWithinItsTimeOutsAndBoundedMemory) {
    const HostileCase& c = GetParam();
    ts::AcceptOnlyListener probes;
    // Made first: what the server side prepares is not the engine's memory.
    ServerPtr server = c.server();
    PeakMemory memory;
    ASSERT_TRUE(memory.readable());
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.request_timeout = c.timeout;
    options.max_redirects = c.max_redirects;
    options.ca_file = ts::TestCertificates::shared().ca_file();
    // Both schemes of "localhost" reach this case's server.
    const std::string port = std::to_string(server->port());
    options.connect_to = {"localhost:80:127.0.0.1:" + port, "localhost:443:127.0.0.1:" + port};
    SpeedTester tester(options);
    ProgressLog log;

    const std::string url = c.url == Url::https_localhost ? "https://localhost/page" : "http://localhost/page";
    const Outcome outcome = run_one(tester, url, &log);

    RecordProperty("outcome", outcome.ending == Ending::result ? "result" : outcome.message);
    ASSERT_EQ(outcome.ending, c.expected) << "ended with " << ending_name(outcome.ending) << ": " << outcome.message;
    EXPECT_LT(outcome.elapsed, HANG_GUARD);
    if (c.expected == Ending::result) {
        const TestResult& result = *outcome.result;
        EXPECT_EQ(result.url, url);
        EXPECT_EQ(result.status_code, c.status);
        const double bytes = result.metrics.page_size_mb * MIB;
        if (c.body_bytes >= 0) {
            EXPECT_DOUBLE_EQ(bytes, static_cast<double>(c.body_bytes));
        } else {
            EXPECT_GT(bytes, 0.0);
            EXPECT_LT(bytes, static_cast<double>(-c.body_bytes));
        }
        EXPECT_GE(result.metrics.total_time_ms, result.metrics.connect_time_ms);
        EXPECT_EQ(log.events.back(), (Event{100, "Test complete!"}));
    } else {
        EXPECT_THAT(outcome.message, StartsWith("Test failed: "));
        EXPECT_GT(outcome.message.size(), std::string("Test failed: ").size()) << "no reason after the prefix";
        EXPECT_THAT(outcome.message, HasSubstr(c.message_part));
        EXPECT_EQ(log.index_of("Analyzing performance..."), -1) << "a failed test reported past the download";
        // A request the server has answered, even badly, is not sent again.
        EXPECT_LE(server->requests().size(), c.max_requests);
    }
    EXPECT_EQ(log.index_of("Downloading content...") != -1, c.headers_arrive);

    server->stop();
    const double growth = memory.growth_mib();
    EXPECT_LT(growth, MEMORY_GROWTH_LIMIT_MIB) << "peak memory rose by " << growth << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Engine, HostileServer, testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::engine_tests
