#pragma once

// The hand-off between the window and the worker thread that runs a test.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace quorvane {

// One progress report of the engine.
struct ProgressReport {
    int value = 0;
    std::string message;
};

// Runs one test body at a time on a worker thread and carries what it says
// back to the UI thread. The UI thread owns the object; `post` and `report`
// are the only calls made from the worker.
class TestRunner {
public:
    TestRunner();
    // Asks the worker to stop and waits for it; afterwards nothing it posted
    // can run, since queued work dies with the context object.
    ~TestRunner();
    TestRunner(const TestRunner&) = delete;
    TestRunner& operator=(const TestRunner&) = delete;

    // Starts `body` on a new worker. The previous worker has already posted
    // its outcome by then, so waiting for it here is brief.
    void start(std::function<void(std::stop_token)> body);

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

private:
    std::unique_ptr<QObject> context_;

    std::mutex report_mutex_;
    ProgressReport latest_;
    unsigned long long latest_serial_ = 0;
    unsigned long long taken_serial_ = 0;

    // Declared last: stopped and joined before the rest goes away.
    std::jthread worker_;
};

}  // namespace quorvane
