/*
 * Runs the command-line executable as a child process and collects what it writes. The constructor
 * builds the child's environment, opens a pipe or pseudo-terminal for each of stdout and stderr,
 * forks and execs, then starts a reader thread. That thread polls both parent ends, appends to the
 * shared result under `mutex_` and signals `grew_`, until both streams close or the deadline
 * passes and it kills the child. The `wait_for_*` calls sleep on that condition. `finish` joins
 * the reader, reaps the child and records how it ended; the destructor kills and finishes a child
 * nobody finished.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace quorvane::cli_tests {

namespace {

// One stream's two ends: the parent keeps its end, and the child gets the other as its descriptor
// 1 or 2.
struct Channel {
    int parent = -1;  // read end or terminal master
    int child = -1;   // write end or terminal slave
};

Channel open_pipe() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of the exec'd child; the dup2 copies at 1 and 2 do not
    // inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

Channel open_terminal() {
    // O_NOCTTY stops the terminal from becoming this test process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("pty slave failed");
    // A fixed 120 by 40 window, so the child reads the same size on every run.
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    ::ioctl(slave, TIOCSWINSZ, &size);
    // Keep "\n" as it is, so output compares like a pipe's.
    termios modes{};
    if (::tcgetattr(slave, &modes) == 0) {
        // Clearing OPOST stops the terminal from turning "\n" into "\r\n".
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    return {master, slave};
}

// Starts from this process's environment, drops setup.unset, adds the guard preload and the ASAN
// option, then applies setup.env last, so its entries override even LD_PRELOAD; the map sorts the
// result by name.
std::vector<std::string> child_environment(const CliSetup& setup) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        // An inherited entry without '=' is dropped.
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& name : setup.unset) values.erase(name);
    // The guard keeps every lookup and connection of the child on loopback.
    values["LD_PRELOAD"] = QUORVANE_CLI_GUARD_PRELOAD;
    // A sanitizer build's runtime would object to being loaded after the preloads.
    std::string asan = values.count("ASAN_OPTIONS") ? values["ASAN_OPTIONS"] + ":" : "";
    // Existing ASAN_OPTIONS are kept, with this option appended after a ':'.
    values["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0";
    for (const auto& entry : setup.env) {
        const auto equals = entry.find('=');
        values[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : values) env.push_back(name + "=" + value);
    return env;
}

// Called only after poll reports the descriptor ready, and reads at most 64 KiB per call; end of
// file or any error other than EINTR or EAGAIN marks the stream closed, so `collect` stops polling
// it.
void append_available(int fd, std::string& into, bool& open, std::mutex& mutex) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        std::lock_guard lock(mutex);
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;  // a terminal master reports EIO once the child is gone
    }
}

}  // namespace

// The deadline is fixed here, so setup.limit counts from construction and covers the whole run.
CliProcess::CliProcess(std::vector<std::string> arguments, CliSetup setup)
    : deadline_(std::chrono::steady_clock::now() + setup.limit) {
    // The executable's path becomes argv[0], and execve also uses it as the program to run.
    arguments.insert(arguments.begin(), QUORVANE_CLI_EXECUTABLE);
    const std::vector<std::string> env = child_environment(setup);
    std::vector<char*> argv;
    // The argv and envp pointers point into the strings of `arguments` and env_copy, which live
    // until the constructor returns, long enough for the child's execve.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (auto& entry : env_copy) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Both channels are opened before fork, so the parent and the child each inherit both ends.
    const Channel out = setup.stdout_terminal ? open_terminal() : open_pipe();
    const Channel err = setup.stderr_terminal ? open_terminal() : open_pipe();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // stdin is /dev/null, so the child never waits on input.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // If stdout_path cannot be opened, stdout falls back to the pipe or terminal.
        const int file = setup.stdout_path.empty() ? -1 : ::open(setup.stdout_path.c_str(), O_WRONLY);
        ::dup2(file >= 0 ? file : out.child, 1);
        ::dup2(err.child, 2);
        // These closes run after the dup2 calls, so a test can start the child with 0, 1 or 2
        // closed; if execve fails, the child exits with 127.
        for (const int fd : setup.closed) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out.child);
    ::close(err.child);
    // The parent has closed the child's ends, so each stream ends (EOF, or EIO on a terminal) once
    // no process still holds its write side.
    out_fd_ = out.parent;
    err_fd_ = err.parent;
    // The reader starts only after both descriptors are stored.
    reader_ = std::thread([this] { collect(); });
}

CliProcess::~CliProcess() {
    // A child still running is killed first, so that finish's join and waitpid cannot block for
    // long.
    if (!finished_) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

void CliProcess::send(int signal_number) const { ::kill(pid_, signal_number); }

// Each poll waits at most one second and never past the deadline, so the deadline is checked at
// least once a second; when it passes, the child is killed and the result is marked.
void CliProcess::collect() {
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result_.killed_for_hanging = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        // A stream already closed is given -1, which poll ignores.
        pollfd fds[2] = {{out_open ? out_fd_ : -1, POLLIN, 0}, {err_open ? err_fd_ : -1, POLLIN, 0}};
        // A poll error other than EINTR ends the reading.
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR) break;
        if (out_open && fds[0].revents != 0) append_available(out_fd_, result_.out, out_open, mutex_);
        if (err_open && fds[1].revents != 0) append_available(err_fd_, result_.err, err_open, mutex_);
        // Waiters are woken after every round, even one with no data, and they re-check their
        // condition.
        grew_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // reading_done_ is set under the mutex, so a waiter checking its predicate cannot miss it.
    reading_done_ = true;
    grew_.notify_all();
}

// `stream` is a member pointer, so one body serves both out and err. The wait ends when the text
// appears, when reading is done or when the limit passes, and it returns true only if the text is
// present.
bool CliProcess::wait_for(const std::string CliResult::*stream, const std::string& text,
                          std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, limit, [&] {
        return (result_.*stream).find(text) != std::string::npos || reading_done_;
    }) && (result_.*stream).find(text) != std::string::npos;
}

bool CliProcess::wait_for_out(const std::string& text, std::chrono::milliseconds limit) {
    return wait_for(&CliResult::out, text, limit);
}

bool CliProcess::wait_for_err(const std::string& text, std::chrono::milliseconds limit) {
    return wait_for(&CliResult::err, text, limit);
}

// A second call returns the stored result. The join comes first, so the output is complete before
// the child is reaped; waitpid is retried on EINTR, and exit_status stays -1 when a signal ended
// the child.
CliResult CliProcess::finish() {
    if (finished_) return result_;
    finished_ = true;
    reader_.join();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.term_signal = WTERMSIG(status);
    ::close(out_fd_);
    ::close(err_fd_);
    return result_;
}

// Nothing is read until the child ends, so all output arrives in the returned result.
CliResult run_cli(std::vector<std::string> arguments, CliSetup setup) {
    CliProcess process(std::move(arguments), std::move(setup));
    return process.finish();
}

// For example, "a\nb" gives {"a","b"}, "a\n" gives {"a"}, "\n\n" gives {"",""} and "" gives an
// empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace quorvane::cli_tests
