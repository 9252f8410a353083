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

const std::vector<std::string> RESULT_MEMBERS = {
    "url",          "timestamp",     "status_code",     "http_version",      "ip_address",       "grade",
    "download_speed_mbps", "latency_ms", "jitter_ms",   "dns_time_ms",       "ttfb_ms",          "total_time_ms",
    "page_size_mb", "page_bytes",    "server",          "recommendations",   "timeline",         "remote",
    "effective_url", "reused_connection", "content_encoding"};
const std::vector<std::string> TIMELINE_MEMBERS = {"dns_ms",      "connect_ms",  "tls_ms",   "wait_ms",
                                                   "download_ms", "redirect_ms", "redirects"};

bool is_timestamp(const Json& value) {
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    return value.is_string() && std::regex_match(value.get<std::string>(), pattern);
}

// A body dripped over about 200 ms, so the download is long enough to time.
ts::Handler timed_page(std::size_t bytes) { return ts::slow_body(page(ts::filler(bytes)), bytes / 16, std::chrono::milliseconds(12)); }

TEST(CliJson, OneLineWithEveryMemberInOrderAndOfItsType) {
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
    EXPECT_EQ(line["page_bytes"], 65536);
    EXPECT_TRUE(line["page_bytes"].is_number_integer());
    EXPECT_DOUBLE_EQ(line["page_size_mb"].get<double>(), 65536.0 / 1048576.0);
    EXPECT_EQ(line["server"], "QuorvaneLoopback/1.0");
    ASSERT_TRUE(line["recommendations"].is_array());
    for (const auto& advice : line["recommendations"]) EXPECT_TRUE(advice.is_string());

    const Json& timeline = line["timeline"];
    EXPECT_THAT(keys_of(timeline), ElementsAreArray(TIMELINE_MEMBERS));
    for (const auto& member : TIMELINE_MEMBERS) EXPECT_TRUE(timeline[member].is_number()) << member;
    EXPECT_EQ(timeline["tls_ms"], 0.0) << "plain http has no handshake";
    EXPECT_EQ(timeline["redirects"], 0);
    EXPECT_GT(timeline["download_ms"].get<double>(), 0);

    EXPECT_EQ(line["remote"], Json({{"ip", "127.0.0.1"}, {"port", site.server.port()}}));
    EXPECT_EQ(line["effective_url"], site.url("/page"));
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
    EXPECT_EQ(lines[0]["page_bytes"], zipped.body.size());
}

TEST(CliJson, StatusIsReportedNotJudged) {
    ts::Response missing = page("<h1>gone</h1>");
    missing.status = 404;
    Site site(ts::serve(missing));
    const CliResult result = run_cli({"--json", site.url("/missing")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status_code"], 404);
}

TEST(CliJson, HttpsAgainstTheGivenCaTimesTheHandshake) {
    const auto& certificates = ts::TestCertificates::shared();
    ts::LoopbackServer server(ts::serve(page("<p>secure</p>")), certificates.server());
    const std::string url = server.base_url() + "/";

    const CliResult trusted = run_cli({"--json", "--cacert", certificates.ca_file(), url});
    ASSERT_EQ(trusted.exit_status, 0) << describe(trusted);
    const auto lines = json_lines(trusted);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0]["timeline"]["tls_ms"].get<double>(), 0);

    // The system's store does not know the test CA.
    const CliResult untrusted = run_cli({"--json", url});
    EXPECT_EQ(untrusted.exit_status, 1) << describe(untrusted);
    const auto failure = json_lines(untrusted);
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_TRUE(failure[0].contains("error"));
}

TEST(CliJson, FollowedRedirectIsCountedAndTheFinalUrlNamed) {
    Site site(ts::serve([](const ts::Request& request) {
        return request.target == "/old" ? ts::redirect(302, "/new") : page("<p>moved here</p>");
    }));
    const CliResult result = run_cli({"--json", site.url("/old")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["url"], site.url("/old"));
    EXPECT_EQ(lines[0]["effective_url"], site.url("/new"));
    EXPECT_EQ(lines[0]["timeline"]["redirects"], 1);
    EXPECT_GT(lines[0]["timeline"]["redirect_ms"].get<double>(), 0);
}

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
    Site site(c.body_bytes > 0 ? timed_page(c.body_bytes) : ts::serve(page("")));
    const CliResult result = run_cli({"--json", c.resolvable ? site.url("/") : site.unresolvable_url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(keys_of(lines[0]), ElementsAreArray(RESULT_MEMBERS));
    for (const auto& member : c.null_members) EXPECT_TRUE(lines[0][member].is_null()) << member << " is " << lines[0][member];
    for (const auto& member : c.number_members) EXPECT_TRUE(lines[0][member].is_number()) << member << " is " << lines[0][member];
}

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
    EXPECT_THAT(keys_of(lines[0]), ElementsAreArray(std::vector<std::string>{"url", "timestamp", "error"}));
    EXPECT_EQ(lines[0]["url"], "http://" + down) << "the URL as the engine tested it";
    EXPECT_TRUE(is_timestamp(lines[0]["timestamp"]));
    const std::string error = lines[0]["error"];
    EXPECT_THAT(error, StartsWith("Test failed: "));
    // The failure is also told on stderr, in one line.
    ASSERT_EQ(lines_of(result.err).size(), 1u) << result.err;
    EXPECT_THAT(result.err, HasSubstr(error));
}

TEST(CliJson, TimeoutBoundsTheWaitForASilentServer) {
    Site site(ts::never_answer());
    CliSetup setup;
    setup.limit = std::chrono::seconds(20);  // well short of the default 30 s wait
    const CliResult result = run_cli({"--json", "--timeout", "1", site.url("/")}, setup);
    EXPECT_FALSE(result.killed_for_hanging) << "--timeout was not applied";
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0]["error"].get<std::string>(), StartsWith("Test failed: "));
}

TEST(CliJson, UnsplittableUrlFailsWithTheSplittersOwnMessage) {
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
    const std::string server = "Evil \"quoted\" \\ back\x1b[31m red\t\xff\xfe end";
    Site site(ts::serve(page("<p>x</p>", server)));
    const CliResult result = run_cli({"--json", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["server"], "Evil \"quoted\" \\ back\x1b[31m red\t\xef\xbf\xbd\xef\xbf\xbd end");
}

TEST(CliJsonLine, IsOneLineWithEscapesAndShortestNumbers) {
    cli::Json object = {{"text", "a\nb\"c\\"}, {"small", 9.5367431640625e-05}, {"whole", 12.0}, {"count", 3}};
    const std::string line = cli::json_line(object);
    EXPECT_EQ(line, "{\"text\":\"a\\nb\\\"c\\\\\",\"small\":9.5367431640625e-05,\"whole\":12.0,\"count\":3}\n");
    EXPECT_EQ(Json::parse(line)["small"].get<double>(), 9.5367431640625e-05);
}

}  // namespace
}  // namespace quorvane::cli_tests
