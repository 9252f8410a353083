// A URL's password reaches the server and nothing the result carries.

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

TEST(PasswordInTheUrl, IsSentButNeverKeptInTheResult) {
    ts::LoopbackServer server(ts::serve([](const ts::Request& request) {
        if (request.target == "/old") return ts::redirect(301, "/new");
        return page("<p>behind a password</p>");
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));

    const TestResult result = tester.run_test("http://ann:s3cret@localhost/old");

    EXPECT_EQ(result.url, "http://ann:***@localhost/old");
    EXPECT_EQ(result.details.effective_url, "http://ann:***@localhost/new");
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // "ann:s3cret" in base64: the request carries the credentials typed.
    EXPECT_EQ(requests.front().header("Authorization"), "Basic YW5uOnMzY3JldA==");
}

}  // namespace
}  // namespace quorvane::engine_tests
