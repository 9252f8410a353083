// Runs one engine test against the benchmark server and prints its figures on
// one line. A process of its own, like the curl command line it is compared
// with, so the parent can read the CPU time of the whole client from wait4.
//
//   bench_engine PORT PATH
//   bench_engine --lookup HOST   times getaddrinfo alone, once, as the
//                                engine's first lookup in a new process is

#include <netdb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "core/speed_tester.h"

int lookup_alone(const char* host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto began = std::chrono::steady_clock::now();
    const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
    const auto ended = std::chrono::steady_clock::now();
    if (found != nullptr) ::freeaddrinfo(found);
    if (rc != 0) return 1;
    std::printf("dns_ms=%.6f\n", std::chrono::duration<double, std::milli>(ended - began).count());
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--lookup") return lookup_alone(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_engine PORT PATH\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];

    quorvane::EngineOptions options;
    // The whole road (lookup, three probes, GET) runs against the loopback server.
    options.probe_port = port;
    options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(port)};

    // What the window does with a report: keep the newest under a lock.
    std::mutex mutex;
    int latest_value = 0;
    std::string latest_message;
    unsigned long long reports = 0;
    auto progress = [&](int value, const std::string& message) {
        std::lock_guard lock(mutex);
        latest_value = value;
        latest_message = message;
        ++reports;
    };

    try {
        quorvane::SpeedTester tester(options);
        const auto result = tester.run_test("http://localhost" + path, progress);
        std::printf(
            "download_speed_mbps=%.6f download_measured=%d ttfb_ms=%.6f dns_ms=%.6f page_size_mb=%.6f reports=%llu "
            "last=%d\n",
            result.metrics.download_speed_mbps, result.metrics.download_measured ? 1 : 0, result.metrics.ttfb_ms,
            result.metrics.dns_time_ms, result.metrics.page_size_mb, reports, latest_value);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_engine: %s\n", failure.what());
        return 1;
    }
    return 0;
}
