// quorvane-cli beside the curl command line: the start-up of each
// (`--version`) and a whole small test of the same loopback URL, run in turn
// (A B A B ...); one table of medians and their ratio.
//
//   bench_cli [--rounds N] [--tiny]
//
// The command's whole test is the whole road: its lookup, the three latency
// probes on the page's port with their 100 ms pauses, and the GET; curl makes
// the GET alone. Both commands run under the loopback guard that the
// command-line tests preload, so nothing they look up or connect to can leave
// this machine.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/figures.h"
#include "stream_server.h"

using namespace quorvane::bench;

namespace {

constexpr const char* SMALL_PAGE = "/bytes/65536";

struct Settings {
    int rounds = 15;
    bool tiny = false;
};

struct Row {
    std::string figure;
    double cli_ms;
    double curl_ms;
};

double median_of(const std::vector<double>& values) {
    const auto spread = quorvane::cli::summarize(values);
    if (!spread) throw std::runtime_error("no values");
    return spread->median;
}

ChildRun checked(const ChildRun& run, const std::string& what) {
    if (run.exit_code != 0) {
        throw std::runtime_error(what + " failed (exit " + std::to_string(run.exit_code) + "): " + run.output);
    }
    return run;
}

// Wall-clock milliseconds of `a` and `b`, alternated over the rounds, after
// one unmeasured run of each.
Row side_by_side(const std::string& figure, const Settings& settings, const std::vector<std::string>& a,
                 const std::vector<std::string>& b, const std::vector<std::string>& env) {
    checked(run_child(a, env), a.front());
    checked(run_child(b, env), b.front());
    std::vector<double> a_ms, b_ms;
    for (int round = 0; round < settings.rounds; ++round) {
        a_ms.push_back(checked(run_child(a, env), a.front()).wall_seconds * 1000);
        b_ms.push_back(checked(run_child(b, env), b.front()).wall_seconds * 1000);
    }
    std::fprintf(stderr, "  %s: %.2f vs %.2f ms\n", figure.c_str(), median_of(a_ms), median_of(b_ms));
    return {figure, median_of(a_ms), median_of(b_ms)};
}

}  // namespace

int main(int argc, char* argv[]) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tiny") {
            settings.tiny = true;
            settings.rounds = 1;
        } else if (arg == "--rounds" && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_cli [--rounds N] [--tiny]\n");
            return 2;
        }
    }

    try {
        StreamServer server;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + SMALL_PAGE;
        const std::vector<std::string> guarded = {"LD_PRELOAD=" + std::string(QUORVANE_CLI_GUARD_PRELOAD)};
        const std::string cli = QUORVANE_CLI_EXECUTABLE;

        std::vector<Row> rows;
        rows.push_back(side_by_side("Start-up: --version", settings, {cli, "--version"}, {"curl", "--version"}, guarded));
        rows.push_back(side_by_side("Whole test of a 64 KiB page, same URL", settings, {cli, "--json", url},
                                    {"curl", "-s", "-o", "/dev/null", url}, guarded));

        std::printf("Medians of %d interleaved rounds, wall-clock time per command\n", settings.rounds);
        if (settings.tiny) std::printf("Tiny configuration: it shows the benchmark works; its figures mean nothing.\n");
        std::printf("\n| figure | quorvane-cli (ms) | curl (ms) | ratio |\n|---|---|---|---|\n");
        for (const auto& row : rows) {
            std::printf("| %s | %.2f | %.2f | %.3f |\n", row.figure.c_str(), row.cli_ms, row.curl_ms,
                        row.cli_ms / row.curl_ms);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_cli: %s\n", failure.what());
        return 1;
    }
    return 0;
}
