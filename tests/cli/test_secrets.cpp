// A password in a URL is sent to the server and masked in every line the
// command writes: its text, JSON Lines, stderr and the report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::string with_password(const std::string& url) {
    return "http://ann:s3cret@" + url.substr(std::string("http://").size());
}

std::string masked(const std::string& url) { return "http://ann:***@" + url.substr(std::string("http://").size()); }

struct OutputCase {
    const char* name;
    std::vector<std::string> flags;
};

class CliPassword : public testing::TestWithParam<OutputCase> {};

TEST_P(CliPassword, IsMaskedInEveryOutput) {
    Site site(ts::serve([](const ts::Request& request) {
        if (request.target == "/old") return ts::redirect(302, "/new");
        return page("<p>members only</p>");
    }));
    std::string pattern = (fs::temp_directory_path() / "quorvane-cli-secret-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const fs::path report = folder / "report.json";

    std::vector<std::string> arguments = GetParam().flags;
    arguments.insert(arguments.end(), {"--report", report.string()});
    arguments.push_back(with_password(site.url("/old")));
    const CliResult result = run_cli(arguments);

    std::ostringstream written;
    written << std::ifstream(report).rdbuf();
    fs::remove_all(folder);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.out + result.err + written.str(), Not(HasSubstr("s3cret")));
    EXPECT_THAT(result.out, HasSubstr(masked(site.url("/old"))));
    EXPECT_THAT(written.str(), HasSubstr(masked(site.url("/old"))));
    // The server was asked with the credentials typed ("ann:s3cret").
    ASSERT_FALSE(site.server.requests().empty());
    EXPECT_EQ(site.server.requests().front().header("Authorization"), "Basic YW5uOnMzY3JldA==");
}

INSTANTIATE_TEST_SUITE_P(Cli, CliPassword,
                         testing::Values(OutputCase{"text", {}}, OutputCase{"json_lines", {"--json"}},
                                         OutputCase{"text_runs", {"--runs", "2"}},
                                         OutputCase{"json_runs", {"--json", "--runs", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliPassword, IsMaskedInAFailure) {
    ts::RefusingPort refused;
    const std::string url = "http://ann:s3cret@127.0.0.1:" + std::to_string(refused.port()) + "/";
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        std::vector<std::string> arguments = flags;
        arguments.push_back(url);
        const CliResult result = run_cli(arguments);
        EXPECT_EQ(result.exit_status, 1) << describe(result);
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("s3cret"))) << describe(result);
        EXPECT_THAT(result.out + result.err, HasSubstr("ann:***@127.0.0.1")) << describe(result);
    }
}

}  // namespace
}  // namespace quorvane::cli_tests
