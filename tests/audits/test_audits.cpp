// The audits as pure functions of built records: each audit's verdict,
// evidence, items and saving for pages made to pass and to fail it.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "audit_fixtures.h"
#include "audits/audit_support.h"
#include "audits/audits.h"

namespace quorvane {
namespace {

using test_audits::resource;
using test_audits::result_for;
using test_audits::with_page;

// Checks by substring: a test pins the figure or phrase that matters, not the whole sentence
// around it.
bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The items' addresses in the audit's own order, so one expectation checks both which items there
// are and their order.
std::vector<std::string> item_urls(const Audit& audit) {
    std::vector<std::string> urls;
    for (const auto& item : audit.items) urls.push_back(item.url);
    return urls;
}

// --- The whole set ------------------------------------------------------------

TEST(RunAudits, GivesEveryAuditInItsOrderAndAGoodPagePassesThemAll) {
    // With brotli on the stylesheet, text compression has nothing to flag; the image is not text,
    // the document is sent with br, and the fixture's year-long max-age passes caching.
    PageResource css = resource("https://example.com/app.css", ResourceType::stylesheet);
    css.content_encoding = "br";
    const TestResult result = with_page(result_for(), {css, resource("https://example.com/logo.png", ResourceType::image)});
    // run_audits gives one audit per id, in AUDIT_IDS order, so index i pairs with AUDIT_IDS[i].
    const auto audits = run_audits(result);
    ASSERT_EQ(audits.size(), AUDIT_IDS.size());
    for (std::size_t i = 0; i < audits.size(); ++i) {
        EXPECT_EQ(audits[i].id, AUDIT_IDS[i]);
        EXPECT_FALSE(audits[i].title.empty());
        EXPECT_FALSE(audits[i].evidence.empty()) << audits[i].id;
        EXPECT_EQ(audits[i].verdict, AuditVerdict::passed) << audits[i].id << ": " << audits[i].evidence;
    }
}

TEST(RunAudits, ADocumentWithoutItsPageIsJudgedOnWhatWasMeasured) {
    const auto audits = run_audits(result_for());
    for (const auto& audit : audits) {
        // Only these four need page rows. The others read the document's details, which result_for
        // sets to passing values, so without a page they all pass.
        const bool needs_page = audit.id == "render-blocking" || audit.id == "third-parties" ||
                                audit.id == "text-compression" || audit.id == "caching";
        EXPECT_EQ(audit.verdict, needs_page ? AuditVerdict::not_applicable : AuditVerdict::passed)
            << audit.id << ": " << audit.evidence;
    }
}

TEST(RunAudits, FailedComeFirstThenToImproveAndPassedAreLeftOut) {
    // One audit per verdict: passed and not_applicable are both dropped, and failed sorts ahead of
    // to_improve whatever the input order.
    std::vector<Audit> audits(4);
    audits[0].id = "a", audits[0].verdict = AuditVerdict::to_improve;
    audits[1].id = "b", audits[1].verdict = AuditVerdict::passed;
    audits[2].id = "c", audits[2].verdict = AuditVerdict::failed;
    audits[3].id = "d", audits[3].verdict = AuditVerdict::not_applicable;
    // audits_to_act_on returns pointers into audits, so the vector must outlive chosen.
    const auto chosen = audits_to_act_on(audits);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0]->id, "c");
    EXPECT_EQ(chosen[1]->id, "a");
}

TEST(RunAudits, SavingIsSaidInBytesAndTime) {
    Audit audit;
    // With neither bytes nor time the text is empty.
    EXPECT_EQ(saving_text(audit), "");
    // 75 * 1024 bytes reads as 75 KB. With a time added, the time follows in parentheses; a time
    // alone stands without them.
    audit.saving_bytes = 75 * 1024;
    EXPECT_EQ(saving_text(audit), "75 KB");
    audit.saving_ms = 120;
    EXPECT_EQ(saving_text(audit), "75 KB (120 ms)");
    audit.saving_bytes.reset();
    EXPECT_EQ(saving_text(audit), "120 ms");
}

// --- Text compression -------------------------------------------------------------

struct CompressionCase {
    const char* name;
    const char* content_type;
    const char* encoding;
    std::uint64_t bytes;
    std::optional<std::uint64_t> gzip;
    int status;
    AuditVerdict verdict;
};

class TextCompression : public testing::TestWithParam<CompressionCase> {};

TEST_P(TextCompression, FlagsOnlyTextSentUncompressedThatGzipShrinksByATenth) {
    const auto& c = GetParam();
    // One script row on the document's origin; the case's content type, encoding, gzip size and
    // status then overwrite the fixture's values.
    PageResource row = resource("https://example.com/a", ResourceType::script, c.bytes);
    row.content_type = c.content_type;
    row.content_encoding = c.encoding;
    row.gzip_bytes = c.gzip;
    row.status_code = c.status;
    // The document itself is sent compressed and counts as a text resource.
    TestResult result = with_page(result_for(), {row});
    // The not_applicable cases also make the document an image, so the page holds no text that
    // could be judged and sent compressed.
    if (c.verdict == AuditVerdict::not_applicable) result.page->resources.front().content_type = "image/png";
    const Audit audit = audit_text_compression(result);
    EXPECT_EQ(audit.verdict, c.verdict) << audit.evidence;
    if (c.verdict == AuditVerdict::to_improve) {
        ASSERT_EQ(audit.items.size(), 1u);
        // The saving is the raw size less the gzip size: for plain_script, 100 000 - 25 000 = 75
        // 000.
        EXPECT_EQ(audit.saving_bytes, c.bytes - *c.gzip);
    } else {
        EXPECT_TRUE(audit.items.empty());
        EXPECT_FALSE(audit.saving_bytes);
    }
}

// Thresholds read from the cases. 1 399 bytes is too small to flag. 10 000 shrunk to 9 100 saves 9
// % and passes, while shrunk to 9 000 it saves exactly a tenth and is flagged. An encoding of
// identity counts as uncompressed, and a body already gzipped passes. A 404 body is not judged
// here. A parameter in the content type still counts as JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCompression,
    testing::Values(
        CompressionCase{"plain_script", "text/javascript", "", 100'000, 25'000, 200, AuditVerdict::to_improve},
        CompressionCase{"json_with_charset", "application/json; charset=utf-8", "", 5'000, 1'000, 200, AuditVerdict::to_improve},
        CompressionCase{"svg", "image/svg+xml", "identity", 5'000, 1'000, 200, AuditVerdict::to_improve},
        CompressionCase{"already_gzip", "text/javascript", "gzip", 100'000, 99'000, 200, AuditVerdict::passed},
        CompressionCase{"under_1400_bytes", "text/css", "", 1'399, 300, 200, AuditVerdict::passed},
        CompressionCase{"saves_under_a_tenth", "text/css", "", 10'000, 9'100, 200, AuditVerdict::passed},
        CompressionCase{"saves_exactly_a_tenth", "text/css", "", 10'000, 9'000, 200, AuditVerdict::to_improve},
        CompressionCase{"error_page_is_broken_not_uncompressed", "text/html", "", 10'000, 1'000, 404, AuditVerdict::passed},
        CompressionCase{"no_text_on_the_page", "image/png", "", 100'000, 99'000, 200, AuditVerdict::not_applicable},
        CompressionCase{"too_large_to_size_is_no_pass", "text/javascript", "", 20'000'000, std::nullopt, 200,
                        AuditVerdict::not_applicable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCompression, SavingTimeIsAtTheOriginsMeasuredThroughputAndBrotliIsShown) {
    PageResource script = resource("https://example.com/big.js", ResourceType::script, 100'000);
    // Both rows are on the document's origin, so their time comes from the measured download
    // speed, not from the rows' own timings.
    script.gzip_bytes = 25'000;
    script.brotli_bytes = 20'000;
    PageResource small = resource("https://example.com/small.js", ResourceType::script, 20'000);
    small.gzip_bytes = 5'000;
    TestResult result = with_page(result_for(), {small, script});
    // 8 Mbps on the document's origin: 1000 bytes a millisecond.
    result.metrics.download_measured = true;
    result.metrics.download_speed_mbps = 8;
    const Audit audit = audit_text_compression(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    // 75 000 from the big script and 15 000 from the small one, both reckoned against gzip; the
    // brotli size only appears in the figure.
    EXPECT_EQ(audit.saving_bytes, 90'000u);
    ASSERT_TRUE(audit.saving_ms);
    // 90 000 bytes at 1000 bytes a millisecond.
    EXPECT_DOUBLE_EQ(*audit.saving_ms, 90.0);
    ASSERT_EQ(audit.items.size(), 2u);
    // Items are sorted by saving, so the big script leads although the page lists it second.
    EXPECT_EQ(audit.items[0].url, "https://example.com/big.js") << "largest saving first";
    EXPECT_TRUE(mentions(audit.items[0].figure, "with brotli")) << audit.items[0].figure;
    EXPECT_TRUE(mentions(audit.evidence, "2 text resources")) << audit.evidence;
}

TEST(TextCompression, ADocumentTestedAloneIsJudgedOnItsOwnSizes) {
    // A JSON answer or a page tested without its resources: the engine sizes
    // the body itself when no page follows.
    TestResult result = result_for("https://api.example.com/items");
    result.details.content_type = "application/json; charset=utf-8";
    result.details.network_bytes = 100'000;
    result.details.gzip_bytes = 20'000;
    result.details.brotli_bytes = 15'000;
    const Audit audit = audit_text_compression(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve) << audit.evidence;
    // 100 000 - 20 000 by gzip; the smaller brotli size does not raise the saving, it is only
    // quoted in the figure.
    EXPECT_EQ(audit.saving_bytes, 80'000u);
    ASSERT_EQ(audit.items.size(), 1u);
    EXPECT_EQ(audit.items[0].url, "https://api.example.com/items");
    EXPECT_TRUE(mentions(audit.items[0].figure, "with brotli")) << audit.items[0].figure;
}

TEST(TextCompression, TextTooLargeToSizeIsSaidNotPassed) {
    PageResource huge = resource("https://example.com/huge.js", ResourceType::script, 20'000'000);
    huge.content_type = "text/javascript";  // past the bytes kept, so never sized
    PageResource plain = resource("https://example.com/app.js", ResourceType::script, 100'000);
    plain.content_type = "text/javascript";
    plain.gzip_bytes = 25'000;

    // A text row with no gzip size cannot be judged; on its own it makes the verdict
    // not_applicable rather than passed, and the evidence says why.
    const Audit alone = audit_text_compression(with_page(result_for(), {huge}));
    EXPECT_EQ(alone.verdict, AuditVerdict::not_applicable);
    EXPECT_EQ(alone.evidence, "1 text resource sent without compression was too large to size here; the rest are sent "
                              "compressed, or too small or too dense to gain from it");

    // Beside a row that can be sized, the verdict comes from that row's 75 000 byte saving, and
    // the unsized row becomes a note at the end of the evidence.
    const Audit beside = audit_text_compression(with_page(result_for(), {huge, plain}));
    EXPECT_EQ(beside.verdict, AuditVerdict::to_improve);
    EXPECT_EQ(beside.saving_bytes, 75'000u);
    EXPECT_TRUE(beside.evidence.ends_with("; 1 text resource sent without compression was too large to size here"))
        << beside.evidence;
}

TEST(TextCompression, ASavingThatCostsASecondOnASlowLinkFails) {
    PageResource script = resource("https://example.com/big.js", ResourceType::script, 1'000'000);
    script.gzip_bytes = 200'000;
    // 1 000 000 - 200 000 = 800 000 bytes saved; at 4 Mbps that is 1600 ms, past a second, which
    // turns to_improve into failed.
    TestResult result = with_page(result_for(), {script});
    result.metrics.download_measured = true;
    result.metrics.download_speed_mbps = 4;  // 500 bytes a millisecond: 1600 ms
    EXPECT_EQ(audit_text_compression(result).verdict, AuditVerdict::failed);
}

TEST(TextCompression, AnOriginWithoutATimedDownloadHasABytesOnlySaving) {
    // The row is on another origin and has a zero download time, so that origin has no throughput
    // to reckon with: the byte saving stands without a time.
    PageResource script = resource("https://cdn.example.net/big.js", ResourceType::script, 100'000);
    script.download_ms = 0;
    script.gzip_bytes = 25'000;
    const Audit audit = audit_text_compression(with_page(result_for(), {script}));
    EXPECT_EQ(audit.saving_bytes, 75'000u);
    EXPECT_FALSE(audit.saving_ms);
}

// --- Throughput: what a saving's time is reckoned at ---------------------------------

struct Download {
    // One row's bytes, start and download time; the fixture adds 10 ms of wait between the start
    // and the first byte.
    std::uint64_t bytes;
    double start_ms;
    double download_ms;
};

struct ThroughputCase {
    const char* name;
    std::vector<Download> downloads;
    // nullopt when the origin's downloads are too small or too quick to time.
    std::optional<double> bytes_per_ms;
};

// Names the case in failure output instead of printing the vector of downloads.
void PrintTo(const ThroughputCase& c, std::ostream* out) { *out << c.name; }

class Throughput : public testing::TestWithParam<ThroughputCase> {};

TEST_P(Throughput, IsTheOriginsBytesOverTheTimeAnyOfThemWasDownloading) {
    std::vector<PageResource> rows;
    for (const Download& d : GetParam().downloads) {
        // Each row is numbered by its index, so every row has its own address on the same origin.
        PageResource row = resource("https://cdn.example.net/" + std::to_string(rows.size()) + ".js",
                                    ResourceType::script, d.bytes);
        row.start_ms = d.start_ms;  // then 10 ms of wait before the first byte
        row.download_ms = d.download_ms;
        rows.push_back(row);
    }
    const TestResult result = with_page(result_for(), rows);
    // Throughput reads all the page rows; bytes_per_ms takes an origin with no path and uses only
    // that origin's rows.
    const audit_support::Throughput throughput(result, result.page->resources);
    const auto rate = throughput.bytes_per_ms("https://cdn.example.net");
    ASSERT_EQ(rate.has_value(), GetParam().bytes_per_ms.has_value()) << rate.value_or(0);
    if (rate) {
        EXPECT_DOUBLE_EQ(*rate, *GetParam().bytes_per_ms);
    }
}

// Each download runs from its start plus 10 ms. one_download: 100 000 B over 100 ms = 1000.
// side_by_side: 200 000 B in the same 100 ms = 2000. one_after_another: 200 000 B over two
// separate 100 ms spans = 1000. overlapping_in_part: the spans 10–110 and 60–110 cover 100 ms, so
// 150 000 B gives 1500.
INSTANTIATE_TEST_SUITE_P(
    Cases, Throughput,
    testing::Values(ThroughputCase{"one_download", {{100'000, 0, 100}}, 1000.0},
                    ThroughputCase{"side_by_side", {{100'000, 0, 100}, {100'000, 0, 100}}, 2000.0},
                    ThroughputCase{"one_after_another", {{100'000, 0, 100}, {100'000, 200, 100}}, 1000.0},
                    ThroughputCase{"overlapping_in_part", {{100'000, 0, 100}, {50'000, 50, 50}}, 1500.0},
                    ThroughputCase{"too_few_bytes_to_time", {{20'000, 0, 50}}, std::nullopt},
                    ThroughputCase{"too_quick_to_time", {{100'000, 0, 5}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCompression, ASavingPartlyOnAnUntimedOriginHasNoTimeButTheTimedPartStillFails) {
    PageResource own = resource("https://example.com/big.js", ResourceType::script, 1'000'000);
    own.gzip_bytes = 200'000;
    PageResource other = resource("https://cdn.example.net/big.js", ResourceType::script, 100'000);
    other.download_ms = 0;
    other.gzip_bytes = 25'000;
    TestResult result = with_page(result_for(), {own, other});
    result.metrics.download_measured = true;
    result.metrics.download_speed_mbps = 4;  // 500 bytes a millisecond: 1600 ms for the document's origin
    const Audit audit = audit_text_compression(result);
    // 800 000 bytes from the timed origin plus 75 000 from the untimed one.
    EXPECT_EQ(audit.saving_bytes, 875'000u);
    EXPECT_FALSE(audit.saving_ms) << "1600 ms is the time of 800 KB, not of 875 KB: " << *audit.saving_ms;
    // The verdict still uses the timed part alone: 800 000 bytes at 500 bytes a millisecond is
    // 1600 ms.
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
}

TEST(Caching, ARepeatVisitsTimeIsGivenOnlyWhenEveryFilesOriginWasTimed) {
    PageResource own = resource("https://example.com/hero.png", ResourceType::image, 50'000);
    PageResource other = resource("https://cdn.example.net/hero.png", ResourceType::image, 50'000);
    // Both files are fresh for a minute only, so both are flagged and each would be fetched again
    // in full.
    for (auto* row : {&own, &other}) row->cache_control = "max-age=60";
    TestResult result = with_page(result_for(), {own});
    result.metrics.download_measured = true;
    result.metrics.download_speed_mbps = 8;  // 1000 bytes a millisecond
    // 50 000 bytes at 1000 bytes a millisecond is 50 ms.
    EXPECT_EQ(audit_caching(result).saving_ms, 50.0);
    // The other origin's 50 000 bytes in the fixture's 5 ms cannot be timed, so once that row
    // joins, the repeat visit keeps its byte total but loses its time.
    result.page->resources.push_back(other);
    const Audit audit = audit_caching(result);
    EXPECT_EQ(audit.saving_bytes, 100'000u);
    EXPECT_FALSE(audit.saving_ms) << *audit.saving_ms;
}

TEST(TextCompression, ASmallOriginsDownloadGivesNoTimeToItsSaving) {
    // 20 KB over 50 ms reads as 400 bytes a millisecond: mostly round trips.
    PageResource script = resource("https://cdn.example.net/app.js", ResourceType::script, 20'000);
    script.download_ms = 50;
    script.gzip_bytes = 5'000;
    const Audit audit = audit_text_compression(with_page(result_for(), {script}));
    EXPECT_EQ(audit.saving_bytes, 15'000u);
    EXPECT_FALSE(audit.saving_ms) << *audit.saving_ms;
}

// --- Caching ---------------------------------------------------------------------

struct CachingCase {
    const char* name;
    const char* cache_control;
    const char* expires;
    bool flagged;
    // A phrase that the item's figure must contain when the file is flagged.
    const char* figure_part;
};

class Caching : public testing::TestWithParam<CachingCase> {};

TEST_P(Caching, FlagsStaticFilesFreshForLessThanAWeek) {
    const auto& c = GetParam();
    PageResource image = resource("https://example.com/hero.png", ResourceType::image, 50'000);
    // The case's value replaces the fixture's year-long max-age; an empty value leaves the row
    // with no Cache-Control at all.
    image.cache_control = c.cache_control;
    image.expires = c.expires;
    const Audit audit = audit_caching(with_page(result_for(), {image}));
    // Exactly 604 800 s, one week, passes, so only freshness below seven days is flagged. no-store
    // wins over any max-age, no-cache counts as 0 s, a quoted max-age is still read, max-age wins
    // over Expires, and an Expires that is not a date counts as 0 s.
    EXPECT_EQ(audit.verdict, c.flagged ? AuditVerdict::to_improve : AuditVerdict::passed) << audit.evidence;
    if (c.flagged) {
        ASSERT_EQ(audit.items.size(), 1u);
        EXPECT_TRUE(mentions(audit.items[0].figure, c.figure_part)) << audit.items[0].figure;
        // A flagged file is fetched again in full on a repeat visit, so its whole 50 000 bytes are
        // the saving.
        EXPECT_EQ(audit.saving_bytes, 50'000u);
    }
}

// The test's time is 2026-12-17 12:00:00 local; the Expires dates sit far
// enough from it that no time zone moves them across the week.
INSTANTIATE_TEST_SUITE_P(
    Cases, Caching,
    testing::Values(CachingCase{"a_year", "public, max-age=31536000", "", false, ""},
                    CachingCase{"exactly_a_week", "max-age=604800", "", false, ""},
                    CachingCase{"an_hour", "max-age=3600", "", true, "fresh for 1 h"},
                    CachingCase{"quoted_max_age", "max-age=\"60\"", "", true, "fresh for 1 min"},
                    CachingCase{"nothing", "", "", true, "no freshness"},
                    CachingCase{"no_store", "no-store", "", true, "no-store"},
                    CachingCase{"no_store_beats_max_age", "max-age=31536000, no-store", "", true, "no-store"},
                    CachingCase{"no_cache", "no-cache", "", true, "fresh for 0 s"},
                    CachingCase{"expires_in_30_days", "", "Sat, 16 Jan 2027 12:00:00 GMT", false, ""},
                    CachingCase{"expires_in_2_days", "", "Sat, 19 Dec 2026 12:00:00 GMT", true, "fresh for"},
                    CachingCase{"expires_not_a_date", "", "0", true, "fresh for 0 s"},
                    CachingCase{"max_age_wins_over_expires", "max-age=60", "Sat, 16 Jan 2027 12:00:00 GMT", true,
                                "fresh for 1 min"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Caching, TheEvidencesVerbAgreesWithThePartFlagged) {
    // The fixture's rows are fresh for a year; only the stale row is cut to a minute.
    PageResource fresh = resource("https://example.com/a.png", ResourceType::image, 1'000);
    PageResource stale = resource("https://example.com/b.png", ResourceType::image, 1'000);
    stale.cache_control = "max-age=60";
    // The document is not counted among static files. The verb follows the flagged count (stays
    // for one, stay for two), and the noun follows the total (file for one).
    EXPECT_TRUE(mentions(audit_caching(with_page(result_for(), {fresh, stale, fresh})).evidence,
                         "1 of 3 static files stays fresh for less than 7 days"));
    EXPECT_TRUE(mentions(audit_caching(with_page(result_for(), {stale, stale, fresh})).evidence,
                         "2 of 3 static files stay fresh for less than 7 days"));
    EXPECT_TRUE(mentions(audit_caching(with_page(result_for(), {stale})).evidence,
                         "1 of 1 static file stays fresh for less than 7 days"));
}

TEST(Caching, AFileKeptWithAValidatorCostsARoundTripNotItsBytes) {
    PageResource tagged = resource("https://example.com/a.png", ResourceType::image, 40'000);
    tagged.cache_control = "no-cache";
    // no-cache with an ETag: the file is kept but checked with the server again.
    tagged.etag = "\"v1\"";
    PageResource dated = resource("https://example.com/b.png", ResourceType::image, 30'000);
    dated.cache_control.clear();
    // No Cache-Control, but a Last-Modified date lets the file be checked rather than fetched.
    dated.last_modified = "Sun, 06 Nov 1994 08:49:37 GMT";
    PageResource plain = resource("https://example.com/c.png", ResourceType::image, 20'000);
    plain.cache_control = "max-age=60";
    PageResource never_kept = resource("https://example.com/d.png", ResourceType::image, 10'000);
    // no-store means the file is never kept, so its ETag cannot help and it is fetched again in
    // full.
    never_kept.cache_control = "no-store";
    never_kept.etag = "\"v1\"";

    const Audit audit = audit_caching(with_page(result_for(), {tagged, dated, plain, never_kept}));
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    EXPECT_EQ(audit.saving_bytes, 30'000u) << "c.png and d.png come again; a.png and b.png are answered 304";
    // Files fetched again come first, then those only checked with the server.
    EXPECT_EQ(item_urls(audit), (std::vector<std::string>{"https://example.com/c.png", "https://example.com/d.png",
                                                          "https://example.com/a.png", "https://example.com/b.png"}));
    EXPECT_TRUE(mentions(audit.items[2].figure, "asked again by ETag")) << audit.items[2].figure;
    EXPECT_TRUE(mentions(audit.items[3].figure, "asked again by Last-Modified")) << audit.items[3].figure;
    // 20 000 + 10 000 = 30 000 bytes, shown as 29 KB since 30 000 / 1024 is 29.3.
    EXPECT_TRUE(mentions(audit.evidence, "fetches 29 KB of them again and asks the server about 2 others again"))
        << audit.evidence;

    // With only a revalidated file the audit still asks for improvement, but it has neither bytes
    // nor time to save.
    const Audit only_kept = audit_caching(with_page(result_for(), {tagged}));
    EXPECT_EQ(only_kept.verdict, AuditVerdict::to_improve);
    EXPECT_FALSE(only_kept.saving_bytes);
    EXPECT_FALSE(only_kept.saving_ms);
    EXPECT_TRUE(mentions(only_kept.evidence, "asks the server about each again")) << only_kept.evidence;
}

TEST(Caching, TheDocumentAndBrokenFilesAreNotJudged) {
    PageResource missing = resource("https://example.com/gone.png", ResourceType::image);
    missing.status_code = 404;
    missing.cache_control.clear();
    // The 404 image is left to the broken-resources audit and the document is not judged, so
    // nothing remains and the verdict is not_applicable.
    const Audit audit = audit_caching(with_page(result_for(), {missing}));
    EXPECT_EQ(audit.verdict, AuditVerdict::not_applicable) << audit.evidence;
}

// --- Redirects -----------------------------------------------------------------------

TEST(Redirects, APageAtItsOwnUrlPasses) {
    // result_for sets no redirect fields, so no hop is listed.
    const Audit audit = audit_redirects(result_for());
    EXPECT_EQ(audit.verdict, AuditVerdict::passed);
    EXPECT_TRUE(audit.items.empty());
}

TEST(Redirects, OneHopIsToImproveAndSavesItsTime) {
    TestResult result = result_for("https://example.com/");
    result.details.redirect_count = 1;
    result.details.redirect_ms = 100;
    // A hop is its address, its status and its time; the item's figure joins status and time with
    // a middle dot.
    result.details.redirect_hops = {{"http://example.com/", 301, 100}};
    const Audit audit = audit_redirects(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    ASSERT_EQ(audit.items.size(), 1u);
    EXPECT_EQ(audit.items[0].url, "http://example.com/");
    EXPECT_EQ(audit.items[0].figure, "301 \u00b7 100 ms");
    EXPECT_EQ(audit.saving_ms, 100.0);
    // 100 of 200 ms: the phases add up to 100 ms without the redirect.
    EXPECT_TRUE(mentions(audit.evidence, "50 % of the document's time")) << audit.evidence;
}

TEST(Redirects, AChainOfTwoFailsAndShowsEveryHop) {
    // Two hops lead to the final address; a chain of two fails where a single hop only needs
    // improving.
    TestResult result = result_for("https://www.example.com/");
    result.details.redirect_count = 2;
    result.details.redirect_ms = 180;
    result.details.redirect_hops = {{"http://example.com/", 301, 80}, {"https://example.com/", 302, 100}};
    const Audit audit = audit_redirects(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    EXPECT_EQ(item_urls(audit), (std::vector<std::string>{"http://example.com/", "https://example.com/"}));
    // The evidence walks the chain with arrows and ends at the final address.
    EXPECT_TRUE(mentions(audit.evidence,
                         "http://example.com/ \u2192 https://example.com/ \u2192 https://www.example.com/"))
        << audit.evidence;
}

TEST(Redirects, RedirectedResourcesAreListed) {
    PageResource image = resource("https://example.com/old.png", ResourceType::image);
    image.redirect_count = 1;
    image.redirect_ms = 30;
    // A redirected resource's figure names where it landed, and its 30 ms redirect time is the
    // saving.
    image.final_url = "https://example.com/new.png";
    const Audit audit = audit_redirects(with_page(result_for(), {image}));
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    ASSERT_EQ(audit.items.size(), 1u);
    EXPECT_TRUE(mentions(audit.items[0].figure, "https://example.com/new.png"));
    EXPECT_EQ(audit.saving_ms, 30.0);
}

struct ResourceRedirectsCase {
    const char* name;
    std::vector<double> starts;  // each resource redirected for 30 ms from its start
    double saving_ms;
};

void PrintTo(const ResourceRedirectsCase& c, std::ostream* out) { *out << c.name; }

class ResourceRedirects : public testing::TestWithParam<ResourceRedirectsCase> {};

TEST_P(ResourceRedirects, SaveTheTimeAnyOfThemWasBeingRedirected) {
    std::vector<PageResource> rows;
    for (const double start : GetParam().starts) {
        PageResource image = resource("https://example.com/old" + std::to_string(rows.size()) + ".png", ResourceType::image);
        image.start_ms = start;
        image.redirect_count = 1;
        image.redirect_ms = 30;
        image.final_url = "https://example.com/new.png";
        rows.push_back(image);
    }
    const Audit audit = audit_redirects(with_page(result_for(), rows));
    EXPECT_EQ(audit.items.size(), GetParam().starts.size());
    EXPECT_DOUBLE_EQ(audit.saving_ms.value_or(0), GetParam().saving_ms);
    // The evidence formats the saving through ms_text, so the test builds the expected text the
    // same way.
    EXPECT_TRUE(mentions(audit.evidence, "redirected (" + audit_support::ms_text(GetParam().saving_ms) + ")"))
        << audit.evidence;
}

// Overlapping redirect times count once. Three starting at 100 save 30 ms; 100 and 200 save 60;
// 100–130 and 110–140 cover 100–140, so 40.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceRedirects,
                         testing::Values(ResourceRedirectsCase{"side_by_side", {100, 100, 100}, 30},
                                         ResourceRedirectsCase{"one_after_another", {100, 200}, 60},
                                         ResourceRedirectsCase{"overlapping_in_part", {100, 110}, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Server response time -------------------------------------------------------------

struct WaitCase {
    double wait_ms;
    AuditVerdict verdict;
};

class ServerResponseTime : public testing::TestWithParam<WaitCase> {};

TEST_P(ServerResponseTime, TheDocumentsServerWaitIsJudgedAgainst600Ms) {
    TestResult result = result_for();
    // Only the wait phase changes; the other phases keep result_for's passing values.
    result.details.wait_ms = GetParam().wait_ms;
    const Audit audit = audit_server_response_time(result);
    EXPECT_EQ(audit.verdict, GetParam().verdict);
    EXPECT_TRUE(mentions(audit.evidence, "Server wait")) << audit.evidence;
    if (GetParam().verdict == AuditVerdict::failed) {
        // The saving is the part of the wait above 600 ms: a wait of 1240 gives 640.
        EXPECT_DOUBLE_EQ(audit.saving_ms.value_or(0), GetParam().wait_ms - 600);
        EXPECT_FALSE(mentions(audit.evidence, "hosting")) << "said as the wait phase";
    }
}

// 600 ms itself passes and 601 fails, so the limit is inclusive.
INSTANTIATE_TEST_SUITE_P(Cases, ServerResponseTime,
                         testing::Values(WaitCase{35, AuditVerdict::passed}, WaitCase{600, AuditVerdict::passed},
                                         WaitCase{601, AuditVerdict::failed}, WaitCase{1240, AuditVerdict::failed}));

// --- Protocol ------------------------------------------------------------------------------

struct ProtocolCase {
    const char* name;
    int images;
    const char* version;
    bool closed;
    AuditVerdict verdict;
};

class Protocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(Protocol, CrowdedHttp1OriginsAndClosedConnectionsAreToImprove) {
    const auto& c = GetParam();
    std::vector<PageResource> rows;
    for (int i = 0; i < c.images; ++i) {
        // The images sit on another origin than the document, so the document's HTTP/2 request
        // never joins their count.
        PageResource image = resource("http://img.example.com/" + std::to_string(i) + ".png", ResourceType::image);
        image.http_version = c.version;
        // Only the first row closes its connection. In one_closed, two HTTP/1.1 requests are too
        // few to crowd the origin, so the closed connection alone brings the flag.
        image.connection_closed = c.closed && i == 0;
        rows.push_back(image);
    }
    const Audit audit = audit_protocol(with_page(result_for(), rows));
    EXPECT_EQ(audit.verdict, c.verdict) << audit.evidence;
    // When a connection was closed, the items describe that closed connection rather than the
    // crowded origin, so only the other flagged cases check the origin item.
    if (c.verdict == AuditVerdict::to_improve && !c.closed) {
        ASSERT_EQ(audit.items.size(), 1u);
        EXPECT_EQ(audit.items[0].url, "http://img.example.com");
        EXPECT_EQ(audit.items[0].figure, std::to_string(c.images) + " requests over " + c.version);
        EXPECT_TRUE(mentions(audit.evidence, std::string(" requests over ") + c.version + ", which"))
            << audit.evidence;
    }
}

// Six requests over HTTP/1.x to one origin are already flagged and five pass; HTTP/2 carries eight
// without complaint.
INSTANTIATE_TEST_SUITE_P(Cases, Protocol,
                         testing::Values(ProtocolCase{"eight_over_http1", 8, "HTTP/1.1", false, AuditVerdict::to_improve},
                                         ProtocolCase{"six_over_http1", 6, "HTTP/1.1", false, AuditVerdict::to_improve},
                                         ProtocolCase{"six_over_http1_0", 6, "HTTP/1.0", false, AuditVerdict::to_improve},
                                         ProtocolCase{"five_over_http1", 5, "HTTP/1.1", false, AuditVerdict::passed},
                                         ProtocolCase{"eight_over_http2", 8, "HTTP/2", false, AuditVerdict::passed},
                                         ProtocolCase{"one_closed", 2, "HTTP/1.1", true, AuditVerdict::to_improve}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Protocol, TheDocumentsClosedConnectionCountsWithoutAPage) {
    TestResult result = result_for();
    // With no page, the document's own version and closed flag are all there is to judge.
    result.details.http_version = "HTTP/1.0";
    result.details.connection_closed = true;
    const Audit audit = audit_protocol(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    EXPECT_EQ(audit.evidence, "1 response closed the connection (no keep-alive); HTTP/1.0: 1 request");
    ASSERT_EQ(audit.items.size(), 1u);
    EXPECT_TRUE(mentions(audit.items[0].figure, "connection closed"));
}

// --- TLS ------------------------------------------------------------------------------------

struct TlsCase {
    const char* name;
    const char* url;
    const char* version;
    std::optional<double> days_left;
    AuditVerdict verdict;
};

class Tls : public testing::TestWithParam<TlsCase> {};

TEST_P(Tls, VersionAndCertificateExpiryDecide) {
    const auto& c = GetParam();
    TestResult result = result_for(c.url);
    result.details.tls_version = c.version;
    const auto now = audit_support::test_time_unix_s(test_audits::TEST_TIME);
    ASSERT_TRUE(now);
    // The expiry is set a whole number of days after the fixture's test time, as read back by
    // test_time_unix_s.
    if (c.days_left) result.details.certificate_expiry_unix_s = *now + static_cast<std::int64_t>(*c.days_left * 86400);
    const Audit audit = audit_tls(result);
    EXPECT_EQ(audit.verdict, c.verdict) << audit.evidence;
    // One origin, so exactly one item whatever the verdict.
    ASSERT_EQ(audit.items.size(), 1u);
    if (c.days_left) {
        EXPECT_TRUE(mentions(audit.evidence, "certificate expires")) << audit.evidence;
        EXPECT_TRUE(mentions(audit.items[0].figure, "valid until")) << audit.items[0].figure;
    }
}

// Ninety days left pass, twenty need improving and ten fail. TLS 1.1 and 1.0 fail even with ninety
// days left, and plain http fails with no version or expiry at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tls,
    testing::Values(TlsCase{"tls13_90_days", "https://example.com/", "TLSv1.3", 90, AuditVerdict::passed},
                    TlsCase{"tls12_unknown_expiry", "https://example.com/", "TLSv1.2", std::nullopt, AuditVerdict::passed},
                    TlsCase{"expires_in_20_days", "https://example.com/", "TLSv1.3", 20, AuditVerdict::to_improve},
                    TlsCase{"expires_in_10_days", "https://example.com/", "TLSv1.3", 10, AuditVerdict::failed},
                    TlsCase{"tls11", "https://example.com/", "TLSv1.1", 90, AuditVerdict::failed},
                    TlsCase{"tls10", "https://example.com/", "TLSv1", 90, AuditVerdict::failed},
                    TlsCase{"plain_http", "http://example.com/", "", std::nullopt, AuditVerdict::failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tls, APageTypedWithItsDefaultPortIsOneOriginWithItsResources) {
    const TestResult result = with_page(result_for("https://example.com:443/"),
                                        {resource("https://example.com/a.js", ResourceType::script)});
    // :443 is the https default, so the page and its script share one origin and yield one item.
    EXPECT_EQ(item_urls(audit_tls(result)), (std::vector<std::string>{"https://example.com"}));
}

TEST(Tls, AnExpiredCertificateIsSaidToHaveExpiredNotToExpireInNoTime) {
    const auto now = audit_support::test_time_unix_s(test_audits::TEST_TIME);
    ASSERT_TRUE(now);
    // A week before the test time.
    const std::int64_t week_ago = *now - 7 * 86400;
    TestResult result = with_page(result_for(), {resource("https://cdn.example.net/a.js", ResourceType::script)});
    result.details.certificate_expiry_unix_s = week_ago;
    // Index 1 is the script, right after the document row that with_page puts first.
    result.page->resources[1].certificate_expiry_unix_s = week_ago;
    const std::string date = audit_support::date_text(week_ago);
    const Audit audit = audit_tls(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    EXPECT_TRUE(mentions(audit.evidence, "; certificate expired on " + date + ";")) << audit.evidence;
    ASSERT_EQ(audit.items.size(), 2u);
    for (const auto& item : audit.items) {
        EXPECT_TRUE(mentions(item.figure, "certificate expired on " + date)) << item.figure;
        EXPECT_FALSE(mentions(item.figure, "valid until")) << item.figure;
    }
    // The page's own certificate decided first; the other origin's, told alone, says the same.
    result.details.certificate_expiry_unix_s = *now + 90 * 86400;
    const Audit other = audit_tls(result);
    EXPECT_TRUE(mentions(other.evidence, "the certificate of https://cdn.example.net expired on " + date))
        << other.evidence;
    // An expired certificate must not be described as having 0 s left.
    EXPECT_FALSE(mentions(other.evidence, " 0 s")) << other.evidence;
}

TEST(Tls, AnExpiryAtEitherEndOfTheRangeIsJudgedWithoutOverflow) {
    // A result read back from a damaged history can carry any 64-bit expiry.
    for (const auto& [expiry, verdict] : {std::pair{std::numeric_limits<std::int64_t>::min(), AuditVerdict::failed},
                                          std::pair{std::numeric_limits<std::int64_t>::max(), AuditVerdict::passed}}) {
        TestResult result = result_for();
        result.details.certificate_expiry_unix_s = expiry;
        const Audit audit = audit_tls(result);
        EXPECT_EQ(audit.verdict, verdict) << audit.evidence;
        EXPECT_TRUE(mentions(audit.evidence, "a date beyond the calendar")) << audit.evidence;
    }
}

TEST(Tls, EachOriginIsListedAndPlainHttpResourcesOnASecurePageFail) {
    const TestResult result = with_page(result_for(), {resource("https://cdn.example.net/a.js", ResourceType::script),
                                                       resource("http://ads.example.org/b.js", ResourceType::script)});
    const Audit audit = audit_tls(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    // Origins are listed in page order, the document's first; the plain http script on an https
    // page makes the verdict failed.
    EXPECT_EQ(item_urls(audit), (std::vector<std::string>{"https://example.com", "https://cdn.example.net",
                                                          "http://ads.example.org"}));
    // 20 ms is the tls_ms that result_for sets for an https document.
    EXPECT_TRUE(mentions(audit.evidence, "handshake 20 ms")) << audit.evidence;
}

// --- Render-blocking -------------------------------------------------------------------

TEST(RenderBlocking, BlockingResourcesAreListedWithTheTimeTheyHoldTheFirstPaint) {
    PageResource first = resource("https://example.com/a.js", ResourceType::script);
    first.render_blocking = true;
    first.start_ms = 100;  // 15 ms long
    PageResource second = resource("https://example.com/b.js", ResourceType::script);
    second.render_blocking = true;
    second.start_ms = 105;
    second.download_ms = 40;  // ends at 155
    PageResource late = resource("https://example.com/c.js", ResourceType::script);
    // Not render-blocking, so it adds neither an item nor time, however late it starts.
    late.start_ms = 400;
    const Audit audit = audit_render_blocking(with_page(result_for(), {first, second, late}));
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    EXPECT_EQ(item_urls(audit), (std::vector<std::string>{"https://example.com/a.js", "https://example.com/b.js"}));
    // a.js runs from 100 to 115 and b.js from 105 to 155; together they cover 100–155, which is 55
    // ms.
    EXPECT_DOUBLE_EQ(audit.saving_ms.value_or(0), 55.0);
    EXPECT_TRUE(mentions(audit.evidence, "2 scripts")) << audit.evidence;
}

TEST(RenderBlocking, TheEvidenceAgreesWithHowManyBlock) {
    PageResource css = resource("https://example.com/a.css", ResourceType::stylesheet);
    css.render_blocking = true;
    PageResource js = resource("https://example.com/a.js", ResourceType::script);
    js.render_blocking = true;
    // Both rows keep the fixture's 10 ms wait and 5 ms download and the same start, so together
    // they still take 15 ms.
    EXPECT_EQ(audit_render_blocking(with_page(result_for(), {css})).evidence,
              "1 stylesheet in the head holds back the first paint; it takes 15 ms to load");
    EXPECT_EQ(audit_render_blocking(with_page(result_for(), {css, js})).evidence,
              "1 stylesheet and 1 script in the head hold back the first paint; together they take 15 ms to load");
}

TEST(RenderBlocking, APageWithoutBlockingResourcesPasses) {
    // A script that is not marked render-blocking: nothing holds back the first paint.
    const Audit audit = audit_render_blocking(with_page(result_for(), {resource("https://example.com/a.js", ResourceType::script)}));
    EXPECT_EQ(audit.verdict, AuditVerdict::passed);
}

// --- Page weight -----------------------------------------------------------------------

struct WeightCase {
    const char* name;
    int images;
    std::uint64_t image_bytes;
    AuditVerdict verdict;
};

class PageWeight : public testing::TestWithParam<WeightCase> {};

TEST_P(PageWeight, TotalBytesAndRequestsDecide) {
    const auto& c = GetParam();
    std::vector<PageResource> rows;
    for (int i = 0; i < c.images; ++i) {
        rows.push_back(resource("https://example.com/" + std::to_string(i) + ".png", ResourceType::image, c.image_bytes));
    }
    // Both byte and request totals include the document, which adds 20 000 bytes and one request.
    const Audit audit = audit_page_weight(with_page(result_for(), rows));
    EXPECT_EQ(audit.verdict, c.verdict) << audit.evidence;
}

// The document adds 20 000 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, PageWeight,
                         testing::Values(WeightCase{"one_mb", 10, 100'000, AuditVerdict::passed},
                                         WeightCase{"just_under_1_6_mb", 1, 1'677'722 - 20'000, AuditVerdict::passed},
                                         WeightCase{"two_mb", 20, 100'000, AuditVerdict::to_improve},
                                         WeightCase{"five_mb", 5, 1'000'000, AuditVerdict::failed},
                                         WeightCase{"hundred_requests", 99, 1'000, AuditVerdict::passed},
                                         WeightCase{"hundred_and_one_requests", 100, 1'000, AuditVerdict::to_improve}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageWeight, SaysBytesByTypeAndListsLargeImagesLargestFirst) {
    const TestResult result = with_page(result_for(), {resource("https://example.com/s.png", ResourceType::image, 150'000),
                                                       resource("https://example.com/t.png", ResourceType::image, 90'000),
                                                       resource("https://example.com/l.png", ResourceType::image, 300'000),
                                                       resource("https://example.com/a.js", ResourceType::script, 40'000)});
    // Images total 150 000 + 90 000 + 300 000 = 540 000 B, shown as 527 KB; the script's 40 000
    // shows as 39 KB and the document's 20 000 as 20 KB. t.png at 90 000 B is not listed; the two
    // larger images are, largest first.
    const Audit audit = audit_page_weight(result);
    EXPECT_EQ(item_urls(audit), (std::vector<std::string>{"https://example.com/l.png", "https://example.com/s.png"}));
    EXPECT_TRUE(mentions(audit.evidence, "in 5 requests: image 527 KB, script 39 KB, document 20 KB")) << audit.evidence;
}

// --- Broken resources --------------------------------------------------------------------

TEST(BrokenResources, ErrorStatusesAndFailuresFailTheAudit) {
    PageResource missing = resource("https://example.com/missing.png", ResourceType::image);
    missing.status_code = 404;
    PageResource refused = resource("https://cdn.example.net/a.js", ResourceType::script);
    // Status 0 with an error text: a request that got no answer is described by its error rather
    // than by a status.
    refused.status_code = 0;
    refused.error = "Failed to connect: Connection refused";
    const Audit audit = audit_broken_resources(with_page(result_for(), {missing, refused,
                                                                        resource("https://example.com/ok.css", ResourceType::stylesheet)}));
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    ASSERT_EQ(audit.items.size(), 2u);
    EXPECT_EQ(audit.items[0], (AuditItem{"https://example.com/missing.png", "status 404"}));
    EXPECT_EQ(audit.items[1], (AuditItem{"https://cdn.example.net/a.js", "Failed to connect: Connection refused"}));
    // The count covers four requests: the document, the two broken rows and the stylesheet that
    // loaded.
    EXPECT_TRUE(mentions(audit.evidence, "2 of 4 requests")) << audit.evidence;
}

TEST(BrokenResources, AnErrorDocumentCountsWithItsReason) {
    TestResult result = result_for();
    result.status_code = 503;
    result.status_reason = "Service Unavailable";
    const Audit audit = audit_broken_resources(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    ASSERT_EQ(audit.items.size(), 1u);
    // The document's status is shown together with its reason phrase.
    EXPECT_EQ(audit.items[0].figure, "status 503 Service Unavailable");
}

// --- Third parties ------------------------------------------------------------------------

TEST(ThirdParties, RequestsAndBytesAreGroupedBySite) {
    PageResource a = resource("https://static.cdn-example.net/a.js", ResourceType::script, 30'000);
    PageResource b = resource("https://img.cdn-example.net/b.png", ResourceType::image, 10'000);
    PageResource c = resource("https://fonts.example.org/f.woff2", ResourceType::font, 50'000);
    // The two hosts under one site group into one item. Here the site with more bytes comes first:
    // 50 000 B (49 KB) before 40 000 B (39 KB). Third parties that block nothing pass.
    for (auto* row : {&a, &b, &c}) row->third_party = true;
    const Audit audit = audit_third_parties(with_page(result_for(), {a, b, c}));
    EXPECT_EQ(audit.verdict, AuditVerdict::passed) << audit.evidence;
    ASSERT_EQ(audit.items.size(), 2u);
    EXPECT_EQ(audit.items[0], (AuditItem{"example.org", "1 request \u00b7 49 KB"}));
    EXPECT_EQ(audit.items[1], (AuditItem{"cdn-example.net", "2 requests \u00b7 39 KB"}));
    EXPECT_TRUE(mentions(audit.evidence, "3 requests")) << audit.evidence;
    EXPECT_TRUE(mentions(audit.evidence, "from 2 other sites")) << audit.evidence;
}

TEST(ThirdParties, ABlockingThirdPartyIsToImprove) {
    PageResource a = resource("https://cdn.example.net/a.js", ResourceType::script);
    a.third_party = true;
    // A single render-blocking third-party row is enough to ask for improvement.
    a.render_blocking = true;
    const Audit audit = audit_third_parties(with_page(result_for(), {a}));
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    EXPECT_TRUE(mentions(audit.items[0].figure, "render-blocking"));
}

// --- Name lookups -------------------------------------------------------------------------

TEST(NameLookups, EachHostsLookupIsListedSlowestFirst) {
    PageResource slow = resource("https://cdn.example.net/a.js", ResourceType::script);
    slow.dns_ms = 150;
    PageResource reused = resource("https://cdn.example.net/b.js", ResourceType::script);
    // The two rows share one host and make one item. Hosts are sorted slowest first, so the
    // document's host with its 5 ms lookup follows the 150 ms one.
    const Audit audit = audit_name_lookups(with_page(result_for(), {slow, reused}));
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    ASSERT_EQ(audit.items.size(), 2u);
    EXPECT_EQ(audit.items[0], (AuditItem{"cdn.example.net", "lookup 150 ms"}));
    EXPECT_EQ(audit.items[1].url, "example.com");
    EXPECT_TRUE(mentions(audit.evidence, "2 hosts")) << audit.evidence;
}

TEST(NameLookups, MoreThanFourHostsIsToImprove) {
    std::vector<PageResource> rows;
    // Four more hosts plus the document's make five, which is flagged; dropping one leaves four,
    // which passes.
    for (int i = 0; i < 4; ++i) rows.push_back(resource("https://h" + std::to_string(i) + ".example.com/a.js", ResourceType::script));
    EXPECT_EQ(audit_name_lookups(with_page(result_for(), rows)).verdict, AuditVerdict::to_improve);
    rows.pop_back();
    EXPECT_EQ(audit_name_lookups(with_page(result_for(), rows)).verdict, AuditVerdict::passed);
}

TEST(NameLookups, TheDocumentsOwnLookupCounts) {
    TestResult result = result_for();
    // Without a page the document's lookup comes from its metrics; 300 ms is over the 120 ms mark
    // that the evidence names.
    result.metrics.dns_time_ms = 300;
    const Audit audit = audit_name_lookups(result);
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve);
    EXPECT_EQ(audit.items[0].figure, "lookup 300 ms");
    EXPECT_EQ(audit.evidence, "1 host looked up, example.com, in 300 ms; 1 lookup over 120 ms")
        << "one host is no slowest of them";
}

// --- What the audits read ----------------------------------------------------------------

TEST(AuditSupport, OriginsAndHostsOfUrls) {
    using namespace audit_support;
    // Scheme and host are lower-cased; path, query and fragment are dropped, and a port other than
    // the default is kept.
    EXPECT_EQ(origin_text("HTTPS://Example.COM:8443/a?b#c"), "https://example.com:8443");
    // User name and password are dropped from the origin.
    EXPECT_EQ(origin_text("https://user:pw@example.com/x"), "https://example.com");
    EXPECT_EQ(origin_text("https://example.com:443/x"), "https://example.com") << "the default port is no other origin";
    // An IPv6 host keeps its brackets in an origin, and 80 is dropped as the http default.
    EXPECT_EQ(origin_text("HTTP://[::1]:80/"), "http://[::1]");
    // 443 is only the https default, so an http origin keeps it.
    EXPECT_EQ(origin_text("http://example.com:443/"), "http://example.com:443");
    EXPECT_EQ(origin_text("https://example.com:4430/"), "https://example.com:4430");
    // host_of drops both the brackets and the port.
    EXPECT_EQ(host_of("https://[::1]:8080/x"), "::1");
    EXPECT_EQ(host_of("http://127.0.0.1:81/"), "127.0.0.1");
}

TEST(AuditSupport, FiguresReadWellOnEitherSideOfAUnitsBoundary) {
    using namespace audit_support;
    // KB keeps one decimal until the rounded value reaches 10: 10 188 / 1024 = 9.949 gives 9.9,
    // and 10 189 / 1024 = 9.950 gives 10 KB. At 1 048 064 B, 1023.5 KB would round to 1024, so it
    // switches to MB: 0.9995 MB shows as 1.00.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {812, "812 B"},        {1024, "1.0 KB"},      {10'188, "9.9 KB"},  {10'189, "10 KB"},
        {10'239, "10 KB"},     {100'352, "98 KB"},    {1'048'063, "1023 KB"}, {1'048'064, "1.00 MB"},
        {1'436'549, "1.37 MB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes), text) << bytes;
    // 8.44 keeps one decimal; 9.96 rounds to 10.0, so it is shown as a whole number.
    const std::pair<double, const char*> durations[] = {{8.44, "8.4 ms"}, {9.96, "10 ms"}, {1240, "1240 ms"}};
    for (const auto& [ms, text] : durations) EXPECT_EQ(ms_text(ms), text) << ms;
    // 59.6 s rounds to 60 s and moves up to 1 min. 3599 s is 59.98 min and becomes 1 h. 86 399 s
    // rounds to 24 h and shows as 1.0 days. 863 999 s is 9.99999 days and shows as 10 days with no
    // decimal.
    const std::pair<double, const char*> ages[] = {
        {45, "45 s"},         {59.6, "1 min"},       {600, "10 min"},     {3599, "1 h"},
        {7200, "2 h"},        {86'399, "1.0 days"},  {3 * 86'400, "3.0 days"}, {863'999, "10 days"},
        {31'536'000, "365 days"},
    };
    for (const auto& [seconds, text] : ages) EXPECT_EQ(age_text(seconds), text) << seconds;
}

TEST(AuditSupport, HttpDatesAreReadOnlyInTheirOneForm) {
    using namespace audit_support;
    // Only the form with a short day name, day, month, year, time and GMT is read. The dashed form
    // with a long day name, an unknown month and a bare number all give nothing.
    EXPECT_EQ(http_date_unix_s("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_FALSE(http_date_unix_s("Sunday, 06-Nov-94 08:49:37 GMT"));
    EXPECT_FALSE(http_date_unix_s("Sun, 06 Foo 1994 08:49:37 GMT"));
    EXPECT_FALSE(http_date_unix_s("0"));
    EXPECT_EQ(date_text(784111777), "1994-11-06");
}

}  // namespace
}  // namespace quorvane
