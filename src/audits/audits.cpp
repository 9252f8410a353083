/*
 * Runs eleven audits over one TestResult, each returning an Audit with an id, title, verdict,
 * evidence sentence, items and, for some, a saving in bytes or milliseconds. Most audits build a
 * PageRows view of the page's rows, with the document first, and walk it. Those that price a
 * saving also build a Throughput from the same rows and add each item's time into a SavingTime.
 * The verdict is then read from the part that could be timed, while the total is reported only
 * when every part was timed. run_audits calls them in a fixed order, audits_to_act_on picks the
 * ones to show, and saving_text formats their savings.
 */
#include "audits/audits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "audits/audit_support.h"
#include "core/audit_thresholds.h"
#include "core/media_type.h"
#include "core/page_figures.h"
#include "core/site.h"

namespace quorvane {

namespace {

using namespace audit_support;
namespace limits = audit_thresholds;

// Sets only the id and title. Verdict, evidence, items and savings keep Audit's defaults, and
// every early return below that sets no verdict relies on that default.
Audit make_audit(std::string_view id, std::string_view title) {
    Audit audit;
    audit.id = id;
    audit.title = title;
    return audit;
}

// An opportunity with a saving is to improve, and failed from the poor line.
AuditVerdict verdict_for_saving(const std::optional<double>& saving_ms) {
    // An unknown saving is never enough to fail: nothing gives to_improve. A saving at or past
    // SAVING_FAILED_MS gives failed.
    return saving_ms && *saving_ms >= limits::SAVING_FAILED_MS ? AuditVerdict::failed : AuditVerdict::to_improve;
}

// The same for a saving whose every item may not have been timed: the part
// that was is already past the line, or not.
AuditVerdict verdict_for_saving(const SavingTime& time) { return verdict_for_saving(time.at_least_ms()); }

// Ranks failed over to_improve over passed over not_applicable. On a tie the first argument is
// returned, so worse(x, x) is x. The TLS audit uses this to tell a strict worsening from an equal
// verdict.
AuditVerdict worse(AuditVerdict a, AuditVerdict b) {
    const auto rank = [](AuditVerdict v) {
        switch (v) {
            case AuditVerdict::failed: return 3;
            case AuditVerdict::to_improve: return 2;
            case AuditVerdict::passed: return 1;
            case AuditVerdict::not_applicable: return 0;
        }
        // Reached only for a value outside the four enumerators; it ranks like not_applicable.
        return 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

// The URL the bytes actually came from. When no final URL was recorded, this falls back to the
// requested URL so that origins can still be derived.
const std::string& fetched_url(const PageResource& row) { return row.final_url.empty() ? row.url : row.final_url; }

// Only a row with no transport error and a 2xx status counts. A 304 or a 3xx is excluded as well
// as 4xx and 5xx.
bool answered_ok(const PageResource& row) {
    return row.error.empty() && row.status_code >= 200 && row.status_code < 300;
}

// The page's URL after any redirects, falling back to the tested URL when none was recorded.
std::string document_url(const TestResult& result) {
    return result.details.effective_url.empty() ? result.url : result.details.effective_url;
}

// The document's full time as the sum of its phases. Callers use it as the denominator for shares
// and skip the share when it is zero.
double document_ms(const TransferDetails& d) {
    return d.redirect_ms + d.dns_ms + d.connect_ms + d.tls_ms + d.wait_ms + d.download_ms;
}

// An item paired with the number it is ranked by; the key is dropped once largest_first has
// ordered the items.
struct Sized {
    AuditItem item;
    double key;
};

// Items ordered by `key`, largest first; ties keep their page order.
std::vector<AuditItem> largest_first(std::vector<Sized> found) {
    // Sorting with a strict greater-than gives descending order. stable_sort keeps equal keys in
    // page order, for example the revalidated caching items that all have key 0.
    std::stable_sort(found.begin(), found.end(), [](const Sized& a, const Sized& b) { return a.key > b.key; });
    std::vector<AuditItem> items;
    items.reserve(found.size());
    for (auto& entry : found) items.push_back(std::move(entry.item));
    return items;
}

// Five types count as static files here, icons among them, and only these are judged by the
// caching audit.
bool is_static(ResourceType type) {
    return type == ResourceType::stylesheet || type == ResourceType::script || type == ResourceType::image ||
           type == ResourceType::font || type == ResourceType::icon;
}

// "TLSv1.3" -> 3, "TLSv1" -> 0 (OpenSSL's name for 1.0), "SSLv3" -> -1.
int tls_minor_version(std::string_view version) {
    // The bare "TLSv1" is matched first, because the prefix test below needs a seventh character.
    if (version == "TLSv1") return 0;
    // Only a single digit after "TLSv1." is read: "TLSv1.2" gives 2. Anything else, such as
    // "SSLv3" or "TLSv1.10", falls through to -1, which is below any non-negative minimum.
    if (version.starts_with("TLSv1.") && version.size() == 7 && version[6] >= '0' && version[6] <= '9') {
        return version[6] - '0';
    }
    return -1;
}

bool is_plain_http(std::string_view url) { return lower(url.substr(0, 7)) == "http://"; }

}  // namespace

// Machine name of a verdict, in snake case, next to the human label below.
std::string_view verdict_name(AuditVerdict verdict) {
    switch (verdict) {
        case AuditVerdict::passed: return "passed";
        case AuditVerdict::to_improve: return "to_improve";
        case AuditVerdict::failed: return "failed";
        case AuditVerdict::not_applicable: return "not_applicable";
    }
    // Fallback for a value outside the enumerators.
    return "not_applicable";
}

std::string_view verdict_label(AuditVerdict verdict) {
    switch (verdict) {
        case AuditVerdict::passed: return "Passed";
        case AuditVerdict::to_improve: return "To improve";
        case AuditVerdict::failed: return "Failed";
        case AuditVerdict::not_applicable: return "Not applicable";
    }
    return "Not applicable";
}

// --- Text compression ----------------------------------------------------------

Audit audit_text_compression(const TestResult& result) {
    // Walks every row and counts the text resources that answered 2xx. Each uncompressed one large
    // enough, with a gzip size and a large enough gain, becomes an item keyed by its saved bytes.
    Audit audit = make_audit("text-compression", "Text compression");
    const PageRows page(result);
    const Throughput throughput(result, page.rows());
    std::size_t text_resources = 0;
    std::uint64_t uncompressed_bytes = 0;
    std::uint64_t saved = 0;
    SavingTime time;
    std::vector<Sized> found;
    // Sent without a coding but not sized here: a body past what is kept.
    std::size_t unsized = 0;
    for (const auto& row : page.rows()) {
        if (!answered_ok(row) || !is_text_content_type(row.content_type)) continue;
        ++text_resources;
        // Lower-cased so that "GZIP" and "gzip" are treated alike. Any non-empty coding other than
        // identity means the body was already compressed.
        const std::string coding = lower(row.content_encoding);
        if (!coding.empty() && coding != "identity") continue;
        // Bodies below COMPRESSION_MIN_BYTES are skipped before the gzip size is looked at, so a
        // small body never counts as unsized.
        if (row.network_bytes < limits::COMPRESSION_MIN_BYTES) continue;
        // Without a gzip size the gain cannot be judged. Such a row is only counted, and it makes
        // a pass impossible below.
        if (!row.gzip_bytes) {
            ++unsized;
            continue;
        }
        // Clamped at zero, because gzip output can exceed a dense input. Example: 100 KB sent with
        // a 30 KB gzip size saves 70 KB, a share of 0.7, which is kept only if that meets
        // COMPRESSION_MIN_SAVING_SHARE.
        const std::uint64_t saving = row.network_bytes > *row.gzip_bytes ? row.network_bytes - *row.gzip_bytes : 0;
        if (static_cast<double>(saving) < limits::COMPRESSION_MIN_SAVING_SHARE * static_cast<double>(row.network_bytes)) {
            continue;
        }
        std::string figure = size_text(row.network_bytes) + " \u2192 " + size_text(*row.gzip_bytes) + " with gzip";
        if (row.brotli_bytes) figure += ", " + size_text(*row.brotli_bytes) + " with brotli";
        found.push_back({{row.url, std::move(figure)}, static_cast<double>(saving)});
        uncompressed_bytes += row.network_bytes;
        saved += saving;
        // Each saving is timed at its own origin's throughput. An origin without one leaves the
        // total unknown, while the timed part still counts toward the verdict.
        time.add(throughput.ms_for(origin_text(fetched_url(row)), saving));
    }
    // Returns with make_audit's default verdict when nothing textual answered 2xx.
    if (text_resources == 0) {
        audit.evidence = "No text resource (HTML, CSS, JavaScript, JSON, SVG, XML) was measured";
        return audit;
    }
    const std::string unsized_text =
        unsized == 0 ? std::string()
                     : count_text(unsized, "text resource", "text resources") + " sent without compression " +
                           (unsized == 1 ? "was" : "were") + " too large to size here";
    // With unsized rows and no finding, the verdict stays at its default rather than passed.
    if (found.empty()) {
        if (unsized > 0) {
            // Nothing measured says it would gain, nor that it would not.
            audit.evidence = unsized_text;
            if (unsized < text_resources) audit.evidence += "; the rest are sent compressed, or too small or too dense to gain from it";
            return audit;
        }
        // A pass requires that every text resource was either compressed, small, or sized and
        // found to gain too little.
        audit.verdict = AuditVerdict::passed;
        audit.evidence = count_text(text_resources, "text resource", "text resources") +
                         ": each is sent compressed, or too small or too dense to gain from it";
        return audit;
    }
    // The verdict comes from the timed part alone, so a partly timed saving can still fail.
    // saving_ms stays empty unless every item was timed.
    audit.verdict = verdict_for_saving(time);
    audit.saving_bytes = saved;
    audit.saving_ms = time.total_ms();
    audit.evidence = count_text(found.size(), "text resource", "text resources") + " sent without compression: gzip would save " +
                     size_text(saved) + " of their " + size_text(uncompressed_bytes) + " (" +
                     share_text(static_cast<double>(saved) / static_cast<double>(uncompressed_bytes)) + ")";
    if (unsized > 0) audit.evidence += "; " + unsized_text;
    audit.items = largest_first(std::move(found));
    return audit;
}

// --- Caching ------------------------------------------------------------------------

Audit audit_caching(const TestResult& result) {
    // Judges each static file that answered 2xx by the freshness its headers give. The test's own
    // time is used as "now", so an Expires date is measured against when the page was loaded.
    Audit audit = make_audit("caching", "Caching of static files");
    const PageRows page(result);
    const Throughput throughput(result, page.rows());
    const auto now = test_time_unix_s(result.timestamp);
    std::size_t static_resources = 0;
    std::uint64_t bytes = 0;
    std::size_t revalidated = 0;
    SavingTime time;
    std::vector<Sized> found;
    for (const auto& row : page.rows()) {
        if (!is_static(row.type) || !answered_ok(row)) continue;
        ++static_resources;
        // No-store comes first, then missing freshness, then freshness under
        // CACHE_MIN_FRESHNESS_S. A file fresh for at least that long is skipped entirely.
        const Freshness freshness = freshness_of(row, now);
        std::string figure;
        if (freshness.no_store) {
            figure = "no-store: never kept";
        } else if (!freshness.seconds) {
            figure = "no freshness (no max-age, no Expires)";
        } else if (*freshness.seconds < limits::CACHE_MIN_FRESHNESS_S) {
            figure = "fresh for " + age_text(*freshness.seconds);
        } else {
            continue;
        }
        figure += " \u00b7 " + size_text(row.network_bytes);
        // A file kept with a validator is asked about again and, unchanged,
        // answered 304 without its body (RFC 9111 4.3): a round trip, not its bytes.
        if (!freshness.no_store && (!row.etag.empty() || !row.last_modified.empty())) {
            figure += row.etag.empty() ? ", asked again by Last-Modified" : ", asked again by ETag";
            ++revalidated;
            // A revalidated file is listed with key 0 and adds neither bytes nor time, since only
            // a round trip is repeated.
            found.push_back({{row.url, std::move(figure)}, 0.0});
            continue;
        }
        // Example: a 40 KB script with no max-age, no Expires and no validator adds 40 KB here and
        // its time at its origin's throughput.
        found.push_back({{row.url, std::move(figure)}, static_cast<double>(row.network_bytes)});
        bytes += row.network_bytes;
        time.add(throughput.ms_for(origin_text(fetched_url(row)), row.network_bytes));
    }
    if (static_resources == 0) {
        audit.evidence = "No static file (script, stylesheet, image, font) was loaded";
        return audit;
    }
    // Every static file stayed fresh long enough.
    if (found.empty()) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = "All " + count_text(static_resources, "static file stays", "static files stay") +
                         " fresh for 7 days or more";
        return audit;
    }
    // If every finding was revalidated, the SavingTime holds no item, so the verdict is judged on
    // a 0 ms saving.
    audit.verdict = verdict_for_saving(time);
    const std::size_t fetched_again = found.size() - revalidated;
    // Savings are reported only when some bytes would be fetched again. A saving made only of
    // revalidations stays unset.
    if (fetched_again > 0) {
        audit.saving_bytes = bytes;
        audit.saving_ms = time.total_ms();
    }
    // "1 of 3 static files stays", "2 of 3 static files stay": the verb is the part's.
    std::string evidence = std::to_string(found.size()) + " of " +
                           count_text(static_resources, "static file", "static files") +
                           (found.size() == 1 ? " stays" : " stay") + " fresh for less than 7 days: a repeat visit ";
    // Three wordings: all findings refetched, all revalidated, or a mix. Example: two findings
    // with one ETag give "fetches 40 KB of them again and asks the server about 1 other again".
    if (revalidated == 0) {
        evidence += "fetches their " + size_text(bytes) + " again";
    } else if (fetched_again == 0) {
        evidence += "asks the server about each again (by ETag or Last-Modified)";
    } else {
        evidence += "fetches " + size_text(bytes) + " of them again and asks the server about " +
                    count_text(revalidated, "other", "others") + " again";
    }
    audit.evidence = std::move(evidence);
    audit.items = largest_first(std::move(found));
    return audit;
}

// --- Redirects ---------------------------------------------------------------------

Audit audit_redirects(const TestResult& result) {
    // Lists the document's redirect hops first, then each page resource whose fetch was
    // redirected.
    Audit audit = make_audit("redirects", "Redirects");
    const TransferDetails& d = result.details;
    const PageRows page(result);
    for (const auto& hop : d.redirect_hops) {
        audit.items.push_back({hop.url, std::to_string(hop.status_code) + " \u00b7 " + ms_text(hop.ms)});
    }
    // Resources are redirected side by side: what removing their redirects
    // saves is the time any of them was being redirected, not the sum.
    std::vector<std::pair<double, double>> resource_spans;
    std::size_t redirected_resources = 0;
    const auto rows = page.rows();
    // Starts at 1 to skip the document row, whose redirects come from result.details instead.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const PageResource& row = rows[i];
        if (row.redirect_count == 0) continue;
        ++redirected_resources;
        // The redirect phase is placed after the row's queueing. A row whose times are not finite
        // is still counted and listed, but adds no span.
        const double from = row.start_ms + row.queued_ms;
        if (std::isfinite(from) && std::isfinite(row.redirect_ms)) resource_spans.emplace_back(from, from + row.redirect_ms);
        audit.items.push_back({row.url, "redirected to " + row.final_url + " \u00b7 " + ms_text(row.redirect_ms)});
    }
    // Overlaps count once: spans 0–50 and 30–80 cover 80 ms, not 100.
    const double resource_ms = covered_ms(std::move(resource_spans));
    // The pass wording mentions resources only when the page's resources were measured.
    if (d.redirect_count == 0 && redirected_resources == 0) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = page.page_measured() ? "The page and its resources answered at their own URLs"
                                              : "The page answered at its own URL";
        return audit;
    }
    std::string evidence;
    if (d.redirect_count > 0) {
        const double total = document_ms(d);
        evidence = count_text(static_cast<std::size_t>(d.redirect_count), "redirect", "redirects") +
                   " before the page: " + ms_text(d.redirect_ms);
        // The share is omitted when the document's phases sum to zero.
        if (total > 0) evidence += ", " + share_text(d.redirect_ms / total) + " of the document's time";
        if (!d.redirect_hops.empty()) {
            evidence += " (";
            // Shows the chain as each hop's URL followed by an arrow, ending at the document's
            // final URL.
            for (const auto& hop : d.redirect_hops) evidence += hop.url + " \u2192 ";
            evidence += document_url(result) + ")";
        }
    }
    if (redirected_resources > 0) {
        if (!evidence.empty()) evidence += "; ";
        evidence += count_text(redirected_resources, "resource was", "resources were") + " redirected (" +
                    ms_text(resource_ms) + ")";
    }
    audit.evidence = std::move(evidence);
    // The document's own redirect time plus the covered resource time, not their individual sum.
    audit.saving_ms = d.redirect_ms + resource_ms;
    // A document chain of REDIRECT_CHAIN_FAILED_HOPS or more fails whatever the time saved.
    audit.verdict = d.redirect_count >= limits::REDIRECT_CHAIN_FAILED_HOPS ? AuditVerdict::failed
                                                                           : verdict_for_saving(audit.saving_ms);
    return audit;
}

// --- Server response time ------------------------------------------------------------

Audit audit_server_response_time(const TestResult& result) {
    // Judges only the document's wait from request sent to first byte; the other rows are not
    // looked at.
    Audit audit = make_audit("server-response-time", "Server response time");
    const double wait = result.details.wait_ms;
    audit.items.push_back({document_url(result), "server wait " + ms_text(wait)});
    const std::string phase = "Server wait " + ms_text(wait) + " (request sent to first byte)";
    if (wait > limits::SERVER_WAIT_MAX_MS) {
        audit.verdict = AuditVerdict::failed;
        audit.evidence = phase + ", over " + ms_text(limits::SERVER_WAIT_MAX_MS) +
                         ": the server takes this long to produce the page";
        // The saving is the excess over the limit: a wait 300 ms over SERVER_WAIT_MAX_MS saves
        // those 300 ms.
        audit.saving_ms = wait - limits::SERVER_WAIT_MAX_MS;
    } else {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = phase + ", within " + ms_text(limits::SERVER_WAIT_MAX_MS);
    }
    return audit;
}

// --- Protocol ------------------------------------------------------------------------

Audit audit_protocol(const TestResult& result) {
    // Tallies responses by protocol version and HTTP/1 requests by origin, and lists responses
    // that closed their connection.
    Audit audit = make_audit("protocol", "HTTP protocol and keep-alive");
    const PageRows page(result);
    const auto rows = page.rows();
    std::map<std::string, int> http1_by_origin;
    std::map<std::string, std::set<std::string>> http1_versions;  // by origin
    std::map<std::string, int> by_version;
    std::vector<AuditItem> closed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // A row with no reported version is left out of every count, including the keep-alive
        // check.
        if (row.http_version.empty()) continue;
        ++by_version[row.http_version];
        if (row.http_version == "HTTP/1.1" || row.http_version == "HTTP/1.0") {
            const std::string origin = origin_text(fetched_url(row));
            ++http1_by_origin[origin];
            http1_versions[origin].insert(row.http_version);
        }
        // The document row is also closed when the document's own transfer details say so.
        const bool was_closed = row.connection_closed || (i == 0 && result.details.connection_closed);
        if (was_closed) closed.push_back({row.url, row.http_version + ", connection closed after the response"});
    }
    // With no version reported at all, the verdict stays at its default.
    if (by_version.empty()) {
        audit.evidence = "No response told its protocol";
        return audit;
    }
    std::size_t crowded = 0;
    std::set<std::string> crowded_versions;
    // "HTTP/1.0", "HTTP/1.1", or "HTTP/1.x" for both.
    const auto version_text = [](const std::set<std::string>& versions) {
        return versions.size() == 1 ? *versions.begin() : std::string("HTTP/1.x");
    };
    // Only origins carrying at least HTTP1_MIN_RESOURCES_PER_ORIGIN HTTP/1 requests are listed,
    // with "HTTP/1.x" when both 1.0 and 1.1 were seen there.
    for (const auto& [origin, count] : http1_by_origin) {
        if (count < limits::HTTP1_MIN_RESOURCES_PER_ORIGIN) continue;
        ++crowded;
        const auto& versions = http1_versions[origin];
        crowded_versions.insert(versions.begin(), versions.end());
        audit.items.push_back({origin, count_text(static_cast<std::size_t>(count), "request", "requests") + " over " +
                                           version_text(versions)});
    }
    std::string versions;
    // by_version is a std::map, so the summary lists versions in string order, not by count.
    for (const auto& [version, count] : by_version) {
        if (!versions.empty()) versions += ", ";
        versions += version + ": " + count_text(static_cast<std::size_t>(count), "request", "requests");
    }
    if (crowded == 0 && closed.empty()) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = versions + "; every connection kept alive";
        return audit;
    }
    // This audit never fails: crowding or closed connections give at most to_improve.
    audit.verdict = AuditVerdict::to_improve;
    std::string evidence;
    if (crowded > 0) {
        evidence = count_text(crowded, "origin serves", "origins serve") + " 6 or more requests over " +
                   version_text(crowded_versions) + ", which HTTP/2 would multiplex";
    }
    if (!closed.empty()) {
        if (!evidence.empty()) evidence += "; ";
        evidence += count_text(closed.size(), "response", "responses") + " closed the connection (no keep-alive)";
    }
    audit.evidence = evidence + "; " + versions;
    // Closed-connection items follow the crowded-origin items.
    audit.items.insert(audit.items.end(), closed.begin(), closed.end());
    return audit;
}

// --- TLS -------------------------------------------------------------------------------

namespace {

// What is known of one origin's transport: its TLS version, its certificate expiry and whether it
// was reached over plain http.
struct OriginTls {
    std::string version;
    std::optional<std::int64_t> expiry;
    bool plain = false;
};

// "expires 2027-01-05, in 19 days", or "expired on 2026-11-30" once past.
std::string expiry_text(std::int64_t expiry_unix_s, double days_left) {
    // A negative day count means the expiry is already past.
    if (days_left < 0) return "expired on " + date_text(expiry_unix_s);
    return "expires " + date_text(expiry_unix_s) + ", in " + age_text(days_left * 86400);
}

}  // namespace

// Gathers TLS facts per origin, with the document's origin first. It then judges plain HTTP, old
// TLS versions and near certificate expiry, keeping the worst verdict and the reason that set it.
Audit audit_tls(const TestResult& result) {
    Audit audit = make_audit("tls", "TLS and certificate");
    const TransferDetails& d = result.details;
    const PageRows page(result);
    const auto now = test_time_unix_s(result.timestamp);
    const std::string page_origin = origin_text(document_url(result));

    // In page order, the document's origin first, with the document's own facts.
    std::vector<std::pair<std::string, OriginTls>> origins;
    // Linear lookup that appends a missing origin. The returned reference is valid only until the
    // next call, because emplace_back may move the elements.
    const auto entry = [&](const std::string& origin) -> OriginTls& {
        for (auto& [name, tls] : origins) {
            if (name == origin) return tls;
        }
        return origins.emplace_back(origin, OriginTls{}).second;
    };
    {
        // The document's origin is entered first with the document's own facts, so the rows below
        // only fill in what is still empty.
        OriginTls& document = entry(page_origin);
        document.version = d.tls_version;
        document.expiry = d.certificate_expiry_unix_s;
        document.plain = is_plain_http(document_url(result));
    }
    for (const auto& row : page.rows()) {
        // A row with status 0 got no answer, so it has no transport facts.
        if (row.status_code == 0) continue;
        OriginTls& tls = entry(origin_text(fetched_url(row)));
        // Unlike version and expiry, plain is overwritten by each answered row, so the last such
        // row of an origin decides it.
        tls.plain = is_plain_http(fetched_url(row));
        if (tls.version.empty()) tls.version = row.tls_version;
        if (!tls.expiry) tls.expiry = row.certificate_expiry_unix_s;
    }

    AuditVerdict verdict = AuditVerdict::passed;
    std::string worst;  // what decided the verdict, for the evidence
    // A reason is kept only when it makes the verdict strictly worse, so the first reason at the
    // worst level stays.
    const auto judge = [&](AuditVerdict found, std::string why) {
        if (worse(found, verdict) == found && found != verdict) worst = std::move(why);
        verdict = worse(found, verdict);
    };
    std::optional<double> document_days;
    for (const auto& [origin, tls] : origins) {
        std::string figure;
        if (tls.plain) {
            figure = "plain HTTP, not encrypted";
            // The page's own plain HTTP already leads the evidence.
            judge(AuditVerdict::failed, origin == page_origin ? "" : "resources come over plain HTTP");
        } else {
            figure = tls.version.empty() ? "TLS version unknown" : tls.version;
            // An unknown version is never judged. Any version read as below TLS_MIN_MINOR_VERSION
            // fails, including the -1 given to unrecognised names.
            if (!tls.version.empty() && tls_minor_version(tls.version) < limits::TLS_MIN_MINOR_VERSION) {
                judge(AuditVerdict::failed, origin + " still speaks " + tls.version + ", deprecated by RFC 8996");
            }
            // Expiry is judged only when both the certificate's expiry and the test's time could
            // be read.
            if (tls.expiry && now) {
                // In doubles: an expiry read back from a damaged history can be any 64-bit number.
                const double days = (static_cast<double>(*tls.expiry) - static_cast<double>(*now)) / 86400;
                if (origin == page_origin) document_days = days;
                figure += days < 0 ? ", certificate expired on " + date_text(*tls.expiry)
                                   : ", certificate valid until " + date_text(*tls.expiry) + " (" +
                                         age_text(days * 86400) + ")";
                // The document's own expiry already leads the evidence.
                const std::string why = origin == page_origin ? "renew the certificate"
                                                              : "the certificate of " + origin + " " +
                                                                    expiry_text(*tls.expiry, days);
                // Below CERTIFICATE_FAILED_DAYS fails, and below CERTIFICATE_IMPROVE_DAYS asks for
                // improvement. An expired certificate has negative days and falls into the first
                // test whenever that limit is non-negative.
                if (days < limits::CERTIFICATE_FAILED_DAYS) {
                    judge(AuditVerdict::failed, why);
                } else if (days < limits::CERTIFICATE_IMPROVE_DAYS) {
                    judge(AuditVerdict::to_improve, why);
                }
            }
        }
        audit.items.push_back({origin, std::move(figure)});
    }

    // Always the page's origin, because it was the first entry made.
    const OriginTls& document = origins.front().second;
    std::string evidence;
    if (document.plain) {
        evidence = "The page is served over plain HTTP, without encryption";
    } else {
        evidence = document.version.empty() ? "TLS" : document.version;
        // document_days is set only on the page origin's branch where its expiry was present, so
        // *document.expiry can be read here.
        if (document_days) evidence += "; certificate " + expiry_text(*document.expiry, *document_days);
        const double total = document_ms(d);
        if (total > 0) evidence += "; handshake " + ms_text(d.tls_ms) + ", " + share_text(d.tls_ms / total) + " of the document's time";
    }
    if (!worst.empty()) evidence += ": " + worst;
    audit.verdict = verdict;
    audit.evidence = std::move(evidence);
    return audit;
}

// --- Render-blocking resources ---------------------------------------------------

Audit audit_render_blocking(const TestResult& result) {
    // Needs the measured page, since the render_blocking flags come from its rows.
    Audit audit = make_audit("render-blocking", "Render-blocking resources");
    const PageRows page(result);
    if (!page.page_measured()) {
        audit.evidence = "The page's resources were not measured";
        return audit;
    }
    std::optional<double> first_start;
    double last_end = 0;
    std::size_t stylesheets = 0;
    std::size_t scripts = 0;
    for (const auto& row : page.rows()) {
        if (!row.render_blocking) continue;
        (row.type == ResourceType::stylesheet ? stylesheets : scripts) += 1;
        // value_or makes the first blocking row set the start; after that the minimum is kept.
        first_start = std::min(first_start.value_or(row.start_ms), row.start_ms);
        last_end = std::max(last_end, row.start_ms + duration_ms(row));
        audit.items.push_back({row.url, std::string(resource_type_name(row.type)) + " \u00b7 " + size_text(row.network_bytes) +
                                            " \u00b7 " + ms_text(duration_ms(row))});
    }
    if (!first_start) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = "No stylesheet or synchronous script in the head holds back the first paint";
        return audit;
    }
    // The span runs from the earliest start to the latest end, not the sum of durations: a
    // stylesheet at 0–120 ms and a script at 50–300 ms give 300 ms.
    const double span = last_end - *first_start;
    std::string what;
    if (stylesheets > 0) what = count_text(stylesheets, "stylesheet", "stylesheets");
    if (scripts > 0) what += (what.empty() ? "" : " and ") + count_text(scripts, "script", "scripts");
    audit.evidence = what + (stylesheets + scripts == 1 ? " in the head holds back the first paint; it takes "
                                                        : " in the head hold back the first paint; together they take ") +
                     ms_text(span) + " to load";
    audit.saving_ms = span;
    audit.verdict = verdict_for_saving(audit.saving_ms);
    return audit;
}

// --- Page weight and requests ------------------------------------------------------

Audit audit_page_weight(const TestResult& result) {
    // Adds up all rows, the document included, by type, and lists each image over
    // LARGE_IMAGE_BYTES, largest first.
    Audit audit = make_audit("page-weight", "Page weight and requests");
    const PageRows page(result);
    std::uint64_t total = 0;
    std::map<ResourceType, std::uint64_t> by_type;
    std::vector<Sized> images;
    for (const auto& row : page.rows()) {
        total += row.network_bytes;
        by_type[row.type] += row.network_bytes;
        if (row.type == ResourceType::image && row.network_bytes > limits::LARGE_IMAGE_BYTES) {
            images.push_back({{row.url, size_text(row.network_bytes)}, static_cast<double>(row.network_bytes)});
        }
    }
    const std::size_t requests = page.rows().size();
    std::vector<std::pair<std::uint64_t, ResourceType>> types;
    for (const auto& [type, bytes] : by_type) types.emplace_back(bytes, type);
    // Types are ordered by bytes, largest first. Ties keep the map's type order.
    std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string evidence = size_text(total) + " in " + count_text(requests, "request", "requests");
    std::string parts;
    for (const auto& [bytes, type] : types) {
        if (!parts.empty()) parts += ", ";
        parts += std::string(resource_type_name(type)) + " " + size_text(bytes);
    }
    // The per-type breakdown is shown only when more than one type is present.
    if (types.size() > 1) evidence += ": " + parts;
    if (!images.empty()) evidence += "; " + count_text(images.size(), "image", "images") + " over 100 KB";

    audit.verdict = AuditVerdict::passed;
    // Size sets failed or to_improve; the request count can then only raise the verdict to
    // to_improve, never lower a failure.
    if (total > limits::PAGE_FAILED_BYTES) {
        audit.verdict = AuditVerdict::failed;
        evidence += " (over 4 MB)";
    } else if (total > limits::PAGE_IMPROVE_BYTES) {
        audit.verdict = AuditVerdict::to_improve;
        evidence += " (over 1.6 MB)";
    }
    if (requests > static_cast<std::size_t>(limits::PAGE_MAX_REQUESTS)) {
        audit.verdict = worse(audit.verdict, AuditVerdict::to_improve);
        evidence += " (over 100 requests)";
    }
    audit.evidence = std::move(evidence);
    audit.items = largest_first(std::move(images));
    return audit;
}

// --- Broken resources -------------------------------------------------------------

Audit audit_broken_resources(const TestResult& result) {
    // A row is broken when it has a transport error or, failing that, a status of 400 or more.
    Audit audit = make_audit("broken-resources", "Broken resources");
    const PageRows page(result);
    const auto rows = page.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (!row.error.empty()) {
            audit.items.push_back({row.url, row.error});
        } else if (row.status_code >= 400) {
            std::string figure = "status " + std::to_string(row.status_code);
            // The status reason is kept only on the result itself, so only the document row (index
            // 0) shows it.
            if (i == 0 && !result.status_reason.empty()) figure += " " + result.status_reason;
            audit.items.push_back({row.url, std::move(figure)});
        }
    }
    // A single row means only the document was fetched, and the wording says so.
    if (audit.items.empty()) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = rows.size() == 1 ? "The page answered below status 400"
                                          : "All " + std::to_string(rows.size()) + " requests answered below status 400";
        return audit;
    }
    // Any broken row fails the audit.
    audit.verdict = AuditVerdict::failed;
    audit.evidence = std::to_string(audit.items.size()) + " of " + count_text(rows.size(), "request", "requests") +
                     " failed or answered with an error status";
    return audit;
}

// --- Third parties -----------------------------------------------------------------

Audit audit_third_parties(const TestResult& result) {
    // Groups the rows flagged third_party by the site of their requested URL's host, summing
    // requests and bytes per site.
    Audit audit = make_audit("third-parties", "Third parties");
    const PageRows page(result);
    if (!page.page_measured()) {
        audit.evidence = "The page's resources were not measured";
        return audit;
    }
    struct Site {
        std::size_t requests = 0;
        std::uint64_t bytes = 0;
        bool blocking = false;
    };
    std::map<std::string, Site> sites;
    std::uint64_t page_bytes = 0;
    std::size_t requests = 0;
    std::uint64_t bytes = 0;
    for (const auto& row : page.rows()) {
        // page_bytes sums every row so the third-party share can be given against the whole page.
        page_bytes += row.network_bytes;
        if (!row.third_party) continue;
        Site& site = sites[site_of(host_of(row.url))];
        ++site.requests;
        site.bytes += row.network_bytes;
        site.blocking = site.blocking || row.render_blocking;
        ++requests;
        bytes += row.network_bytes;
    }
    // No third-party row means every request stayed on the page's own site.
    if (sites.empty()) {
        audit.verdict = AuditVerdict::passed;
        audit.evidence = "Every request stays on the page's own site";
        return audit;
    }
    std::vector<Sized> found;
    std::size_t blocking = 0;
    for (const auto& [name, site] : sites) {
        std::string figure = count_text(site.requests, "request", "requests") + " \u00b7 " + size_text(site.bytes);
        if (site.blocking) {
            figure += " \u00b7 render-blocking";
            ++blocking;
        }
        found.push_back({{name, std::move(figure)}, static_cast<double>(site.bytes)});
    }
    audit.evidence = count_text(requests, "request", "requests") + ", " + size_text(bytes);
    // The share is omitted when the page has no bytes at all.
    if (page_bytes > 0) audit.evidence += " (" + share_text(static_cast<double>(bytes) / static_cast<double>(page_bytes)) + " of the page's bytes)";
    audit.evidence += " from " + count_text(sites.size(), "other site", "other sites");
    // web.dev's "Efficiently load third-party JavaScript": another site in the
    // critical path holds the first paint hostage to its server.
    if (blocking > 0) {
        // Only a render-blocking third-party site lowers the verdict, and only to to_improve;
        // volume alone still passes.
        audit.verdict = AuditVerdict::to_improve;
        audit.evidence += "; " + count_text(blocking, "of them blocks", "of them block") + " the first paint";
    } else {
        audit.verdict = AuditVerdict::passed;
    }
    audit.items = largest_first(std::move(found));
    return audit;
}

// --- Name lookups -------------------------------------------------------------------

Audit audit_name_lookups(const TestResult& result) {
    // Keeps, per host in first-seen order, the longest lookup any of its requests made, then
    // judges slow lookups and the number of hosts.
    Audit audit = make_audit("name-lookups", "Name lookups");
    const PageRows page(result);
    // Hosts in page order with the longest lookup any of their requests made.
    std::vector<std::pair<std::string, double>> hosts;
    // Returns a reference into hosts that is valid only until the next insertion, so each use
    // below finishes before the next call.
    const auto host_entry = [&](const std::string& host) -> double& {
        for (auto& [name, ms] : hosts) {
            if (name == host) return ms;
        }
        return hosts.emplace_back(host, 0.0).second;
    };
    // The document's host is entered first, taking the larger of the two recorded document lookup
    // times.
    double& document = host_entry(host_of(document_url(result)));
    document = std::max({document, result.details.dns_ms, result.metrics.dns_time_ms});
    for (const auto& row : page.rows()) {
        double& ms = host_entry(host_of(fetched_url(row)));
        ms = std::max(ms, row.dns_ms);
    }
    std::vector<Sized> found;
    std::size_t slow = 0;
    // hosts is never empty here, since the document's host was added above.
    const auto* slowest = &hosts.front();
    for (const auto& host : hosts) {
        if (host.second > limits::LOOKUP_SLOW_MS) ++slow;
        // Strict greater-than keeps the earliest host on ties.
        if (host.second > slowest->second) slowest = &host;
        found.push_back({{host.first, "lookup " + ms_text(host.second)}, host.second});
    }
    audit.items = largest_first(std::move(found));
    audit.evidence = hosts.size() == 1 ? "1 host looked up, " + slowest->first + ", in " + ms_text(slowest->second)
                                       : count_text(hosts.size(), "host", "hosts") + " looked up; the slowest, " +
                                             slowest->first + ", took " + ms_text(slowest->second);
    audit.verdict = AuditVerdict::passed;
    if (slow > 0) {
        audit.verdict = AuditVerdict::to_improve;
        audit.evidence += "; " + count_text(slow, "lookup", "lookups") + " over " + ms_text(limits::LOOKUP_SLOW_MS);
    }
    // More than MAX_DISTINCT_HOSTS hosts lowers the verdict to to_improve even when every lookup
    // was fast.
    if (hosts.size() > static_cast<std::size_t>(limits::MAX_DISTINCT_HOSTS)) {
        audit.verdict = AuditVerdict::to_improve;
        audit.evidence += "; more than 4 hosts";
    }
    return audit;
}

// --- All of them -------------------------------------------------------------------

std::vector<Audit> run_audits(const TestResult& result) {
    // Each audit builds its own PageRows and Throughput, so nothing is shared between calls and
    // the order only sets the report's order.
    return {audit_text_compression(result), audit_caching(result),         audit_redirects(result),
            audit_server_response_time(result), audit_protocol(result),    audit_tls(result),
            audit_render_blocking(result),   audit_page_weight(result),    audit_broken_resources(result),
            audit_third_parties(result),     audit_name_lookups(result)};
}

// Failed audits first, then those to improve, each group in the input order. The pointers stay
// valid only while `audits` is neither changed nor destroyed.
std::vector<const Audit*> audits_to_act_on(const std::vector<Audit>& audits) {
    std::vector<const Audit*> chosen;
    for (const auto verdict : {AuditVerdict::failed, AuditVerdict::to_improve}) {
        for (const auto& audit : audits) {
            if (audit.verdict == verdict) chosen.push_back(&audit);
        }
    }
    return chosen;
}

// Bytes first, with the time in parentheses after them, as in "70 KB (120 ms)". A missing or zero
// part is left out, so the result may be empty.
std::string saving_text(const Audit& audit) {
    std::string text;
    if (audit.saving_bytes && *audit.saving_bytes > 0) text = size_text(*audit.saving_bytes);
    if (audit.saving_ms && *audit.saving_ms > 0) {
        text += text.empty() ? ms_text(*audit.saving_ms) : " (" + ms_text(*audit.saving_ms) + ")";
    }
    return text;
}

}  // namespace quorvane
