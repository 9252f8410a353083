// Preloaded into quorvane-cli by bench_page: at exit it writes the process's
// own peak resident memory (VmHWM, in KiB) to the file named by
// QUORVANE_BENCH_PEAK_FILE. wait4's ru_maxrss will not do: a child started by
// posix_spawn runs in its parent's memory until it calls exec, and Linux
// counts the parent's peak as the child's.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((destructor)) void write_peak() {
    const char* path = std::getenv("QUORVANE_BENCH_PEAK_FILE");
    if (path == nullptr) return;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return;
    long peak_kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak_kb = std::atol(line + 6);
    }
    std::fclose(status);
    if (std::FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%ld\n", peak_kb);
        std::fclose(out);
    }
}

}  // namespace
