// The messages between the window and its engine helper: every value arrives
// exact, and whatever is not a whole message, or holds more than the engine
// can produce, is refused.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/record_json.h"
#include "engine_process/wire.h"

namespace quorvane::wire {
namespace {

using namespace std::chrono_literals;

// A result with nothing left at its default, and texts no header should hold.
TestResult odd_result() {
    // Edge values a text encoding could bend: negative zero, the smallest denormal, the largest
    // double and 1e308. Both measured flags are false, so a reader that fills in defaults would be
    // caught.
    SpeedMetrics metrics;
    metrics.download_speed_mbps = 123.456789012345;
    metrics.upload_speed_mbps = -0.0;
    metrics.latency_ms = std::numeric_limits<double>::denorm_min();
    metrics.jitter_ms = std::numeric_limits<double>::max();
    metrics.dns_time_ms = 1e308;
    metrics.connect_time_ms = 0.1;
    metrics.ssl_time_ms = 2.5;
    metrics.ttfb_ms = 3.25;
    metrics.total_time_ms = 4.125;
    metrics.page_size_mb = 0.000001;
    metrics.requests_per_second = 7;
    metrics.latency_measured = false;
    metrics.download_measured = false;
    TestResult result(std::string("https://x/\0after-nul", 20), "2026-12-17 05:00:00", "::1", 404, metrics, "F",
                      "#EF4444", "nginx\xff\xfe (not UTF-8)", {"\xE2\x9D\x97 first", "", std::string(70000, 'r')});
    result.status_reason = "Not Found";
    result.details.dns_ms = 1;
    result.details.connect_ms = 2;
    result.details.tls_ms = 3;
    result.details.wait_ms = 4;
    result.details.download_ms = 5;
    result.details.redirect_ms = 6;
    result.details.redirect_count = 2;
    result.details.http_version = "HTTP/2";
    result.details.remote_ip = "127.0.0.1";
    result.details.remote_port = 65535;
    result.details.reused_connection = true;
    result.details.effective_url = "https://x/final";
    result.details.content_encoding = "br";
    // The largest 64-bit count, which a double cannot hold exactly, so it only survives if counts
    // travel as integers.
    result.details.network_bytes = std::numeric_limits<std::uint64_t>::max();
    return result;
}

TestRequest odd_request() {
    TestRequest request;
    // The URL keeps an upper-case scheme, non-ASCII letters and a control byte, and must come back
    // byte for byte.
    request.url = "HTTPS://Bücher.example:8443/päth?q=\x01";
    request.options.probe_port = 4443;
    request.options.probe_timeout = 1234ms;
    request.options.probe_pause = 5ms;
    request.options.lookup_timeout = 6ms;
    request.options.request_timeout = 7ms;
    // A negative retry count, to show that signed option values survive the trip.
    request.options.connect_retries = -1;
    request.options.fresh_connection = true;
    request.options.max_redirects = 3;
    request.options.ca_file = "/tmp/ca.pem";
    request.options.connect_to = {"a:80:127.0.0.1:1", "b:443:127.0.0.1:2"};
    request.options.resolve = {"c:80:127.0.0.1"};
    request.options.pool_hosts = 9;
    request.options.pool_connections_per_host = 8;
    return request;
}

// Drops the four-byte length that frame puts before each payload, leaving the bytes read_message
// and read_request take.
std::string payload_of(const std::string& framed) { return framed.substr(4); }

// One message of each kind, with a failure given once with a detail and once with an empty one.
// Three tests below reuse this list.
std::vector<Message> every_kind_of_message() {
    return {
        Progress{45, "Downloading: 12.34 Mbps"},
        Sample{1u << 20, 0.020001},
        odd_result(),
        Failure{FailureKind::certificate_rejected, "SSL certificate problem: self-signed certificate"},
        Failure{FailureKind::not_http, ""},
        SplitFailure{"Invalid URL: the host name has an unbalanced square bracket"},
        OtherFailure{"bad_alloc"},
    };
}

TEST(Wire, EveryMessageArrivesAsItWasSent) {
    for (const Message& message : every_kind_of_message()) {
        // The variant index names which kind of message failed.
        SCOPED_TRACE(message.index());
        EXPECT_EQ(read_message(payload_of(frame(message))), message);
    }
    EXPECT_EQ(read_request(payload_of(frame(odd_request()))), odd_request());
}

// The bits are compared rather than the values, because -0.0 == 0.0 would pass even if the sign
// were lost.
TEST(Wire, NumbersKeepTheirExactBits) {
    for (const double value : {0.1, 1e-300, -0.0, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(),
                               std::bit_cast<double>(std::uint64_t{0x000fffffffffffff})}) {
        SCOPED_TRACE(value);
        SpeedMetrics metrics;
        metrics.latency_ms = value;
        const Message sent = TestResult("u", "t", "i", 200, metrics, "A+", "#10B981");
        const TestResult got = std::get<TestResult>(read_message(payload_of(frame(sent))));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.metrics.latency_ms), std::bit_cast<std::uint64_t>(value));
        const Message sample = Sample{1, value};
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<Sample>(read_message(payload_of(frame(sample)))).seconds),
                  std::bit_cast<std::uint64_t>(value));
    }
}

// The Sample gets the negated value, so negative infinity is refused as well. Both are refused
// when framing, before anything is sent.
TEST(Wire, ANumberThatIsNotFiniteIsNotSent) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SpeedMetrics metrics;
        metrics.download_speed_mbps = value;
        EXPECT_THROW(frame(Message(TestResult("u", "t", "i", 200, metrics, "A+", "#10B981"))), WireError);
        EXPECT_THROW(frame(Message(Sample{1, -value})), WireError);
    }
}

TEST(Wire, FramesComeOutWholeHoweverTheBytesArrive) {
    std::string stream;
    std::vector<std::string> payloads;
    for (const Message& message : every_kind_of_message()) {
        stream += frame(message);
        payloads.push_back(payload_of(frame(message)));
    }
    // A step of 1 and of 3 splits the four-byte length prefix across adds. A step of 4096 splits
    // the large result. The whole stream in one add makes next() yield all seven payloads in a
    // row. That is why the inner loop drains next() after each add, and why empty() must then show
    // no bytes left over.
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(step);
        FrameReader reader;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.add(std::string_view(stream).substr(at, step));
            while (auto payload = reader.next()) got.push_back(*payload);
        }
        EXPECT_EQ(got, payloads);
        EXPECT_TRUE(reader.empty());
    }
}

TEST(Wire, AMessageCutShortOrLengthenedIsRefused) {
    for (const Message& message : every_kind_of_message()) {
        const std::string whole = payload_of(frame(message));
        SCOPED_TRACE(whole.substr(0, 1));
        // Every length is tried up to 64, then steps of 997, so the 70000-byte result needs only a
        // few dozen reads. A single extra trailing byte is refused too.
        for (std::size_t length = 0; length < whole.size(); length += (length < 64 ? 1 : 997))
            EXPECT_THROW(read_message(std::string_view(whole).substr(0, length)), WireError) << length;
        EXPECT_THROW(read_message(whole + '\0'), WireError);
    }
    const std::string request = payload_of(frame(odd_request()));
    for (std::size_t length = 0; length < request.size(); ++length)
        EXPECT_THROW(read_request(std::string_view(request).substr(0, length)), WireError) << length;
}

// A payload as a broken helper could send it: any JSON value, in the
// encoding of the link.
std::string payload_from(const nlohmann::json& value) {
    // Encodes as CBOR, the link's encoding, so these payloads decode fine and are refused only for
    // what they contain.
    std::string bytes;
    nlohmann::json::to_cbor(value, bytes);
    return bytes;
}

nlohmann::json message_json(const Message& message) {
    return nlohmann::json::from_cbor(payload_of(frame(message)));
}

TEST(Wire, GarbageIsRefused) {
    const nlohmann::json result = message_json(odd_result());
    // Changes one field, found by JSON pointer, in an otherwise valid result. A refusal can then
    // come only from that field.
    const auto result_with = [&](const char* at, nlohmann::json value) {
        nlohmann::json changed = result;
        changed[nlohmann::json::json_pointer(at)] = std::move(value);
        return payload_from(changed);
    };
    // Opening brackets only: a reader that descends once per bracket would
    // run out of stack long before the end.
    const std::string nested(1'000'000, '\x81');
    struct Case {
        const char* what;
        std::string payload;
    };
    // Limits are checked one past their bound. The HEADER_TEXT_BYTES case is matched by the
    // accepting check after the loop, which pins the bound exactly. A value of 1 << 40 is
    // 1099511627776, past a 32-bit int's 2147483647. "Not the link's encoding" is JSON text, not
    // CBOR.
    const Case cases[] = {
        {"empty", ""},
        {"not the link's encoding", "{\"progress\":{}}"},
        {"an unknown kind", payload_from({{"gossip", {{"value", 1}}}})},
        {"two messages in one", payload_from({{"progress", {{"value", 1}}}, {"sample", {{"bytes", 1}}}})},
        {"a request where a message belongs", payload_of(frame(odd_request()))},
        {"unknown failure kind", payload_from({{"failure", {{"kind", "melted"}, {"detail", "x"}}}})},
        {"a progress value beyond an int", payload_from({{"progress", {{"value", std::int64_t{1} << 40}}}})},
        {"a progress text no engine writes", payload_from({{"progress", {{"message", std::string(PROGRESS_TEXT.text_bytes + 1, 'p')}}}})},
        {"a Server value beyond libcurl's headers", result_with("/result/server_info", std::string(HEADER_TEXT_BYTES + 1, 's'))},
        {"a list longer than the engine writes", result_with("/result/recommendations", std::vector<std::string>(LIST_ITEMS + 1))},
        {"a truth value that is neither", result_with("/result/metrics/latency_measured", 2)},
        {"a count of bytes below zero", result_with("/result/details/network_bytes", -1)},
        {"a number that is not finite", payload_from({{"sample", {{"bytes", 1}, {"seconds", std::nan("")}}}})},
        {"nested without end", nested},
    };
    // Each case must fail with WireError specifically; an escaping parser exception or a crash
    // from the deep nesting fails the test.
    for (const Case& c : cases) EXPECT_THROW(read_message(c.payload), WireError) << c.what;
    // The mirror of the request-as-message case: a message payload is not taken as a request.
    EXPECT_THROW(read_request(payload_of(frame(Progress{1, "x"}))), WireError);
    // The same message within its bounds is taken.
    EXPECT_NO_THROW(read_message(result_with("/result/server_info", std::string(HEADER_TEXT_BYTES, 's'))));
}

TEST(Wire, AFrameLongerThanAnyMessageIsRefusedBeforeItArrives) {
    FrameReader reader;
    // Only the four length bytes are added, and next() throws already. A frame is refused by its
    // declared length, without waiting for or buffering its body.
    reader.add(std::string("\xff\xff\xff\x7f", 4));
    EXPECT_THROW(reader.next(), WireError);
}

}  // namespace
}  // namespace quorvane::wire
