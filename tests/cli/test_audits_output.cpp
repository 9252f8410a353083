// The audits on the command line: the failed and to-improve ones in the text,
// every one in the JSON Lines, and --fail-on-audit ID as a pipeline gate.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audits/audits.h"
#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// "/" answers through two redirects, "/direct" at once.
ts::Handler two_hop_site() {
    // Each answer depends only on the target: "/" sends a 301 to "/www", "/www" sends a 302 to
    // "/home", and "/home" or any other target gets the page. So "/" costs two hops and "/home"
    // costs none.
    return ts::serve([](const ts::Request& request) {
        if (request.target == "/") return ts::redirect(301, "/www");
        if (request.target == "/www") return ts::redirect(302, "/home");
        return page("<p>home</p>");
    });
}

TEST(CliAudits, EveryAuditIsInTheJsonLineWithItsMembers) {
    Site site(two_hop_site());
    const CliResult result = run_cli({"--json", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    const Json& audits = lines[0]["audits"];
    ASSERT_TRUE(audits.is_array()) << lines[0];
    // The array must hold one entry per id in AUDIT_IDS, and the loop checks the ids in that same
    // order. That is what lets the lines below pick audits by position.
    ASSERT_EQ(audits.size(), AUDIT_IDS.size());
    for (std::size_t i = 0; i < audits.size(); ++i) {
        // Every audit carries all seven members in this order, whatever its verdict.
        EXPECT_THAT(keys_of(audits[i]), ::testing::ElementsAre("id", "title", "verdict", "evidence", "items",
                                                               "saving_bytes", "saving_ms"));
        EXPECT_EQ(audits[i]["id"], AUDIT_IDS[i]);
    }
    // Position 2 is read as the redirects audit because of the order in AUDIT_IDS. Its two items
    // are the two hops: the first is listed under the URL that was asked for, and the second names
    // the 302 in its figure. A saving_ms above zero means the hops are priced in time.
    const Json& redirects = audits[2];
    EXPECT_EQ(redirects["verdict"], "failed");
    ASSERT_EQ(redirects["items"].size(), 2u);
    EXPECT_EQ(redirects["items"][0]["url"], site.url("/"));
    EXPECT_THAT(redirects["items"][1]["figure"].get<std::string>(), HasSubstr("302"));
    EXPECT_GT(redirects["saving_ms"].get<double>(), 0);
    EXPECT_EQ(audits[3]["verdict"], "passed") << "a loopback server answers at once";
}

TEST(CliAudits, TheTextListsFailedAndToImproveAuditsOnly) {
    Site site(two_hop_site());
    const CliResult result = run_cli({site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    // Without --json the output is text under an Audits heading.
    EXPECT_THAT(result.out, HasSubstr("\U0001f50e Audits"));
    // The verdict is padded to a fixed width before the title, so the spaces are part of what is
    // matched, and a change of column width fails here.
    EXPECT_THAT(result.out, HasSubstr("Failed     Redirects"));
    EXPECT_THAT(result.out, HasSubstr("2 redirects before the page"));
    EXPECT_THAT(result.out, Not(HasSubstr("Server response time"))) << "a passed audit is not listed";
}

// One gate scenario: the path requested on two_hop_site, the options placed between --json and the
// URL, and the exit status expected.
struct AuditGateCase {
    const char* name;
    const char* path;
    std::vector<std::string> options;
    int exit_status;
};

class CliFailOnAudit : public ::testing::TestWithParam<AuditGateCase> {};

TEST_P(CliFailOnAudit, ExitsWithFourWhenANamedAuditFails) {
    const auto& c = GetParam();
    Site site(two_hop_site());
    std::vector<std::string> arguments = {"--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(site.url(c.path));
    const CliResult result = run_cli(arguments);
    EXPECT_EQ(result.exit_status, c.exit_status) << describe(result);
    EXPECT_EQ(json_lines(result).size(), 1u) << "the gate changes the status, not the output";
}

// "/home" has no redirects, so the same gate passes there. The flag can be given more than once,
// and naming redirects next to another id still ends in 4.
const AuditGateCase AUDIT_GATE_CASES[] = {
    {"NoGate", "/", {}, 0},
    {"FailedAudit", "/", {"--fail-on-audit", "redirects"}, 4},
    {"PassedAudit", "/", {"--fail-on-audit", "server-response-time"}, 0},
    {"FixedSite", "/home", {"--fail-on-audit", "redirects"}, 0},
    {"OneOfTwoFails", "/", {"--fail-on-audit", "broken-resources", "--fail-on-audit", "redirects"}, 4},
};
// The last argument names each instance after its case, giving names such as
// Cases/CliFailOnAudit.ExitsWithFourWhenANamedAuditFails/FixedSite.
INSTANTIATE_TEST_SUITE_P(Cases, CliFailOnAudit, ::testing::ValuesIn(AUDIT_GATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliFailOnAudit, AnUnknownIdIsAUsageError) {
    // The URL only completes the arguments. An id that names no audit must stop the command as a
    // usage error with status 2, name the id on stderr and print nothing on stdout.
    const CliResult result = run_cli({"--fail-on-audit", "speed", "http://127.0.0.1:1/"});
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("speed"));
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace quorvane::cli_tests
