#pragma once

// What the window and its engine helper say to each other: one request a test
// goes down; progress reports, download samples and one outcome come back.
// A message is its records' JSON form (core/record_json.h) in CBOR, JSON's
// binary encoding: numbers travel as their bits and texts as their bytes, so
// both arrive exact, whatever a server put in a header. Every frame carries
// its length and every read is checked: a frame cut short, too long, nested
// too deep or garbled, or a field beyond what the engine can produce, is
// refused, never half-believed.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "core/describe.h"
#include "core/engine_options.h"
#include "core/errors.h"
#include "core/records.h"

namespace quorvane::wire {

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest frame either end accepts. A result's texts (the Server header,
// the addresses) are far smaller; a length above this is garbage. Each field
// has its own, smaller bound besides (core/describe.h).
inline constexpr std::uint32_t MAX_FRAME_BYTES = 64u << 20;

struct TestRequest {
    std::string url;
    EngineOptions options;

    friend bool operator==(const TestRequest&, const TestRequest&) = default;
};

QUORVANE_DESCRIBE(TestRequest) {
    QUORVANE_FIELD(url, URL_TEXT);
    QUORVANE_FIELD(options);
}

struct Progress {
    int value = 0;
    std::string message;

    friend bool operator==(const Progress&, const Progress&) = default;
};

// The engine's progress texts are a few words and a figure.
inline constexpr Bound PROGRESS_TEXT{4096, LIST_ITEMS};

QUORVANE_DESCRIBE(Progress) {
    QUORVANE_FIELD(value);
    QUORVANE_FIELD(message, PROGRESS_TEXT);
}

struct Sample {
    std::uint64_t bytes = 0;
    double seconds = 0;

    friend bool operator==(const Sample&, const Sample&) = default;
};

QUORVANE_DESCRIBE(Sample) {
    QUORVANE_FIELD(bytes);
    QUORVANE_FIELD(seconds);
}

// The engine's TestFailed.
struct Failure {
    FailureKind kind = FailureKind::other;
    std::string detail;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// libcurl's messages can name the URL's host.
QUORVANE_DESCRIBE(Failure) {
    QUORVANE_FIELD(kind);
    QUORVANE_FIELD(detail, URL_TEXT);
}

// The engine's UrlSplitError.
struct SplitFailure {
    std::string message;

    friend bool operator==(const SplitFailure&, const SplitFailure&) = default;
};

QUORVANE_DESCRIBE(SplitFailure) { QUORVANE_FIELD(message, URL_TEXT); }

// Any other exception out of the engine.
struct OtherFailure {
    std::string message;

    friend bool operator==(const OtherFailure&, const OtherFailure&) = default;
};

QUORVANE_DESCRIBE(OtherFailure) { QUORVANE_FIELD(message); }

using Message = std::variant<Progress, Sample, TestResult, Failure, SplitFailure, OtherFailure>;

// A whole frame: the payload's length, then the payload. WireError for a
// value that cannot be sent (a number that is not finite).
std::string frame(const TestRequest& request);
std::string frame(const Message& message);

// A frame's payload back into its value; WireError when it is not one.
TestRequest read_request(std::string_view payload);
Message read_message(std::string_view payload);

// Gathers bytes as they arrive and hands out whole payloads.
class FrameReader {
public:
    void add(std::string_view bytes);
    // The next whole payload, or nothing until more bytes arrive. Throws
    // WireError for a length above MAX_FRAME_BYTES.
    std::optional<std::string> next();
    // True when no part of a frame is waiting.
    bool empty() const { return start_ == buffer_.size(); }

private:
    std::string buffer_;
    std::size_t start_ = 0;
};

}  // namespace quorvane::wire
