// Ctrl+C (and SIGTERM) stop the command at once, with status 130 (143), and
// never leave half a line on stdout.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

using namespace std::chrono_literals;

// Headers at once, then a body that would take a minute to arrive.
ts::Handler endless_download() { return ts::slow_body(page(ts::filler(600 * 1024)), 1024, 100ms); }

bool wait_for_request(const ts::LoopbackServer& server, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (server.requests().empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct InterruptCase {
    const char* name;
    int signal_number;
    bool json;
    int exit_status;
};

class CliInterrupt : public ::testing::TestWithParam<InterruptCase> {};

// The first URL is done and printed; the second is mid-download.
TEST_P(CliInterrupt, MidDownloadStopsWithWholeLinesOnly) {
    const InterruptCase& c = GetParam();
    Site quick(ts::serve(page("<p>quick</p>")));
    ts::LoopbackServer slow(endless_download());
    std::vector<std::string> arguments = {quick.url("/"), slow.base_url() + "/slow"};
    if (c.json) arguments.insert(arguments.begin(), "--json");

    CliProcess process(arguments);
    ASSERT_TRUE(wait_for_request(slow)) << describe(process.finish());
    std::this_thread::sleep_for(100ms);  // well into the body
    process.send(c.signal_number);
    const CliResult result = process.finish();

    EXPECT_FALSE(result.killed_for_hanging) << describe(result);
    EXPECT_EQ(result.exit_status, c.exit_status) << describe(result);
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.back(), '\n') << "half a line on stdout";
    if (c.json) {
        const auto lines = json_lines(result);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["url"], quick.url("/"));
    } else {
        EXPECT_THAT(result.out, ::testing::HasSubstr(quick.url("/")));
        EXPECT_THAT(result.out, ::testing::Not(::testing::HasSubstr("/slow")));
    }
}

const InterruptCase INTERRUPT_CASES[] = {
    {"CtrlCJson", SIGINT, true, 130},
    {"CtrlCText", SIGINT, false, 130},
    {"TermJson", SIGTERM, true, 143},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliInterrupt, ::testing::ValuesIn(INTERRUPT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliInterruptLookup, CtrlCDuringTheNameLookupStopsIt) {
    // The guard holds this one name's lookup for seconds; the progress line on
    // a terminal tells when the command is in it.
    CliSetup setup;
    setup.stderr_terminal = true;
    CliProcess process({"--json", "http://slow-lookup.test/"}, setup);
    ASSERT_TRUE(process.wait_for_err("Resolving DNS...")) << describe(process.finish());
    process.send(SIGINT);
    const CliResult result = process.finish();
    EXPECT_FALSE(result.killed_for_hanging) << describe(result);
    EXPECT_EQ(result.exit_status, 130) << describe(result);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace quorvane::cli_tests
