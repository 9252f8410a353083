#include "core/speed_tester.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <mutex>
#include <string_view>

#include "core/format.h"
#include "core/host_part.h"
#include "core/net_probe.h"

namespace quorvane {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - start).count();
}

double seconds_since(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

SlistPtr make_slist(const std::vector<std::string>& entries) {
    curl_slist* list = nullptr;
    for (const auto& entry : entries) {
        curl_slist* grown = curl_slist_append(list, entry.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    }
    return SlistPtr(list);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, length);
}

// The connection could not be made at all, so no server has seen the request
// and trying again is safe.
bool is_connection_failure(CURLcode code, CURL* easy) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return true;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected_us = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected_us);
            return connected_us == 0;
        }
        default:
            return false;
    }
}

}  // namespace

// The long-lived HTTP session: a multi handle whose connection cache lets one
// test's kept-alive connection serve the next test of the same host.
class HttpSession {
public:
    explicit HttpSession(const EngineOptions& options) {
        static std::once_flag global_init;
        std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        multi_.reset(curl_multi_init());
        if (!multi_) throw std::bad_alloc();
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, options.pool_connections_per_host);
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS,
                          options.pool_hosts * options.pool_connections_per_host);

        headers_ = make_slist({"Connection: keep-alive"});
        connect_to_ = make_slist(options.connect_to);
        resolve_ = make_slist(options.resolve);
    }

    CURLM* multi() const { return multi_.get(); }
    curl_slist* headers() const { return headers_.get(); }
    curl_slist* connect_to() const { return connect_to_.get(); }
    curl_slist* resolve() const { return resolve_.get(); }

private:
    MultiPtr multi_;
    SlistPtr headers_;
    SlistPtr connect_to_;
    SlistPtr resolve_;
};

namespace {

// The body is consumed 8 KiB at a time, with a report per piece. libcurl itself
// reads the socket in larger blocks: an 8 KiB socket read costs two system
// calls per piece and capped loopback throughput well below curl's own.
constexpr std::size_t READ_SIZE = 8192;
constexpr long SOCKET_READ_SIZE = 128 * 1024;

// State of one GET attempt, shared with libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    const ProgressCallback* progress = nullptr;
    SpeedMetrics* metrics = nullptr;
    Clock::time_point connect_start;

    bool any_response_byte = false;
    Clock::time_point last_data;
    bool headers_in = false;
    bool block_has_location = false;
    bool redirect_pending = false;
    std::string block_server;
    std::string server_info;

    Clock::time_point download_start;
    unsigned long long bytes = 0;
    std::string message;
    std::exception_ptr callback_error;

    void report(int percentage, const std::string& text) {
        if (*progress) (*progress)(percentage, text);
    }

    // The header block of the final response is complete: the moment the
    // streaming GET "returns".
    void final_headers_arrived() {
        headers_in = true;
        server_info = block_server.empty() ? "Unknown" : block_server;
        metrics->connect_time_ms = ms_since(connect_start, Clock::now());
        report(40, "Downloading content...");
        download_start = Clock::now();
    }

    void header_line(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            block_has_location = false;
            redirect_pending = false;
            block_server.clear();
            return;
        }
        if (trim(line).empty()) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 100 && code < 200) return;                        // interim block
            if (code >= 300 && code < 400 && block_has_location) {  // a redirect libcurl follows
                redirect_pending = true;
                return;
            }
            final_headers_arrived();
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, "location")) {
            block_has_location = block_has_location || !value.empty();
        } else if (iequals(name, "server")) {
            if (!block_server.empty()) block_server += ", ";
            block_server.append(value);
        }
    }

    void body_chunk(std::size_t length) {
        if (!headers_in) {
            if (redirect_pending) return;  // body of a redirect: not the page
            final_headers_arrived();
        }
        bytes += length;
        const double elapsed = seconds_since(download_start, Clock::now());
        if (elapsed > 0.1) {
            const double speed = SpeedTester::calculate_speed(static_cast<double>(bytes), elapsed);
            metrics->download_speed_mbps = speed;
            const int percentage = 40 + static_cast<int>(std::min(40.0, std::floor(elapsed * 10)));
            // Reuses one buffer: a fast link delivers hundreds of thousands of chunks.
            message.assign("Downloading: ");
            append_fixed(message, speed, 1);
            message.append(" Mbps");
            report(percentage, message);
        }
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        transfer->any_response_byte = true;
        transfer->last_data = Clock::now();
        if (transfer->headers_in) return length;  // trailers after the body
        try {
            transfer->header_line(std::string_view(data, length));
        } catch (...) {
            transfer->callback_error = std::current_exception();
            return 0;
        }
        return length;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        (void)data;
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        transfer->any_response_byte = true;
        transfer->last_data = Clock::now();
        try {
            for (std::size_t done = 0; done < length; done += READ_SIZE) {
                transfer->body_chunk(std::min(READ_SIZE, length - done));
            }
        } catch (...) {
            transfer->callback_error = std::current_exception();
            return 0;
        }
        return length;
    }
};

// Keeps an easy handle attached to the session's multi handle for one attempt.
class MultiAttachment {
public:
    MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw TestFailed("could not start the request");
    }
    ~MultiAttachment() { curl_multi_remove_handle(multi_, easy_); }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

FailureKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::name_not_found;
        case CURLE_COULDNT_CONNECT:
            return FailureKind::connection_refused;
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::timed_out;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return FailureKind::certificate_rejected;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
            return FailureKind::handshake_failed;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return FailureKind::connection_reset;
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
            return FailureKind::body_cut_short;
        case CURLE_TOO_MANY_REDIRECTS:
            return FailureKind::too_many_redirects;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FailureKind::protocol_not_allowed;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return FailureKind::not_http;
        default:
            return FailureKind::other;
    }
}

// The one place a libcurl result becomes the user's failure.
TestFailed failure_from(CURLcode code, const char* error_buffer) {
    std::string_view detail = trim(error_buffer);
    return TestFailed(std::string(detail.empty() ? curl_easy_strerror(code) : detail), kind_of(code));
}

std::string silence_text(std::chrono::milliseconds timeout) {
    std::string text = "No data received from the server for ";
    if (timeout.count() % 1000 == 0) {
        text += std::to_string(timeout.count() / 1000) + " seconds";
    } else {
        text += std::to_string(timeout.count()) + " ms";
    }
    return text;
}

}  // namespace

SpeedTester::SpeedTester(EngineOptions options)
    : options_(std::move(options)), session(std::make_unique<HttpSession>(options_)) {}

SpeedTester::~SpeedTester() = default;
SpeedTester::SpeedTester(SpeedTester&&) noexcept = default;
SpeedTester& SpeedTester::operator=(SpeedTester&&) noexcept = default;

std::pair<double, double> SpeedTester::measure_latency(const std::string& url, std::stop_token stop) const {
    const std::string host = host_part(url);
    std::vector<double> samples;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (stop.stop_requested()) throw TestCancelled();
        const auto sample = net::probe_connect_ms(host, options_.probe_port, options_.probe_timeout, stop);
        if (!sample) continue;
        samples.push_back(*sample);
        if (!net::pause_for(options_.probe_pause, stop)) throw TestCancelled();
    }
    if (stop.stop_requested()) throw TestCancelled();
    if (samples.empty()) return {0.0, 0.0};

    double sum = 0;
    for (double sample : samples) sum += sample;
    const double average = sum / static_cast<double>(samples.size());
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    const double jitter = samples.size() > 1 ? *high - *low : 0.0;
    return {average, jitter};
}

TestResult SpeedTester::run_test(const std::string& input_url, ProgressCallback progress_callback,
                                 std::stop_token stop, SampleCallback sample_callback) {
    (void)sample_callback;
    const auto report = [&](int percentage, const std::string& message) {
        if (progress_callback) progress_callback(percentage, message);
    };
    const auto check_stop = [&] {
        if (stop.stop_requested()) throw TestCancelled();
    };

    const std::string url =
        input_url.starts_with("http://") || input_url.starts_with("https://") ? input_url : "https://" + input_url;
    SpeedMetrics metrics;

    report(10, "Resolving DNS...");
    const std::string host = host_part(url);
    std::string ip_address = "Unknown";
    {
        const auto start = Clock::now();
        if (auto address = net::lookup_ipv4(host, options_.lookup_timeout, stop)) {
            metrics.dns_time_ms = ms_since(start, Clock::now());
            ip_address = std::move(*address);
        }
    }
    check_stop();

    report(20, "Measuring latency...");
    std::tie(metrics.latency_ms, metrics.jitter_ms) = measure_latency(url, stop);

    report(30, "Connecting to server...");
    const auto connect_start = Clock::now();
    // libcurl reads the URL as a C string: from a NUL on it would fetch a
    // shorter URL than the one the result names.
    if (url.find('\0') != std::string::npos) {
        throw TestFailed(curl_easy_strerror(CURLE_URL_MALFORMAT));
    }

    Transfer transfer;
    CURLcode result = CURLE_OK;
    char error_buffer[CURL_ERROR_SIZE];
    EasyPtr easy;
    Clock::time_point body_done;

    for (int attempt = 0;; ++attempt) {
        easy.reset(curl_easy_init());
        if (!easy) throw TestFailed("out of memory");
        transfer = Transfer{};
        transfer.easy = easy.get();
        transfer.progress = &progress_callback;
        transfer.metrics = &metrics;
        transfer.connect_start = connect_start;
        error_buffer[0] = '\0';

        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Quorvane/2.0");
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, session->headers());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file.c_str());
        if (session->connect_to() != nullptr) curl_easy_setopt(h, CURLOPT_CONNECT_TO, session->connect_to());
        if (session->resolve() != nullptr) curl_easy_setopt(h, CURLOPT_RESOLVE, session->resolve());
        // The time-out bounds connecting and each wait for data, not the
        // whole download: a stall of that long (under 1 byte/s) ends the test.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.request_timeout.count()));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>((options_.request_timeout.count() + 999) / 1000)));
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, SOCKET_READ_SIZE);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

        bool finished = false;
        {
            MultiAttachment attachment(session->multi(), h);
            // Wakes the poll below at once when the caller asks us to stop.
            std::stop_callback wake(stop, [multi = session->multi()] { curl_multi_wakeup(multi); });
            while (!finished) {
                int running = 0;
                const CURLMcode code = curl_multi_perform(session->multi(), &running);
                if (code != CURLM_OK) throw TestFailed(curl_multi_strerror(code));
                int queued = 0;
                while (CURLMsg* message = curl_multi_info_read(session->multi(), &queued)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                        result = message->data.result;
                        finished = true;
                    }
                }
                if (finished) break;
                check_stop();
                // libcurl's low-speed check averages over several seconds, so a
                // stall after a burst of data would outlive the time-out; once
                // the response has begun, watch the silence ourselves.
                int wait_ms = 1000;
                if (transfer.any_response_byte) {
                    const auto silent = Clock::now() - transfer.last_data;
                    if (silent >= options_.request_timeout) throw TestFailed(silence_text(options_.request_timeout), FailureKind::timed_out);
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(options_.request_timeout - silent);
                    wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
                }
                curl_multi_poll(session->multi(), nullptr, 0, wait_ms, nullptr);
            }
            body_done = Clock::now();
        }
        if (transfer.callback_error) std::rethrow_exception(transfer.callback_error);
        if (result == CURLE_OK) break;
        check_stop();
        if (attempt < options_.connect_retries && !transfer.any_response_byte && is_connection_failure(result, h)) {
            continue;
        }
        throw failure_from(result, error_buffer);
    }

    if (!transfer.headers_in) transfer.final_headers_arrived();
    const double download_seconds = seconds_since(transfer.download_start, body_done);
    metrics.total_time_ms = ms_since(connect_start, body_done);
    metrics.page_size_mb = static_cast<double>(transfer.bytes) / 1'048'576;
    metrics.download_speed_mbps = calculate_speed(static_cast<double>(transfer.bytes), download_seconds);

    report(80, "Analyzing performance...");

    long status_code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status_code);
    curl_off_t start_transfer_us = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_STARTTRANSFER_TIME_T, &start_transfer_us) == CURLE_OK &&
        start_transfer_us > 0) {
        metrics.ttfb_ms = static_cast<double>(start_transfer_us) / 1000.0;
    }

    report(90, "Calculating grade...");
    auto [grade, grade_color] = calculate_grade(metrics);
    auto recommendations = generate_recommendations(metrics);

    TestResult test_result(url, local_timestamp(), ip_address, static_cast<int>(status_code), metrics,
                           std::move(grade), std::move(grade_color), transfer.server_info,
                           std::move(recommendations));
    report(100, "Test complete!");
    return test_result;
}

}  // namespace quorvane
