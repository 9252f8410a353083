#pragma once

#include <stdexcept>
#include <string>

#include "core/describe.h"

namespace quorvane {

// Why a test failed, for callers that word or colour failures differently.
enum class FailureKind {
    other,
    name_not_found,
    connection_refused,
    timed_out,
    certificate_rejected,
    handshake_failed,
    plain_http_answer,  // an https:// address whose server answered in plain HTTP
    handshake_timed_out,
    connection_reset,
    body_cut_short,
    too_many_redirects,
    protocol_not_allowed,
    not_http,
};

QUORVANE_ENUM_NAMES(FailureKind, {FailureKind::other, "other"}, {FailureKind::name_not_found, "name_not_found"},
                    {FailureKind::connection_refused, "connection_refused"}, {FailureKind::timed_out, "timed_out"},
                    {FailureKind::certificate_rejected, "certificate_rejected"},
                    {FailureKind::handshake_failed, "handshake_failed"},
                    {FailureKind::plain_http_answer, "plain_http_answer"},
                    {FailureKind::handshake_timed_out, "handshake_timed_out"},
                    {FailureKind::connection_reset, "connection_reset"},
                    {FailureKind::body_cut_short, "body_cut_short"},
                    {FailureKind::too_many_redirects, "too_many_redirects"},
                    {FailureKind::protocol_not_allowed, "protocol_not_allowed"}, {FailureKind::not_http, "not_http"})

// A test that ended in failure. what() is the whole message for the user,
// "Test failed: " followed by the detail.
class TestFailed : public std::runtime_error {
public:
    explicit TestFailed(std::string detail, FailureKind kind = FailureKind::other)
        : std::runtime_error("Test failed: " + detail), detail_(std::move(detail)), kind_(kind) {}

    FailureKind kind() const noexcept { return kind_; }
    // The underlying error text, without the prefix.
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
    FailureKind kind_;
};

// The URL's authority could not be split off (an unbalanced square bracket).
// Raised before any network traffic; its message carries no "Test failed: ".
class UrlSplitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller asked the test to stop (the window is closing).
class TestCancelled : public std::runtime_error {
public:
    TestCancelled() : std::runtime_error("Test cancelled") {}
};

}  // namespace quorvane
