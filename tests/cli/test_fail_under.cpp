// --fail-under GRADE: exit status 4 when a grade is below it, for pipelines;
// a failed test still means status 1.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

using namespace std::chrono_literals;

// A site that earns an F on known figures: the first byte after 700 ms (no
// TTFB points) and 64 KiB, enough to be timed, dripped over 640 ms (under
// 5 Mbps, no download points); only the loopback latency scores.
ts::Handler slow_site() {
    return [](ts::Connection& connection) {
        while (auto request = connection.read_request()) {
            const ts::Response response = page(ts::filler(64 * 1024));
            if (!connection.sleep_for(700ms)) return;
            if (!connection.write(ts::serialize_head(response))) return;
            if (!connection.write_drip(ts::serialize_body(response), 4096, 40ms)) return;
        }
    };
}

struct GateCase {
    const char* name;
    std::vector<std::string> options;
    bool add_failing_url;
    int exit_status;
};

class CliFailUnder : public ::testing::TestWithParam<GateCase> {};

TEST_P(CliFailUnder, ExitStatusFollowsTheGradeAndFailuresComeFirst) {
    const GateCase& c = GetParam();
    Site site(slow_site());
    ts::RefusingPort refused;
    std::vector<std::string> arguments = {"--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(site.url("/slow"));
    if (c.add_failing_url) arguments.push_back("http://127.0.0.1:" + std::to_string(refused.port()) + "/");
    const CliResult result = run_cli(arguments);
    EXPECT_EQ(result.exit_status, c.exit_status) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["grade"], "F") << lines[0];
}

const GateCase GATE_CASES[] = {
    {"NoGate", {}, false, 0},
    {"AtTheGate", {"--fail-under", "F"}, false, 0},
    {"BelowD", {"--fail-under", "D"}, false, 4},
    {"BelowAPlusInLowerCase", {"--fail-under", "a+"}, false, 4},
    {"FailureWinsOverGrade", {"--fail-under", "B"}, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliFailUnder, ::testing::ValuesIn(GATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::cli_tests
