/*
 * Gives the audits shared pieces: URL origin and host, per-origin link throughput, date parsing,
 * Cache-Control freshness, and figures written as text. PageRows picks the measured resources, or
 * falls back to a single row for the document. Throughput groups those rows by origin_text and
 * divides each origin's bytes by the union of its download spans, found through duration_ms and
 * covered_ms. freshness_of reads a resource's cache_control and expires, parsing the latter with
 * http_date_unix_s and comparing it with a "now" the caller passes in.
 */
#include "audits/audit_support.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/audit_thresholds.h"
#include "core/document_row.h"
#include "core/format.h"
#include "core/page_figures.h"
#include "core/presentation.h"

namespace quorvane::audit_support {

namespace {

constexpr std::string_view SCHEME_END = "://";

// The authority of a URL: between "scheme://" and the path, query or fragment.
std::string_view authority_of(std::string_view url) {
    const auto scheme_end = url.find(SCHEME_END);
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + SCHEME_END.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    return rest;
}

// The whole text must parse: "07" passes, while "7 " and "" fail, so a misplaced separator rejects
// the date.
bool parse_int(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A Cache-Control directive's delta-seconds ("max-age=600", also quoted).
std::optional<double> directive_seconds(std::string_view directive) {
    const auto equals = directive.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view value = directive.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc::result_out_of_range) return 2147483648.0;  // RFC 9111 1.2.2: treat as "infinity"
    // A negative value or trailing text means no usable value: "max-age=10s" gives nothing.
    if (error != std::errc() || end != value.data() + value.size() || seconds < 0) return std::nullopt;
    return static_cast<double>(seconds);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string origin_text(std::string_view url) {
    // One origin, one entry: "https://example.com:443" is written "https://example.com".
    std::string origin = origin_of(url);
    const std::string_view port = origin.starts_with("https://") ? ":443" : origin.starts_with("http://") ? ":80" : "";
    if (!port.empty() && origin.ends_with(port)) origin.resize(origin.size() - port.size());
    return origin;
}

std::string host_of(std::string_view url) {
    std::string_view authority = authority_of(url);
    // A bracketed IPv6 host keeps its colons, so "[::1]:8080" gives "::1". Any other host ends at
    // its first colon.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        return lower(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return lower(authority.substr(0, authority.find(':')));
}


PageRows::PageRows(const TestResult& result) {
    // Measured resources win. Otherwise document_row builds one row from the result, kept in own_,
    // and page_measured_ is set only in the measured case.
    if (result.page && !result.page->resources.empty()) {
        rows_ = result.page->resources;
        page_measured_ = true;
        return;
    }
    own_.push_back(document_row(result));
    rows_ = own_;
}

Throughput::Throughput(const TestResult& result, std::span<const PageResource> rows) {
    // Per origin: its bytes, and when its downloads ran. Resources that share
    // the link download side by side, so the time is the union of those
    // spans: added up, ten parallel downloads would read as a tenth of the link.
    struct Downloads {
        double bytes = 0;
        std::vector<std::pair<double, double>> spans;  // (first byte, last byte), ms into the page
    };
    std::map<std::string, Downloads> origins;
    for (const auto& row : rows) {
        const double last_byte = row.start_ms + duration_ms(row);
        // Skips rows with no positive download time, a non-finite end or no bytes. A NaN
        // download_ms also fails the > 0 test.
        if (!(row.download_ms > 0) || !std::isfinite(last_byte) || row.network_bytes == 0) continue;
        // Keyed by the final URL, so a redirected resource counts toward the origin that served
        // it.
        Downloads& downloads = origins[origin_text(row.final_url.empty() ? row.url : row.final_url)];
        downloads.bytes += static_cast<double>(row.network_bytes);
        // A row starting at 100 ms with 50 ms before its download and 30 ms of download ends at
        // 180, giving the span (150, 180).
        downloads.spans.emplace_back(last_byte - row.download_ms, last_byte);
    }
    for (auto& [origin, downloads] : origins) {
        const double busy = covered_ms(std::move(downloads.spans));
        // Too few bytes or too short a time say more of the latency than of the link.
        if (downloads.bytes < static_cast<double>(audit_thresholds::THROUGHPUT_MIN_BYTES) ||
            busy < audit_thresholds::THROUGHPUT_MIN_MS) {
            continue;
        }
        // Bytes per millisecond: 2,000,000 bytes over 400 busy ms gives 5000.
        rate_[origin] = downloads.bytes / busy;
    }
    // The document's own download was timed over its whole body: the best
    // reading of its origin's link.
    if (result.metrics.download_measured && result.metrics.download_speed_mbps > 0) {
        const std::string& url = result.details.effective_url.empty() ? result.url : result.details.effective_url;
        // Replaces any rate the rows gave this origin. Mbit/s becomes bytes per ms, so 80 Mbit/s
        // is 80e6 / 8 / 1000 = 10000.
        rate_[origin_text(url)] = result.metrics.download_speed_mbps * 1'000'000 / 8 / 1000;
    }
}

std::optional<double> Throughput::bytes_per_ms(const std::string& origin) const {
    const auto found = rate_.find(origin);
    // A zero or negative rate counts as unknown, so ms_for never divides by it.
    if (found == rate_.end() || found->second <= 0) return std::nullopt;
    return found->second;
}

std::optional<double> Throughput::ms_for(const std::string& origin, std::uint64_t bytes) const {
    const auto rate = bytes_per_ms(origin);
    if (!rate) return std::nullopt;
    return static_cast<double>(bytes) / *rate;
}

// Sorted by start, each span adds only the part past the furthest end so far: (0,10), (5,20),
// (30,40) give 10 + 10 + 10 = 30 ms.
double covered_ms(std::vector<std::pair<double, double>> spans) {
    std::sort(spans.begin(), spans.end());
    double covered = 0;
    double covered_to = -std::numeric_limits<double>::infinity();
    for (const auto& [from, to] : spans) {
        covered += std::max(0.0, to - std::max(from, covered_to));
        covered_to = std::max(covered_to, to);
    }
    return covered;
}

double duration_ms(const PageResource& r) {
    return r.redirect_ms + r.queued_ms + r.dns_ms + r.connect_ms + r.tls_ms + r.wait_ms + r.download_ms;
}

std::optional<std::int64_t> test_time_unix_s(const std::string& timestamp) {
    std::tm parts{};
    int fields[6] = {};
    // "YYYY-MM-DD HH:MM:SS"
    if (timestamp.size() != 19) return std::nullopt;
    constexpr std::array<std::pair<int, int>, 6> SPANS{{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}};
    for (std::size_t i = 0; i < SPANS.size(); ++i) {
        if (!parse_int(std::string_view(timestamp).substr(SPANS[i].first, SPANS[i].second), fields[i])) return std::nullopt;
    }
    // mktime reads the fields as local time, and tm_isdst = -1 lets it decide daylight saving.
    // Out-of-range fields such as month 13 are normalized rather than refused.
    parts.tm_year = fields[0] - 1900;
    parts.tm_mon = fields[1] - 1;
    parts.tm_mday = fields[2];
    parts.tm_hour = fields[3];
    parts.tm_min = fields[4];
    parts.tm_sec = fields[5];
    parts.tm_isdst = -1;
    const std::time_t time = std::mktime(&parts);
    if (time == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(time);
}

std::optional<std::int64_t> http_date_unix_s(std::string_view text) {
    // Read by hand: strptime's month names follow the locale the window sets.
    static constexpr std::array<std::string_view, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    text = trimmed(text);
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (text.size() != 29 || text[3] != ',' || text.substr(25) != " GMT") return std::nullopt;
    std::tm parts{};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!parse_int(text.substr(5, 2), day) || !parse_int(text.substr(12, 4), year) ||
        !parse_int(text.substr(17, 2), hour) || !parse_int(text.substr(20, 2), minute) ||
        !parse_int(text.substr(23, 2), second)) {
        return std::nullopt;
    }
    const auto month = std::find(MONTHS.begin(), MONTHS.end(), text.substr(8, 3));
    if (month == MONTHS.end()) return std::nullopt;
    parts.tm_year = year - 1900;
    parts.tm_mon = static_cast<int>(month - MONTHS.begin());
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&parts));
}

std::string date_text(std::int64_t unix_s) {
    const std::time_t time = static_cast<std::time_t>(unix_s);
    std::tm parts{};
    // gmtime_r fails when the year does not fit in the tm fields.
    if (gmtime_r(&time, &parts) == nullptr) return "a date beyond the calendar";
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &parts));
}

Freshness freshness_of(const PageResource& resource, std::optional<std::int64_t> now_unix_s) {
    Freshness freshness;
    std::optional<double> max_age;
    std::string_view directives = resource.cache_control;
    while (!directives.empty()) {
        const auto comma = directives.find(',');
        // Each directive is trimmed and lowered first, so " Max-Age=600" matches as "max-age=600".
        const std::string directive = lower(trimmed(directives.substr(0, comma)));
        directives = comma == std::string_view::npos ? std::string_view() : directives.substr(comma + 1);
        if (directive == "no-store") freshness.no_store = true;
        // no-cache wins in either order. Listed before max-age, it keeps max-age from being read;
        // listed after, it overwrites it.
        if (directive == "no-cache") max_age = 0.0;  // kept, but asked again every time
        // Only the first max-age that parses counts. One that fails leaves max_age empty, so a
        // later one can still set it.
        if (directive.starts_with("max-age") && !max_age) max_age = directive_seconds(directive);
    }
    if (max_age) {
        freshness.seconds = max_age;  // max-age wins over Expires (RFC 9111 5.3)
    } else if (!resource.expires.empty()) {
        // An Expires that is no date means already expired (RFC 9111 5.3).
        const auto expires = http_date_unix_s(resource.expires);
        // With no parsable date or no "now", the answer is 0, and a past date also gives 0. An
        // Expires one hour after "now" gives 3600 s.
        freshness.seconds = expires && now_unix_s ? std::max<double>(0, static_cast<double>(*expires - *now_unix_s)) : 0.0;
    }
    // no-store overrides every other figure.
    if (freshness.no_store) freshness.seconds = 0.0;
    return freshness;
}

// Each unit and its decimals are chosen by the figure as it will be shown, so
// that nothing reads "10.0 KB", "1024 KB" or "60 min".
std::string size_text(std::uint64_t bytes) {
    // 1023 bytes reads "1023 B". 10189 bytes is 9.9502 KB, which takes 0 decimals and reads "10
    // KB". 1048064 bytes is 1023.5 KB, which rounds to 1024, so it moves up to "1.00 MB".
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const double kb = static_cast<double>(bytes) / 1024;
    if (std::round(kb) < 1024) return format_fixed(kb, kb < 9.95 ? 1 : 0) + " KB";
    return format_fixed(kb / 1024, 2) + " MB";
}

std::string ms_text(double ms) { return duration_text(ms); }

std::string age_text(double seconds) {
    // The cutoffs sit at the rounding points: 59.4 s reads "59 s", 59.6 s reads "1 min", and 3570
    // s reads "1 h".
    if (seconds < 59.5) return format_fixed(seconds, 0) + " s";
    if (seconds < 59.5 * 60) return format_fixed(seconds / 60, 0) + " min";
    if (seconds < 23.5 * 3600) return format_fixed(seconds / 3600, 0) + " h";
    const double days = seconds / 86400;
    return format_fixed(days, days < 9.95 ? 1 : 0) + " days";
}

// Takes a fraction: 0.25 reads "25 %".
std::string share_text(double share) { return format_fixed(share * 100, 0) + " %"; }

std::string count_text(std::size_t count, std::string_view one, std::string_view many) {
    // Picks the singular only for exactly 1, so 0 takes the plural: "0 files".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace quorvane::audit_support
