/*
 * Starts a program with posix_spawnp, routing its stdout through a close-on-exec pipe and
 * appending its stderr to a file when a path is given. It reads that pipe to end-of-file, handing
 * each complete line to a callback. It then reaps the child with wait4 to collect steady-clock
 * wall time and user plus system CPU time. parse_fields splits one whitespace-separated line into
 * key=value pairs and numbers any bare words.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvane::bench {

namespace {

double seconds_of(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; }

}  // namespace

long long steady_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChildRun run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& stderr_path, const std::function<void(const std::string& line)>& on_line) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const auto& extra : env) {
        // The name keeps its '=', so "PATH=/x" removes only entries starting with "PATH=" and
        // leaves "PATHEXT=". An item with no '=' gives npos + 1 == 0 and an empty prefix, which
        // every inherited entry starts with.
        const auto name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        environment.push_back(extra);
    }
    // These pointers point into argv and environment, which must stay alive until posix_spawnp has
    // returned.
    std::vector<char*> argv_c;
    for (const auto& arg : argv) argv_c.push_back(const_cast<char*>(arg.c_str()));
    argv_c.push_back(nullptr);
    std::vector<char*> env_c;
    for (const auto& entry : environment) env_c.push_back(const_cast<char*>(entry.c_str()));
    env_c.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (!stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
    }

    ChildRun run;
    run.spawn_ns = steady_clock_ns();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error("could not start " + argv[0]);
    }

    // read reports end-of-file only once every write end is closed, so the parent closes its own
    // copy right after the spawn.
    char buffer[4096];
    std::size_t line_start = 0;
    // A failure in on_line is raised once the child has been reaped.
    std::exception_ptr line_failure;
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
        // line_start indexes into the growing output, so a partial line waits for a later read to
        // complete it. A final line without '\n' stays in output but never reaches on_line.
        for (std::size_t end; on_line && (end = run.output.find('\n', line_start)) != std::string::npos;) {
            try {
                // After the first exception later lines are skipped, but reading goes on so the
                // child never blocks on a full pipe and can still be reaped.
                if (!line_failure) on_line(run.output.substr(line_start, end - line_start));
            } catch (...) {
                line_failure = std::current_exception();
            }
            line_start = end + 1;
        }
    }
    ::close(pipe_fds[0]);

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.exit_ns = steady_clock_ns();
    run.wall_seconds = static_cast<double>(run.exit_ns - run.spawn_ns) / 1e9;
    run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    // A child ended by a signal reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (line_failure) std::rethrow_exception(line_failure);
    return run;
}

std::map<std::string, std::string> parse_fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    int index = 0;
    while (words >> word) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) {
            // For example, "ok a=1 b" gives {"0":"ok", "a":"1", "1":"b"}. A repeated key keeps its
            // last value.
            fields[std::to_string(index++)] = word;
        } else {
            fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return fields;
}

}  // namespace quorvane::bench
