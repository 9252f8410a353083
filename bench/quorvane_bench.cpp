// The benchmark suite: runs Quorvane and its reference side by side, one
// after the other in each round (A B A B ...), and prints one table of
// medians and ratios. Absolute times on a shared machine are noisy; the
// ratios of interleaved runs are what to read.
//
//   quorvane_bench [--tiny] [--rounds N] [--only engine|window|startup] [--markdown FILE]
//   quorvane_bench --serve        (only the server, for profiling a client by hand)
//
// --tiny runs a seconds-long configuration that only shows the suite works.
// --markdown replaces the table between the result markers of FILE (or
// writes FILE anew) together with the date and the machine.

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_text.h"
#include "child_process.h"
#include "stream_server.h"
#include "wm_close.h"

namespace fs = std::filesystem;
using namespace quorvane::bench;

namespace {

constexpr double MiB = 1024.0 * 1024.0;
constexpr double GiB = 1024.0 * MiB;
constexpr int SERVER_WAIT_MS = 200;
// A fast link, yet far below what either client reads on loopback: there the
// reading is the link's, as it is on any real network.
constexpr int PACED_LINK_MBPS = 2000;

struct Settings {
    bool tiny = false;
    int rounds = 7;
    std::uint64_t large_body = 256ull << 20;
    // The engine times no download shorter than 10 ms, so even the small body
    // must last that long on loopback.
    std::uint64_t small_body = 64ull << 20;
    std::uint64_t flood_body = 1ull << 30;
    int flood_rounds = 3;
    // Start-up figures are short and the most disturbed by other programs.
    int startup_rounds = 11;
    std::string markdown;
    std::string only;  // empty: every figure
};

struct Row {
    std::string figure;
    std::string quorvane;
    std::string reference;
    std::string ratio;
    std::string goal;
};

double field(const std::map<std::string, std::string>& fields, const std::string& name) {
    const auto found = fields.find(name);
    if (found == fields.end()) throw std::runtime_error("missing field " + name);
    return std::stod(found->second);
}

fs::path own_directory() { return fs::canonical("/proc/self/exe").parent_path(); }

std::map<std::string, std::string> checked(const ChildRun& run, const std::string& what) {
    if (run.exit_code != 0) throw std::runtime_error(what + " failed (exit " + std::to_string(run.exit_code) + ")");
    return parse_fields(run.output);
}

struct ClientRun {
    double speed_mbps = 0;  // NaN when the engine found the download too short to time
    double ttfb_ms = 0;
    double cpu_seconds = 0;
    double bytes = 0;
    double dns_ms = std::nan("");  // the engine's reading only
};

ClientRun run_engine(const fs::path& tool, int port, const std::string& path) {
    const auto run = run_child({tool.string(), std::to_string(port), path});
    const auto fields = checked(run, "bench_engine " + path);
    const double speed = field(fields, "download_measured") != 0 ? field(fields, "download_speed_mbps") : std::nan("");
    return {speed, field(fields, "ttfb_ms"), run.cpu_seconds, field(fields, "page_size_mb") * MiB,
            field(fields, "dns_ms")};
}

ClientRun run_curl(int port, const std::string& path) {
    const auto run = run_child({"curl", "-s", "-o", "/dev/null", "-w",
                                "%{size_download} %{time_starttransfer} %{time_total}",
                                "http://127.0.0.1:" + std::to_string(port) + path});
    const auto fields = checked(run, "curl " + path);
    // The body rate, timed as the engine times it: first byte to last, so the
    // connect and the request are in neither figure.
    const double bytes = field(fields, "0");
    const double body_seconds = field(fields, "2") - field(fields, "1");
    const double speed_mbps = body_seconds > 0 ? bytes * 8 / body_seconds / 1e6 : std::nan("");
    return {speed_mbps, field(fields, "1") * 1000, run.cpu_seconds, bytes};
}

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    return std::to_string(bytes >> 20) + " MiB";
}

// Figures 1, 2 and 5: the engine and the curl command line in turn.
void client_figures(const Settings& settings, const fs::path& tools, int port, std::vector<Row>& rows) {
    const fs::path engine = tools / "bench_engine";
    const std::string large = "/bytes/" + std::to_string(settings.large_body);
    const std::string small = "/bytes/" + std::to_string(settings.small_body);
    const std::string delayed = "/delay/" + std::to_string(SERVER_WAIT_MS);
    const std::string paced = "/paced/" + std::to_string(settings.small_body) + "/" + std::to_string(PACED_LINK_MBPS);

    // Warm the page cache and the server's threads before anything is timed.
    run_engine(engine, port, small);
    run_curl(port, small);

    std::vector<double> engine_large, curl_large, engine_small, curl_small, engine_paced, curl_paced;
    std::vector<double> engine_cpu_per_gib, curl_cpu_per_gib;
    std::vector<double> engine_ttfb, curl_ttfb;
    std::vector<double> engine_dns, lookup_alone;
    // The engine, then curl, on one body that each must receive whole.
    const auto both_whole = [&](const std::string& path, std::uint64_t length) {
        auto runs = std::pair{run_engine(engine, port, path), run_curl(port, path)};
        if (runs.first.bytes != static_cast<double>(length) || runs.second.bytes != static_cast<double>(length)) {
            throw std::runtime_error("a client did not receive the whole body of " + path);
        }
        return runs;
    };
    for (int round = 0; round < settings.rounds; ++round) {
        const auto [a, b] = both_whole(large, settings.large_body);
        engine_large.push_back(a.speed_mbps);
        curl_large.push_back(b.speed_mbps);
        engine_cpu_per_gib.push_back(a.cpu_seconds / a.bytes * GiB);
        curl_cpu_per_gib.push_back(b.cpu_seconds / b.bytes * GiB);

        engine_small.push_back(run_engine(engine, port, small).speed_mbps);
        curl_small.push_back(run_curl(port, small).speed_mbps);

        const auto [c, d] = both_whole(paced, settings.small_body);
        engine_paced.push_back(c.speed_mbps);
        curl_paced.push_back(d.speed_mbps);

        const auto waited = run_engine(engine, port, delayed);
        engine_ttfb.push_back(waited.ttfb_ms);
        engine_dns.push_back(waited.dns_ms);
        lookup_alone.push_back(field(checked(run_child({engine.string(), "--lookup", "localhost"}), "getaddrinfo"), "dns_ms"));
        curl_ttfb.push_back(run_curl(port, delayed).ttfb_ms);
        std::fprintf(stderr, "  round %d/%d: %s %.0f vs %.0f Mbps, ttfb %.2f vs %.2f ms\n", round + 1,
                     settings.rounds, size_text(settings.large_body).c_str(), engine_large.back(), curl_large.back(),
                     engine_ttfb.back(), curl_ttfb.back());
    }

    const auto speed_text = [](double mbps) { return std::isnan(mbps) ? std::string("too short to time") : fixed(mbps, 0); };
    const double el = median(engine_large), cl = median(curl_large);
    rows.push_back({"1. Throughput, " + size_text(settings.large_body) + " body (Mbps)", speed_text(el),
                    fixed(cl, 0) + " (curl)", std::isnan(el) ? "-" : fixed(el / cl, 3),
                    std::isnan(el) ? "-" : ">= 0.95" + verdict(el / cl >= 0.95)});
    const double es = median(engine_small), cs = median(curl_small);
    const bool small_is_timed = !std::isnan(es) && !std::isnan(cs);
    // Unpaced, loopback has no link to measure: each client reads at its own
    // ceiling, set by its read size, which is shown but not held to a goal.
    rows.push_back({"1. Throughput, " + size_text(settings.small_body) + " body, unpaced (Mbps)", speed_text(es),
                    speed_text(cs) + " (curl)", small_is_timed ? fixed(es / cs, 3) : "-", "- (informative)"});
    const double ep = median(engine_paced), cp = median(curl_paced);
    const bool paced_is_timed = !std::isnan(ep) && !std::isnan(cp);
    rows.push_back({"1. Throughput, " + size_text(settings.small_body) + " body, " + std::to_string(PACED_LINK_MBPS) +
                        " Mbps link (Mbps)",
                    speed_text(ep), speed_text(cp) + " (curl)", paced_is_timed ? fixed(ep / cp, 3) : "-",
                    paced_is_timed ? "within 5 %" + verdict(std::abs(ep / cp - 1) <= 0.05) : "-"});

    const double et = median(engine_ttfb), ct = median(curl_ttfb);
    rows.push_back({"2. Time to first byte, server waits 200 ms (ms)", fixed(et, 2), fixed(ct, 2) + " (curl)",
                    (et >= ct ? "+" : "") + fixed(et - ct, 2) + " ms", "within 2 ms" + verdict(std::abs(et - ct) <= 2)});
    rows.push_back({"2. ... beyond the server's 200 ms wait (ms)", "+" + fixed(et - SERVER_WAIT_MS, 2),
                    "+" + fixed(ct - SERVER_WAIT_MS, 2) + " (curl)", "-", "-"});

    // Both are the first lookup in a new process, so both pay for reading the
    // resolver's configuration; the difference is what the engine adds.
    const double ed = median(engine_dns), ld = median(lookup_alone);
    rows.push_back({"2. Name lookup of localhost (ms)", fixed(ed, 3), fixed(ld, 3) + " (getaddrinfo alone)",
                    (ed >= ld ? "+" : "") + fixed(ed - ld, 3) + " ms", "- (informative)"});

    const double ec = median(engine_cpu_per_gib), cc = median(curl_cpu_per_gib);
    rows.push_back({"5. Client CPU time per GiB downloaded (s)", fixed(ec, 3), fixed(cc, 3) + " (curl)",
                    fixed(ec / cc, 3), "<= 1.2" + verdict(ec / cc <= 1.2)});
}

// Qt's start-up chatter on the offscreen platform would bury the table.
std::string qt_log() {
    static const std::string path = [] {
        const auto file = fs::temp_directory_path() / ("quorvane_bench_qt." + std::to_string(::getpid()) + ".log");
        std::ofstream{file};
        return file.string();
    }();
    return path;
}

// The window keeps files of its own (its test history) in the user's data
// folder; the suite gives its windows a folder of their own instead, so it
// leaves the user's files alone. Every window run after the first finds the
// files there, as a returning user's window does.
std::string data_home() {
    static const std::string path = [] {
        const auto folder = fs::temp_directory_path() / ("quorvane_bench_data." + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder.string();
    }();
    return path;
}

// Qt's offscreen screen is 800 x 600 unless told otherwise, and the window
// fits itself to its screen; a common 1920 x 1080 screen gives it its own size.
std::string offscreen_screen() {
    static const std::string path = [] {
        const auto file = fs::path(data_home()) / "screen.json";
        std::ofstream(file) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                            << R"( "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})" << "\n";
        return file.string();
    }();
    return path;
}

// What every window run gets in its environment, on the given platform
// ("offscreen" or "xcb").
std::vector<std::string> window_env(const std::string& platform) {
    const std::string qpa = platform == "offscreen" ? "offscreen:configfile=" + offscreen_screen() : platform;
    return {"QT_QPA_PLATFORM=" + qpa, "XDG_DATA_HOME=" + data_home()};
}

// Figure 3: the whole window under a full-speed download, with progress
// coalescing on (the program) and off (what it buys).
void flood_figures(const Settings& settings, const fs::path& tools, int port, std::vector<Row>& rows) {
    const fs::path window = tools / "bench_window";
    if (!fs::exists(window)) {
        rows.push_back({"3. Window under a flood", "not built", "-", "-", "-"});
        return;
    }
    const std::vector<std::string> env = window_env("offscreen");
    const auto flood = [&](bool coalescing) {
        std::vector<std::string> argv = {window.string(), "flood", std::to_string(port), std::to_string(settings.flood_body)};
        if (!coalescing) argv.emplace_back("--no-coalescing");
        const auto fields = checked(run_child(argv, env, qt_log()), "bench_window flood (log: " + qt_log() + ")");
        if (field(fields, "page_size_mb") * MiB != static_cast<double>(settings.flood_body)) {
            throw std::runtime_error("the window's test did not receive the whole body");
        }
        const double stall_end = field(fields, "stall_end_ms"), test = field(fields, "test_ms");
        std::fprintf(stderr, "    coalescing %s: longest stall %.1f ms, ending %.0f ms into a %.0f ms test\n",
                     coalescing ? "on" : "off", field(fields, "max_stall_ms"), stall_end, test);
        return std::pair{field(fields, "max_stall_ms"), field(fields, "rss_growth_kb") / 1024};
    };
    std::vector<double> stall_on, stall_off, rss_on, rss_off;
    for (int round = 0; round < settings.flood_rounds; ++round) {
        const auto on = flood(true);
        const auto off = flood(false);
        stall_on.push_back(on.first);
        rss_on.push_back(on.second);
        stall_off.push_back(off.first);
        rss_off.push_back(off.second);
        std::fprintf(stderr, "  flood %d/%d: stall %.1f vs %.1f ms, rss +%.1f vs +%.1f MiB\n", round + 1,
                     settings.flood_rounds, on.first, off.first, on.second, off.second);
    }
    const double s_on = median(stall_on), s_off = median(stall_off);
    const double r_on = median(rss_on), r_off = median(rss_off);
    const std::string what = size_text(settings.flood_body) + " download";
    rows.push_back({"3. Longest UI stall, " + what + " (ms)", fixed(s_on, 1), fixed(s_off, 1) + " (coalescing off)",
                    fixed(s_on / s_off, 3), "< 50 ms" + verdict(s_on < 50)});
    rows.push_back({"3. Resident memory growth, " + what + " (MiB)", fixed(r_on, 1),
                    fixed(r_off, 1) + " (coalescing off)", r_off > 0 ? fixed(r_on / r_off, 3) : "-",
                    "< 20 MiB" + verdict(r_on < 20)});

    // A result shown in the 1100 x 750 window, from the call to its first
    // painted frame: the median of 50 views, and the first of a session
    // (which also opens the history).
    std::vector<double> build_median, build_first;
    for (int round = 0; round < settings.flood_rounds; ++round) {
        const auto fields = checked(run_child({window.string(), "results", "50"}, env, qt_log()),
                                    "bench_window results (log: " + qt_log() + ")");
        build_median.push_back(field(fields, "build_median_ms"));
        build_first.push_back(field(fields, "build_first_ms"));
        std::fprintf(stderr, "  results view %d/%d: median %.1f ms, longest %.1f ms, first %.1f ms\n", round + 1,
                     settings.flood_rounds, build_median.back(), field(fields, "build_max_ms"), build_first.back());
    }
    const double b_median = median(build_median);
    rows.push_back({"3. Results view, call to first frame (ms)", fixed(b_median, 1),
                    fixed(median(build_first), 1) + " (first of a session)", "-", "< 16 ms" + verdict(b_median < 16)});
}

// One program as the start-up figures run it: its path and arguments.
struct Program {
    fs::path path;
    std::vector<std::string> args;

    std::vector<std::string> argv(std::vector<std::string> extra = {}) const {
        std::vector<std::string> all = {path.string()};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    std::string name() const { return path.filename().string(); }
};

struct StartRun {
    double first_paint_ms = 0;
    double first_paint_cpu_ms = 0;
    double idle_rss_mib = 0;
};

StartRun start_once(const Program& program) {
    const auto run = run_child(program.argv(), window_env("offscreen"), qt_log());
    const auto fields = checked(run, program.name() + " (log: " + qt_log() + ")");
    return {(field(fields, "first_paint_ns") - static_cast<double>(run.spawn_ns)) / 1e6,
            field(fields, "first_paint_cpu_ns") / 1e6, field(fields, "idle_rss_kb") / 1024};
}

struct CloseRun {
    StartRun start;  // the same figures, on the X server
    double close_ms = 0;
};

// From the close request to the reaped exit, on a real X server: the window
// is left idle for a second after its first frame, then closed as a window
// manager closes it.
CloseRun close_once(const Program& program) {
    long long request_ns = 0;
    std::map<std::string, std::string> fields;
    const auto run = run_child(program.argv({"--wait-close"}), window_env("xcb"), qt_log(),
                               [&](const std::string& line) {
                                   fields = parse_fields(line);
                                   const auto id = fields.find("window_id");
                                   if (id == fields.end()) throw std::runtime_error(program.name() + " gave no window");
                                   send_wm_delete_window(std::stoul(id->second));
                                   request_ns = steady_clock_ns();
                               });
    checked(run, program.name() + " --wait-close (log: " + qt_log() + ")");
    if (request_ns == 0) throw std::runtime_error(program.name() + " exited before the close request");
    const StartRun start{(field(fields, "first_paint_ns") - static_cast<double>(run.spawn_ns)) / 1e6,
                         field(fields, "first_paint_cpu_ns") / 1e6, field(fields, "idle_rss_kb") / 1024};
    return {start, static_cast<double>(run.exit_ns - request_ns) / 1e6};
}

// Whether two programs leave the same pixels on the screen: each saves its
// idle window, and the two files are compared byte for byte.
bool same_pixels(const Program& a, const Program& b) {
    const auto folder = fs::temp_directory_path() / ("quorvane_bench_grab." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto grab = [&](const Program& program, const std::string& name) {
        const auto file = folder / name;
        checked(run_child(program.argv({"--grab", file.string()}), window_env("offscreen"), qt_log()),
                program.name() + " --grab");
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = grab(a, "a.png");
    const std::string second = grab(b, "b.png");
    fs::remove_all(folder);
    return !first.empty() && first == second;
}

std::string ratio_and_change(double value, double reference, int decimals) {
    return fixed(value / reference, 3) + " (" + (value >= reference ? "+" : "") + fixed(value - reference, decimals) + ")";
}

// Figure 4: start-up to the first painted frame, idle memory and exit after a
// close request, against a reference that shows the same welcome window
// without the engine; the empty window stays as information. Figure 6: what
// libcurl and the colour emoji cost the reference.
void startup_figures(const Settings& settings, const fs::path& tools, std::vector<Row>& rows) {
    const Program window{tools / "bench_window", {"startup"}};
    const Program reference{tools / "bench_reference_window", {}};
    const Program minimal{tools / "bench_minimal_window", {}};
    const Program with_curl{tools / "bench_reference_window_curl", {}};
    const Program with_curl_init{tools / "bench_reference_window_curl", {"--curl-init"}};
    const Program without_emoji{tools / "bench_reference_window", {"--no-emoji"}};
    const Program with_icon{tools / "bench_reference_window", {"--icon"}};
    const std::vector<Program> programs = {window,         reference,     minimal,  with_curl,
                                           with_curl_init, without_emoji, with_icon};
    for (const auto& program : programs) {
        if (!fs::exists(program.path)) {
            rows.push_back({"4. Start-up", program.name() + " not built", "-", "-", "-"});
            return;
        }
    }

    if (!settings.tiny) {
        for (const auto& program : programs) start_once(program);
    }
    std::vector<std::vector<StartRun>> runs(programs.size());
    for (int round = 0; round < settings.startup_rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) runs[i].push_back(start_once(programs[i]));
        std::fprintf(stderr, "  start-up %d/%d: %.1f vs %.1f ms, %.1f vs %.1f MiB\n", round + 1, settings.startup_rounds,
                     runs[0].back().first_paint_ms, runs[1].back().first_paint_ms, runs[0].back().idle_rss_mib,
                     runs[1].back().idle_rss_mib);
    }
    const auto median_of = [&](std::size_t i, double StartRun::*figure) {
        std::vector<double> values;
        for (const auto& run : runs[i]) values.push_back(run.*figure);
        return median(values);
    };
    const auto paint = [&](std::size_t i) { return median_of(i, &StartRun::first_paint_ms); };
    const auto memory = [&](std::size_t i) { return median_of(i, &StartRun::idle_rss_mib); };
    const auto cpu = [&](std::size_t i) { return median_of(i, &StartRun::first_paint_cpu_ms); };

    const double pa = paint(0), pr = paint(1), pm = paint(2);
    const double ra = memory(0), rr = memory(1), rm = memory(2);
    rows.push_back({"4. Process start to first painted frame (ms)", fixed(pa, 1), fixed(pr, 1) + " (reference)",
                    fixed(pa / pr, 3), "<= 1.2" + verdict(pa / pr <= 1.2)});
    rows.push_back({"4. ... CPU time up to that frame (ms)", fixed(cpu(0), 1), fixed(cpu(1), 1) + " (reference)",
                    fixed(cpu(0) / cpu(1), 3), "- (informative)"});
    rows.push_back({"4. Resident memory when idle (MiB)", fixed(ra, 1), fixed(rr, 1) + " (reference)", fixed(ra / rr, 3),
                    "<= 1.2" + verdict(ra / rr <= 1.2)});

    if (settings.tiny) {
        rows.push_back({"4. Close request to exit, idle (ms)", "not run (tiny)", "-", "-", "-"});
    } else if (!x_display_available()) {
        rows.push_back({"4. Close request to exit, idle (ms)", "not run (no X display)", "-", "-", "-"});
    } else {
        close_once(window);
        close_once(reference);
        std::vector<CloseRun> close_app, close_ref;
        for (int round = 0; round < settings.startup_rounds; ++round) {
            close_app.push_back(close_once(window));
            close_ref.push_back(close_once(reference));
            std::fprintf(stderr, "  close %d/%d: %.2f vs %.2f ms\n", round + 1, settings.startup_rounds,
                         close_app.back().close_ms, close_ref.back().close_ms);
        }
        const auto x_median = [](const std::vector<CloseRun>& runs, auto figure) {
            std::vector<double> values;
            for (const auto& run : runs) values.push_back(figure(run));
            return median(values);
        };
        const auto close = [](const CloseRun& run) { return run.close_ms; };
        const auto x_paint = [](const CloseRun& run) { return run.start.first_paint_ms; };
        const auto x_memory = [](const CloseRun& run) { return run.start.idle_rss_mib; };
        const double ca = x_median(close_app, close), cr = x_median(close_ref, close);
        rows.push_back({"4. Close request to exit, idle (ms)", fixed(ca, 2), fixed(cr, 2) + " (reference)",
                        fixed(ca / cr, 3), "<= 1.5" + verdict(ca / cr <= 1.5)});
        const double xa = x_median(close_app, x_paint), xr = x_median(close_ref, x_paint);
        rows.push_back({"4. ... first painted frame on the X server (ms)", fixed(xa, 1), fixed(xr, 1) + " (reference)",
                        fixed(xa / xr, 3), "- (informative)"});
        const double ma = x_median(close_app, x_memory), mr = x_median(close_ref, x_memory);
        rows.push_back({"4. ... memory when idle on the X server (MiB)", fixed(ma, 1), fixed(mr, 1) + " (reference)",
                        fixed(ma / mr, 3), "- (informative)"});
    }

    rows.push_back({"4. Quorvane's welcome window, pixel for pixel", same_pixels(window, reference) ? "same" : "DIFFERENT",
                    "(reference)", "-", "same"});
    rows.push_back({"4. ... first painted frame, against an empty window (ms)", fixed(pa, 1), fixed(pm, 1) + " (empty window)",
                    fixed(pa / pm, 3), "- (informative)"});
    rows.push_back({"4. ... memory when idle, against an empty window (MiB)", fixed(ra, 1), fixed(rm, 1) + " (empty window)",
                    fixed(ra / rm, 3), "- (informative)"});

    const struct {
        std::size_t index;
        const char* what;
    } costs[] = {{3, "6. Reference with libcurl loaded"},
                 {4, "6. Reference with libcurl loaded and initialised"},
                 {5, "6. Reference without the colour emoji"},
                 {6, "6. Reference with the icon drawn and set"}};
    for (const auto& cost : costs) {
        rows.push_back({std::string(cost.what) + ": first frame (ms)", fixed(paint(cost.index), 1),
                        fixed(pr, 1) + " (reference)", ratio_and_change(paint(cost.index), pr, 1), "- (informative)"});
        rows.push_back({std::string(cost.what) + ": CPU to first frame (ms)", fixed(cpu(cost.index), 1),
                        fixed(cpu(1), 1) + " (reference)", ratio_and_change(cpu(cost.index), cpu(1), 1),
                        "- (informative)"});
        rows.push_back({std::string(cost.what) + ": idle memory (MiB)", fixed(memory(cost.index), 1),
                        fixed(rr, 1) + " (reference)", ratio_and_change(memory(cost.index), rr, 1), "- (informative)"});
    }
}

std::string plain_table(const std::vector<Row>& rows) {
    const std::vector<std::string> head = {"figure", "Quorvane", "reference", "ratio", "goal"};
    std::vector<std::size_t> width(head.size());
    const auto cells = [](const Row& row) {
        return std::vector<std::string>{row.figure, row.quorvane, row.reference, row.ratio, row.goal};
    };
    for (std::size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
    for (const auto& row : rows) {
        const auto c = cells(row);
        for (std::size_t i = 0; i < c.size(); ++i) width[i] = std::max(width[i], c[i].size());
    }
    std::ostringstream out;
    const auto line = [&](const std::vector<std::string>& c) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            out << c[i] << std::string(width[i] - c[i].size(), ' ') << (i + 1 < c.size() ? "  " : "\n");
        }
    };
    line(head);
    std::vector<std::string> rule;
    for (auto w : width) rule.emplace_back(w, '-');
    line(rule);
    for (const auto& row : rows) line(cells(row));
    return out.str();
}

std::string markdown_table(const std::vector<Row>& rows, const Settings& settings) {
    std::ostringstream out;
    out << "<!-- results:begin -->\n";
    out << "Date: " << date_text() << "  \n";
    out << "Machine: " << machine_text() << "  \n";
    out << "Rounds: " << settings.rounds << " (figure 3: " << settings.flood_rounds
        << ", figures 4 and 6: " << settings.startup_rounds << "), medians\n\n";
    out << "| figure | Quorvane | reference | ratio | goal |\n|---|---|---|---|---|\n";
    for (const auto& row : rows) {
        out << "| " << row.figure << " | " << row.quorvane << " | " << row.reference << " | " << row.ratio << " | "
            << row.goal << " |\n";
    }
    out << "<!-- results:end -->\n";
    return out.str();
}

}  // namespace

int main(int argc, char* argv[]) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tiny") {
            settings.tiny = true;
            settings.rounds = 1;
            settings.flood_rounds = 1;
            settings.startup_rounds = 1;
            settings.large_body = 64ull << 20;
            settings.small_body = 1ull << 20;
            settings.flood_body = 16ull << 20;
        } else if (arg == "--rounds" && i + 1 < argc) {
            settings.rounds = settings.startup_rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--markdown" && i + 1 < argc) {
            settings.markdown = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            settings.only = argv[++i];
        } else if (arg == "--serve") {
            // For profiling one client by hand: serve until killed.
            StreamServer server;
            std::printf("serving on 127.0.0.1:%d\n", server.port());
            std::fflush(stdout);
            for (;;) ::pause();
        } else {
            std::fprintf(stderr, "usage: quorvane_bench [--tiny] [--rounds N] [--only engine|window|startup] [--markdown FILE]\n");
            return 2;
        }
    }

    try {
        const fs::path tools = own_directory();
        StreamServer server;
        std::vector<Row> rows;
        const auto wanted = [&](const char* part) { return settings.only.empty() || settings.only == part; };
        if (wanted("engine")) {
            std::fprintf(stderr, "quorvane_bench: engine against the curl command line\n");
            client_figures(settings, tools, server.port(), rows);
        }
        if (wanted("window")) {
            std::fprintf(stderr, "quorvane_bench: the window under a flood\n");
            flood_figures(settings, tools, server.port(), rows);
        }
        if (wanted("startup")) {
            std::fprintf(stderr, "quorvane_bench: start-up\n");
            startup_figures(settings, tools, rows);
        }

        std::cout << "\n" << plain_table(rows) << "\n";
        std::cout << "Medians of " << settings.rounds << " interleaved rounds (figure 3: " << settings.flood_rounds
                  << ", figures 4 and 6: " << settings.startup_rounds << "); " << machine_text() << std::endl;
        if (settings.tiny) std::cout << "Tiny configuration: it shows the suite works; its figures mean nothing." << std::endl;
        if (!settings.markdown.empty())
            write_marked_block(settings.markdown, "<!-- results:begin -->", "<!-- results:end -->\n", "",
                               markdown_table(rows, settings));
        std::error_code ignored;
        fs::remove(qt_log(), ignored);
        fs::remove_all(data_home(), ignored);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorvane_bench: measurement failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
