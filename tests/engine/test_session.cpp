// When the engine sets libcurl up: this executable defines curl_global_init()
// and curl_multi_init(), which the engine's static library binds to, counts
// the calls and passes them on.

#include <curl/curl.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "engine_fixture.h"

namespace {

std::atomic<int> global_inits{0};
std::atomic<int> multi_inits{0};

}  // namespace

extern "C" CURLcode curl_global_init(long flags) {
    using Real = CURLcode (*)(long);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "curl_global_init"));
    global_inits.fetch_add(1);
    return real(flags);
}

extern "C" CURLM* curl_multi_init() {
    using Real = CURLM* (*)();
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "curl_multi_init"));
    multi_inits.fetch_add(1);
    return real();
}

namespace quorvane::engine_tests {
namespace {

using namespace std::chrono_literals;

TEST(Session, IsSetUpOnTheFirstTestAndKeptForTheNext) {
    ts::LoopbackServer server(ts::serve(page("lazy")));
    ts::AcceptOnlyListener probes;
    const int sessions_before = multi_inits.load();
    const int global_before = global_inits.load();
    SpeedTester tester(quick_options(server, probes.port()));
    SpeedTester never_used(quick_options(server, probes.port()));
    EXPECT_EQ(multi_inits.load(), sessions_before) << "constructing a tester made a session";
    EXPECT_EQ(global_inits.load(), global_before) << "constructing a tester set libcurl up";

    tester.run_test(localhost_url(server, "/1"));
    EXPECT_EQ(multi_inits.load(), sessions_before + 1);
    // libcurl's global set-up happens once per process, by the first test of any tester.
    EXPECT_EQ(global_inits.load(), 1);
    tester.run_test(localhost_url(server, "/2"));
    EXPECT_EQ(multi_inits.load(), sessions_before + 1) << "the session is made once per tester";
    EXPECT_EQ(server.accepted_count(), 1) << "the second test reused the first one's connection";
}

TEST(Session, ARefusedOptionFailsTheTestNamingIt) {
    ts::LoopbackServer server(ts::serve(page("x")));
    ts::AcceptOnlyListener probes;
    EngineOptions options = quick_options(server, probes.port());
    options.max_redirects = -5;  // libcurl takes -1 (endless) and up
    SpeedTester tester(options);
    try {
        tester.run_test(localhost_url(server));
        FAIL() << "the refused option went unnoticed";
    } catch (const TestFailed& failure) {
        EXPECT_THAT(failure.what(), testing::StartsWith("Test failed: "));
        EXPECT_THAT(failure.detail(), testing::HasSubstr("CURLOPT_MAXREDIRS"));
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quorvane::engine_tests
