#pragma once

// What several audits read from the records: URL parts, the throughput of an
// origin, times and sizes as text. Pure functions, no network.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"

namespace quorvane::audit_support {

// The origin as the audits write it: "https://example.com:8443" from any URL
// of that origin, lower case, without the scheme's default port; the URL
// itself when it has no "scheme://".
std::string origin_text(std::string_view url);
// The host of a URL, lower case, without brackets or port.
std::string host_of(std::string_view url);

// The page's rows, the document first: the measured page, or the document
// alone made from the result's own figures when no page was measured.
class PageRows {
public:
    explicit PageRows(const TestResult& result);
    std::span<const PageResource> rows() const { return rows_; }
    bool page_measured() const { return page_measured_; }

private:
    std::vector<PageResource> own_;
    std::span<const PageResource> rows_;
    bool page_measured_ = false;
};

// Bytes a millisecond, per origin, as measured: the document's timed download
// for its own origin, else the bytes each origin's resources delivered over
// the time any of them was downloading. An origin whose downloads were too
// small or too quick to time has none.
class Throughput {
public:
    Throughput(const TestResult& result, std::span<const PageResource> rows);
    // Nothing when the origin's download time was never measured.
    std::optional<double> bytes_per_ms(const std::string& origin) const;
    // The time `bytes` take at that origin's throughput.
    std::optional<double> ms_for(const std::string& origin, std::uint64_t bytes) const;

private:
    std::map<std::string, double> rate_;
};

// The time a saving's bytes take, added item by item. Its total is known only
// when every item's time is: part of the bytes timed is no time for all of them.
class SavingTime {
public:
    void add(const std::optional<double>& ms) {
        if (ms) {
            timed_ms_ += *ms;
        } else {
            untimed_ = true;
        }
    }
    // At least this long: the items that could be timed.
    double at_least_ms() const { return timed_ms_; }
    std::optional<double> total_ms() const { return untimed_ ? std::nullopt : std::optional<double>(timed_ms_); }

private:
    double timed_ms_ = 0;
    bool untimed_ = false;
};

// The time any of the spans (from, to) covers: spans that overlap count once.
// Every span must be of finite numbers.
double covered_ms(std::vector<std::pair<double, double>> spans);

// The resource's whole duration, its phases added up.
double duration_ms(const PageResource& resource);

// The test's own time as seconds since the epoch, from its local timestamp
// ("%Y-%m-%d %H:%M:%S"); nothing when it cannot be read.
std::optional<std::int64_t> test_time_unix_s(const std::string& timestamp);
// An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") as seconds
// since the epoch; nothing when it is not one.
std::optional<std::int64_t> http_date_unix_s(std::string_view text);
// "2027-01-05" of seconds since the epoch (UTC).
std::string date_text(std::int64_t unix_s);

// The freshness a cache gives a response, seconds; nothing when its headers
// give it none. `no_store` is set when Cache-Control forbids keeping it.
struct Freshness {
    std::optional<double> seconds;
    bool no_store = false;
};
Freshness freshness_of(const PageResource& resource, std::optional<std::int64_t> now_unix_s);

// "812 B", "98 KB", "1.37 MB".
std::string size_text(std::uint64_t bytes);
// "8.4 ms", "85 ms", "1240 ms".
std::string ms_text(double ms);
// "3.0 days", "1 h", "10 min", "45 s".
std::string age_text(double seconds);
// "42 %".
std::string share_text(double share);
// "1 request", "3 requests".
std::string count_text(std::size_t count, std::string_view one, std::string_view many);

// Lower-case copy.
std::string lower(std::string_view text);


}  // namespace quorvane::audit_support
