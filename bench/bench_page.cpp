// The whole page against a browser: headless Chromium, then quorvane-cli,
// load the same two-origin landing page from the bench's own server on
// 127.0.0.1, whose every answer waits the same delay. Only the server's log
// is read: the URLs each client asked for, the bytes sent for them, and the
// network load time (the document request's arrival to the last byte of the
// last resource). Then the peak memory of quorvane-cli on a page of 300
// resources.
//
//   bench_page [--rounds N] [--delay MS] [--chromium PATH] [--timeline] [--markdown FILE]
//
// --timeline prints every request of both clients' last load of each page at
// the goals' delay: when it arrived and when its last byte left, from the
// document's.
// --markdown replaces the block between the page markers of FILE (or adds
// it at the end) with the date, the machine and the tables.

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_text.h"
#include "child_process.h"
#include "page_server.h"
#include "page_sites.h"

namespace fs = std::filesystem;
using namespace quorvane::bench;

namespace {

constexpr double MiB = 1024.0 * 1024.0;
// Size of the heavy page, and also the number put in its row labels.
constexpr int HEAVY_PAGE_RESOURCES = 300;
// The two markers bound the block that write_marked_block replaces in the markdown file; the end
// marker carries its newline so the block ends a line.
constexpr const char* BEGIN_MARKER = "<!-- page-results:begin -->";
constexpr const char* END_MARKER = "<!-- page-results:end -->\n";

struct Settings {
    int rounds = 7;
    int delay_ms = 20;
    // These delays get fewer rounds than the main one (rounds / 2 + 1) and their rows carry no
    // goals.
    std::vector<int> other_delays_ms = {0, 100};
    std::string chromium = "chromium";
    std::string markdown;
    bool timeline = false;  // print each client's requests of the last landing-page round
};

// Every column is already formatted text; goal reads "- (informative)" for a row that is not
// judged.
struct Row {
    std::string figure, quorvane, chromium, ratio, goal;
};

// One client's load of the page, as the server saw it.
struct Load {
    int requests = 0;                                   // in scope
    std::map<std::string, std::uint64_t> bytes_by_url;  // in scope; bytes sent, headers included
    std::map<std::string, std::string> out_of_scope;    // URL -> why
    double bytes = 0;                                   // in scope
    // Every request, out-of-scope ones included.
    double all_bytes = 0;
    double load_ms = 0;  // in scope
    // From the document's arrival to the last byte of any request, out of scope too.
    double all_load_ms = 0;
    // Earliest arrival among all other requests minus the document's last byte; it goes negative
    // when a request arrives before the document has finished, and stays 0 when there is no other
    // request.
    double handover_ms = 0;  // the document's last byte to the next request's arrival
    int connections = 0;       // accepted by the server, connect probes included
    int connections_used = 0;  // that carried a request
    std::vector<std::string> timeline;  // one line a request: start and end from the document's arrival
};

// What a browser asks for that the page's resources are not, as the README
// lists it: the icon probe, and what an iframe's own document loads.
std::string out_of_scope_reason(const LoggedRequest& request, const std::set<std::string>& frame_documents) {
    // Only the icon probe on the page's own origin counts here; a favicon on the other origin
    // stays in scope.
    if (request.origin == "site" && request.target == "/favicon.ico") return "the /favicon.ico probe";
    // Any request whose Referer is another HTML response of this load was made by a frame's
    // document, not by the page.
    if (frame_documents.count(request.referer)) return "loaded by an iframe's document";
    return {};
}

// The full URL is the key of bytes_by_url and is what Referer values are matched against.
std::string url_of(const PageServer& server, const LoggedRequest& request) {
    return server.origin_url(request.origin) + request.target;
}

// Each request as one line, from the document request's arrival.
std::vector<std::string> timeline_of(const PageServer& server, const std::vector<LoggedRequest>& log,
                                     const LoggedRequest& document) {
    std::vector<std::string> lines;
    for (const auto& request : log) {
        char line[512];
        // The arrival field comes first at a fixed width, so the string sort below puts the lines
        // in order of arrival for non-negative times.
        std::snprintf(line, sizeof line, "%8.1f %8.1f ms  conn %3d  %7llu B  %s%s",
                      static_cast<double>(request.arrival_ns - document.arrival_ns) / 1e6,
                      static_cast<double>(request.last_byte_ns - document.arrival_ns) / 1e6, request.connection,
                      static_cast<unsigned long long>(request.bytes_sent), url_of(server, request).c_str(),
                      request.complete ? "" : " (the client left before the last byte)");
        lines.emplace_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

Load analysed(const PageServer& server, const std::vector<LoggedRequest>& log, int connections) {
    // The document is the request for "/" on the page's origin; each other figure is measured from
    // its arrival.
    const auto document = std::find_if(log.begin(), log.end(), [](const LoggedRequest& request) {
        return request.origin == "site" && request.target == "/";
    });
    // Throwing ends the whole run through main's catch.
    if (document == log.end()) throw std::runtime_error("the client never asked for the document");
    std::set<std::string> frame_documents;
    for (const auto& request : log) {
        // Every HTML response except the page's own document is treated as a frame document.
        if (&request != &*document && request.content_type.starts_with("text/html")) {
            frame_documents.insert(url_of(server, request));
        }
    }
    Load load;
    load.connections = connections;
    load.timeline = timeline_of(server, log, *document);
    // Both end times start at the document's last byte, so a load time is never shorter than the
    // document alone.
    long long last_in_scope = document->last_byte_ns, last_of_all = document->last_byte_ns;
    // 0 stands for "no other request seen yet".
    long long next_arrival = 0;
    std::set<int> used;
    for (const auto& request : log) {
        const std::string url = url_of(server, request);
        // Out-of-scope requests count toward the connections used, the all_* figures and the
        // handover, but not toward requests, bytes or load_ms.
        used.insert(request.connection);
        load.all_bytes += static_cast<double>(request.bytes_sent);
        last_of_all = std::max(last_of_all, request.last_byte_ns);
        if (&request != &*document && (next_arrival == 0 || request.arrival_ns < next_arrival)) {
            next_arrival = request.arrival_ns;
        }
        if (const auto why = out_of_scope_reason(request, frame_documents); !why.empty()) {
            load.out_of_scope[url] = why;
            continue;
        }
        ++load.requests;
        // `+=` sums the bytes when the same URL is asked for twice, while requests counts each
        // time it was asked for.
        load.bytes_by_url[url] += request.bytes_sent;
        load.bytes += static_cast<double>(request.bytes_sent);
        last_in_scope = std::max(last_in_scope, request.last_byte_ns);
    }
    load.connections_used = static_cast<int>(used.size());
    // A document arriving at 0 ns and a last in-scope byte at 150,000,000 ns give 150.0 ms.
    load.load_ms = static_cast<double>(last_in_scope - document->arrival_ns) / 1e6;
    load.all_load_ms = static_cast<double>(last_of_all - document->arrival_ns) / 1e6;
    if (next_arrival != 0) load.handover_ms = static_cast<double>(next_arrival - document->last_byte_ns) / 1e6;
    return load;
}

// Lives under a folder named after this process, which main removes at the end; it is wiped first
// so that no file from an earlier call is left behind.
fs::path scratch_folder(const std::string& name) {
    const auto folder = fs::temp_directory_path() / ("quorvane_bench_page." + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Keeps only the last 2000 characters of the log, enough for the error message.
std::string tail_of(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Proxies from the environment would take either client off loopback.
const std::vector<std::string> NO_PROXY_ENV = {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
                                               "all_proxy=", "ALL_PROXY=", "no_proxy=*", "NO_PROXY=*"};

void load_in_chromium(const Settings& settings, const std::string& url) {
    // A fresh profile each time: an empty cache, no state from the run before.
    const fs::path profile = scratch_folder("chromium-profile");
    // The log sits beside the profile, not inside it, so it can still be read on failure and is
    // not removed with the profile.
    const fs::path log = profile.parent_path() / "chromium.log";
    std::vector<std::string> argv = {settings.chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string(),
                                     "--window-size=1366,768",
                                     // Nothing but the bench's server can be reached.
                                     "--no-proxy-server",
                                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                                     // Guards a hang only; a load takes well under a second.
                                     "--timeout=60000",
                                     // The screenshot waits for the load event, after layout and paint,
                                     // so the background images and fonts that only style finds are in.
                                     "--screenshot=" + (profile.parent_path() / "chromium.png").string()};
    // The browser will not start as root unless its sandbox is turned off.
    if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
    argv.push_back(url);
    // Output goes to the log file, and the proxy variables are blanked so the browser's requests
    // reach only the local server.
    const auto run = run_child(argv, NO_PROXY_ENV, log.string());
    if (run.exit_code != 0) {
        throw std::runtime_error("chromium failed (exit " + std::to_string(run.exit_code) + "):\n" + tail_of(log));
    }
    fs::remove_all(profile);
}

// What quorvane-cli said of the page it loaded.
struct CliPage {
    // Stays NaN when the JSON has no reading; comparison_rows leaves NaNs out of its median.
    double network_load_ms = std::nan("");
    int requests = 0;
    std::string cut_off;
    // Peak resident memory in KiB, read from the file that the preloaded probe writes.
    long max_rss_kb = 0;
};

CliPage load_in_quorvane(const std::string& url, bool document_only = false) {
    std::vector<std::string> argv = {QUORVANE_CLI_EXECUTABLE, "--json", "--timeout", "30"};
    if (document_only) argv.emplace_back("--document-only");
    argv.push_back(url);
    const fs::path peak_file = scratch_folder("quorvane-cli") / "peak";
    std::vector<std::string> env = NO_PROXY_ENV;
    // Two libraries preloaded, joined by ':': the loopback guard and the peak-memory probe, which
    // writes to the file named in the next variable.
    env.push_back(std::string("LD_PRELOAD=") + QUORVANE_CLI_GUARD_PRELOAD + ":" + QUORVANE_BENCH_PEAK_PROBE);
    env.push_back("QUORVANE_BENCH_PEAK_FILE=" + peak_file.string());
    const auto run = run_child(argv, env);
    if (run.exit_code != 0) {
        throw std::runtime_error("quorvane-cli failed (exit " + std::to_string(run.exit_code) + "): " + run.output);
    }
    CliPage page;
    // A missing or empty file leaves 0, which the next line treats as a failure.
    std::ifstream(peak_file) >> page.max_rss_kb;
    if (page.max_rss_kb <= 0) throw std::runtime_error("quorvane-cli left no peak memory reading");
    // Output that is not JSON throws here, and main's catch reports it.
    const auto result = nlohmann::json::parse(run.output);
    const auto found = result.find("page");
    if (found != result.end() && found->is_object()) {
        page.network_load_ms = found->value("network_load_ms", std::nan(""));
        page.requests = found->value("requests", 0);
        const auto cut = found->value("cut_off", nlohmann::json());
        // A null or empty cut_off leaves the string empty, which every caller reads as "nothing
        // cut off".
        if (!cut.is_null() && !cut.empty()) page.cut_off = cut.dump();
    }
    return page;
}

// The exit code is not checked; trailing newlines and spaces are trimmed, and empty output gets a
// fallback text.
std::string chromium_version(const Settings& settings) {
    const auto run = run_child({settings.chromium, "--version"});
    std::string text = run.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "chromium (version unknown)" : text;
}

// A body of a real font, found by fontconfig, so both clients take the face.
std::string font_body() {
    // fc-match prints the path of its best match for the face; the file is read as binary, and
    // anything under 1 KiB counts as not found.
    const auto run = run_child({"fc-match", "-f", "%{file}", "DejaVu Sans"});
    std::ifstream in(run.output, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    if (run.exit_code != 0 || all.str().size() < 1024) throw std::runtime_error("no font file found with fc-match");
    return all.str();
}

// Entry i of chromium, quorvane and quorvane_own_load_ms all come from the same round;
// url_differences and comparison_rows index them together on that basis.
struct Comparison {
    std::vector<Load> chromium, quorvane;
    std::vector<double> quorvane_own_load_ms;
    std::string cut_off;
};

// Chromium, then quorvane-cli, over the rounds, each against a quiet server.
Comparison compare(const Settings& settings, PageServer& server, int delay_ms, int rounds) {
    // The delay stays set on the server for any later comparison until it is set again.
    server.set_delay_ms(delay_ms);
    const std::string url = server.origin_url("site") + "/";
    Comparison result;
    // Pairs the server's connection count with its log since the last take, then analyses the two
    // together.
    const auto take = [&] {
        const int connections = server.take_connection_count();
        return analysed(server, server.take_log(), connections);
    };
    // One load of each, unmeasured, so the page cache and the server's
    // threads are warm for both.
    load_in_chromium(settings, url);
    load_in_quorvane(url);
    // The warm-up loads' log and count are taken here and dropped, so the first measured take does
    // not include them.
    server.take_log();
    server.take_connection_count();
    for (int round = 0; round < rounds; ++round) {
        // The browser's load is taken before the command runs, so each Load holds only one
        // client's requests.
        load_in_chromium(settings, url);
        result.chromium.push_back(take());
        const CliPage page = load_in_quorvane(url);
        result.quorvane.push_back(take());
        result.quorvane_own_load_ms.push_back(page.network_load_ms);
        // The last non-empty cut_off over the rounds is the one kept.
        if (!page.cut_off.empty()) result.cut_off = page.cut_off;
        std::fprintf(stderr, "  delay %d ms, round %d/%d: load %.1f vs %.1f ms, %d vs %d requests\n", delay_ms,
                     round + 1, rounds, result.quorvane.back().load_ms, result.chromium.back().load_ms,
                     result.quorvane.back().requests, result.chromium.back().requests);
    }
    return result;
}

template <typename Figure>
double median_of(const std::vector<Load>& loads, Figure figure) {
    std::vector<double> values;
    for (const auto& load : loads) values.push_back(figure(load));
    return median(values);
}

// URLs one client asked for and the other did not, with the rounds they
// were seen in.
std::vector<std::string> url_differences(const Comparison& comparison) {
    std::map<std::string, int> only_chromium, only_quorvane;
    // Round i of one client is compared only with round i of the other.
    for (std::size_t round = 0; round < comparison.chromium.size(); ++round) {
        const auto& c = comparison.chromium[round].bytes_by_url;
        const auto& q = comparison.quorvane[round].bytes_by_url;
        for (const auto& [url, bytes] : c) {
            if (!q.count(url)) ++only_chromium[url];
        }
        for (const auto& [url, bytes] : q) {
            if (!c.count(url)) ++only_quorvane[url];
        }
    }
    std::vector<std::string> lines;
    const auto rounds = std::to_string(comparison.chromium.size());
    for (const auto& [url, seen] : only_chromium) {
        lines.push_back("only Chromium: " + url + " (" + std::to_string(seen) + " of " + rounds + " rounds)");
    }
    for (const auto& [url, seen] : only_quorvane) {
        lines.push_back("only Quorvane: " + url + " (" + std::to_string(seen) + " of " + rounds + " rounds)");
    }
    return lines;
}

// URLs both asked for whose bytes differ in the last round.
std::vector<std::string> byte_differences(const Comparison& comparison) {
    // Looks only at the last round, which exists because rounds is at least 1.
    std::vector<std::string> lines;
    const auto& c = comparison.chromium.back().bytes_by_url;
    const auto& q = comparison.quorvane.back().bytes_by_url;
    // URLs that only the command asked for are skipped here; url_differences already lists them.
    for (const auto& [url, bytes] : c) {
        const auto other = q.find(url);
        if (other != q.end() && other->second != bytes) {
            lines.push_back(url + ": Quorvane " + std::to_string(other->second) + " B, Chromium " + std::to_string(bytes) +
                            " B");
        }
    }
    return lines;
}

std::vector<std::string> out_of_scope_lines(const Comparison& comparison) {
    std::map<std::string, std::string> seen;
    // insert never overwrites, so the first reason seen for a URL is kept; the browser's lines
    // come before the command's.
    for (const auto& load : comparison.chromium) seen.insert(load.out_of_scope.begin(), load.out_of_scope.end());
    std::vector<std::string> lines;
    for (const auto& [url, why] : seen) lines.push_back("Chromium: " + url + " (" + why + ")");
    seen.clear();
    for (const auto& load : comparison.quorvane) seen.insert(load.out_of_scope.begin(), load.out_of_scope.end());
    for (const auto& [url, why] : seen) lines.push_back("Quorvane: " + url + " (" + why + ")");
    return lines;
}

void comparison_rows(const std::string& what, const Comparison& comparison, bool with_goals, std::vector<Row>& rows) {
    // Without goals, every row reads "- (informative)" whatever its numbers are.
    const auto goal = [&](const std::string& text, bool met) {
        return with_goals ? text + verdict(met) : std::string("- (informative)");
    };
    // Ratios are the command over the browser: 40 requests against 42 gives 0.952.
    const double qr = median_of(comparison.quorvane, [](const Load& l) { return double(l.requests); });
    const double cr = median_of(comparison.chromium, [](const Load& l) { return double(l.requests); });
    const auto differences = url_differences(comparison);
    rows.push_back({what + ": requests (in scope)", fixed(qr, 0), fixed(cr, 0), fixed(qr / cr, 3),
                    goal("same URL set", differences.empty()) + (differences.empty() ? "" : ", see below")});

    const double qb = median_of(comparison.quorvane, [](const Load& l) { return l.bytes; });
    const double cb = median_of(comparison.chromium, [](const Load& l) { return l.bytes; });
    // A ratio of 1.008 passes; 0.989 fails, since its distance from 1 is 0.011.
    rows.push_back({what + ": bytes sent (in scope, KiB)", fixed(qb / 1024, 1), fixed(cb / 1024, 1), fixed(qb / cb, 4),
                    goal("within 1 %", std::abs(qb / cb - 1) <= 0.01)});

    // The same sum over the URLs both asked for, round by round: whether
    // each resource cost the same bytes, apart from which ones were asked for.
    std::vector<double> common_q, common_c;
    // A per-round sum over the URLs both clients asked for; the medians come from these sums, not
    // from bytes_by_url directly.
    for (std::size_t round = 0; round < comparison.chromium.size(); ++round) {
        double q = 0, c = 0;
        for (const auto& [url, bytes] : comparison.chromium[round].bytes_by_url) {
            const auto other = comparison.quorvane[round].bytes_by_url.find(url);
            if (other == comparison.quorvane[round].bytes_by_url.end()) continue;
            q += static_cast<double>(other->second);
            c += static_cast<double>(bytes);
        }
        common_q.push_back(q);
        common_c.push_back(c);
    }
    const double qcb = median(common_q), ccb = median(common_c);
    rows.push_back({what + ": ... of the URLs both asked for (KiB)", fixed(qcb / 1024, 1), fixed(ccb / 1024, 1),
                    fixed(qcb / ccb, 4), "- (informative)"});

    const double ql = median_of(comparison.quorvane, [](const Load& l) { return l.load_ms; });
    const double cl = median_of(comparison.chromium, [](const Load& l) { return l.load_ms; });
    // Within 1.1x either way: a client much quicker than the browser does not
    // load the page as the browser's network does either.
    const bool load_within = ql / cl <= 1.1 && cl / ql <= 1.1;
    rows.push_back({what + ": network load time (ms)", fixed(ql, 1), fixed(cl, 1), fixed(ql / cl, 3),
                    goal("within 1.1x", load_within) + (load_within ? "" : ql < cl ? ", quicker" : ", slower")});
    const double qh = median_of(comparison.quorvane, [](const Load& l) { return l.handover_ms; });
    const double ch = median_of(comparison.chromium, [](const Load& l) { return l.handover_ms; });
    rows.push_back({what + ": ... from the document's last byte to the next request (ms)", fixed(qh, 1), fixed(ch, 1),
                    "-", "- (informative)"});

    const double qa = median_of(comparison.quorvane, [](const Load& l) { return l.all_load_ms; });
    const double ca = median_of(comparison.chromium, [](const Load& l) { return l.all_load_ms; });
    const double qab = median_of(comparison.quorvane, [](const Load& l) { return l.all_bytes; });
    const double cab = median_of(comparison.chromium, [](const Load& l) { return l.all_bytes; });
    // These two rows are added only when leaving out the out-of-scope requests moved some median.
    if (qa != ql || ca != cl || qab != qb || cab != cb) {
        rows.push_back({what + ": ... every request, out of scope too (ms)", fixed(qa, 1), fixed(ca, 1), fixed(qa / ca, 3),
                        "- (informative)"});
        rows.push_back({what + ": ... every request, out of scope too (KiB)", fixed(qab / 1024, 1), fixed(cab / 1024, 1),
                        fixed(qab / cab, 4), "- (informative)"});
    }
    const double qc = median_of(comparison.quorvane, [](const Load& l) { return double(l.connections); });
    const double cc = median_of(comparison.chromium, [](const Load& l) { return double(l.connections); });
    const double qu = median_of(comparison.quorvane, [](const Load& l) { return double(l.connections_used); });
    const double cu = median_of(comparison.chromium, [](const Load& l) { return double(l.connections_used); });
    // Connections used come first, with the accepted count, connect probes included, in
    // parentheses.
    rows.push_back({what + ": connections that carried requests (accepted)", fixed(qu, 0) + " (" + fixed(qc, 0) + ")",
                    fixed(cu, 0) + " (" + fixed(cc, 0) + ")", "-", "- (informative)"});
    std::vector<double> own;
    // Runs whose JSON gave no reading are dropped; what remains is set against the server's median
    // load time.
    for (double value : comparison.quorvane_own_load_ms) {
        if (!std::isnan(value)) own.push_back(value);
    }
    rows.push_back({what + ": Quorvane's own network load time reading (ms)", own.empty() ? "-" : fixed(median(own), 1),
                    "-", own.empty() ? "-" : fixed(median(own) / ql, 3) + " of the server's " + fixed(ql, 1),
                    "- (informative)"});
}

struct Report {
    std::vector<Row> rows;
    std::vector<std::pair<std::string, std::vector<std::string>>> notes;  // heading, lines
    std::string chromium;
    int rounds = 0;
    int delay_ms = 0;
};

// Two lines per row, then each note heading followed by its lines, or "none" when it has none.
std::string plain_text(const Report& report) {
    std::ostringstream out;
    for (const auto& row : report.rows) {
        out << row.figure << "\n    Quorvane " << row.quorvane << " | Chromium " << row.chromium << " | ratio " << row.ratio
            << " | goal " << row.goal << "\n";
    }
    for (const auto& [heading, lines] : report.notes) {
        out << heading << ":\n";
        if (lines.empty()) out << "  none\n";
        for (const auto& line : lines) out << "  " << line << "\n";
    }
    return out.str();
}

// Starts with BEGIN_MARKER and ends with END_MARKER, so that a later run can find the block and
// replace it.
std::string markdown_block(const Report& report) {
    std::ostringstream out;
    out << BEGIN_MARKER << "\n";
    out << "Date: " << date_text() << "  \n";
    out << "Machine: " << machine_text() << "  \n";
    out << "Reference: " << report.chromium << ", headless, window 1366 x 768  \n";
    out << "Rounds: " << report.rounds << ", medians; every answer waits " << report.delay_ms
        << " ms unless a row says otherwise\n\n";
    out << "| figure | Quorvane | Chromium | ratio | goal |\n|---|---|---|---|---|\n";
    for (const auto& row : report.rows) {
        out << "| " << row.figure << " | " << row.quorvane << " | " << row.chromium << " | " << row.ratio << " | "
            << row.goal << " |\n";
    }
    for (const auto& [heading, lines] : report.notes) {
        out << "\n" << heading << ":\n";
        if (lines.empty()) out << "- none\n";
        for (const auto& line : lines) out << "- `" << line << "`\n";
    }
    out << END_MARKER;
    return out.str();
}

// URLs are written without the ports of this run, which change every time.
std::vector<std::string> without_ports(const PageServer& server, std::vector<std::string> lines) {
    // Replaces every occurrence of each origin's base URL with {site} or {cdn}; the search starts
    // over each time and ends because the replacement never contains the base.
    for (auto& line : lines) {
        for (const char* origin : {"site", "cdn"}) {
            const std::string base = server.origin_url(origin);
            for (auto at = line.find(base); at != std::string::npos; at = line.find(base)) {
                line.replace(at, base.size(), std::string("{") + origin + "}");
            }
        }
    }
    return lines;
}

void print_timelines(const PageServer& server, const Comparison& comparison) {
    // Only the last round of each client is printed.
    for (const auto& [client, load] : {std::pair{"Chromium", &comparison.chromium.back()},
                                       std::pair{"Quorvane", &comparison.quorvane.back()}}) {
        std::fprintf(stderr, "%s, the last round (arrival, last byte, connection, bytes, URL):\n", client);
        for (const auto& line : without_ports(server, load->timeline)) std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

// The landing page at the goals' delay, then at the others for information.
void landing_figures(const Settings& settings, PageServer& server, const std::string& font, Report& report) {
    // The landing site is given both origins' URLs and the real font body.
    server.set_files(landing_site(server.origin_url("site"), server.origin_url("cdn"), font));
    std::fprintf(stderr, "bench_page: the landing page, %s against quorvane-cli\n", report.chromium.c_str());
    const auto landing = compare(settings, server, settings.delay_ms, settings.rounds);
    // Only the main delay is judged against goals.
    comparison_rows("Landing page, " + std::to_string(settings.delay_ms) + " ms", landing, true, report.rows);
    if (settings.timeline) print_timelines(server, landing);
    report.notes.push_back({"URLs only one client asked for (landing page, " + std::to_string(settings.delay_ms) + " ms)",
                            without_ports(server, url_differences(landing))});
    report.notes.push_back({"Out of scope, left out of the figures (landing page)",
                            without_ports(server, out_of_scope_lines(landing))});
    report.notes.push_back({"URLs whose bytes differ (landing page, last round)",
                            without_ports(server, byte_differences(landing))});
    if (!landing.cut_off.empty()) report.notes.push_back({"What a bound cut off (landing page)", {landing.cut_off}});

    for (int delay : settings.other_delays_ms) {
        // With 7 rounds, the other delays run 4 each; with 1 round, they run 1.
        const auto other = compare(settings, server, delay, std::max(1, settings.rounds / 2 + 1));
        comparison_rows("Landing page, " + std::to_string(delay) + " ms", other, false, report.rows);
        report.notes.push_back({"URLs only one client asked for (landing page, " + std::to_string(delay) + " ms)",
                                without_ports(server, url_differences(other))});
    }
}

// The page of 300 resources: both clients for information, then the
// memory of quorvane-cli with no delay, where the most is in flight at once.
void heavy_figures(const Settings& settings, PageServer& server, const std::string& font, Report& report) {
    std::fprintf(stderr, "bench_page: a page of %d resources\n", HEAVY_PAGE_RESOURCES);
    // The heavy site is given only the second origin's URL.
    server.set_files(heavy_site(server.origin_url("cdn"), font, HEAVY_PAGE_RESOURCES));
    const std::string name = std::to_string(HEAVY_PAGE_RESOURCES) + "-resource page";
    const auto heavy = compare(settings, server, settings.delay_ms, std::max(1, settings.rounds / 2 + 1));
    comparison_rows(name + ", " + std::to_string(settings.delay_ms) + " ms", heavy, false, report.rows);
    if (settings.timeline) print_timelines(server, heavy);
    report.notes.push_back({"URLs only one client asked for (" + name + ")", without_ports(server, url_differences(heavy))});
    if (!heavy.cut_off.empty()) report.notes.push_back({"What a bound cut off (" + name + ")", {heavy.cut_off}});

    // With no delay, the most resources are in flight at once, which is where peak memory is
    // measured.
    server.set_delay_ms(0);
    const std::string url = server.origin_url("site") + "/";
    std::vector<double> page_rss, document_rss;
    std::vector<int> requests;
    std::string cut_off;
    for (int round = 0; round < settings.rounds; ++round) {
        const CliPage page = load_in_quorvane(url);
        page_rss.push_back(static_cast<double>(page.max_rss_kb) / 1024);
        requests.push_back(page.requests);
        if (!page.cut_off.empty()) cut_off = page.cut_off;
        // The same test with --document-only gives a baseline; the difference between the two
        // medians is what the page adds.
        document_rss.push_back(static_cast<double>(load_in_quorvane(url, true).max_rss_kb) / 1024);
        std::fprintf(stderr, "  memory %d/%d: %.1f MiB with the page, %.1f MiB without (%d requests)\n", round + 1,
                     settings.rounds, page_rss.back(), document_rss.back(), page.requests);
    }
    // The memory loads' log is dropped.
    server.take_log();
    const double rss = median(page_rss), base = median(document_rss);
    // The middle element after sorting; with an even count, the upper of the two middle ones.
    std::sort(requests.begin(), requests.end());
    const std::string loaded = std::to_string(requests[requests.size() / 2]) + " requests" +
                               (cut_off.empty() ? "" : ", cut off: " + cut_off);
    report.rows.push_back({name + ": peak resident memory of quorvane-cli (MiB)", fixed(rss, 1) + " (" + loaded + ")",
                           "-", "-", "< 50 MiB" + verdict(rss < 50)});
    report.rows.push_back({"... the same test with --document-only (MiB)", fixed(base, 1), "-",
                           "+" + fixed(rss - base, 1) + " MiB for the page", "- (informative)"});
}

// Browser version and font are read first, and one server serves both pages; heavy_figures
// replaces the landing site's files.
Report run(const Settings& settings) {
    Report report;
    report.chromium = chromium_version(settings);
    report.rounds = settings.rounds;
    report.delay_ms = settings.delay_ms;
    const std::string font = font_body();
    PageServer server;
    landing_figures(settings, server, font, report);
    heavy_figures(settings, server, font, report);
    return report;
}

}  // namespace

int main(int argc, char* argv[]) {
    Settings settings;
    // A flag that needs a value is accepted only when one follows it; anything else prints the
    // usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--delay" && i + 1 < argc) {
            // A negative delay is raised to 0.
            settings.delay_ms = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--chromium" && i + 1 < argc) {
            settings.chromium = argv[++i];
        } else if (arg == "--timeline") {
            settings.timeline = true;
        } else if (arg == "--markdown" && i + 1 < argc) {
            settings.markdown = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_page [--rounds N] [--delay MS] [--chromium PATH] [--timeline] [--markdown FILE]\n");
            return 2;
        }
    }
    try {
        const Report report = run(settings);
        std::cout << "\n" << plain_text(report) << "\n" << machine_text() << "; " << report.chromium << std::endl;
        // The markdown file is written only after every measurement has succeeded.
        if (!settings.markdown.empty())
            write_marked_block(settings.markdown, BEGIN_MARKER, END_MARKER, "## The whole page against Chromium\n\n",
                               markdown_block(report));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_page: measurement failed: %s\n", failure.what());
        return 1;
    }
    // Reached only on success; the scratch folder is removed, with any error ignored.
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("quorvane_bench_page." + std::to_string(::getpid())), ignored);
    return 0;
}
