#include "core/http_transfer.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>
#include <sys/select.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/curl_library.h"
#include "core/format.h"
#include "core/media_type.h"
#include "core/net_probe.h"

namespace quorvane {

namespace {

// The body is consumed 8 KiB at a time, with a report per piece. libcurl itself
// reads the socket in larger blocks: an 8 KiB socket read costs two system
// calls per piece and capped loopback throughput well below curl's own.
constexpr std::size_t READ_SIZE = 8192;
constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(20);
// A fast download has hundreds of thousands of pieces; a window repaints
// once a frame, so more reports than that are work for nobody.
constexpr auto REPORT_INTERVAL = std::chrono::milliseconds(16);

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

std::string option_name(CURLoption option) {
    if (const curl_easyoption* known = curl_easy_option_by_id(option)) return std::string("CURLOPT_") + known->name;
    return "option " + std::to_string(static_cast<int>(option));
}

void set_multi_option(CURLM* multi, CURLMoption option, long value, const char* name) {
    const CURLMcode code = curl_multi_setopt(multi, option, value);
    if (code != CURLM_OK) {
        throw TestFailed(std::string("the HTTP client refused ") + name + ": " + curl_multi_strerror(code));
    }
}

// libcurl's connect time-out covers the TLS handshake too: a time-out on a
// connection that stood, with no handshake finished, is a stalled handshake.
bool handshake_stalled(CURLcode code, CURL* easy) {
    if (code != CURLE_OPERATION_TIMEDOUT || !tcp_connected(easy)) return false;
    return strcasecmp(text_info(easy, CURLINFO_SCHEME).c_str(), "https") == 0 &&
           time_info(easy, CURLINFO_APPCONNECT_TIME_T) == 0;
}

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

// The reason phrase of a status line "HTTP/1.1 404 Not Found\r\n"; empty
// when the server sent none.
std::string reason_of(std::string_view status_line) {
    while (!status_line.empty() && (status_line.back() == '\r' || status_line.back() == '\n' ||
                                    status_line.back() == ' ' || status_line.back() == '\t')) {
        status_line.remove_suffix(1);
    }
    const auto code_start = status_line.find(' ');
    if (code_start == std::string_view::npos) return {};
    const auto reason_start = status_line.find(' ', code_start + 1);
    if (reason_start == std::string_view::npos) return {};
    return std::string(status_line.substr(reason_start + 1));
}

}  // namespace

curl_off_t time_info(CURL* easy, CURLINFO info) {
    curl_off_t value = 0;
    if (curl_easy_getinfo(easy, info, &value) != CURLE_OK) return 0;
    return value;
}

long long_info(CURL* easy, CURLINFO info) {
    long value = 0;
    if (curl_easy_getinfo(easy, info, &value) != CURLE_OK) return 0;
    return value;
}

std::string text_info(CURL* easy, CURLINFO info) {
    char* value = nullptr;
    if (curl_easy_getinfo(easy, info, &value) != CURLE_OK || value == nullptr) return {};
    return value;
}

// libcurl records the peer's address only once connected; a refused or
// timed-out connect leaves it empty.
bool tcp_connected(CURL* easy) { return !text_info(easy, CURLINFO_PRIMARY_IP).empty(); }

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw TestFailed("the HTTP client could not start");
    });
}

void check_option(CURLcode code, CURLoption option) {
    if (code != CURLE_OK) {
        throw TestFailed("the HTTP client refused " + option_name(option) + ": " + curl_easy_strerror(code));
    }
}

std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() == 1000) return "1 second";
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

TestFailed failure_from(CURLcode code, const char* error_buffer, CURL* easy, std::chrono::milliseconds bound) {
    if (handshake_stalled(code, easy)) {
        return TestFailed("TLS handshake timed out after " + duration_text(bound), FailureKind::handshake_timed_out);
    }
    // libcurl grows its buffer for one header line to a fixed limit and then
    // reports the failed growth as running out of memory.
    if (code == CURLE_OUT_OF_MEMORY && tcp_connected(easy)) {
        return TestFailed("The server sent a header too large to read", FailureKind::not_http);
    }
    FailureKind kind = kind_of(code);
    // libcurl refuses an answer without a status line as HTTP/0.9 under the
    // code it also uses for a redirect to a scheme it may not follow.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && tcp_connected(easy) && long_info(easy, CURLINFO_RESPONSE_CODE) == 0) {
        kind = FailureKind::not_http;
    }
    std::string_view detail = error_buffer;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' ')) {
        detail.remove_suffix(1);
    }
    // OpenSSL's words for a first answer that is no TLS record at all: most
    // often a server on this port that speaks plain HTTP (a local development
    // server reached as https://), which the user can put right at once.
    if (kind == FailureKind::handshake_failed && detail.find("wrong version number") != std::string_view::npos) {
        kind = FailureKind::plain_http_answer;
    }
    return TestFailed(std::string(detail.empty() ? curl_easy_strerror(code) : detail), kind);
}

std::string tls_version_of(CURL* easy) {
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr) return {};
    if (session->backend != CURLSSLBACKEND_OPENSSL || session->internals == nullptr) return {};
    return SSL_get_version(static_cast<SSL*>(session->internals));
}

bool is_html_media_type(std::string_view content_type) {
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return (type.size() == 9 && strncasecmp(type.data(), "text/html", 9) == 0) ||
           (type.size() == 21 && strncasecmp(type.data(), "application/xhtml+xml", 21) == 0);
}

HopTimes read_hop_times(CURL* easy) {
    return HopTimes{time_info(easy, CURLINFO_NAMELOOKUP_TIME_T), time_info(easy, CURLINFO_CONNECT_TIME_T),
                    time_info(easy, CURLINFO_APPCONNECT_TIME_T), time_info(easy, CURLINFO_PRETRANSFER_TIME_T),
                    time_info(easy, CURLINFO_STARTTRANSFER_TIME_T)};
}

HopPhases final_hop_phases(CURL* easy, const HopTimes& before) {
    const HopTimes all = read_hop_times(easy);
    const curl_off_t redirect_us = time_info(easy, CURLINFO_REDIRECT_TIME_T);
    const curl_off_t total_us = time_info(easy, CURLINFO_TOTAL_TIME_T);

    const curl_off_t looked_up = std::max<curl_off_t>(0, all.namelookup_us - before.namelookup_us);
    const curl_off_t connected = std::max(looked_up, all.connect_us - before.connect_us);
    const bool tls = all.appconnect_us > before.appconnect_us;
    const curl_off_t secured = tls ? std::max(connected, all.appconnect_us - before.appconnect_us) : connected;
    const curl_off_t first_byte = std::max(secured, all.starttransfer_us - before.starttransfer_us);
    const curl_off_t last_byte = std::max(first_byte, total_us - redirect_us);
    return HopPhases{looked_up, connected - looked_up, secured - connected, first_byte - secured,
                     last_byte - first_byte};
}

std::string http_version_text(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
        case CURL_HTTP_VERSION_1_1: return "HTTP/1.1";
        case CURL_HTTP_VERSION_2_0: return "HTTP/2";
        case CURL_HTTP_VERSION_3: return "HTTP/3";
        default: return {};
    }
}

std::chrono::milliseconds TestDeadline::bound(std::chrono::milliseconds wait) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    return std::max(std::chrono::milliseconds(1), std::min(wait, left));
}

TestFailed TestDeadline::failure() const {
    return TestFailed("The whole test took longer than its limit of " + duration_text(limit),
                      FailureKind::timed_out);
}

TlsFacts tls_facts(CURL* easy) {
    TlsFacts facts;
    facts.version = tls_version_of(easy);
    if (facts.version.empty()) return facts;
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr) return facts;
    if (const X509* certificate = SSL_get0_peer_certificate(static_cast<const SSL*>(session->internals))) {
        std::tm expiry{};
        if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &expiry) == 1) {
            facts.certificate_expiry_unix_s = static_cast<std::int64_t>(timegm(&expiry));
        }
    }
    return facts;
}

namespace {

// One comma-separated token of a header value, compared without case.
bool has_token(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const auto comma = value.find(',');
        std::string_view part = value.substr(0, comma);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (part.size() == token.size() && strncasecmp(part.data(), token.data(), token.size()) == 0) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool closes_connection(std::string_view http_version, std::string_view connection_header,
                       bool has_content_length, std::string_view transfer_encoding, long status_code) {
    if (http_version != "HTTP/1.1" && http_version != "HTTP/1.0") return false;  // HTTP/2 and 3 multiplex
    if (has_token(connection_header, "close")) return true;
    if (http_version == "HTTP/1.0" && !has_token(connection_header, "keep-alive")) return true;
    // RFC 9112 6.3: without a length or chunked coding the body runs to the close.
    const bool bodiless = status_code == 204 || status_code == 304 || (status_code >= 100 && status_code < 200);
    return !bodiless && !has_content_length && !has_token(transfer_encoding, "chunked");
}

// --- HttpSession -------------------------------------------------------------

HttpSession::HttpSession(const EngineOptions& options) {
    ensure_curl_initialised();
    multi_.reset(curl_multi_init());
    if (!multi_) throw std::bad_alloc();
    set_multi_option(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, options.pool_connections_per_host,
                     "CURLMOPT_MAX_HOST_CONNECTIONS");
    // Several requests to one HTTP/2 server share its connection, as a browser's do.
    set_multi_option(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX, "CURLMOPT_PIPELINING");
    set_multi_option(multi_.get(), CURLMOPT_MAXCONNECTS, options.pool_hosts * options.pool_connections_per_host,
                     "CURLMOPT_MAXCONNECTS");
    headers_ = make_slist({"Connection: keep-alive"});
    connect_to_ = make_slist(options.connect_to);
    resolve_ = make_slist(options.resolve);
}

void HttpSession::limit_host_connections(long limit) {
    set_multi_option(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, limit, "CURLMOPT_MAX_HOST_CONNECTIONS");
}

void configure_get(CURL* easy, const std::string& url, const EngineOptions& options, const HttpSession& session) {
    set_option(easy, CURLOPT_URL, url.c_str());
    set_option(easy, CURLOPT_HTTPGET, 1L);
    set_option(easy, CURLOPT_NOSIGNAL, 1L);
    // A handle cleaned up while the threaded resolver still runs does not wait for it.
    set_option(easy, CURLOPT_QUICK_EXIT, 1L);
    set_option(easy, CURLOPT_USERAGENT, "Quorvane/2.0");
    // Servers compress as they would for a browser; the bytes counted are
    // the ones that crossed the network, so nothing is decoded.
    set_option(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    set_option(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set_option(easy, CURLOPT_HTTPHEADER, session.headers());
    set_option(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(easy, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(easy, CURLOPT_MAXREDIRS, options.max_redirects);
    // A proxy's answer to CONNECT is no response of the site's.
    set_option(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set_option(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) set_option(easy, CURLOPT_CAINFO, options.ca_file.c_str());
    if (session.connect_to() != nullptr) set_option(easy, CURLOPT_CONNECT_TO, session.connect_to());
    if (session.resolve() != nullptr) set_option(easy, CURLOPT_RESOLVE, session.resolve());
    // Bounds connecting and the TLS handshake; every later wait for data is
    // bounded by our own silence timer.
    // libcurl reads 0 as its own 300 s default, never as "no time at all".
    set_option(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(options.request_timeout.count())));
}

namespace {

// Every byte the kernel took in on the sockets libcurl now waits on. A status
// line or header dripping in byte by byte reaches no callback until its line
// ends, but it does move this count.
std::uint64_t socket_bytes(CURLM* multi) {
    fd_set read_set;
    fd_set write_set;
    fd_set error_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    int highest = -1;
    if (curl_multi_fdset(multi, &read_set, &write_set, &error_set, &highest) != CURLM_OK) return 0;
    std::uint64_t total = 0;
    for (int fd = 0; fd <= highest; ++fd) {
        if (!FD_ISSET(fd, &read_set) && !FD_ISSET(fd, &write_set)) continue;
        total += net::bytes_received(fd).value_or(0);
    }
    return total;
}

// Keeps an easy handle attached to the multi handle for one attempt.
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

}  // namespace

CURLcode HttpSession::perform(Transfer& transfer, std::chrono::milliseconds wait_limit, std::stop_token stop,
                              const std::optional<TestDeadline>& deadline) {
    CURLM* multi = multi_.get();
    CURL* easy = transfer.easy();
    MultiAttachment attachment(multi, easy);
    // Wakes the poll below at once when the caller asks us to stop.
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    // Until the request is out, libcurl's connect time-out bounds the wait
    // (TLS handshake included); from then on every silence is ours to bound.
    std::optional<Clock::time_point> request_sent;
    std::uint64_t received = 0;
    Clock::time_point last_received{};
    for (;;) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) throw TestFailed(curl_multi_strerror(code));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                const CURLcode result = message->data.result;
                if (result == CURLE_OK) transfer.finish(Clock::now());
                return result;
            }
        }
        if (stop.stop_requested()) throw TestCancelled();
        transfer.send_due_report(Clock::now());

        if (deadline && deadline->passed()) throw deadline->failure();

        if (!request_sent && time_info(easy, CURLINFO_PRETRANSFER_TIME_T) > 0) request_sent = Clock::now();
        if (const std::uint64_t now_received = socket_bytes(multi); now_received != received) {
            received = now_received;
            last_received = Clock::now();
        }
        int wait_ms = 1000;
        if (deadline) wait_ms = static_cast<int>(deadline->bound(std::chrono::milliseconds(wait_ms)).count());
        if (request_sent) {
            auto since = std::max(last_received, *request_sent);
            if (transfer.any_response_byte()) since = std::max(since, transfer.last_data());
            const auto silent = Clock::now() - since;
            if (silent >= wait_limit) {
                throw TestFailed("No data received from the server for " + duration_text(wait_limit),
                                 FailureKind::timed_out);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait_limit - silent);
            wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
        }
        if (const auto due = transfer.report_due_in(Clock::now())) {
            wait_ms = std::min(wait_ms, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due).count()));
        }
        curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
}

// --- Transfer ----------------------------------------------------------------

Transfer::Transfer(const ProgressCallback& progress, const SampleCallback& samples, SpeedMetrics& metrics,
                   Clock::time_point connect_start)
    : easy_(curl_easy_init()),
      progress_(progress),
      samples_(samples),
      metrics_(metrics),
      connect_start_(connect_start),
      hop_start_(connect_start) {
    if (!easy_) throw TestFailed("out of memory");
}

void Transfer::attach_callbacks() {
    CURL* easy = easy_.get();
    set_option(easy, CURLOPT_ERRORBUFFER, error_buffer_);
    set_option(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set_option(easy, CURLOPT_HEADERDATA, static_cast<void*>(this));
    set_option(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set_option(easy, CURLOPT_WRITEDATA, static_cast<void*>(this));
}

void Transfer::finish(Clock::time_point done) {
    done_at_ = done;
    // The last reading is the one the result's speed agrees with.
    if (report_held_) send_report(held_percentage_, held_message_, done);
    if (!headers_in_) final_headers_arrived();
    if (bytes_ == 0) last_body_byte_at_ = headers_at_;
}

std::string Transfer::final_header(const char* name) const {
    std::string joined;
    curl_header* header = nullptr;
    std::size_t index = 0;
    std::size_t amount = 1;
    while (index < amount &&
           curl_easy_header(easy_.get(), name, index, CURLH_HEADER, -1, &header) == CURLHE_OK) {
        amount = header->amount;
        if (!joined.empty()) joined += ", ";
        joined += header->value;
        ++index;
    }
    return joined;
}

void Transfer::report(int percentage, const std::string& text, Clock::time_point now) {
    if (!progress_) return;
    if (percentage == reported_percentage_ && now - reported_at_ < REPORT_INTERVAL) {
        report_held_ = true;
        held_percentage_ = percentage;
        held_message_.assign(text);
        return;
    }
    send_report(percentage, text, now);
}

void Transfer::send_report(int percentage, const std::string& text, Clock::time_point now) {
    report_held_ = false;
    reported_percentage_ = percentage;
    reported_at_ = now;
    progress_(percentage, text);
}

void Transfer::send_due_report(Clock::time_point now) {
    if (report_held_ && now - reported_at_ >= REPORT_INTERVAL) send_report(held_percentage_, held_message_, now);
}

std::optional<Clock::duration> Transfer::report_due_in(Clock::time_point now) const {
    if (!report_held_) return std::nullopt;
    return std::max(Clock::duration::zero(), reported_at_ + REPORT_INTERVAL - now);
}


// The header block of the final response is complete: the moment the
// streaming GET "returns".
void Transfer::final_headers_arrived() {
    headers_in_ = true;
    status_reason_ = block_reason_;
    const auto now = Clock::now();
    metrics_.connect_time_ms = std::chrono::duration<double, std::milli>(now - connect_start_).count();
    report(40, "Downloading content...", now);
    headers_at_ = Clock::now();
    last_sample_at_ = headers_at_;
    tls_ = tls_facts(easy_.get());
    html_kept_ = keep_html_ && keep_limit_ > 0 && long_info(easy_.get(), CURLINFO_RESPONSE_CODE) < 400 &&
                 is_html_media_type(final_header("Content-Type"));
    keeping_ = keep_limit_ > 0 && (html_kept_ || !final_header("Content-Encoding").empty() ||
                                   is_text_content_type(final_header("Content-Type")));
}

void Transfer::header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        if (first_hop_ip_.empty()) first_hop_ip_ = text_info(easy_.get(), CURLINFO_PRIMARY_IP);
        redirect_pending_ = false;
        block_reason_ = reason_of(line);
        return;
    }
    if (line != "\r\n" && line != "\n") return;
    const long code = long_info(easy_.get(), CURLINFO_RESPONSE_CODE);
    if (code >= 100 && code < 200) return;  // interim block
    if (code >= 300 && code < 400) {
        curl_header* location = nullptr;
        if (curl_easy_header(easy_.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK &&
            *location->value != '\0') {
            // libcurl follows it; the next hop's timers start from here.
            redirect_pending_ = true;
            before_final_hop_ = read_hop_times(easy_.get());
            const auto now = Clock::now();
            redirect_hops_.push_back({text_info(easy_.get(), CURLINFO_EFFECTIVE_URL), static_cast<int>(code),
                                      std::chrono::duration<double, std::milli>(now - hop_start_).count()});
            hop_start_ = now;
            return;
        }
    }
    final_headers_arrived();
}

void Transfer::body_chunk(std::size_t length, Clock::time_point now) {
    bytes_ += length;
    last_body_byte_at_ = now;
    const double elapsed = std::chrono::duration<double>(now - headers_at_).count();
    if (samples_ && now - last_sample_at_ >= SAMPLE_INTERVAL) {
        last_sample_at_ = now;
        samples_(bytes_, elapsed);
    }
    if (elapsed > 0.1) {
        const double speed = SpeedTester::calculate_speed(static_cast<double>(bytes_), elapsed);
        metrics_.download_speed_mbps = speed;
        if (!progress_) return;
        const int percentage = 40 + static_cast<int>(std::min(40.0, std::floor(elapsed * 10)));
        // Reuses one buffer: a fast link delivers hundreds of thousands of chunks.
        message_.assign("Downloading: ");
        append_fixed(message_, speed, 1);
        message_.append(" Mbps");
        report(percentage, message_, now);
    }
}

void Transfer::keep(const char* data, std::size_t length) {
    const std::size_t room = keep_limit_ - std::min(keep_limit_, kept_body_.size());
    if (length > room) kept_body_cut_ = true;
    kept_body_.append(data, std::min(length, room));
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer->any_response_byte_ = true;
    transfer->last_data_ = Clock::now();
    if (transfer->headers_in_) return length;  // trailers after the body
    try {
        transfer->header_line(std::string_view(data, length));
    } catch (...) {
        transfer->callback_error_ = std::current_exception();
        return 0;
    }
    return length;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    const auto now = Clock::now();
    transfer->any_response_byte_ = true;
    transfer->last_data_ = now;
    try {
        if (!transfer->headers_in_) {
            if (transfer->redirect_pending_) return length;  // body of a redirect: not the page
            transfer->final_headers_arrived();
        }
        if (transfer->keeping_) transfer->keep(data, length);
        for (std::size_t done = 0; done < length; done += READ_SIZE) {
            transfer->body_chunk(std::min(READ_SIZE, length - done), now);
        }
    } catch (...) {
        transfer->callback_error_ = std::current_exception();
        return 0;
    }
    return length;
}

}  // namespace quorvane
