/*
 * Builds a HAR 1.2 log from a test result and returns it as indented JSON text. har_json takes the
 * result's page, or its document alone, and turns each PageResource into an entry through
 * entry_json. It then adds one page record that holds the page's load time and the result's
 * audits. Every timestamp comes from iso_time: the document's start, read by start_unix_ms, plus
 * the resource's offset, so all entries share one clock. Phases that do not apply are written as
 * -1 through phase_or_unknown.
 */
#include "report/har_writer.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "audits/audit_json.h"
#include "audits/audits.h"
#include "core/config.h"
#include "core/document_row.h"
#include "core/page_figures.h"

namespace quorvane {

namespace {

using Json = nlohmann::ordered_json;

// HAR wants "not applicable" as -1, and times to the microsecond at most.
double har_time(double ms) { return std::round(ms * 1000.0) / 1000.0; }
// Example: 12.34567 ms becomes 12.346, and a phase that does not apply is -1 whatever its measured
// value.
double phase_or_unknown(double ms, bool applies) { return applies ? har_time(ms) : -1.0; }

// When the document's request began, ms since the Unix epoch. A result
// without the engine's clock reading has only its local timestamp, to the
// second.
std::int64_t start_unix_ms(const TestResult& result) {
    // The engine's own clock reading wins whenever it is present; the text timestamp is only a
    // fallback.
    if (result.details.started_unix_ms) return *result.details.started_unix_ms;
    std::tm parts{};
    // The timestamp must scan as six numbers, year-month-day hour:minute:second. Anything else
    // gives 0, the Unix epoch itself, as the start of every time in the log.
    if (std::sscanf(result.timestamp.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6) {
        return 0;
    }
    // std::tm counts years from 1900 and months from 0, so a month written as 3 is stored as 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving held at that local time, since the timestamp
    // carries no zone.
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts)) * 1000;
}

// ISO 8601 in local time with its offset from UTC, `offset_ms` after the
// document's request began.
std::string iso_time(const TestResult& result, double offset_ms) {
    // Negative offsets are clamped to 0, so no entry starts before the document.
    const std::int64_t unix_ms = start_unix_ms(result) + std::llround(std::max(0.0, offset_ms));
    // This is floor division, so a negative millisecond count still leaves a millisecond part in
    // 0..999. For example, -1 gives second -1 plus 999 ms.
    const std::int64_t whole_seconds = unix_ms >= 0 ? unix_ms / 1000 : (unix_ms - 999) / 1000;
    const std::time_t seconds = static_cast<std::time_t>(whole_seconds);
    std::tm shifted{};
    localtime_r(&seconds, &shifted);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &shifted);
    // tm_gmtoff is the local offset east of UTC at that very moment, so each entry carries the
    // offset in force at its own time.
    const long offset_minutes = shifted.tm_gmtoff / 60;
    char text[96];
    // Example: an offset of -330 minutes prints as -05:30.
    std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date, static_cast<long long>(unix_ms - whole_seconds * 1000),
                  offset_minutes < 0 ? '-' : '+', std::labs(offset_minutes) / 60, std::labs(offset_minutes) % 60);
    return text;
}

// Splits the URL's query, between '?' and any '#', into name/value pairs in order, without
// percent-decoding. A pair with no '=' gets an empty value. Example: "?a=1&&b" gives a=1 and b
// with an empty value, and skips the empty middle pair.
Json query_string(const std::string& url) {
    Json pairs = Json::array();
    const auto question = url.find('?');
    if (question == std::string::npos) return pairs;
    // Without a '#', find returns npos and the length wraps to a huge value, so substr takes the
    // rest of the URL.
    std::string query = url.substr(question + 1, url.find('#', question) - question - 1);
    std::size_t start = 0;
    // The comparison is <= so the last pair, which has no '&' after it, is still read.
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            pairs.push_back({{"name", pair.substr(0, equals)},
                             {"value", equals == std::string::npos ? "" : pair.substr(equals + 1)}});
        }
        start = end + 1;
    }
    return pairs;
}

// A header with no recorded value is left out rather than written empty.
void add_header(Json& headers, const char* name, const std::string& value) {
    if (!value.empty()) headers.push_back({{"name", name}, {"value", value}});
}

// libcurl says "HTTP/2"; HAR viewers expect the request line's spelling.
std::string har_http_version(const std::string& version) {
    if (version == "HTTP/2") return "HTTP/2.0";
    if (version == "HTTP/3") return "HTTP/3.0";
    return version.empty() ? "unknown" : version;
}

// One HAR entry per resource. Only the response headers the record keeps are listed, so request
// headers and cookies stay empty arrays, and header sizes are -1.
Json entry_json(const PageResource& resource, const TestResult& result) {
    const std::string version = har_http_version(resource.http_version);
    Json request = {{"method", "GET"},
                    {"url", resource.url},
                    {"httpVersion", version},
                    {"cookies", Json::array()},
                    {"headers", Json::array()},
                    {"queryString", query_string(resource.url)},
                    {"headersSize", -1},
                    {"bodySize", 0}};

    Json headers = Json::array();
    add_header(headers, "Content-Type", resource.content_type);
    add_header(headers, "Content-Encoding", resource.content_encoding);
    add_header(headers, "Cache-Control", resource.cache_control);
    add_header(headers, "Expires", resource.expires);
    add_header(headers, "ETag", resource.etag);
    add_header(headers, "Last-Modified", resource.last_modified);
    // Only the document's reason phrase is in the result, so every other response gets an empty
    // statusText.
    const bool is_document = resource.type == ResourceType::document;
    Json content = {{"size", resource.decoded_bytes}};
    // Zero decoded bytes from a nonzero, content-encoded transfer are read as "decoded size
    // unknown", not as an empty body.
    const bool decoded_unknown =
        resource.decoded_bytes == 0 && resource.network_bytes > 0 && !resource.content_encoding.empty();
    if (decoded_unknown) {
        // A body that could not be decoded here: its size as sent, and no
        // saving claimed for its coding.
        content["size"] = resource.network_bytes;
        content["comment"] = "decoded size not measured";
    } else {
        // compression is decoded minus network bytes. For example, 40000 decoded from 10000 sent
        // gives 30000; the value is negative when the coded body is the larger one.
        content["compression"] =
            static_cast<long long>(resource.decoded_bytes) - static_cast<long long>(resource.network_bytes);
    }
    content["mimeType"] = resource.content_type.empty() ? "x-unknown" : resource.content_type;
    // A status of 0 means no response arrived, so the body size is written as unknown (-1).
    Json response = {{"status", resource.status_code},
                     {"statusText", is_document ? result.status_reason : ""},
                     {"httpVersion", version},
                     {"cookies", Json::array()},
                     {"headers", std::move(headers)},
                     {"content", std::move(content)},
                     {"redirectURL", ""},
                     {"headersSize", -1},
                     {"bodySize", resource.status_code == 0 ? -1 : static_cast<long long>(resource.network_bytes)}};
    if (!resource.error.empty()) response["_error"] = resource.error;

    // A connection made, or tried, for this request: a failed one spent its time there too.
    const bool connected = !resource.reused_connection &&
                           (resource.status_code != 0 || resource.dns_ms + resource.connect_ms + resource.tls_ms > 0);
    // In HAR, connect includes the TLS handshake, which ssl repeats.
    Json timings = {{"blocked", har_time(resource.queued_ms + resource.redirect_ms)},
                    {"dns", phase_or_unknown(resource.dns_ms, connected)},
                    {"connect", phase_or_unknown(resource.connect_ms + resource.tls_ms, connected)},
                    {"send", 0},
                    {"wait", har_time(resource.wait_ms)},
                    {"receive", har_time(resource.download_ms)},
                    {"ssl", phase_or_unknown(resource.tls_ms,
                                             connected && (!resource.tls_version.empty() || resource.tls_ms > 0))}};
    // The total follows the timings. Connection phases count only when connected, and send is
    // always 0. tls is added once, because connect already contains it and ssl is not summed
    // again.
    const double total = resource.queued_ms + resource.redirect_ms + resource.wait_ms + resource.download_ms +
                         (connected ? resource.dns_ms + resource.connect_ms + resource.tls_ms : 0.0);

    // Every entry points to the log's single page, page_1.
    Json entry = {{"pageref", "page_1"},
                  {"startedDateTime", iso_time(result, resource.start_ms)},
                  {"time", har_time(total)},
                  {"request", std::move(request)},
                  {"response", std::move(response)},
                  {"cache", Json::object()},
                  {"timings", std::move(timings)}};
    if (!resource.remote_ip.empty()) entry["serverIPAddress"] = resource.remote_ip;
    // The client's port names the connection, as HAR allows.
    if (resource.local_port > 0) entry["connection"] = std::to_string(resource.local_port);
    // _resourceType is a custom member; the leading underscore is what HAR allows for those.
    entry["_resourceType"] = std::string(resource_type_name(resource.type));
    return entry;
}

// A custom member (HAR allows those with a leading underscore), so a HAR read
// back later shows the same audits as the test that wrote it.
Json audits_of(const TestResult& result) {
    Json audits = Json::array();
    for (const Audit& audit : run_audits(result)) audits.push_back(audit_json<Json>(audit));
    return audits;
}

}  // namespace

// onContentLoad is always -1 (unknown), and onLoad is the network load time from page_figures. The
// text is indented two spaces and ends with a newline.
std::string har_json(const TestResult& result) {
    const PageResult page = page_or_document(result);
    const PageFigures figures = page_figures(page);
    Json entries = Json::array();
    for (const PageResource& resource : page.resources) entries.push_back(entry_json(resource, result));
    Json har = {
        {"log",
         {{"version", "1.2"},
          {"creator", {{"name", std::string(Config::APP_NAME)}, {"version", std::string(Config::APP_VERSION)}}},
          {"pages",
           Json::array({{{"startedDateTime", iso_time(result, 0)},
                         {"id", "page_1"},
                         {"title", result.url},
                         {"pageTimings", {{"onContentLoad", -1}, {"onLoad", har_time(figures.network_load_ms)}}},
                         {"_audits", audits_of(result)}}})},
          {"entries", std::move(entries)}}}};
    return har.dump(2) + "\n";
}

}  // namespace quorvane
