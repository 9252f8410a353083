// Failures that must say what happened: an address of another scheme, and a
// header line too large to read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "support/loopback_only_state.h"

namespace quorvane::engine_tests {
namespace {

using testing::HasSubstr;
namespace lo = quorvane::loopback_only;

class OtherScheme : public testing::TestWithParam<const char*> {};

TEST_P(OtherScheme, IsRefusedBeforeAnyLookup) {
    lo::Lookups::shared().clear();
    SpeedTester tester;
    try {
        tester.run_test(GetParam());
        FAIL() << "only http and https can be tested";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::protocol_not_allowed);
        EXPECT_THAT(failure.what(), HasSubstr("only http:// and https:// addresses can be tested"));
    }
    EXPECT_TRUE(lo::Lookups::shared().names().empty()) << "looked up " << lo::Lookups::shared().names().front();
}

INSTANTIATE_TEST_SUITE_P(Engine, OtherScheme,
                         testing::Values("file:///etc/passwd", "ftp://localhost/", "FILE:///etc/hosts", "ws://localhost/"));

TEST(HeaderTooLarge, SaysSoRatherThanOutOfMemory) {
    ts::LoopbackServer server([](ts::Connection& connection) {
        if (!connection.read_request()) return;
        connection.write("HTTP/1.1 200 OK\r\nX-Huge: " + std::string(1024 * 1024, 'h') + "\r\n\r\n");
    });
    ts::AcceptOnlyListener probes;
    SpeedTester tester(quick_options(server, probes.port()));
    try {
        tester.run_test(localhost_url(server));
        FAIL() << "a 1 MiB header line cannot be read";
    } catch (const TestFailed& failure) {
        EXPECT_EQ(std::string(failure.what()), "Test failed: The server sent a header too large to read");
    }
}

}  // namespace
}  // namespace quorvane::engine_tests
