/*
 * Carries work between the UI thread and one worker. Assigning a new jthread in start first stops
 * and joins any previous worker. report keeps only the newest progress and bumps a serial under
 * the mutex, and take_report hands each change over once.
 */
#include "ui/test_runner.h"

namespace quorvane {

TestRunner::TestRunner() : context_(std::make_unique<QObject>()) {}

TestRunner::~TestRunner() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    context_.reset();
}

void TestRunner::start(std::function<void(std::stop_token)> body) {
    worker_ = std::jthread(std::move(body));
}

void TestRunner::report(int value, const std::string& message) {
    std::lock_guard lock(report_mutex_);
    latest_.value = value;
    latest_.message = message;
    ++latest_serial_;
}

std::optional<ProgressReport> TestRunner::take_report() {
    std::lock_guard lock(report_mutex_);
    if (taken_serial_ == latest_serial_) return std::nullopt;
    taken_serial_ = latest_serial_;
    return latest_;
}

}  // namespace quorvane
