// quorvane-cli beside the curl command line: the start-up of each
// (`--version`) and a whole small test of the same loopback URL, run in turn
// (A B A B ...); one table of medians and their ratio.
//
//   bench_cli [--rounds N] [--tiny]
//
// The command's whole test is the whole road: its lookup, the three latency
// probes on the page's port with the pause after each, and the GET; curl
// makes the GET alone, so the table also gives the test less those pauses. Both commands run under the loopback guard that the
// command-line tests preload, so nothing they look up or connect to can leave
// this machine.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/figures.h"
#include "core/engine_options.h"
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

struct Medians {
    double a_wall_ms, b_wall_ms;
    double a_cpu_ms, b_cpu_ms;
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

// Wall-clock and CPU milliseconds of `a` and `b`, alternated over the
// rounds, after one unmeasured run of each.
Medians side_by_side(const std::string& what, const Settings& settings, const std::vector<std::string>& a,
                     const std::vector<std::string>& b, const std::vector<std::string>& env) {
    checked(run_child(a, env), a.front());
    checked(run_child(b, env), b.front());
    std::vector<double> a_wall, b_wall, a_cpu, b_cpu;
    for (int round = 0; round < settings.rounds; ++round) {
        const ChildRun ra = checked(run_child(a, env), a.front());
        const ChildRun rb = checked(run_child(b, env), b.front());
        a_wall.push_back(ra.wall_seconds * 1000);
        b_wall.push_back(rb.wall_seconds * 1000);
        a_cpu.push_back(ra.cpu_seconds * 1000);
        b_cpu.push_back(rb.cpu_seconds * 1000);
    }
    const Medians medians{median_of(a_wall), median_of(b_wall), median_of(a_cpu), median_of(b_cpu)};
    std::fprintf(stderr, "  %s: %.2f vs %.2f ms\n", what.c_str(), medians.a_wall_ms, medians.b_wall_ms);
    return medians;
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

        const Medians start =
            side_by_side("start-up", settings, {cli, "--version"}, {"curl", "--version"}, guarded);
        const Medians test =
            side_by_side("whole test", settings, {cli, "--json", url}, {"curl", "-s", "-o", "/dev/null", url}, guarded);
        // The pause after each of the three probes is the program's own constant.
        const double pauses_ms = 3.0 * static_cast<double>(quorvane::EngineOptions{}.probe_pause.count());

        const std::vector<Row> rows = {
            {"Start-up: --version, wall clock", start.a_wall_ms, start.b_wall_ms},
            {"Whole test of a 64 KiB page, same URL, wall clock", test.a_wall_ms, test.b_wall_ms},
            {"... less the pauses after the three probes (" + std::to_string(static_cast<int>(pauses_ms)) + " ms)",
             test.a_wall_ms - pauses_ms, test.b_wall_ms},
            {"Whole test, CPU time (user + system)", test.a_cpu_ms, test.b_cpu_ms},
        };

        std::printf("Medians of %d interleaved rounds, milliseconds per command\n", settings.rounds);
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
