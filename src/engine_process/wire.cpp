#include "engine_process/wire.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quorvane::wire {

namespace {

enum class Tag : std::uint8_t { request = 1, progress, sample, result, failure, split_failure, other_failure };

bool is_known(FailureKind kind) {
    switch (kind) {
        case FailureKind::other:
        case FailureKind::name_not_found:
        case FailureKind::connection_refused:
        case FailureKind::timed_out:
        case FailureKind::certificate_rejected:
        case FailureKind::handshake_failed:
        case FailureKind::plain_http_answer:
        case FailureKind::handshake_timed_out:
        case FailureKind::connection_reset:
        case FailureKind::body_cut_short:
        case FailureKind::too_many_redirects:
        case FailureKind::protocol_not_allowed:
        case FailureKind::not_http:
            return true;
    }
    return false;
}

class Writer {
public:
    explicit Writer(Tag tag) : bytes_(4, '\0') { u8(static_cast<std::uint8_t>(tag)); }

    void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void u64(std::uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) u8(static_cast<std::uint8_t>(value >> shift));
    }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    void boolean(bool value) { u8(value ? 1 : 0); }
    void text(const std::string& value) {
        u64(value.size());
        bytes_ += value;
    }
    void texts(const std::vector<std::string>& values) {
        u64(values.size());
        for (const std::string& value : values) text(value);
    }
    void ms(std::chrono::milliseconds value) { i64(value.count()); }

    // The payload with its length in front.
    std::string finish() && {
        const std::size_t length = bytes_.size() - 4;
        if (length > MAX_FRAME_BYTES) throw WireError("message too long to send");
        for (int i = 0; i < 4; ++i) bytes_[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
        return std::move(bytes_);
    }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    Tag tag() { return static_cast<Tag>(u8()); }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint64_t u64() {
        need(8);
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 8)
            value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_++])} << shift;
        return value;
    }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    int i32() {
        const std::int64_t value = i64();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            throw WireError("number out of range");
        return static_cast<int>(value);
    }
    double f64() { return std::bit_cast<double>(u64()); }
    bool boolean() {
        const std::uint8_t value = u8();
        if (value > 1) throw WireError("not a truth value");
        return value == 1;
    }
    std::string text() {
        const std::uint64_t length = u64();
        need(length);
        std::string value(bytes_.substr(at_, length));
        at_ += length;
        return value;
    }
    std::vector<std::string> texts() {
        const std::uint64_t count = u64();
        // Each text takes at least its 8-byte length, so a count beyond what
        // is left is garbage, not a reason to reserve memory.
        if (count > (bytes_.size() - at_) / 8) throw WireError("list longer than its message");
        std::vector<std::string> values;
        values.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) values.push_back(text());
        return values;
    }
    std::chrono::milliseconds ms() { return std::chrono::milliseconds(i64()); }

    void end() const {
        if (at_ != bytes_.size()) throw WireError("bytes after the end of a message");
    }

private:
    void need(std::uint64_t count) const {
        if (count > bytes_.size() - at_) throw WireError("message cut short");
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Every field, in the order of its declaration.
void write_options(Writer& out, const EngineOptions& options) {
    out.i64(options.probe_port);
    out.ms(options.probe_timeout);
    out.ms(options.probe_pause);
    out.ms(options.lookup_timeout);
    out.ms(options.request_timeout);
    out.i64(options.connect_retries);
    out.boolean(options.fresh_connection);
    out.i64(options.max_redirects);
    out.text(options.ca_file);
    out.texts(options.connect_to);
    out.texts(options.resolve);
    out.i64(options.pool_hosts);
    out.i64(options.pool_connections_per_host);
}

EngineOptions read_options(Reader& in) {
    EngineOptions options;
    options.probe_port = in.i32();
    options.probe_timeout = in.ms();
    options.probe_pause = in.ms();
    options.lookup_timeout = in.ms();
    options.request_timeout = in.ms();
    options.connect_retries = in.i32();
    options.fresh_connection = in.boolean();
    options.max_redirects = in.i64();
    options.ca_file = in.text();
    options.connect_to = in.texts();
    options.resolve = in.texts();
    options.pool_hosts = in.i64();
    options.pool_connections_per_host = in.i64();
    return options;
}

void write_metrics(Writer& out, const SpeedMetrics& m) {
    for (double value : {m.download_speed_mbps, m.upload_speed_mbps, m.latency_ms, m.jitter_ms, m.dns_time_ms,
                         m.connect_time_ms, m.ssl_time_ms, m.ttfb_ms, m.total_time_ms, m.page_size_mb,
                         m.requests_per_second})
        out.f64(value);
    out.boolean(m.latency_measured);
    out.boolean(m.download_measured);
}

SpeedMetrics read_metrics(Reader& in) {
    SpeedMetrics m;
    for (double* value : {&m.download_speed_mbps, &m.upload_speed_mbps, &m.latency_ms, &m.jitter_ms, &m.dns_time_ms,
                          &m.connect_time_ms, &m.ssl_time_ms, &m.ttfb_ms, &m.total_time_ms, &m.page_size_mb,
                          &m.requests_per_second})
        *value = in.f64();
    m.latency_measured = in.boolean();
    m.download_measured = in.boolean();
    return m;
}

void write_details(Writer& out, const TransferDetails& d) {
    for (double value : {d.dns_ms, d.connect_ms, d.tls_ms, d.wait_ms, d.download_ms, d.redirect_ms}) out.f64(value);
    out.i64(d.redirect_count);
    out.text(d.http_version);
    out.text(d.remote_ip);
    out.i64(d.remote_port);
    out.boolean(d.reused_connection);
    out.text(d.effective_url);
    out.text(d.content_encoding);
    out.u64(d.network_bytes);
}

TransferDetails read_details(Reader& in) {
    TransferDetails d;
    for (double* value : {&d.dns_ms, &d.connect_ms, &d.tls_ms, &d.wait_ms, &d.download_ms, &d.redirect_ms})
        *value = in.f64();
    d.redirect_count = in.i32();
    d.http_version = in.text();
    d.remote_ip = in.text();
    d.remote_port = in.i32();
    d.reused_connection = in.boolean();
    d.effective_url = in.text();
    d.content_encoding = in.text();
    d.network_bytes = in.u64();
    return d;
}

void write_result(Writer& out, const TestResult& r) {
    out.text(r.url);
    out.text(r.timestamp);
    out.text(r.ip_address);
    out.i64(r.status_code);
    write_metrics(out, r.metrics);
    out.text(r.grade);
    out.text(r.grade_color);
    out.text(r.server_info);
    out.texts(r.recommendations);
    out.text(r.status_reason);
    write_details(out, r.details);
}

TestResult read_result(Reader& in) {
    std::string url = in.text();
    std::string timestamp = in.text();
    std::string ip_address = in.text();
    const int status_code = in.i32();
    const SpeedMetrics metrics = read_metrics(in);
    std::string grade = in.text();
    std::string grade_color = in.text();
    std::string server_info = in.text();
    std::vector<std::string> recommendations = in.texts();
    TestResult result(std::move(url), std::move(timestamp), std::move(ip_address), status_code, metrics,
                      std::move(grade), std::move(grade_color), std::move(server_info), std::move(recommendations));
    result.status_reason = in.text();
    result.details = read_details(in);
    return result;
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string frame(const TestRequest& request) {
    Writer out(Tag::request);
    out.text(request.url);
    write_options(out, request.options);
    return std::move(out).finish();
}

std::string frame(const Message& message) {
    return std::visit(
        Overloaded{
            [](const Progress& progress) {
                Writer out(Tag::progress);
                out.i64(progress.value);
                out.text(progress.message);
                return std::move(out).finish();
            },
            [](const Sample& sample) {
                Writer out(Tag::sample);
                out.u64(sample.bytes);
                out.f64(sample.seconds);
                return std::move(out).finish();
            },
            [](const TestResult& result) {
                Writer out(Tag::result);
                write_result(out, result);
                return std::move(out).finish();
            },
            [](const Failure& failure) {
                Writer out(Tag::failure);
                out.u8(static_cast<std::uint8_t>(failure.kind));
                out.text(failure.detail);
                return std::move(out).finish();
            },
            [](const SplitFailure& failure) {
                Writer out(Tag::split_failure);
                out.text(failure.message);
                return std::move(out).finish();
            },
            [](const OtherFailure& failure) {
                Writer out(Tag::other_failure);
                out.text(failure.message);
                return std::move(out).finish();
            },
        },
        message);
}

TestRequest read_request(std::string_view payload) {
    Reader in(payload);
    if (in.tag() != Tag::request) throw WireError("not a test request");
    TestRequest request;
    request.url = in.text();
    request.options = read_options(in);
    in.end();
    return request;
}

Message read_message(std::string_view payload) {
    Reader in(payload);
    Message message;
    switch (in.tag()) {
        case Tag::progress: {
            Progress progress;
            progress.value = in.i32();
            progress.message = in.text();
            message = std::move(progress);
            break;
        }
        case Tag::sample: {
            Sample sample;
            sample.bytes = in.u64();
            sample.seconds = in.f64();
            message = sample;
            break;
        }
        case Tag::result: message = read_result(in); break;
        case Tag::failure: {
            Failure failure;
            failure.kind = static_cast<FailureKind>(in.u8());
            if (!is_known(failure.kind)) throw WireError("unknown kind of failure");
            failure.detail = in.text();
            message = std::move(failure);
            break;
        }
        case Tag::split_failure: message = SplitFailure{in.text()}; break;
        case Tag::other_failure: message = OtherFailure{in.text()}; break;
        default: throw WireError("unknown message");
    }
    in.end();
    return message;
}

void FrameReader::add(std::string_view bytes) {
    // Drop what has been handed out once it is most of the buffer, so a long
    // test does not keep every frame it ever received.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> FrameReader::next() {
    if (buffer_.size() - start_ < 4) return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= std::uint32_t{static_cast<std::uint8_t>(buffer_[start_ + static_cast<std::size_t>(i)])} << (8 * i);
    if (length > MAX_FRAME_BYTES) throw WireError("frame longer than any message");
    if (buffer_.size() - start_ - 4 < length) return std::nullopt;
    std::string payload = buffer_.substr(start_ + 4, length);
    start_ += 4 + length;
    return payload;
}

}  // namespace quorvane::wire
