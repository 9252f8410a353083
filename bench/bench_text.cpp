/*
 * Formats benchmark figures and writes them into a results file. median drops NaN before
 * averaging, fixed and verdict render numbers and outcomes, machine_text and date_text describe
 * the run, and write_marked_block replaces a marked block in place or appends it.
 */
#include "bench_text.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvane::bench {

double median(std::vector<double> values) {
    // NaN has to go before sorting, since it breaks the ordering std::sort needs; {4, NaN, 1, 3,
    // 2} gives (2 + 3) / 2 = 2.5.
    std::erase_if(values, [](double value) { return std::isnan(value); });
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string verdict(bool met) { return met ? " (met)" : " (MISSED)"; }

std::string machine_text() {
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            // The + 2 skips the colon and the space after it.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    long long mem_kb = 0;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        // Skips the 9 characters of "MemTotal:"; atoll ignores the leading spaces and stops at "
        // kB".
        if (line.starts_with("MemTotal:")) mem_kb = std::atoll(line.c_str() + 9);
    }
    utsname system{};
    ::uname(&system);
    // kB divided by 1024 * 1024 gives GiB: 24641536 kB prints as 23.5.
    return std::to_string(std::thread::hardware_concurrency()) + " cores (" + model + "), " +
           fixed(static_cast<double>(mem_kb) / (1024 * 1024), 1) + " GiB memory, Linux " + system.release;
}

std::string date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

bool write_marked_block(const std::string& path, const std::string& begin_marker, const std::string& end_marker,
                        const std::string& heading, const std::string& block) {
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const auto begin = text.find(begin_marker);
    // The end marker is searched from the begin marker, so an end marker earlier in the file is
    // not matched.
    const auto end = text.find(end_marker, begin == std::string::npos ? 0 : begin);
    if (begin != std::string::npos && end != std::string::npos) {
        // Replaces everything from the begin marker through the end of the end marker.
        text.replace(begin, end + end_marker.size() - begin, block);
    } else {
        // A missing file reads as empty and gets this title before its first block.
        if (text.empty()) text = "# Benchmark results\n";
        text += "\n" + heading + block;
    }
    std::ofstream out(path);
    out << text;
    // True only if the write succeeded.
    return static_cast<bool>(out.flush());
}

}  // namespace quorvane::bench
