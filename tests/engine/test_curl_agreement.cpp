// The curl command line as the reference: on the same loopback server, the
// page size the engine reports equals curl's size_download, whatever the
// content coding.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "engine_fixture.h"

namespace quorvane::engine_tests {
namespace {

// curl's size_download for `url`, asking for the codings the engine asks for;
// -1 when curl did not run to success.
long long curl_size_download(const std::string& url) {
    const std::string command = "curl --silent --show-error --output /dev/null --max-time 30 "
                                "--header 'Accept-Encoding: gzip, deflate, br' --write-out '%{size_download}' '" +
                                url + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return -1;
    return std::stoll(output);
}

class CurlAgreement : public testing::TestWithParam<const char*> {};

TEST_P(CurlAgreement, PageBytesAreCurlsSizeDownload) {
    const std::string coding = GetParam();
    if (coding == "br" && !ts::brotli_available()) GTEST_SKIP() << "no brotli encoder in this build";
    const std::string plain = ts::filler(300 * 1024);
    ts::Response response = coding == "identity" ? page(plain) : ts::encoded(plain, coding);
    ts::LoopbackServer server(ts::serve(response));
    EngineOptions options;
    options.probe_pause = std::chrono::milliseconds(1);
    SpeedTester tester(options);
    const std::string url = server.base_url() + "/page";

    // Interleaved: engine, curl, engine.
    const TestResult first = tester.run_test(url);
    const long long curl_bytes = curl_size_download(url);
    const TestResult second = tester.run_test(url);
    ASSERT_GE(curl_bytes, 0) << "the curl command did not run";
    EXPECT_EQ(curl_bytes, static_cast<long long>(response.body.size()));
    for (const TestResult* result : {&first, &second}) {
        EXPECT_EQ(static_cast<long long>(result->details.network_bytes), curl_bytes);
        EXPECT_DOUBLE_EQ(result->metrics.page_size_mb, static_cast<double>(curl_bytes) / MIB);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, CurlAgreement, testing::Values("identity", "gzip", "br"));

}  // namespace
}  // namespace quorvane::engine_tests
