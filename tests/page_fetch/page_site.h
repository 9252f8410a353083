#pragma once

// A small site for the page tests: routes of fixed responses on a loopback
// server, with every request it answered kept, so a test compares what the
// engine fetched with what the server saw.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace quorvane::page_tests {

namespace ts = quorvane::test_support;

inline ts::Response typed(std::string content_type, std::string body) {
    ts::Response response;
    response.header("Content-Type", std::move(content_type));
    response.body = std::move(body);
    return response;
}

inline ts::Response coded(std::string content_type, const std::string& plain, const std::string& coding) {
    ts::Response response = ts::encoded(plain, coding);
    for (auto& [name, value] : response.headers) {
        if (name == "Content-Type") value = std::move(content_type);
    }
    return response;
}

class Site {
public:
    // `delay` is waited before every answer, so transfers overlap.
    explicit Site(std::chrono::milliseconds delay = std::chrono::milliseconds(0), bool tls = false)
        : delay_(delay) {
        ts::Handler handler = ts::serve([this](const ts::Request& request) { return answer(request); });
        server_ = tls ? std::make_unique<ts::LoopbackServer>(handler, ts::TestCertificates::shared().server())
                      : std::make_unique<ts::LoopbackServer>(handler);
    }

    Site& route(const std::string& path, ts::Response response) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(response);
        return *this;
    }

    ts::LoopbackServer& server() { return *server_; }
    // "http://127.0.0.1:PORT"
    std::string origin() const { return server_->base_url(); }

private:
    ts::Response answer(const ts::Request& request) {
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        std::lock_guard lock(mutex_);
        const auto found = routes_.find(request.target);
        if (found != routes_.end()) return found->second;
        ts::Response missing = typed("text/plain", "not here");
        missing.status = 404;
        return missing;
    }

    std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::map<std::string, ts::Response> routes_;
    std::unique_ptr<ts::LoopbackServer> server_;
};

}  // namespace quorvane::page_tests
