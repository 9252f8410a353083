// quorvane-engine: the engine in a process of its own, for the window. It
// reads one test request at a time on standard input and answers on standard
// output (engine_process/wire.h). It ends when its input closes, also in the
// middle of a test: the window is gone, or wants the test stopped.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// The engine reports every 8 KiB piece of a fast download, and the window
// shows only the newest report once a frame; a write for each would cost the
// engine's thread as much as the download itself. So a report of the same
// percentage as the last one sent waits, replaced by newer ones, until a
// frame has passed; a new percentage, a sample or the outcome sends it first.
class Relay {
public:
    static constexpr auto FRAME = std::chrono::milliseconds(16);

    void progress(int value, const std::string& message) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (value == sent_value_ && now - sent_at_ < FRAME) {
            waiting_.value = value;
            waiting_.message.assign(message);
            has_waiting_ = true;
            return;
        }
        has_waiting_ = false;
        send_progress(wire::Progress{value, message}, now);
    }

    void send(const wire::Message& message) {
        std::lock_guard lock(mutex_);
        send_waiting(std::chrono::steady_clock::now());
        write_frame(message);
    }

    // From the link's watcher: a report that has waited a frame goes out,
    // so a download that stalls still shows its last reading.
    void send_if_due() {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (now - sent_at_ >= FRAME) send_waiting(now);
    }

private:
    void send_progress(const wire::Progress& report, std::chrono::steady_clock::time_point now) {
        write_frame(report);
        sent_value_ = report.value;
        sent_at_ = now;
    }
    void send_waiting(std::chrono::steady_clock::time_point now) {
        if (!has_waiting_) return;
        has_waiting_ = false;
        send_progress(waiting_, now);
    }

    std::mutex mutex_;
    wire::Progress waiting_;
    bool has_waiting_ = false;
    int sent_value_ = -1;
    std::chrono::steady_clock::time_point sent_at_{};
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
// end closing, above all) means the test is no longer wanted.
// It also sends a progress report that has waited long enough.
void watch_link(std::stop_token done, std::stop_source& test, Relay& relay) {
    while (!done.stop_requested()) {
        pollfd entry{link_fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&entry, 1, static_cast<int>(Relay::FRAME.count())) > 0) {
            test.request_stop();
            return;
        }
        relay.send_if_due();
    }
}

// Runs one test; false when it was stopped.
bool run_one(SpeedTester& tester, const std::string& url) {
    std::stop_source stop;
    Relay relay;
    std::optional<wire::Message> outcome;
    {
        std::jthread watcher([&stop, &relay](std::stop_token done) { watch_link(done, stop, relay); });
        try {
            outcome = tester.run_test(
                url, [&relay](int value, const std::string& message) { relay.progress(value, message); },
                stop.get_token(),
                [&relay](std::uint64_t bytes, double seconds) { relay.send(wire::Sample{bytes, seconds}); });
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
        relay.send(*outcome);
    } catch (const wire::WireError& error) {
        // A result the link cannot carry (a number that is not finite) fails
        // the test in words, rather than arriving altered.
        relay.send(wire::OtherFailure{std::string("the result could not be sent: ") + error.what()});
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
