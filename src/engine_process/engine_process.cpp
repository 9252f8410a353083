#include "engine_process/engine_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "engine_process/wire.h"

extern char** environ;

namespace quorvane {

namespace {

// A helper that closed its end has usually exited already; this long it may
// take to be reaped before it is killed.
constexpr auto EXIT_GRACE = std::chrono::seconds(1);

[[noreturn]] void helper_failed(const std::string& what) {
    throw TestFailed("the measuring helper " + what, FailureKind::other);
}

std::vector<std::string> helper_environment(const std::vector<std::string>& additions) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& addition : additions)
            replaced = replaced || addition.substr(0, addition.find('=')) == name;
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string exit_description(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

EngineProcess::EngineProcess(EngineOptions options, EngineProcessSetup setup)
    : options_(std::move(options)), setup_(std::move(setup)) {}

EngineProcess::~EngineProcess() {
    end();
    if (wake_ >= 0) ::close(wake_);
}

void EngineProcess::start() {
    if (setup_.command.empty()) helper_failed("has no command line");
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        helper_failed(std::string("could not be started: ") + std::strerror(errno));

    // The helper's standard input and output are its end of the pair; it
    // inherits nothing else of this process's open files, and starts with
    // the signals a new program expects.
    SpawnSetup spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = setup_.command;
    std::vector<std::string> environment = helper_environment(setup_.environment);
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    ::close(ends[1]);
    if (failure != 0) {
        ::close(ends[0]);
        helper_failed(setup_.command[0] + " could not be started: " + std::strerror(failure));
    }
    socket_ = ends[0];
    pid_ = pid;
}

bool EngineProcess::send_request(const std::string& url) {
    const std::string bytes = wire::frame(wire::TestRequest{url, options_});
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a helper that is gone is a failed send, not a SIGPIPE for the window.
        const ssize_t done = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

TestResult EngineProcess::run_test(const std::string& url, const ProgressCallback& progress, std::stop_token stop,
                                   const SampleCallback& samples) {
    if (stop.stop_requested()) throw TestCancelled();
    if (pid_ < 0) start();
    if (!send_request(url)) {
        // Gone since the last test (its end of the pair is closed, so the
        // send fails at once): a new helper gets the request, without a word.
        end(true);
        start();
        if (!send_request(url)) helper_failed("could not be reached (" + end(true) + ")");
    }

    // The engine in the helper answers its own time-outs, so the wait below
    // has none; a stop wakes it.
    if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) helper_failed(std::string("could not be waited for: ") + std::strerror(errno));
    std::stop_callback wake(stop, [this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    });
    wire::FrameReader reader;
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    for (;;) {
        try {
            while (std::optional<std::string> payload = reader.next()) {
                wire::Message message = wire::read_message(*payload);
                if (auto* report = std::get_if<wire::Progress>(&message)) {
                    if (progress) progress(report->value, report->message);
                } else if (auto* sample = std::get_if<wire::Sample>(&message)) {
                    if (samples) samples(sample->bytes, sample->seconds);
                } else if (auto* result = std::get_if<TestResult>(&message)) {
                    return std::move(*result);
                } else if (auto* failure = std::get_if<wire::Failure>(&message)) {
                    throw TestFailed(failure->detail, failure->kind);
                } else if (auto* split = std::get_if<wire::SplitFailure>(&message)) {
                    throw UrlSplitError(split->message);
                } else {
                    throw std::runtime_error(std::get<wire::OtherFailure>(message).message);
                }
            }
        } catch (const wire::WireError& error) {
            end();
            helper_failed(std::string("sent something that is not a message (") + error.what() + ")");
        }
        if (stop.stop_requested()) {
            end();
            throw TestCancelled();
        }
        pollfd entries[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(entries, 2, -1) <= 0) continue;  // a signal came
        if (entries[1].revents != 0) {
            // A stop, or one left from an earlier test: the check above tells.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(wake_, &count, sizeof count);
            continue;
        }
        const ssize_t got = ::recv(socket_, buffer.get(), 64 * 1024, 0);
        if (got > 0) {
            reader.add(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            helper_failed("stopped in the middle of the test (" + end(true) + ")");
        }
    }
}

std::string EngineProcess::end(bool let_it_exit) {
    const pid_t pid = pid_.exchange(-1);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid < 0) return {};
    int status = 0;
    pid_t reaped = 0;
    if (let_it_exit) {
        const auto deadline = std::chrono::steady_clock::now() + EXIT_GRACE;
        while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (reaped <= 0) {
        ::kill(pid, SIGKILL);
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    return reaped > 0 ? exit_description(status) : std::string("not found");
}

TestEngine helper_process_engine(EngineOptions options, EngineProcessSetup setup) {
    return test_engine_on(std::make_shared<EngineProcess>(std::move(options), std::move(setup)));
}

}  // namespace quorvane
