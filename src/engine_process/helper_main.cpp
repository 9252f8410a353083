// quorvane-engine: the engine in a process of its own, for the window. It
// reads one test request at a time on standard input and answers on standard
// output (engine_process/wire.h). It ends when its input closes, also in the
// middle of a test: the window is gone, or wants the test stopped.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <clocale>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/speed_tester.h"
#include "engine_process/wire.h"

namespace {

using namespace quorvane;

// The window's end of the link, moved off 0 and 1 so that a library writing
// to standard output cannot mix its text into the messages.
int link_fd = -1;

void write_frame(const wire::Message& message) {
    const std::string bytes = wire::frame(message);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::write(link_fd, bytes.data() + sent, bytes.size() - sent);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) ::_exit(0);  // the window is gone
        sent += static_cast<std::size_t>(done);
    }
}

// The engine's thread sends its reports and samples, this one its outcome
// after the watcher has gone; one at a time, so frames never interleave.
class Sender {
public:
    void send(const wire::Message& message) {
        std::lock_guard lock(mutex_);
        write_frame(message);
    }

private:
    std::mutex mutex_;
};

// The next request, or nothing once the window has closed its end.
std::optional<wire::TestRequest> next_request(wire::FrameReader& reader) {
    char buffer[4096];
    for (;;) {
        if (std::optional<std::string> payload = reader.next()) return wire::read_request(*payload);
        const ssize_t got = ::read(link_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        reader.add(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

// While a test runs the window says nothing, so anything on the link (its
// end closing, above all) means the test is no longer wanted. It waits for
// that or for the test's end, and wakes at once for either, so the outcome
// goes out as soon as the engine returns.
void watch_link(std::stop_token done, std::stop_source& test) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return;  // the test runs unwatched; the window can still end the helper
    {
        std::stop_callback woken(done, [wake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        });
        while (!done.stop_requested()) {
            pollfd entries[2] = {{link_fd, POLLIN | POLLRDHUP, 0}, {wake, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) continue;  // a signal came
            if (entries[0].revents != 0) {
                test.request_stop();
                break;
            }
        }
    }
    ::close(wake);
}

// Runs one test; false when it was stopped.
bool run_one(SpeedTester& tester, const std::string& url) {
    std::stop_source stop;
    Sender sender;
    std::optional<wire::Message> outcome;
    {
        std::jthread watcher([&stop](std::stop_token done) { watch_link(done, stop); });
        try {
            outcome = tester.run_test(
                url,
                [&sender](int value, const std::string& message) { sender.send(wire::Progress{value, message}); },
                stop.get_token(),
                [&sender](std::uint64_t bytes, double seconds) { sender.send(wire::Sample{bytes, seconds}); });
        } catch (const TestCancelled&) {
            return false;
        } catch (const TestFailed& failure) {
            outcome = wire::Failure{failure.kind(), failure.detail()};
        } catch (const UrlSplitError& failure) {
            outcome = wire::SplitFailure{failure.what()};
        } catch (const std::exception& failure) {
            outcome = wire::OtherFailure{failure.what()};
        }
    }
    try {
        sender.send(*outcome);
    } catch (const wire::WireError& error) {
        // A result the link cannot carry (a number that is not finite) fails
        // the test in words, rather than arriving altered.
        sender.send(wire::OtherFailure{std::string("the result could not be sent: ") + error.what()});
    }
    return true;
}

}  // namespace

int main() {
    // As the window's toolkit does, so names and texts follow the user's locale
    // (libcurl converts international host names by it).
    std::setlocale(LC_ALL, "");
    link_fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (link_fd < 0) return 2;
    ::dup2(2, 1);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) ::dup2(nothing, 0);

    std::optional<SpeedTester> tester;
    wire::FrameReader reader;
    try {
        while (std::optional<wire::TestRequest> request = next_request(reader)) {
            // The session outlives each test, so the next one can reuse its connection.
            if (!tester || tester->options() != request->options) tester.emplace(request->options);
            if (!run_one(*tester, request->url)) return 0;
        }
    } catch (const wire::WireError&) {
        return 2;
    }
    return 0;
}
