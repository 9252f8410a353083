#include "core/speed_tester.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>

#include "core/grading.h"
#include "core/host_part.h"
#include "core/http_status.h"
#include "core/http_transfer.h"
#include "core/net_probe.h"
#include "core/presentation.h"
#include "core/url_mask.h"
#include "core/url_target.h"
#include "page/content_coding.h"
#include "page/page_fetcher.h"

namespace quorvane {

namespace {

// libcurl reads the socket in blocks this large (see READ_SIZE in the transfer).
constexpr long SOCKET_READ_SIZE = 128 * 1024;
// A download shorter than either is over before its speed can be read.
constexpr std::uint64_t MIN_TIMED_BODY_BYTES = 64 * 1024;
constexpr auto MIN_TIMED_DOWNLOAD = std::chrono::milliseconds(10);

double ms_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double ms_of_us(curl_off_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// The connection could not be made at all, so no server has seen the request
// and trying again is safe. Once a TCP connect has succeeded (a stalled TLS
// handshake included) the attempt is never repeated.
// A name that could not be resolved is not tried again: the resolver has
// already had the whole bound, and would have it again for each retry.
bool is_connection_failure(CURLcode code, CURL* easy) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return true;
        case CURLE_OPERATION_TIMEDOUT:
            return !tcp_connected(easy) && time_info(easy, CURLINFO_NAMELOOKUP_TIME_T) > 0;
        default:
            return false;
    }
}

void configure_request(Transfer& transfer, const std::string& url, const EngineOptions& options,
                       const HttpSession& session) {
    CURL* h = transfer.easy();
    transfer.attach_callbacks();
    configure_get(h, url, options, session);
    if (options.fresh_connection) {
        set_option(h, CURLOPT_FRESH_CONNECT, 1L);
        set_option(h, CURLOPT_FORBID_REUSE, 1L);
    }
    set_option(h, CURLOPT_BUFFERSIZE, SOCKET_READ_SIZE);
}

// Where the final GET spent its time, and on what connection.
TransferDetails transfer_details(const Transfer& transfer) {
    CURL* easy = transfer.easy();
    const HopPhases phases = final_hop_phases(easy, transfer.before_final_hop());
    const curl_off_t redirect_us = time_info(easy, CURLINFO_REDIRECT_TIME_T);

    TransferDetails details;
    details.dns_ms = ms_of_us(phases.dns_us);
    details.connect_ms = ms_of_us(phases.connect_us);
    details.tls_ms = ms_of_us(phases.tls_us);
    details.wait_ms = ms_of_us(phases.wait_us);
    details.download_ms = ms_of_us(phases.download_us);
    details.redirect_ms = ms_of_us(redirect_us);
    details.redirect_count = static_cast<int>(long_info(easy, CURLINFO_REDIRECT_COUNT));
    details.http_version = http_version_text(long_info(easy, CURLINFO_HTTP_VERSION));
    details.remote_ip = text_info(easy, CURLINFO_PRIMARY_IP);
    details.remote_port = static_cast<int>(long_info(easy, CURLINFO_PRIMARY_PORT));
    details.reused_connection = long_info(easy, CURLINFO_NUM_CONNECTS) == 0;
    details.effective_url = text_info(easy, CURLINFO_EFFECTIVE_URL);
    details.content_type = transfer.final_header("Content-Type");
    details.content_encoding = transfer.final_header("Content-Encoding");
    details.network_bytes = transfer.body_bytes();
    details.redirect_hops = transfer.redirect_hops();
    details.tls_version = transfer.tls().version;
    details.certificate_expiry_unix_s = transfer.tls().certificate_expiry_unix_s;
    details.connection_closed =
        closes_connection(details.http_version, transfer.final_header("Connection"),
                          !transfer.final_header("Content-Length").empty(), transfer.final_header("Transfer-Encoding"),
                          long_info(easy, CURLINFO_RESPONSE_CODE));
    return details;
}

// Decoded from the copy kept, after the transfer: decoding as the bytes
// arrive would slow the reading being measured.
std::optional<std::uint64_t> decoded_bytes_of(const Transfer& transfer, const TransferDetails& details) {
    if (details.content_encoding.empty()) return details.network_bytes;
    if (transfer.kept_body_cut() || transfer.kept_body().size() != details.network_bytes) return std::nullopt;
    return decoded_size(transfer.kept_body(), details.content_encoding);
}

// What a coding would save on a text body sent without one, sized from the
// whole body kept, after the transfer.
void size_uncompressed_text(const Transfer& transfer, int status_code, TransferDetails& details,
                            const std::stop_token& stop) {
    if (status_code >= 400 || !worth_sizing(details.content_type, details.content_encoding, details.network_bytes)) return;
    if (transfer.kept_body_cut() || transfer.kept_body().size() != details.network_bytes) return;
    details.gzip_bytes = gzip_size(transfer.kept_body());
    // Brotli's best quality takes about a second a MiB: a stop asked for
    // meanwhile ends the test before it.
    if (stop.stop_requested()) throw TestCancelled();
    details.brotli_bytes = brotli_size(transfer.kept_body());
}

void finish_metrics(const Transfer& transfer, Clock::time_point connect_start, SpeedMetrics& metrics) {
    const auto download_time = transfer.last_body_byte_at() - transfer.headers_at();
    metrics.total_time_ms = ms_between(connect_start, transfer.done_at());
    metrics.page_size_mb = static_cast<double>(transfer.body_bytes()) / 1'048'576;
    metrics.download_measured =
        transfer.body_bytes() >= MIN_TIMED_BODY_BYTES && download_time >= MIN_TIMED_DOWNLOAD;
    metrics.download_speed_mbps =
        metrics.download_measured
            ? SpeedTester::calculate_speed(static_cast<double>(transfer.body_bytes()),
                                           std::chrono::duration<double>(download_time).count())
            : 0.0;
    const curl_off_t start_transfer_us = time_info(transfer.easy(), CURLINFO_STARTTRANSFER_TIME_T);
    if (start_transfer_us > 0) metrics.ttfb_ms = ms_of_us(start_transfer_us);
}

// "file:///etc/passwd" or "ftp://host/" typed as such: with "https://" put
// in front it would be looked up as a host named "file" or "ftp".
void refuse_other_schemes(const std::string& typed) {
    const std::size_t end = typed.find("://");
    if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(typed[0]))) return;
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return;
    }
    std::string scheme = typed.substr(0, end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https") return;
    throw TestFailed("only http:// and https:// addresses can be tested, not " + scheme + "://",
                     FailureKind::protocol_not_allowed);
}

std::optional<TestDeadline> deadline_of(const EngineOptions& options) {
    if (!options.max_test_time) return std::nullopt;
    return TestDeadline{Clock::now() + *options.max_test_time, *options.max_test_time};
}

std::chrono::milliseconds within(const std::optional<TestDeadline>& deadline, std::chrono::milliseconds wait) {
    if (!deadline) return wait;
    if (deadline->passed()) throw deadline->failure();
    return deadline->bound(wait);
}

// The one lookup of the test: its addresses serve the probes too, so a
// resolver that never answers costs the bound once.
net::Lookup look_up_host(const std::optional<UrlTarget>& target, const EngineOptions& options,
                         const std::optional<TestDeadline>& deadline, std::stop_token stop) {
    if (!target) return {};
    const auto bound = within(deadline, options.lookup_timeout);
    net::Lookup lookup = net::look_up(target->host, bound, stop);
    if (stop.stop_requested()) throw TestCancelled();
    if (lookup.end == net::LookupEnd::timed_out) {
        if (deadline && deadline->passed()) throw deadline->failure();
        // The GET would ask the same resolver and wait as long again.
        throw TestFailed("The name lookup of " + target->host + " got no answer within " + duration_text(bound),
                         FailureKind::timed_out);
    }
    return lookup;
}

struct Probed {
    std::pair<double, double> latency;  // (mean ms, spread ms)
    std::string address;                // the address that answered
};

// Three connects, each to the first of `addresses` that answers.
std::optional<Probed> probe_addresses(const std::vector<net::Address>& addresses, int port,
                                      const EngineOptions& options, const std::optional<TestDeadline>& deadline,
                                      std::stop_token stop) {
    std::vector<double> samples;
    std::string answered;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<double> sample;
        for (const net::Address& address : addresses) {
            if (stop.stop_requested()) throw TestCancelled();
            sample = net::probe_connect_ms(address, port, within(deadline, options.probe_timeout), stop);
            if (sample) {
                answered = address.text;
                break;
            }
        }
        if (stop.stop_requested()) throw TestCancelled();
        if (!sample) continue;
        samples.push_back(*sample);
        if (!net::pause_for(within(deadline, options.probe_pause), stop)) throw TestCancelled();
    }
    if (samples.empty()) return std::nullopt;

    double sum = 0;
    for (double sample : samples) sum += sample;
    const double average = sum / static_cast<double>(samples.size());
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return Probed{{average, *high - *low}, answered};
}

int probe_port_of(const UrlTarget& target, const EngineOptions& options) {
    return options.probe_port != 0 ? options.probe_port : target.port;
}

}  // namespace

SpeedTester::SpeedTester(EngineOptions options) : options_(std::move(options)) {}

SpeedTester::~SpeedTester() = default;
SpeedTester::SpeedTester(SpeedTester&&) noexcept = default;
SpeedTester& SpeedTester::operator=(SpeedTester&&) noexcept = default;

HttpSession& SpeedTester::http_session() {
    if (!session) session = std::make_unique<HttpSession>(options_);
    return *session;
}

std::pair<double, double> SpeedTester::measure_latency(const std::string& url, std::stop_token stop) const {
    const auto target = url_target(url);
    if (!target) return {0.0, 0.0};
    const net::Lookup lookup = net::look_up(target->host, options_.lookup_timeout, stop);
    if (stop.stop_requested()) throw TestCancelled();
    const auto probed = probe_addresses(lookup.addresses, probe_port_of(*target, options_), options_, std::nullopt, stop);
    return probed ? probed->latency : std::pair{0.0, 0.0};
}

TestResult SpeedTester::run_test(const std::string& input_url, ProgressCallback progress_callback,
                                 std::stop_token stop, SampleCallback sample_callback) {
    const auto report = [&](int percentage, const char* message) {
        if (progress_callback) progress_callback(percentage, message);
    };
    const std::string url = normalise_url(input_url);
    SpeedMetrics metrics;

    const std::optional<TestDeadline> deadline = deadline_of(options_);

    report(10, "Resolving DNS...");
    refuse_other_schemes(input_url);
    host_part(url);  // raises the splitter's error before any traffic
    const std::optional<UrlTarget> target = url_target(url);
    const net::Lookup lookup = look_up_host(target, options_, deadline, stop);
    if (lookup.end == net::LookupEnd::answered) metrics.dns_time_ms = lookup.ms;
    const net::Address* shown = net::shown_address(lookup.addresses);
    std::optional<std::string> ip_address;
    if (shown) ip_address = shown->text;

    report(20, "Measuring latency...");
    std::optional<Probed> probed;
    if (target) probed = probe_addresses(lookup.addresses, probe_port_of(*target, options_), options_, deadline, stop);

    report(30, "Connecting to server...");
    const auto connect_start = Clock::now();
    const auto started_wall = std::chrono::system_clock::now();
    std::unique_ptr<Transfer> transfer;
    try {
        transfer = fetch(request_url(url), progress_callback, sample_callback, metrics, connect_start, stop,
                         deadline ? &*deadline : nullptr);
    } catch (const TestFailed& failure) {
        // libcurl's words may quote a URL (a redirect's target) with its password.
        throw TestFailed(mask_url_passwords_in(failure.detail()), failure.kind());
    }

    // The site's address is the one of its addresses the GET reached; when
    // the probes found another one first, they measure the GET's instead. (A
    // proxy's address, or one a test routed the GET to, is none of them.)
    const std::string& get_ip = transfer->first_hop_ip();
    const bool among_lookup = std::any_of(lookup.addresses.begin(), lookup.addresses.end(),
                                          [&](const net::Address& a) { return a.text == get_ip; });
    if (among_lookup) {
        ip_address = get_ip;
        if (probed && probed->address != get_ip) {
            if (const auto address = net::address_of(get_ip)) {
                if (auto again = probe_addresses({*address}, probe_port_of(*target, options_), options_, deadline, stop))
                    probed = std::move(again);
            }
        }
    }
    metrics.latency_measured = probed.has_value();
    std::tie(metrics.latency_ms, metrics.jitter_ms) = probed ? probed->latency : std::pair{0.0, 0.0};

    finish_metrics(*transfer, connect_start, metrics);
    TransferDetails details = transfer_details(*transfer);
    metrics.ssl_time_ms = details.tls_ms;
    details.started_unix_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(started_wall.time_since_epoch()).count();
    report(80, "Analyzing performance...");

    const int status_code = static_cast<int>(long_info(transfer->easy(), CURLINFO_RESPONSE_CODE));
    std::string status_reason = transfer->status_reason();
    if (status_reason.empty()) status_reason = standard_reason_phrase(status_code);
    const std::string server = transfer->final_header("Server");

    std::optional<PageResult> page;
    if (transfer->html_kept()) {
        // The page shares the whole test's bound: what is left of it cuts the page short.
        EngineOptions page_options = options_;
        page_options.page_timeout = within(deadline, options_.page_timeout);
        page = fetch_page(http_session(), page_options, page_document(*transfer, details, url, status_code, connect_start),
                          progress_callback, 80, 90, stop);
        // The page decodes its document to read it; its count is the one.
        if (!page->resources.empty()) details.decoded_bytes = page->resources.front().decoded_bytes;
    } else {
        // No page follows to decode and size the document with its resources.
        details.decoded_bytes = decoded_bytes_of(*transfer, details);
        size_uncompressed_text(*transfer, status_code, details, stop);
    }

    report(90, "Calculating grade...");
    Grading grading = grade_test(metrics, status_code, status_reason);

    // The request sent the password typed; nothing shown or kept carries it.
    details.effective_url = mask_url_password(details.effective_url);
    for (RedirectHop& hop : details.redirect_hops) hop.url = mask_url_password(hop.url);
    TestResult result(mask_url_password(url), local_timestamp(), ip_address, status_code, metrics, std::move(grading.grade),
                      std::move(grading.grade_color), server.empty() ? std::nullopt : std::optional(server),
                      std::move(grading.recommendations));
    result.status_reason = std::move(status_reason);
    result.details = std::move(details);
    result.page = std::move(page);
    report(100, "Test complete!");
    return result;
}

std::unique_ptr<Transfer> SpeedTester::fetch(const std::string& url, const ProgressCallback& progress,
                                             const SampleCallback& samples, SpeedMetrics& metrics,
                                             Clock::time_point connect_start, std::stop_token stop,
                                             const TestDeadline* deadline) {
    // libcurl reads the URL as a C string: from a NUL on it would fetch a
    // shorter URL than the one the result names.
    if (url.find('\0') != std::string::npos) throw TestFailed(curl_easy_strerror(CURLE_URL_MALFORMAT));
    HttpSession& http = http_session();
    for (int attempt = 0;; ++attempt) {
        auto transfer = std::make_unique<Transfer>(progress, samples, metrics, connect_start);
        transfer->keep_body(PAGE_DOCUMENT_KEEP_LIMIT, !options_.document_only);
        configure_request(*transfer, url, options_, http);
        const CURLcode result =
            http.perform(*transfer, options_.request_timeout, stop,
                         deadline ? std::optional<TestDeadline>(*deadline) : std::nullopt);
        if (transfer->callback_error()) std::rethrow_exception(transfer->callback_error());
        if (result == CURLE_OK) return transfer;
        if (stop.stop_requested()) throw TestCancelled();
        if (attempt < options_.connect_retries && !transfer->any_response_byte() &&
            is_connection_failure(result, transfer->easy())) {
            continue;
        }
        throw failure_from(result, transfer->error_buffer(), transfer->easy(), options_.request_timeout);
    }
}

}  // namespace quorvane
