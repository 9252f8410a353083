/*
 * Hands progress reports and download samples from the worker thread to the UI thread under one
 * mutex. take_report compares a taken serial with the serial that report bumps. start joins the
 * previous worker before clearing that state.
 */
#include "ui/speed_test_runner.h"

namespace quorvane {

SpeedTestRunner::SpeedTestRunner() : context_(std::make_unique<QObject>()) {}

SpeedTestRunner::~SpeedTestRunner() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    context_.reset();
}

void SpeedTestRunner::start(std::function<void(std::stop_token)> body) {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard lock(report_mutex_);
        // Equal serials make take_report return nothing until the new body reports, so a report
        // the previous body left unseen never shows.
        taken_serial_ = latest_serial_;
        samples_.clear();
    }
    worker_running_ = true;
    worker_ = std::jthread([this, body = std::move(body)](std::stop_token stop) {
        body(stop);
        // Cleared only once body returns, so a stopped body still counts as running until it
        // unwinds.
        worker_running_ = false;
    });
}

void SpeedTestRunner::report(int value, const std::string& message) {
    std::lock_guard lock(report_mutex_);
    latest_.value = value;
    latest_.message = message;
    ++latest_serial_;
}

std::optional<ProgressReport> SpeedTestRunner::take_report() {
    std::lock_guard lock(report_mutex_);
    if (taken_serial_ == latest_serial_) return std::nullopt;
    taken_serial_ = latest_serial_;
    return latest_;
}

void SpeedTestRunner::add_sample(std::uint64_t bytes, double seconds) {
    std::lock_guard lock(report_mutex_);
    if (samples_.size() >= MAX_QUEUED_SAMPLES) {
        // When full, the last slot is overwritten: the queue keeps the 255 oldest samples plus the
        // newest one.
        samples_.back() = {bytes, seconds};
        return;
    }
    samples_.push_back({bytes, seconds});
}

std::vector<DownloadSample> SpeedTestRunner::take_samples() {
    std::vector<DownloadSample> taken;
    std::lock_guard lock(report_mutex_);
    // The swap leaves samples_ empty for the next batch and hands over the taken ones in arrival
    // order.
    taken.swap(samples_);
    return taken;
}

}  // namespace quorvane
