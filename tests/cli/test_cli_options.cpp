// The command line itself: help, version, and every kind of usage error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/cli_options.h"
#include "core/config.h"

namespace quorvane::cli_tests {
namespace {

using ::testing::HasSubstr;

TEST(CliCommandLine, VersionComesFromTheEngineAndGoesToStdout) {
    const CliResult result = run_cli({"--version"});
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    // The expected line is built from Config's name and version, so it follows any change to them.
    // It must be the whole of stdout and end in one newline.
    EXPECT_EQ(result.out, "quorvane-cli (" + std::string(Config::APP_NAME) + ") " +
                              std::string(Config::APP_VERSION) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(CliCommandLine, HelpNamesEveryOptionAndTheExitStatuses) {
    const CliResult result = run_cli({"--help"});
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    // "130" is the status the command exits with after Ctrl+C, so the exit status section has to
    // list it.
    for (const char* text : {"Usage: quorvane-cli", "URL", "--json", "--runs", "--report", "--fail-under",
                             "--timeout", "--version", "Exit status", "130"}) {
        EXPECT_THAT(result.out, HasSubstr(text));
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;  // the one line must name it
};

class CliUsageError : public ::testing::TestWithParam<UsageCase> {};

// Every case would test a site if it were accepted; none may get that far.
TEST_P(CliUsageError, OneLineNamingTheProblemAndPointingToHelp) {
    const CliResult result = run_cli(GetParam().arguments);
    // Status 2 means a usage error: none of these argument lists may start a test or print to
    // stdout.
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.out, "");
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << describe(result);
    // Besides being a single line, the message must end with its newline.
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_THAT(lines[0], HasSubstr(GetParam().problem));
    EXPECT_THAT(lines[0], HasSubstr("--help"));
}

// Numbers are strict: --runs rejects 0, 101, 0x10, 010, 2.0 and 1e1. --timeout rejects zero, a
// negative value, a unit suffix and 0.0004, and --max-time rejects zero, 0.0009 and a word. A
// missing --cacert file is caught while reading the options, and a URL of only spaces counts as
// empty. --json refuses a report or HAR written to stdout as "-", in either order of the options.
const UsageCase USAGE_CASES[] = {
    {"NoArguments", {}, "no URL"},
    {"OnlyOptions", {"--json", "--runs", "3"}, "no URL"},
    {"UnknownOption", {"--bogus", "http://127.0.0.1:9/"}, "--bogus"},
    {"RunsZero", {"--runs", "0", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsAboveHundred", {"--runs", "101", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsNotANumber", {"--runs", "three", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsWithoutValue", {"http://127.0.0.1:9/", "--runs"}, "--runs"},
    {"TimeoutZero", {"--timeout", "0", "http://127.0.0.1:9/"}, "--timeout"},
    {"TimeoutNegative", {"--timeout=-5", "http://127.0.0.1:9/"}, "--timeout"},
    {"TimeoutNotANumber", {"--timeout", "10s", "http://127.0.0.1:9/"}, "--timeout"},
    {"TimeoutBelowAMillisecond", {"--timeout", "0.0004", "http://127.0.0.1:9/"}, "--timeout"},
    {"MaxTimeZero", {"--max-time", "0", "http://127.0.0.1:9/"}, "--max-time"},
    {"MaxTimeBelowAMillisecond", {"--max-time", "0.0009", "http://127.0.0.1:9/"}, "--max-time"},
    {"MaxTimeNotANumber", {"--max-time", "soon", "http://127.0.0.1:9/"}, "--max-time"},
    {"RunsInHexadecimal", {"--runs", "0x10", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsInOctal", {"--runs", "010", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsWithAFraction", {"--runs", "2.0", "http://127.0.0.1:9/"}, "--runs"},
    {"RunsWithAnExponent", {"--runs", "1e1", "http://127.0.0.1:9/"}, "--runs"},
    {"ReportEmptyName", {"--report", "", "http://127.0.0.1:9/"}, "--report"},
    {"HarEmptyName", {"--har", "", "http://127.0.0.1:9/"}, "--har"},
    {"HarWithoutFile", {"http://127.0.0.1:9/", "--har"}, "--har"},
    {"JsonWithReportOnStdout", {"--json", "--report", "-", "http://127.0.0.1:9/"}, "--report -"},
    {"JsonWithHarOnStdout", {"--har", "-", "--json", "http://127.0.0.1:9/"}, "--har -"},
    {"FailUnderUnknownGrade", {"--fail-under", "E", "http://127.0.0.1:9/"}, "--fail-under"},
    {"ReportWithoutFile", {"http://127.0.0.1:9/", "--report"}, "--report"},
    {"MissingCaFile", {"--cacert", "/nonexistent/ca.pem", "http://127.0.0.1:9/"}, "--cacert"},
    {"EmptyUrl", {"   "}, "empty URL"},
};

// Names each instance after its case, so a failure reads as, for example,
// Cases/CliUsageError.OneLineNamingTheProblemAndPointingToHelp/RunsInOctal.
INSTANTIATE_TEST_SUITE_P(Cases, CliUsageError, ::testing::ValuesIn(USAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliGrades, RankFromFToAPlus) {
    // grade_rank must rise strictly along this list. Only neighbours are compared, so any rank
    // values in that order pass.
    const std::vector<std::string> ascending = {"F", "D", "C", "B", "A", "A+"};
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        EXPECT_LT(cli::grade_rank(ascending[i - 1]), cli::grade_rank(ascending[i])) << ascending[i];
    }
    // Anything outside the six grades ranks -1. grade_rank itself is case sensitive, so "a" is
    // unknown.
    EXPECT_EQ(cli::grade_rank("E"), -1);
    EXPECT_EQ(cli::grade_rank("a"), -1);
}

}  // namespace
}  // namespace quorvane::cli_tests
