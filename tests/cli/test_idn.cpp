// An international host name works in whatever locale the command runs.

#include <gtest/gtest.h>

#include <string>

#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

TEST(CliInternationalHost, IsFetchedInThePlainCLocale) {
    Site site(ts::serve(page("<p>international</p>")));
    CliSetup setup;
    setup.env = {"LC_ALL=C"};
    setup.unset = {"LANG", "LC_CTYPE", "LANGUAGE"};
    // libcurl answers every name under "localhost" itself.
    const std::string url = "http://b\xc3\xbc" "cher.localhost:" + std::to_string(site.server.port()) + "/";
    const CliResult result = run_cli({"--json", url}, setup);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("status_code"), 200);
    ASSERT_FALSE(site.server.requests().empty());
    EXPECT_EQ(site.server.requests().front().header("Host"),
              "xn--bcher-kva.localhost:" + std::to_string(site.server.port()));
}

}  // namespace
}  // namespace quorvane::cli_tests
