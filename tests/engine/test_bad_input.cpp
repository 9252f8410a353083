// Whatever is typed into the URL field reaches the engine unchanged (less
// surrounding blanks): a table of odd inputs, each of which must end in a
// result, a "Test failed: " message or the URL splitter's own error, never in
// a crash, a hang or traffic off this machine (see loopback_only_network.h).

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <string>
#include <vector>

#include "core/url_mask.h"
#include "hostile_support.h"
#include "support/loopback_only_network.h"

namespace {

// The window runs in the user's locale, which Qt sets up; libcurl's IDN
// conversion reads host names in that encoding.
const bool utf8_locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

using quorvane::loopback_only::off_loopback_connects;
using quorvane::loopback_only::refused_lookups;

}  // namespace

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const std::string PAGE_BODY = "bad input, good page";

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// The URL as the result must name it: the scheme in lower case, or "https://"
// added, and a password masked.
std::string tested_url(const std::string& typed) {
    std::string lowered = typed.substr(0, 8);
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lowered.starts_with("http://")) return mask_url_password("http://" + typed.substr(7));
    if (lowered.starts_with("https://")) return mask_url_password("https://" + typed.substr(8));
    return mask_url_password("https://" + typed);
}

struct BadInput {
    const char* name;
    std::string url;
    Ending expected;
};

std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

const BadInput CASES[] = {
    // Blank and long.
    {"empty", "", Ending::failure},
    {"one_space", " ", Ending::failure},
    {"spaces_around_a_host", "   localhost   ", Ending::failure},
    {"space_inside_the_host", "http://local host/", Ending::failure},
    {"host_of_64_kib", "http://" + repeated('a', 64 * 1024) + "/", Ending::failure},
    {"path_of_64_kib", "http://localhost/" + repeated('p', 64 * 1024), Ending::result},
    {"query_of_64_kib_without_scheme", "localhost/?" + repeated('q', 64 * 1024), Ending::result},
    // Control characters, a header injection among them.
    {"crlf_header_injection", "http://localhost/\r\nX-Injected: yes", Ending::failure},
    {"line_feed_in_the_host", "http://local\nhost/", Ending::failure},
    {"tab_in_the_path", "http://localhost/a\tb", Ending::failure},
    {"control_byte_in_the_host", "http://local\x01host/", Ending::failure},
    {"delete_byte_in_the_path", "http://localhost/\x7f", Ending::failure},
    {"nul_in_the_path", std::string("http://localhost/a\0b", 20), Ending::failure},
    {"nul_in_the_host", std::string("http://local\0host/", 18), Ending::failure},
    // Host names outside ASCII: converted to their ASCII form and fetched
    // (libcurl reads them in the locale's encoding, UTF-8 as in the window).
    {"idn_host", "http://b\xc3\xbc" "cher.example/", Ending::result},
    {"idn_host_in_japanese", "http://\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/", Ending::result},
    {"invalid_utf8_host", "http://\xff\xfe\xfd/", Ending::failure},
    {"emoji_host_without_scheme", "\xf0\x9f\x9a\x80.example/", Ending::failure},
    // User information.
    {"user_and_password", "http://user:secret@localhost/", Ending::result},
    {"empty_user", "http://@localhost/", Ending::result},
    {"user_with_an_at_sign", "http://a@b@localhost/", Ending::failure},
    {"user_without_a_host", "http://user@/", Ending::failure},
    // IPv6 literals.
    {"ipv6_in_brackets", "http://[::1]/", Ending::result},
    {"ipv6_in_brackets_with_a_port", "http://[::1]:8080/", Ending::result},
    {"ipv6_without_brackets", "http://::1/", Ending::failure},
    {"ipv6_without_brackets_or_scheme", "::1", Ending::failure},
    {"ipv6_with_a_zone", "http://[fe80::1%25lo]/", Ending::result},
    {"doubled_brackets", "http://[[::1]]/", Ending::failure},
    {"open_bracket_only", "http://[::1/", Ending::split_error},
    {"close_bracket_only", "http://::1]/", Ending::split_error},
    {"open_bracket_without_scheme", "[::1", Ending::split_error},
    {"bracket_in_the_user_part", "http://us[er@localhost/", Ending::split_error},
    {"port_out_of_range", "http://localhost:99999/", Ending::failure},
    {"port_not_a_number", "http://localhost:http/", Ending::failure},
    // Scheme spellings. "http://" and "https://" in any case are taken as
    // schemes; anything else gets "https://" in front.
    {"http", "http://localhost/", Ending::result},
    {"https", "https://localhost/", Ending::result},
    {"no_scheme", "localhost/", Ending::result},
    {"upper_case_http", "HTTP://localhost/", Ending::result},
    {"mixed_case_https", "hTtPs://localhost/", Ending::result},
    {"one_slash", "https:/localhost/", Ending::failure},
    {"no_slash", "https:localhost/", Ending::failure},
    // libcurl reads past the third slash to the host.
    {"three_slashes", "http:///localhost/", Ending::result},
    {"scheme_relative", "//localhost/", Ending::failure},
    {"colon_slash_slash_only", "://localhost/", Ending::failure},
    {"ftp", "ftp://localhost/", Ending::failure},
    {"file", "file:///etc/passwd", Ending::failure},
    {"websocket", "ws://localhost/", Ending::failure},
    {"javascript", "javascript:alert(1)", Ending::failure},
    // "https://" + this is user "mailto", password "someone", host localhost.
    {"mailto", "mailto:someone@localhost", Ending::result},
    {"data", "data:text/html,hello", Ending::failure},
    {"scheme_with_a_leading_space", " http://localhost/", Ending::failure},
};

class BadInputTest : public testing::TestWithParam<BadInput> {
protected:
    BadInputTest()
        : http(ts::serve(page(PAGE_BODY))),
          https(ts::serve(page(PAGE_BODY)), ts::TestCertificates::shared().server()) {}

    EngineOptions options() const {
        EngineOptions options;
        // Every GET lands on one of the two servers, whatever host it names.
        options.connect_to = {":443:127.0.0.1:" + std::to_string(https.port()),
                              "::127.0.0.1:" + std::to_string(http.port())};
        options.ca_file = ts::TestCertificates::shared().ca_file();
        options.probe_port = probes.port();
        options.probe_timeout = 300ms;
        options.probe_pause = 1ms;
        options.lookup_timeout = 300ms;
        options.request_timeout = 2s;
        return options;
    }

    std::vector<ts::Request> all_requests() const {
        auto requests = http.requests();
        const auto secure = https.requests();
        requests.insert(requests.end(), secure.begin(), secure.end());
        return requests;
    }

    ts::LoopbackServer http;
    ts::LoopbackServer https;
    ts::AcceptOnlyListener probes;
};

TEST_P(BadInputTest, EndsInAResultTheFailureMessageOrTheSplitError) {
    const BadInput& c = GetParam();
    ASSERT_TRUE(utf8_locale);
    off_loopback_connects = 0;
    SpeedTester tester(options());
    ProgressLog log;
    const Outcome outcome = run_one(tester, c.url, &log);
    RecordProperty("outcome", outcome.ending == Ending::result ? "result" : outcome.message);

    ASSERT_NE(outcome.ending, Ending::other_error) << outcome.message;
    EXPECT_EQ(outcome.ending, c.expected) << "ended with " << ending_name(outcome.ending) << ": " << outcome.message;
    EXPECT_LT(outcome.elapsed, 30s);
    EXPECT_EQ(off_loopback_connects.load(), 0) << "a connection was tried off this machine";
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(), (Event{10, "Resolving DNS..."}));

    const std::string tested = tested_url(c.url);
    switch (outcome.ending) {
        case Ending::result: {
            EXPECT_EQ(outcome.result->url, tested);
            EXPECT_EQ(outcome.result->status_code, 200);
            EXPECT_DOUBLE_EQ(outcome.result->metrics.page_size_mb, static_cast<double>(PAGE_BODY.size()) / MIB);
            break;
        }
        case Ending::failure:
            EXPECT_THAT(outcome.message, StartsWith("Test failed: "));
            EXPECT_GT(outcome.message.size(), std::string("Test failed: ").size());
            break;
        case Ending::split_error:
            EXPECT_THAT(outcome.message, Not(StartsWith("Test failed: ")));
            EXPECT_FALSE(outcome.message.empty());
            EXPECT_EQ(log.events.size(), 1u) << "nothing after the lookup report";
            EXPECT_EQ(probes.accepted_count(), 0);
            break;
        case Ending::cancelled:
        case Ending::other_error:
            break;
    }
    if (c.url.find('\0') != std::string::npos) {
        EXPECT_TRUE(all_requests().empty()) << "the URL up to its NUL was fetched in its place";
    }
    // Whatever was sent, nothing the user typed became a header of its own.
    for (const ts::Request& request : all_requests()) {
        EXPECT_FALSE(request.header("X-Injected").has_value()) << request.request_line;
        for (char ch : request.target) EXPECT_GT(static_cast<unsigned char>(ch), 0x20) << request.request_line;
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, BadInputTest, testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The stand-ins themselves: a name that would need DNS is refused, loopback
// passes, and the counter sees a connect off loopback.
TEST(BadInputGuards, RefuseNamesAndAddressesOffThisMachine) {
    addrinfo* found = nullptr;
    const int before = refused_lookups.load();
    EXPECT_EQ(getaddrinfo("example.invalid", nullptr, nullptr, &found), EAI_NONAME);
    EXPECT_EQ(refused_lookups.load(), before + 1);
    ASSERT_EQ(getaddrinfo("127.0.0.1", "80", nullptr, &found), 0);
    freeaddrinfo(found);

    off_loopback_connects = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
    EXPECT_EQ(off_loopback_connects.load(), 1);
    ::close(fd);
}

}  // namespace
}  // namespace quorvane::engine_tests
