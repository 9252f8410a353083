// Each audit against a loopback site built to pass it and one built to fail
// it: the engine measures, the audit judges what it measured.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "audits/audits.h"
#include "engine/engine_fixture.h"

namespace quorvane {
namespace {

namespace ts = test_support;
using namespace std::chrono_literals;
using engine_tests::localhost_url;
using engine_tests::page;
using engine_tests::quick_options;

// Runs every audit over the result and returns the first whose id matches. An unknown id records a
// non-fatal failure and returns a value-initialised Audit, so the test goes on and its own
// expectations report the rest.
Audit audit_named(const TestResult& result, std::string_view id) {
    for (auto& audit : run_audits(result)) {
        if (audit.id == id) return audit;
    }
    ADD_FAILURE() << "no audit " << id;
    return {};
}

// One parameter row: the audit id to look up, a factory for the site's handler, an optional TLS
// identity (null serves plain HTTP), the path requested and the verdict expected.
struct SiteCase {
    const char* name;
    const char* audit;
    std::function<ts::Handler()> site;
    const ts::TlsIdentity* tls;
    const char* path;
    AuditVerdict verdict;
};

class AuditOfSite : public testing::TestWithParam<SiteCase> {};

TEST_P(AuditOfSite, JudgesWhatTheEngineMeasured) {
    const auto& c = GetParam();
    // An optional, so the server can be built in place with whichever constructor fits: with a TLS
    // identity or without one.
    std::optional<ts::LoopbackServer> server;
    if (c.tls != nullptr) {
        server.emplace(c.site(), *c.tls);
    } else {
        server.emplace(c.site());
    }
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(*server, probes.port()));
    const TestResult result = tester.run_test(localhost_url(*server, c.path));
    const Audit audit = audit_named(result, c.audit);
    EXPECT_EQ(audit.verdict, c.verdict) << audit.evidence;
    // Every verdict, passing or not, must come with evidence text.
    EXPECT_FALSE(audit.evidence.empty());
}

// "/" answers 301 to "/www", which answers 302 to "/home", so a request for "/" takes two
// redirects and a request for "/home" takes none.
ts::Handler two_hops() {
    return ts::serve([](const ts::Request& request) {
        if (request.target == "/") return ts::redirect(301, "/www");
        if (request.target == "/www") return ts::redirect(302, "/home");
        return page("<p>home</p>");
    });
}

ts::Handler plain_page() { return ts::serve(page("<p>here</p>")); }

ts::Handler closing_page() {
    ts::Response response = page("<p>bye</p>");
    // The response asks for the connection to be closed, the case that the connection_closed row
    // expects protocol to rate to_improve.
    response.close_connection = true;
    return ts::serve(response);
}

ts::Handler missing_page() {
    ts::Response response = page("<p>gone</p>");
    response.status = 404;
    return ts::serve(response);
}

// The headers are held back 700 ms, which the server_waits_700_ms row expects server-response-time
// to fail.
ts::Handler slow_page() { return ts::delay_headers(page("<p>slow</p>"), 700ms); }

// The case names pair the server certificate with 90 days of validity and expiring_soon with 10.
const ts::TlsIdentity* good_certificate() { return &ts::TestCertificates::shared().server(); }
const ts::TlsIdentity* expiring_certificate() { return &ts::TestCertificates::shared().expiring_soon(); }

// Each row becomes one test, named by its first field through the closing lambda; plain_page
// serves the passing side of several audits.
INSTANTIATE_TEST_SUITE_P(
    Sites, AuditOfSite,
    testing::Values(
        SiteCase{"two_hop_redirect", "redirects", two_hops, nullptr, "/", AuditVerdict::failed},
        SiteCase{"no_redirect", "redirects", two_hops, nullptr, "/home", AuditVerdict::passed},
        SiteCase{"certificate_for_10_days", "tls", plain_page, expiring_certificate(), "/", AuditVerdict::failed},
        SiteCase{"certificate_for_90_days", "tls", plain_page, good_certificate(), "/", AuditVerdict::passed},
        SiteCase{"plain_http", "tls", plain_page, nullptr, "/", AuditVerdict::failed},
        SiteCase{"server_waits_700_ms", "server-response-time", slow_page, nullptr, "/", AuditVerdict::failed},
        SiteCase{"server_answers_at_once", "server-response-time", plain_page, nullptr, "/", AuditVerdict::passed},
        SiteCase{"connection_closed", "protocol", closing_page, nullptr, "/", AuditVerdict::to_improve},
        SiteCase{"connection_kept", "protocol", plain_page, nullptr, "/", AuditVerdict::passed},
        SiteCase{"document_404", "broken-resources", missing_page, nullptr, "/", AuditVerdict::failed},
        SiteCase{"document_200", "broken-resources", plain_page, nullptr, "/", AuditVerdict::passed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuditOfSite, TheRedirectChainNamesEachHopAndTheTimeItCost) {
    ts::LoopbackServer server(two_hops());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const TestResult result = tester.run_test("http://localhost/");
    const Audit audit = audit_named(result, "redirects");
    // One item per hop, "/" and "/www"; "/home" is where the chain ends, not a hop.
    ASSERT_EQ(audit.items.size(), 2u);
    EXPECT_EQ(audit.items[0].url, "http://localhost/");
    EXPECT_EQ(audit.items[1].url, "http://localhost/www");
    EXPECT_NE(audit.evidence.find("http://localhost/ \u2192 http://localhost/www \u2192 http://localhost/home"),
              std::string::npos)
        << audit.evidence;
    // The saving must equal the engine's measured redirect time; value_or(-1) makes a missing
    // saving fail instead of comparing as zero.
    EXPECT_DOUBLE_EQ(audit.saving_ms.value_or(-1), result.details.redirect_ms);
}

TEST(AuditOfSite, TheCertificatesExpiryIsSaidInDays) {
    ts::LoopbackServer server(plain_page(), *expiring_certificate());
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    const Audit audit = audit_named(tester.run_test(localhost_url(server)), "tls");
    // Made 10 days ahead at most minutes ago; the test's time is read to the second.
    EXPECT_THAT(audit.evidence, testing::ContainsRegex("in (10|10\\.0|9\\.9) days"));
    // The evidence also names the negotiated TLS version.
    EXPECT_NE(audit.evidence.find("TLSv1.3"), std::string::npos) << audit.evidence;
}

}  // namespace
}  // namespace quorvane
