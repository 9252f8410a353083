#pragma once

// The hand-off between the window and the worker thread that runs a test.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {

// One progress report of the engine.
struct ProgressReport {
    int value = 0;
    std::string message;
};

// One point of the engine's sample feed: body bytes so far, seconds since
// the final headers.
struct DownloadSample {
    std::uint64_t bytes = 0;
    double seconds = 0;
};

// Runs one test body at a time on a worker thread and carries what it says
// back to the UI thread. The UI thread owns the object; `post` and `report`
// are the only calls made from the worker.
class SpeedTestRunner {
public:
    SpeedTestRunner();
    // Asks the worker to stop and waits for it; afterwards nothing it posted
    // can run, since queued work dies with the context object.
    ~SpeedTestRunner();
    SpeedTestRunner(const SpeedTestRunner&) = delete;
    SpeedTestRunner& operator=(const SpeedTestRunner&) = delete;

    // Starts `body` on a new worker. The previous one has posted its outcome
    // or been asked to stop by then, so waiting for it here is brief; a
    // report it left unseen is dropped.
    void start(std::function<void(std::stop_token)> body);

    // Asks the running body to stop; the engine answers within half a second.
    void request_stop() { worker_.request_stop(); }

    // True while a body runs, also one that has been asked to stop.
    bool worker_running() const { return worker_running_.load(); }

    // Any thread: runs `work` on the UI thread, after everything posted before
    // it, unless the runner is gone by then.
    template <typename F>
    void post(F&& work) const {
        QMetaObject::invokeMethod(context_.get(), std::forward<F>(work), Qt::QueuedConnection);
    }

    // Worker thread: keeps the newest report; older unseen ones are dropped.
    void report(int value, const std::string& message);

    // UI thread: the newest report when one arrived since the last call.
    std::optional<ProgressReport> take_report();

    // Worker thread: keeps a download sample until the UI thread takes it.
    // The engine sends at most one every 20 ms, and the window takes them
    // every frame, so few are ever waiting. A flood (a broken helper) keeps
    // MAX_QUEUED_SAMPLES, the newest last: the bytes are counted from the
    // start, so a dropped sample costs the chart detail, not accuracy.
    void add_sample(std::uint64_t bytes, double seconds);
    static constexpr std::size_t MAX_QUEUED_SAMPLES = 256;

    // UI thread: the samples since the last call, oldest first.
    std::vector<DownloadSample> take_samples();

private:
    std::unique_ptr<QObject> context_;
    std::atomic<bool> worker_running_{false};

    std::mutex report_mutex_;
    ProgressReport latest_;
    unsigned long long latest_serial_ = 0;
    unsigned long long taken_serial_ = 0;
    std::vector<DownloadSample> samples_;

    // Declared last: stopped and joined before the rest goes away.
    std::jthread worker_;
};

}  // namespace quorvane
