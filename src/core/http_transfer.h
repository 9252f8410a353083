#pragma once

// Inside the engine: libcurl handle ownership, the long-lived HTTP session and
// the state of one GET attempt. Not part of the public header.

#include <curl/curl.h>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/speed_tester.h"

namespace quorvane {

using Clock = std::chrono::steady_clock;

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

// The argument types libcurl's options take; anything else (an int, a bool)
// would be read wrongly through the variadic call.
template <typename T>
concept CurlOptionValue = std::same_as<T, long> || std::same_as<T, const char*> || std::same_as<T, char*> ||
                          std::same_as<T, curl_slist*> || std::same_as<T, void*> ||
                          std::same_as<T, curl_write_callback>;

// Throws TestFailed naming the option when libcurl refused it.
void check_option(CURLcode code, CURLoption option);

// Checked curl_easy_setopt: a refused option fails the test, never silently.
template <CurlOptionValue T>
void set_option(CURL* easy, CURLoption option, T value) {
    check_option(curl_easy_setopt(easy, option, value), option);
}

// The one place a finished transfer's libcurl result becomes the user's
// failure; `bound` is the connect time-out the transfer ran with.
TestFailed failure_from(CURLcode code, const char* error_buffer, CURL* easy, std::chrono::milliseconds bound);

// A libcurl fact about the transfer; 0 or empty when libcurl has none.
curl_off_t time_info(CURL* easy, CURLINFO info);
long long_info(CURL* easy, CURLINFO info);
std::string text_info(CURL* easy, CURLINFO info);
// The TCP connect of the transfer's connection succeeded (or it was reused).
bool tcp_connected(CURL* easy);

// "30 seconds", or "1500 ms" for a bound that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds duration);

// "TLSv1.3" of the transfer's connection while it is open; empty for plain
// http or a TLS library other than OpenSSL.
std::string tls_version_of(CURL* easy);

// text/html or application/xhtml+xml, whatever the parameters.
bool is_html_media_type(std::string_view content_type);

// When a whole test must be over, and the limit it was given.
struct TestDeadline {
    Clock::time_point at;
    std::chrono::milliseconds limit;

    bool passed() const { return Clock::now() >= at; }
    // What is left of `wait` before the deadline; at least 1 ms, so that no
    // bound handed on ever reads as "none".
    std::chrono::milliseconds bound(std::chrono::milliseconds wait) const;
    TestFailed failure() const;
};

// libcurl's cumulative timers of a transfer, in microseconds.
struct HopTimes {
    curl_off_t namelookup_us = 0;
    curl_off_t connect_us = 0;
    curl_off_t appconnect_us = 0;
    curl_off_t pretransfer_us = 0;
    curl_off_t starttransfer_us = 0;
};
HopTimes read_hop_times(CURL* easy);

// Where the final hop spent its time, in microseconds. libcurl adds each
// hop's timers to the earlier hops', so the final hop's phases are what was
// added after the last redirect; with the redirect time they add up to
// libcurl's total.
struct HopPhases {
    curl_off_t dns_us = 0;
    curl_off_t connect_us = 0;
    curl_off_t tls_us = 0;
    curl_off_t wait_us = 0;
    curl_off_t download_us = 0;
};
HopPhases final_hop_phases(CURL* easy, const HopTimes& before_final_hop);

// "HTTP/1.1", "HTTP/2", ... of CURLINFO_HTTP_VERSION; empty when unknown.
std::string http_version_text(long version);

// The TLS protocol and certificate of the transfer's connection, read while
// the transfer runs (libcurl's TLS session is only valid until it ends).
struct TlsFacts {
    std::string version;  // "TLSv1.3"; empty for plain http
    std::optional<std::int64_t> certificate_expiry_unix_s;
};
TlsFacts tls_facts(CURL* easy);

// Whether the server ends the connection after this response: "Connection:
// close", HTTP/1.0 without keep-alive, or a body that only the close delimits.
bool closes_connection(std::string_view http_version, std::string_view connection_header,
                       bool has_content_length, std::string_view transfer_encoding, long status_code);

class Transfer;

// The session: a multi handle whose connection cache lets one test's
// kept-alive connection serve the next test of the same host.
class HttpSession {
public:
    explicit HttpSession(const EngineOptions& options);

    curl_slist* headers() const { return headers_.get(); }
    curl_slist* connect_to() const { return connect_to_.get(); }
    curl_slist* resolve() const { return resolve_.get(); }
    // The handle whose connection cache every transfer of the session shares.
    CURLM* multi() const { return multi_.get(); }
    // Connections libcurl may open to one host at a time.
    void limit_host_connections(long limit);

    // Runs the transfer to its end and returns libcurl's result. Throws
    // TestCancelled on `stop`, and TestFailed when the server is silent for
    // `wait_limit` once the request is out.
    CURLcode perform(Transfer& transfer, std::chrono::milliseconds wait_limit, std::stop_token stop,
                     const std::optional<TestDeadline>& deadline = std::nullopt);

private:
    MultiPtr multi_;
    SlistPtr headers_;
    SlistPtr connect_to_;
    SlistPtr resolve_;
};

// How every GET of a test is asked for, the document's and each resource of
// its page: the same headers, codings, redirects, certificates, routing and
// connect bound, so a resource is fetched as a browser would fetch it beside
// the document. What only one of them needs (callbacks, a fresh connection,
// waiting to multiplex) each sets itself.
void configure_get(CURL* easy, const std::string& url, const EngineOptions& options, const HttpSession& session);

// One GET attempt: its easy handle and what libcurl's callbacks saw.
class Transfer {
public:
    Transfer(const ProgressCallback& progress, const SampleCallback& samples, SpeedMetrics& metrics,
             Clock::time_point connect_start);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_.get(); }
    char* error_buffer() { return error_buffer_; }
    // Installs the header and body callbacks on the handle.
    void attach_callbacks();
    // Called once the transfer has succeeded: without a body no body
    // callback marked the final headers.
    void finish(Clock::time_point done);

    // A value of a header of the final response, instances joined by ", ";
    // empty when it has none.
    std::string final_header(const char* name) const;

    bool any_response_byte() const { return any_response_byte_; }
    // The address the first response came from: the URL's own host, before any redirect.
    const std::string& first_hop_ip() const { return first_hop_ip_; }
    Clock::time_point last_data() const { return last_data_; }
    const std::exception_ptr& callback_error() const { return callback_error_; }

    Clock::time_point headers_at() const { return headers_at_; }
    Clock::time_point last_body_byte_at() const { return last_body_byte_at_; }
    Clock::time_point done_at() const { return done_at_; }
    std::uint64_t body_bytes() const { return bytes_; }
    // The final status line's reason phrase as sent; empty when it had none.
    const std::string& status_reason() const { return status_reason_; }
    // Keep the final response's body, up to `limit` bytes as they crossed the
    // network: an HTML document for its page when `for_page`, and any body
    // with a content coding or of text, to count its decoded size or what a
    // coding would save once the transfer is over, never during it.
    void keep_body(std::size_t limit, bool for_page) {
        keep_limit_ = limit;
        keep_html_ = for_page;
    }
    const std::string& kept_body() const { return kept_body_; }
    // The final response is an HTML document of a status below 400, kept.
    bool html_kept() const { return html_kept_; }
    bool kept_body_cut() const { return kept_body_cut_; }
    // The connection's TLS version, read while it was open.
    const std::string& tls_version() const { return tls_.version; }
    // libcurl's timers as they stood when the final hop began (all 0 without redirects).
    const HopTimes& before_final_hop() const { return before_final_hop_; }
    // Each followed redirect with its URL, status and time.
    const std::vector<RedirectHop>& redirect_hops() const { return redirect_hops_; }
    // The final response's connection, as it stood when its headers arrived.
    const TlsFacts& tls() const { return tls_; }

    // A report held back (below) that is due by now goes out, so a download
    // that stalls still shows its newest reading; the wait for data is kept
    // to `report_due_in`, when one is held.
    void send_due_report(Clock::time_point now);
    std::optional<Clock::duration> report_due_in(Clock::time_point now) const;

private:
    // The one place that decides how often the test's callers hear of it:
    // a report of the percentage last reported waits, replaced by newer ones,
    // until a frame has passed since; samples go every SAMPLE_INTERVAL. The
    // helper and the window pass on what comes, as it comes.
    void report(int percentage, const std::string& text, Clock::time_point now);
    void send_report(int percentage, const std::string& text, Clock::time_point now);
    void final_headers_arrived();
    void header_line(std::string_view line);
    void body_chunk(std::size_t length, Clock::time_point now);
    void keep(const char* data, std::size_t length);

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

    EasyPtr easy_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    const ProgressCallback& progress_;
    const SampleCallback& samples_;
    SpeedMetrics& metrics_;
    Clock::time_point connect_start_;

    bool any_response_byte_ = false;
    std::string first_hop_ip_;
    Clock::time_point last_data_;
    bool headers_in_ = false;
    bool redirect_pending_ = false;
    std::string block_reason_;
    std::string status_reason_;
    HopTimes before_final_hop_;
    std::vector<RedirectHop> redirect_hops_;
    Clock::time_point hop_start_;
    TlsFacts tls_;

    Clock::time_point headers_at_;
    Clock::time_point last_body_byte_at_;
    Clock::time_point last_sample_at_;
    Clock::time_point done_at_;
    std::uint64_t bytes_ = 0;
    std::size_t keep_limit_ = 0;
    bool keep_html_ = false;
    bool html_kept_ = false;
    bool keeping_ = false;
    bool kept_body_cut_ = false;
    std::string kept_body_;
    std::string message_;
    int reported_percentage_ = -1;
    Clock::time_point reported_at_;
    bool report_held_ = false;
    int held_percentage_ = 0;
    std::string held_message_;
    std::exception_ptr callback_error_;
};

}  // namespace quorvane
