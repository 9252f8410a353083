// --json: one object per test on its own line, with the members, types and
// nulls scripts rely on; failures as objects of their own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/json_lines.h"
#include "support/test_certificates.h"

namespace quorvane::cli_tests {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Order is part of the format: keys_of is compared element by element, so reordering, renaming,
// adding or removing a member fails. A failed test's line has only url, timestamp and error
// instead.
const std::vector<std::string> RESULT_MEMBERS = {
    "url",          "timestamp",     "status_code",     "http_version",      "ip_address",       "grade",
    "download_speed_mbps", "latency_ms", "jitter_ms",   "dns_time_ms",       "ttfb_ms",          "total_time_ms",
    "page_size_mb", "page_bytes",    "server",          "recommendations",   "timeline",         "remote",
    "effective_url", "reused_connection", "content_encoding", "page", "audits"};
// The timeline's members are also checked in order. redirects is a count, compared with 0 and 1
// below, and the others are checked as numbers.
const std::vector<std::string> TIMELINE_MEMBERS = {"dns_ms",      "connect_ms",  "tls_ms",   "wait_ms",
                                                   "download_ms", "redirect_ms", "redirects"};

bool is_timestamp(const Json& value) {
    // The pattern is built once, on the first call. regex_match must match the whole string, so a
    // value with a zone, fractional seconds or a "T" between date and time is rejected.
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    return value.is_string() && std::regex_match(value.get<std::string>(), pattern);
}

// A body dripped over about 200 ms, so the download is long enough to time.
ts::Handler timed_page(std::size_t bytes) { return ts::slow_body(page(ts::filler(bytes)), bytes / 16, std::chrono::milliseconds(12)); }

TEST(CliJson, OneLineWithEveryMemberInOrderAndOfItsType) {
    // 65536 bytes go out in 16 chunks of 4096, one every 12 ms, about 190 ms in all. That is long
    // enough for download_speed_mbps and download_ms to come out above zero.
    Site site(timed_page(65536));
    const CliResult result = run_cli({"--json", site.url("/page")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    const Json& line = lines[0];
    EXPECT_THAT(keys_of(line), ElementsAreArray(RESULT_MEMBERS));

    EXPECT_EQ(line["url"], site.url("/page"));
    EXPECT_TRUE(is_timestamp(line["timestamp"])) << line["timestamp"];
    EXPECT_EQ(line["status_code"], 200);
    EXPECT_TRUE(line["status_code"].is_number_integer());
    EXPECT_EQ(line["http_version"], "HTTP/1.1");
    EXPECT_EQ(line["ip_address"], "127.0.0.1");
    EXPECT_TRUE(std::set<std::string>({"A+", "A", "B", "C", "D", "F"}).count(line["grade"].get<std::string>()));
    for (const char* figure : {"download_speed_mbps", "latency_ms", "jitter_ms", "dns_time_ms", "ttfb_ms",
                               "total_time_ms", "page_size_mb"}) {
        EXPECT_TRUE(line[figure].is_number()) << figure << " is " << line[figure];
    }
    EXPECT_GT(line["download_speed_mbps"].get<double>(), 0);
    EXPECT_GT(line["ttfb_ms"].get<double>(), 0);
    // page_bytes is the body size, 65536, written as an integer. page_size_mb is that over
    // 1048576, giving 0.0625, which a double holds exactly, so the comparison below can be exact.
    EXPECT_EQ(line["page_bytes"], 65536);
    EXPECT_TRUE(line["page_bytes"].is_number_integer());
    EXPECT_DOUBLE_EQ(line["page_size_mb"].get<double>(), 65536.0 / 1048576.0);
    // server holds the response's Server header as the loopback server sends it.
    EXPECT_EQ(line["server"], "QuorvaneLoopback/1.0");
    ASSERT_TRUE(line["recommendations"].is_array());
    for (const auto& advice : line["recommendations"]) EXPECT_TRUE(advice.is_string());

    const Json& timeline = line["timeline"];
    EXPECT_THAT(keys_of(timeline), ElementsAreArray(TIMELINE_MEMBERS));
    for (const auto& member : TIMELINE_MEMBERS) EXPECT_TRUE(timeline[member].is_number()) << member;
    EXPECT_EQ(timeline["tls_ms"], 0.0) << "plain http has no handshake";
    EXPECT_EQ(timeline["redirects"], 0);
    EXPECT_GT(timeline["download_ms"].get<double>(), 0);

    // remote is an object of the peer's ip and port, the port being the one the loopback server
    // listens on.
    EXPECT_EQ(line["remote"], Json({{"ip", "127.0.0.1"}, {"port", site.server.port()}}));
    EXPECT_EQ(line["effective_url"], site.url("/page"));
    // A single request on a new connection gives reused_connection false. The page sends no
    // content coding, so content_encoding is null rather than an empty string.
    EXPECT_EQ(line["reused_connection"], false);
    EXPECT_TRUE(line["content_encoding"].is_null());
}

TEST(CliJson, EncodedBodyNamesItsCodingAndCountsTheBytesOnTheWire) {
    const ts::Response zipped = ts::encoded(ts::filler(20000), "gzip");
    Site site(ts::serve(zipped));
    const CliResult result = run_cli({"--json", site.url("/zipped")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["content_encoding"], "gzip");
    // page_bytes counts the encoded bytes as sent, zipped.body.size(), not the 20000 they decode
    // to.
    EXPECT_EQ(lines[0]["page_bytes"], zipped.body.size());
}

TEST(CliJson, StatusIsReportedNotJudged) {
    ts::Response missing = page("<h1>gone</h1>");
    missing.status = 404;
    Site site(ts::serve(missing));
    const CliResult result = run_cli({"--json", site.url("/missing")});
    // A 404 is still a completed test: status 0, with the code only reported.
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status_code"], 404);
}

TEST(CliJson, HttpsAgainstTheGivenCaTimesTheHandshake) {
    const auto& certificates = ts::TestCertificates::shared();
    // The server presents a certificate from the shared test CA, and base_url points at this TLS
    // server.
    ts::LoopbackServer server(ts::serve(page("<p>secure</p>")), certificates.server());
    const std::string url = server.base_url() + "/";

    // --cacert names the test CA's file, so verification passes and the handshake's time shows in
    // tls_ms.
    const CliResult trusted = run_cli({"--json", "--cacert", certificates.ca_file(), url});
    ASSERT_EQ(trusted.exit_status, 0) << describe(trusted);
    const auto lines = json_lines(trusted);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0]["timeline"]["tls_ms"].get<double>(), 0);

    // The system's store does not know the test CA.
    const CliResult untrusted = run_cli({"--json", url});
    // A certificate that cannot be verified makes a failed test: status 1 and one line with an
    // error member.
    EXPECT_EQ(untrusted.exit_status, 1) << describe(untrusted);
    const auto failure = json_lines(untrusted);
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_TRUE(failure[0].contains("error"));
}

TEST(CliJson, FollowedRedirectIsCountedAndTheFinalUrlNamed) {
    Site site(ts::serve([](const ts::Request& request) {
        // Only "/old" redirects, so reaching "/new" takes exactly one hop.
        return request.target == "/old" ? ts::redirect(302, "/new") : page("<p>moved here</p>");
    }));
    const CliResult result = run_cli({"--json", site.url("/old")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    // url keeps the URL asked for, effective_url holds the one the redirect ended at, and the
    // hop's time is counted in redirect_ms.
    EXPECT_EQ(lines[0]["url"], site.url("/old"));
    EXPECT_EQ(lines[0]["effective_url"], site.url("/new"));
    EXPECT_EQ(lines[0]["timeline"]["redirects"], 1);
    EXPECT_GT(lines[0]["timeline"]["redirect_ms"].get<double>(), 0);
}

// One case of readings not made: whether the URL is site.url or site.unresolvable_url, the body
// size to serve, and which members must be null and which must be numbers.
struct UnmeasuredCase {
    const char* name;
    bool resolvable;
    std::size_t body_bytes;
    std::vector<std::string> null_members;
    std::vector<std::string> number_members;
};

class CliJsonUnmeasured : public ::testing::TestWithParam<UnmeasuredCase> {};

TEST_P(CliJsonUnmeasured, ReadingsNotMadeAreNull) {
    const UnmeasuredCase& c = GetParam();
    // A zero size serves an empty page at once; any other size is dripped through timed_page.
    Site site(c.body_bytes > 0 ? timed_page(c.body_bytes) : ts::serve(page("")));
    const CliResult result = run_cli({"--json", c.resolvable ? site.url("/") : site.unresolvable_url("/")});
    // Readings that could not be made still leave the status at 0, because a null member is not a
    // failure.
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    // Every member is still present and in order; unmeasured ones are null, not left out.
    EXPECT_THAT(keys_of(lines[0]), ElementsAreArray(RESULT_MEMBERS));
    for (const auto& member : c.null_members) EXPECT_TRUE(lines[0][member].is_null()) << member << " is " << lines[0][member];
    for (const auto& member : c.number_members) EXPECT_TRUE(lines[0][member].is_number()) << member << " is " << lines[0][member];
}

// Without a lookup, ip_address, dns_time_ms, latency_ms and jitter_ms are null, while the download
// and TTFB are still timed. With an empty body only download_speed_mbps is null, and page_size_mb
// stays a number.
const UnmeasuredCase UNMEASURED_CASES[] = {
    {"EverythingMeasured", true, 65536, {}, {"latency_ms", "jitter_ms", "dns_time_ms", "download_speed_mbps"}},
    {"NoLookupAndNoProbe", false, 65536, {"ip_address", "dns_time_ms", "latency_ms", "jitter_ms"},
     {"download_speed_mbps", "ttfb_ms"}},
    {"EmptyBody", true, 0, {"download_speed_mbps"}, {"latency_ms", "dns_time_ms", "page_size_mb"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliJsonUnmeasured, ::testing::ValuesIn(UNMEASURED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliJson, FailedTestIsAnObjectWithUrlTimestampAndTheWholeError) {
    ts::RefusingPort refused;
    const std::string down = "127.0.0.1:" + std::to_string(refused.port()) + "/down";
    const CliResult result = run_cli({"--json", "HTTP://" + down});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    // A failure line has exactly these three members, in this order, and none of the result
    // members.
    EXPECT_THAT(keys_of(lines[0]), ElementsAreArray(std::vector<std::string>{"url", "timestamp", "error"}));
    EXPECT_EQ(lines[0]["url"], "http://" + down) << "the URL as the engine tested it";
    EXPECT_TRUE(is_timestamp(lines[0]["timestamp"]));
    // A failure of a test that was started carries the "Test failed: " prefix.
    const std::string error = lines[0]["error"];
    EXPECT_THAT(error, StartsWith("Test failed: "));
    // The failure is also told on stderr, in one line.
    ASSERT_EQ(lines_of(result.err).size(), 1u) << result.err;
    // stderr repeats the same error text as the JSON, on its one line.
    EXPECT_THAT(result.err, HasSubstr(error));
}

TEST(CliJson, TimeoutBoundsTheWaitForASilentServer) {
    Site site(ts::never_answer());
    CliSetup setup;
    setup.limit = std::chrono::seconds(20);  // well short of the default 30 s wait
    // --timeout 1 must end the wait in about a second. If it were not applied, the 20 s limit
    // would stop the child and set killed_for_hanging.
    const CliResult result = run_cli({"--json", "--timeout", "1", site.url("/")}, setup);
    EXPECT_FALSE(result.killed_for_hanging) << "--timeout was not applied";
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0]["error"].get<std::string>(), StartsWith("Test failed: "));
}

TEST(CliJson, UnsplittableUrlFailsWithTheSplittersOwnMessage) {
    // The bracket is never closed, so the URL cannot be split into its parts. The error is the
    // splitter's own message, without the "Test failed: " prefix that failures of a started test
    // carry.
    const CliResult result = run_cli({"--json", "http://[::1/"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["url"], "http://[::1/");
    ASSERT_TRUE(lines[0]["error"].is_string());
    EXPECT_FALSE(lines[0]["error"].get<std::string>().empty());
    EXPECT_THAT(lines[0]["error"].get<std::string>(), ::testing::Not(StartsWith("Test failed: ")));
}

TEST(CliJson, EveryUrlGetsItsLineInOrderAndOneFailureFailsTheCommand) {
    Site site(ts::serve(page("<p>fine</p>")));
    ts::RefusingPort refused;
    const std::string down = "http://127.0.0.1:" + std::to_string(refused.port()) + "/down";
    // The refused URL sits between two good ones. Testing goes on after it, one line per URL in
    // argument order, and the single failure makes the status 1.
    const CliResult result = run_cli({"--json", site.url("/one"), down, site.url("/two")});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["url"], site.url("/one"));
    EXPECT_EQ(lines[0]["status_code"], 200);
    EXPECT_EQ(lines[1]["url"], down);
    EXPECT_TRUE(lines[1].contains("error"));
    EXPECT_EQ(lines[2]["url"], site.url("/two"));
    EXPECT_EQ(lines[2]["status_code"], 200);
}

TEST(CliJson, HostileHeaderTextStaysValidJson) {
    // A Server header holding a quote, a backslash, an ESC colour sequence, a tab and two bytes
    // that are not valid UTF-8.
    const std::string server = "Evil \"quoted\" \\ back\x1b[31m red\t\xff\xfe end";
    Site site(ts::serve(page("<p>x</p>", server)));
    const CliResult result = run_cli({"--json", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    // After parsing, the quote, backslash, ESC and tab come back unchanged, so they were escaped.
    // Each invalid byte becomes the three-byte UTF-8 form of U+FFFD, the replacement character, so
    // the line stays valid UTF-8.
    EXPECT_EQ(lines[0]["server"], "Evil \"quoted\" \\ back\x1b[31m red\t\xef\xbf\xbd\xef\xbf\xbd end");
}

TEST(CliJsonLine, IsOneLineWithEscapesAndShortestNumbers) {
    // Strings escape newline, quote and backslash. Numbers use the fewest digits that read back to
    // the same double: 9.5367431640625e-05, which is 100 / 1048576, keeps its exponent form; 12.0
    // keeps its ".0" so it stays a floating-point number; and the integer 3 is written without
    // one.
    cli::Json object = {{"text", "a\nb\"c\\"}, {"small", 9.5367431640625e-05}, {"whole", 12.0}, {"count", 3}};
    const std::string line = cli::json_line(object);
    EXPECT_EQ(line, "{\"text\":\"a\\nb\\\"c\\\\\",\"small\":9.5367431640625e-05,\"whole\":12.0,\"count\":3}\n");
    // Reading the line back gives the identical double, so the short form loses nothing.
    EXPECT_EQ(Json::parse(line)["small"].get<double>(), 9.5367431640625e-05);
}

// The bytes of a line for a given result, as scripts have parsed them so far:
// any change of a member, a name, a type or a number's form shows here.
cli::RunOutcome timed_run(double download_mbps, double ttfb_ms, const char* grade) {
    // Each reading has a distinct value so it can be found in the expected bytes.
    SpeedMetrics m;
    m.download_speed_mbps = download_mbps;
    m.latency_ms = 12.345678;
    m.jitter_ms = 0.1;
    m.dns_time_ms = 3.0;
    m.connect_time_ms = 40.25;
    m.ssl_time_ms = 7.5;
    m.ttfb_ms = ttfb_ms;
    m.total_time_ms = 1234.5;
    m.page_size_mb = 65536.0 / 1048576.0;
    // The arguments are, in order, URL, timestamp, IP, status, metrics, grade, a colour, server
    // and recommendations. Neither the colour nor status_reason appears in the expected line.
    TestResult result("https://example.test/a?b=1", "2026-12-17 05:06:07", "127.0.0.1", 200, m, grade, "#10B981",
                      "Loopback/1 \u26A1", {"\u26A1 Consider upgrading hosting or using a CDN"});
    result.status_reason = "OK";
    // The timeline takes its figures from details: connect_ms comes out as 2.25 from
    // details.connect_ms, while connect_time_ms, 40.25, appears nowhere in the line.
    result.details.dns_ms = 1.5;
    result.details.connect_ms = 2.25;
    result.details.tls_ms = 7.5;
    // Given as the integer 30, it is written as 30.0.
    result.details.wait_ms = 30;
    result.details.download_ms = 1190.125;
    result.details.redirect_ms = 3.125;
    result.details.redirect_count = 1;
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "::1";
    result.details.remote_port = 8443;
    result.details.reused_connection = true;
    result.details.effective_url = "https://example.test/final";
    result.details.content_encoding = "br";
    result.details.network_bytes = 65536;
    return result;
}

cli::RunOutcome unmeasured_run() {
    SpeedMetrics m;
    // With both flags false, latency_ms, jitter_ms, dns_time_ms and download_speed_mbps are
    // written as null, while ttfb_ms and total_time_ms keep their values.
    m.latency_measured = false;
    m.download_measured = false;
    m.ttfb_ms = 0.5;
    m.total_time_ms = 0.75;
    // The missing IP and server become null. Details left at their defaults give a timeline of
    // zeros and a null http_version, remote ip, remote port and effective_url.
    TestResult result("http://localhost/", "2026-12-17 05:06:08", std::nullopt, 404, m, "F", "#EF4444", std::nullopt,
                      {});
    result.status_reason = "Not Found";
    return result;
}

cli::RunOutcome failed_run() {
    // Of the four fields, only the URL, timestamp and message reach the line; the failure kind is
    // not written.
    return cli::TestFailure{"http://127.0.0.1:9/down", "2026-12-17 05:06:09",
                            "Test failed: Failed to connect to 127.0.0.1 port 9", FailureKind::connection_refused};
}

// The line with every result's "audits" member taken out, members in order.
Json without_audits(Json line) {
    // Only audits is removed from this object. The recursion into every member and array element
    // strips it from the per-run samples of a repeated-run line too.
    if (line.is_object()) {
        line.erase("audits");
        // items() yields references, so each member is replaced in place and the order of members
        // is kept.
        for (auto& [name, value] : line.items()) value = without_audits(value);
    } else if (line.is_array()) {
        for (auto& value : line) value = without_audits(value);
    }
    return line;
}

TEST(CliJsonLine, ResultsAreWrittenByteForByte) {
    // outcome holds the URL as given without a scheme, the number of runs and each run's outcome;
    // line is the exact output, newline included.
    struct Case {
        const char* what;
        cli::UrlOutcome outcome;
        std::string line;
    };
    // For three runs with one failed, median, min and max come from the two results only. Download
    // speeds of 40 and 50.5 give a median of 45.25, a min of 40.0 and a max of 50.5, and TTFB
    // values of 50 and 70.25 give a median of 60.125. The failure keeps its place in samples, and
    // the combined grade, A+, is neither sample's. When every run fails, the line carries runs,
    // the error and the samples, with no median, min or max.
    const Case cases[] = {
        {"every reading made", {"example.test/a?b=1", 1, {timed_run(42.125, 55.5, "A")}},
             R"({"url":"https://example.test/a?b=1","timestamp":"2026-12-17 05:06:07","status_code":200,"http_versio)"
             R"(n":"HTTP/2","ip_address":"127.0.0.1","grade":"A","download_speed_mbps":42.125,"latency_ms":12.345678)"
             R"(,"jitter_ms":0.1,"dns_time_ms":3.0,"ttfb_ms":55.5,"total_time_ms":1234.5,"page_size_mb":0.0625,"page)"
             R"(_bytes":65536,"server":"Loopback/1 ⚡","recommendations":["⚡ Consider upgrading hosting or using a CD)"
             R"(N"],"timeline":{"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":30.0,"download_ms":1190.125,"r)"
             R"(edirect_ms":3.125,"redirects":1},"remote":{"ip":"::1","port":8443},"effective_url":"https://example.)"
             R"(test/final","reused_connection":true,"content_encoding":"br","page":null})"
             "\n"},
        {"readings not made", {"localhost", 1, {unmeasured_run()}},
             R"({"url":"http://localhost/","timestamp":"2026-12-17 05:06:08","status_code":404,"http_version":null,")"
             R"(ip_address":null,"grade":"F","download_speed_mbps":null,"latency_ms":null,"jitter_ms":null,"dns_time)"
             R"(_ms":null,"ttfb_ms":0.5,"total_time_ms":0.75,"page_size_mb":0.0,"page_bytes":0,"server":null,"recomm)"
             R"(endations":[],"timeline":{"dns_ms":0.0,"connect_ms":0.0,"tls_ms":0.0,"wait_ms":0.0,"download_ms":0.0)"
             R"(,"redirect_ms":0.0,"redirects":0},"remote":{"ip":null,"port":null},"effective_url":null,"reused_conn)"
             R"(ection":false,"content_encoding":null,"page":null})"
             "\n"},
        {"a failure", {"127.0.0.1:9/down", 1, {failed_run()}},
             R"({"url":"http://127.0.0.1:9/down","timestamp":"2026-12-17 05:06:09","error":"Test failed: Failed to c)"
             R"(onnect to 127.0.0.1 port 9"})"
             "\n"},
        {"repeated runs, one failed",
         {"example.test/a?b=1", 3, {timed_run(40, 50, "A"), failed_run(), timed_run(50.5, 70.25, "B")}},
             R"({"url":"https://example.test/a?b=1","timestamp":"2026-12-17 05:06:07","runs":3,"grade":"A+","recomme)"
             R"(ndations":[],"median":{"download_speed_mbps":45.25,"latency_ms":12.345678,"jitter_ms":0.1,"dns_time_)"
             R"(ms":3.0,"ttfb_ms":60.125,"total_time_ms":1234.5,"page_size_mb":0.0625,"page_bytes":65536,"timeline":)"
             R"({"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":30.0,"download_ms":1190.125,"redirect_ms":3.1)"
             R"(25,"redirects":1}},"min":{"download_speed_mbps":40.0,"latency_ms":12.345678,"jitter_ms":0.1,"dns_tim)"
             R"(e_ms":3.0,"ttfb_ms":50.0,"total_time_ms":1234.5,"page_size_mb":0.0625,"page_bytes":65536,"timeline":)"
             R"({"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":30.0,"download_ms":1190.125,"redirect_ms":3.1)"
             R"(25,"redirects":1}},"max":{"download_speed_mbps":50.5,"latency_ms":12.345678,"jitter_ms":0.1,"dns_tim)"
             R"(e_ms":3.0,"ttfb_ms":70.25,"total_time_ms":1234.5,"page_size_mb":0.0625,"page_bytes":65536,"timeline")"
             R"(:{"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":30.0,"download_ms":1190.125,"redirect_ms":3.)"
             R"(125,"redirects":1}},"samples":[{"url":"https://example.test/a?b=1","timestamp":"2026-12-17 05:06:07")"
             R"(,"status_code":200,"http_version":"HTTP/2","ip_address":"127.0.0.1","grade":"A","download_speed_mbps)"
             R"(":40.0,"latency_ms":12.345678,"jitter_ms":0.1,"dns_time_ms":3.0,"ttfb_ms":50.0,"total_time_ms":1234.)"
             R"(5,"page_size_mb":0.0625,"page_bytes":65536,"server":"Loopback/1 ⚡","recommendations":["⚡ Consider up)"
             R"(grading hosting or using a CDN"],"timeline":{"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":3)"
             R"(0.0,"download_ms":1190.125,"redirect_ms":3.125,"redirects":1},"remote":{"ip":"::1","port":8443},"eff)"
             R"(ective_url":"https://example.test/final","reused_connection":true,"content_encoding":"br","page":null},{"url":"h)"
             R"(ttp://127.0.0.1:9/down","timestamp":"2026-12-17 05:06:09","error":"Test failed: Failed to connect to)"
             R"( 127.0.0.1 port 9"},{"url":"https://example.test/a?b=1","timestamp":"2026-12-17 05:06:07","status_co)"
             R"(de":200,"http_version":"HTTP/2","ip_address":"127.0.0.1","grade":"B","download_speed_mbps":50.5,"lat)"
             R"(ency_ms":12.345678,"jitter_ms":0.1,"dns_time_ms":3.0,"ttfb_ms":70.25,"total_time_ms":1234.5,"page_si)"
             R"(ze_mb":0.0625,"page_bytes":65536,"server":"Loopback/1 ⚡","recommendations":["⚡ Consider upgrading ho)"
             R"(sting or using a CDN"],"timeline":{"dns_ms":1.5,"connect_ms":2.25,"tls_ms":7.5,"wait_ms":30.0,"downl)"
             R"(oad_ms":1190.125,"redirect_ms":3.125,"redirects":1},"remote":{"ip":"::1","port":8443},"effective_url)"
             R"(":"https://example.test/final","reused_connection":true,"content_encoding":"br","page":null}]})"
             "\n"},
        {"repeated runs, all failed", {"127.0.0.1:9/down", 2, {failed_run(), failed_run()}},
             R"({"url":"http://127.0.0.1:9/down","timestamp":"2026-12-17 05:06:09","runs":2,"error":"Test failed: Fa)"
             R"(iled to connect to 127.0.0.1 port 9","samples":[{"url":"http://127.0.0.1:9/down","timestamp":"2026-1)"
             R"(2-17 05:06:09","error":"Test failed: Failed to connect to 127.0.0.1 port 9"},{"url":"http://127.0.0.)"
             R"(1:9/down","timestamp":"2026-12-17 05:06:09","error":"Test failed: Failed to connect to 127.0.0.1 por)"
             R"(t 9"}]})"
             "\n"},
    };
    // The audits are judged from these records and checked on their own
    // (test_audits_output.cpp); the bytes of everything else stay fixed here.
    for (const Case& c : cases) {
        // outcome_json builds the object, without_audits strips audits at every depth, and
        // json_line writes it. The whole string must match, trailing newline included.
        EXPECT_EQ(cli::json_line(without_audits(cli::outcome_json(c.outcome))), c.line) << c.what;
    }
}

}  // namespace
}  // namespace quorvane::cli_tests
