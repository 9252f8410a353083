// The second test of a session, in this process and through the engine
// helper: what the helper adds to a test once it runs (the first test pays
// for starting it). Both run the same test against the benchmark server,
// each a fresh session whose first test warms the connection, and the
// second is timed from the call to its return.
//
//   bench_second_test [ROUNDS]     prints "in_process_ms=... helper_ms=..."
//                                  (medians) and each round's pair

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/speed_tester.h"
#include "engine_process/engine_process.h"
#include "stream_server.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

template <typename Runner>
double second_test_ms(Runner& runner, const std::string& url) {
    // What the window does with a report, without a lock: nothing to wait for.
    int reports = 0;
    const ProgressCallback progress = [&reports](int, const std::string&) { ++reports; };
    runner.run_test(url, progress);
    const auto began = Clock::now();
    runner.run_test(url, progress);
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    bench::StreamServer server;
    EngineOptions options;
    options.probe_port = server.port();
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(server.port())};
    // A page of 256 KiB: long enough to be timed, short enough that the
    // helper's share stands out.
    const std::string url = "http://localhost/bytes/262144";
    try {
        std::vector<double> here;
        std::vector<double> helper;
        for (int round = 0; round < rounds; ++round) {
            SpeedTester tester(options);
            here.push_back(second_test_ms(tester, url));
            EngineProcess process(options, {{QUORVANE_ENGINE_HELPER}, {}});
            helper.push_back(second_test_ms(process, url));
            std::printf("round %d: in_process_ms=%.2f helper_ms=%.2f\n", round + 1, here.back(), helper.back());
        }
        std::printf("in_process_ms=%.2f helper_ms=%.2f difference_ms=%.2f\n", median(here), median(helper),
                    median(helper) - median(here));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_second_test: %s\n", error.what());
        return 1;
    }
    return 0;
}
