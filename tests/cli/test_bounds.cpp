// --max-time bounds a whole test, and a resolver that never answers costs
// --timeout once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/cli_fixture.h"
#include "support/loopback_only_state.h"

namespace quorvane::cli_tests {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(CliMaxTime, EndsATestWhoseBodyKeepsDripping) {
    // The headers promise 400 bytes, then one byte goes out every 50 ms, so the body alone would
    // take about 20 s. --max-time 1 must end the test well before that.
    Site site([](ts::Connection& connection) {
        if (!connection.read_request()) return;
        if (!connection.write("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n")) return;
        connection.write_drip(std::string(400, 'x'), 1, 50ms);
    });
    CliSetup setup;
    // setup.limit is the harness's own deadline of 15 s, far above the 1 s bound, so what ends the
    // test is the command's own limit.
    setup.limit = 15s;
    const CliResult result = run_cli({"--max-time", "1", site.url("/")}, setup);
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("The whole test took longer than its limit of 1 second")) << describe(result);
}

TEST(CliTimeout, BoundsAResolverThatNeverAnswers) {
    CliSetup setup;
    setup.limit = 15s;
    const CliResult result =
        run_cli({"--json", "--timeout", "1", std::string("http://") + loopback_only::NEVER_ANSWERING_NAME + "/"}, setup);
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u) << describe(result);
    EXPECT_THAT(lines[0].at("error").get<std::string>(), HasSubstr("got no answer within 1 second"));
}

}  // namespace
}  // namespace quorvane::cli_tests
