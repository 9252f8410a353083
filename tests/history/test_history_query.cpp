// The history's queries on a real file: the URL filter against a plain
// substring match, and pages that show every row once, in order, whatever
// the sort and while tests are being added.

#include <gtest/gtest.h>

#include "history/history_store.h"
#include "history_fixtures.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace quorvane {
namespace {

using history_test::failed_entry;
using history_test::full_entry;

// The match a user expects: the URL contains the text, ASCII letters in either case.
bool contains_text(std::string url, std::string text) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // An empty text is found at position 0 of any string, so an empty filter would match every
    // URL.
    return lower(url).find(lower(text)) != std::string::npos;
}

// Each URL carries something a filter could mishandle: percent signs, underscores, quotes and a
// backslash, non-ASCII hosts and paths, mixed case, a very short host, and a long URL with a query
// string.
const char* const URLS[] = {
    "https://example.test/100%25/off",
    "https://example.test/100%/raw",
    "https://under_score.test/a_b",
    "https://underXscore.test/aXb",
    "https://quote.test/?q=\"said\"",
    "https://apostrophe.test/it's",
    "https://bücher.test/straße",
    "https://BÜCHER.test/STRASSE",
    "https://日本語.test/ページ",
    "https://example.test/back\\slash",
    "https://Example.TEST/Upper",
    "http://ab.test/",
    "https://long.test/2024/03/an-article-whose-title-runs-on-for-many-words?utm_source=newsletter&utm_medium=mail",
};

struct FilterCase {
    const char* text;
};

// No expected result is written down: each case's expected set comes from contains_text over the
// stored URLs. The cases cover each special character alone and in context, case variants, texts
// that match nothing, and texts longer than any URL.
const FilterCase FILTERS[] = {
    {"%"},       {"100%"},  {"%25"},  {"_"},        {"r_s"},   {"_b"},       {"\""},
    {"\"said"},  {"it's"},  {"'"},    {"ü"},        {"bücher"}, {"BÜCHER"},  {"straße"},
    {"日本"},    {"ページ"}, {"\\"},   {"back\\sl"}, {"EXAMPLE"}, {"example.t"}, {"ab"},
    {"a"},       {"https"}, {"zz"},   {"nowhere"},  {"x.test/a"}, {"\" OR 1"}, {"*"},
    // Every trigram is in some URL, the whole text in none.
    {"test/ab"},
    // More trigrams than the index is asked about.
    {"https://example.test/back\\slash"}, {"https://example.test/back\\slashes"},
    {"long.test/2024/03/an-article-whose-title-runs-on-for-many-words?utm_source=newsletter&utm_medium=mail"},
    {"long.test/2024/03/an-article-whose-title-runs-on-for-many-words?utm_source=newsletter&utm_medium=post"},
};

// Every test gets an empty history file in its own temporary folder. A fatal assertion in SetUp
// stops the test before its body runs, so the body never touches a store that failed to open.
class HistoryQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<HistoryStore>(dir.path() + QStringLiteral("/history.sqlite"));
        ASSERT_EQ(store->open().state, OpenState::ready);
    }
    // The folder is declared before the store, so it is destroyed after it and the store closes
    // before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<HistoryStore> store;
};

TEST_F(HistoryQueryTest, TheFilterFindsTheSameTestsAsASubstringMatch) {
    std::vector<std::pair<std::int64_t, std::string>> kept;
    for (int n = 0; n < static_cast<int>(std::size(URLS)); ++n) {
        // The URL's index n doubles as full_entry's number, giving each stored entry different
        // content.
        const auto id = store->add(full_entry(n, URLS[n]));
        ASSERT_TRUE(id);
        kept.emplace_back(*id, URLS[n]);
    }
    for (const FilterCase& filter : FILTERS) {
        SCOPED_TRACE(filter.text);
        std::set<std::int64_t> expected, found;
        for (const auto& [id, url] : kept)
            if (contains_text(url, filter.text)) expected.insert(id);
        const QString text = QString::fromUtf8(filter.text);
        // Both list and count are checked, because each reads the filter on its own and each must
        // give the same set as the plain substring match.
        for (const HistoryRow& row : store->list(text)) found.insert(row.id);
        EXPECT_EQ(found, expected);
        HistoryQuery query;
        query.url_filter = text;
        const auto count = store->count(query);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->tests, static_cast<std::int64_t>(expected.size()));
    }
}

// Thousands of tests, so the index proposes more rows than is worth listing:
// text whose every trigram is common, with the whole of it rare or common,
// beside text with one rare trigram.
TEST_F(HistoryQueryTest, TheFilterFindsTheSameTestsAmongThousandsWhateverItsTrigrams) {
    // 2100 rows each of "xyz.test/abc/" and "abc.test/xyz/" make every trigram of "abc.test/abc"
    // common, although only the three rows of the third URL contain the whole text.
    const std::pair<const char*, int> made[] = {
        {"https://xyz.test/abc/", 2100},
        {"https://abc.test/xyz/", 2100},
        {"https://abc.test/abc/", 3},
        {"https://rare.test/xyz/", 3},
    };
    std::vector<std::pair<std::int64_t, std::string>> kept;
    // n runs on across all four groups, so every entry gets its own full_entry number.
    int n = 0;
    for (const auto& [url, times] : made)
        for (int time = 0; time < times; ++time) {
            const auto id = store->add(full_entry(n++, url));
            ASSERT_TRUE(id);
            kept.emplace_back(*id, url);
        }
    // "abc.test/abc/x" and "rare" show the two extremes: the first has only common trigrams and
    // matches nothing, while the second has a rare trigram matching three rows.
    for (const char* text : {"abc.test/abc", "ABC.test/", "xyz/", "rare", "e.test/xyz", "abc.test/abc/x",
                             "https://abc.test/abc/", "https://rare.test/xyz/"}) {
        SCOPED_TRACE(text);
        std::set<std::int64_t> expected, found;
        for (const auto& [id, url] : kept)
            if (contains_text(url, text)) expected.insert(id);
        for (const HistoryRow& row : store->list(QString::fromUtf8(text))) found.insert(row.id);
        EXPECT_EQ(found, expected);
        HistoryQuery query;
        query.url_filter = QString::fromUtf8(text);
        const auto count = store->count(query);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->tests, static_cast<std::int64_t>(expected.size()));
    }
}

// Every sort, and ties on its value (many tests of one grade, one moment).
struct SortCase {
    const char* name;
    HistorySort sort;
    bool descending;
};
// Each name becomes the suffix of a test name through the generator passed to
// INSTANTIATE_TEST_SUITE_P.
const SortCase SORTS[] = {
    {"NewestFirst", HistorySort::time, true},   {"OldestFirst", HistorySort::time, false},
    {"Url", HistorySort::url, false},           {"GradeBestFirst", HistorySort::grade, true},
    {"Download", HistorySort::download, true},  {"TtfbLowFirst", HistorySort::ttfb, false},
    {"Status", HistorySort::status, true},
};

// HistoryPagingTest inherits the fresh store from HistoryQueryTest and takes one SortCase per
// instantiation.
class HistoryPagingTest : public HistoryQueryTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(HistoryPagingTest, PagesShowEveryTestOnceInOrderWhileTestsAreAdded) {
    const char* grades[] = {"A+", "A", "B", "F"};
    // The small moduli make many ties on every sort key: 6 hosts, 4 grades, download 0 to 2, and
    // ttfb 0, 10, 20 or 30. Every ninth entry fails and has no result. For example, n = 5 gives
    // grade "A", a download of 2 that is not measured (5 % 5 == 0), and a ttfb of 10.
    auto entry = [&](int n, std::int64_t at_ms) {
        HistoryEntry e = n % 9 == 4 ? failed_entry(at_ms) : full_entry(n, "https://s" + std::to_string(n % 6) + ".test/");
        e.tested_at_ms = at_ms;
        if (e.result) {
            e.result->grade = grades[n % 4];
            e.result->metrics.download_speed_mbps = n % 3;
            e.result->metrics.download_measured = n % 5 != 0;
            e.result->metrics.ttfb_ms = n % 4 * 10.0;
        }
        return e;
    };
    std::set<std::int64_t> before;
    // (n / 3) * 1000 puts three tests on each moment: n = 0, 1 and 2 all fall at 1,000,000, and n
    // = 3 to 5 at 1,001,000.
    for (int n = 0; n < 300; ++n) before.insert(*store->add(entry(n, 1'000'000 + (n / 3) * 1000)));

    HistoryQuery query;
    query.sort = GetParam().sort;
    query.descending = GetParam().descending;
    std::vector<HistoryRow> shown;
    std::optional<HistoryKey> after;
    for (int round = 0;; ++round) {
        // Pages of 17 over 300 rows mean at least eighteen rounds, so rows are added many times
        // while paging.
        const HistoryPage page = store->page(query, after, 17);
        ASSERT_FALSE(store->last_error()) << store->last_error().text.toStdString();
        shown.insert(shown.end(), page.rows.begin(), page.rows.end());
        if (page.complete) break;
        // The key of the last row shown is the cursor: the next page starts strictly after it.
        after = page.keys.back();
        // Tests arrive between pages: newer ones, and ones of the same moments.
        store->add(entry(1000 + round, 9'000'000 + round));
        // round % 100 reuses the moments 1,000,000 to 1,099,000, so new rows tie with rows already
        // shown and with rows not yet reached.
        store->add(entry(2000 + round, 1'000'000 + (round % 100) * 1000));
    }
    // The tests there from the start, each exactly once...
    std::multiset<std::int64_t> ids;
    for (const HistoryRow& row : shown) ids.insert(row.id);
    // Rows added during paging may or may not show, so only the starting rows are required exactly
    // once.
    for (std::int64_t id : before) EXPECT_EQ(ids.count(id), 1u) << "test " << id;
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size()) << "no test twice";
    // ...in the order the whole query gives them.
    const HistoryPage whole = store->page(query, std::nullopt, 100'000);
    std::vector<std::int64_t> order;
    for (const HistoryRow& row : whole.rows)
        if (ids.contains(row.id)) order.push_back(row.id);
    std::vector<std::int64_t> paged;
    for (const HistoryRow& row : shown) paged.push_back(row.id);
    EXPECT_EQ(paged, order);
}

INSTANTIATE_TEST_SUITE_P(Sorts, HistoryPagingTest, ::testing::ValuesIn(SORTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryQueryTest, GradesSortFromBestToWorstAndUnmeasuredFiguresLast) {
    // The download of n = 2 is not measured, so its 20 must sort after the measured 0. The failed
    // entry has neither a grade nor a speed.
    const char* grades[] = {"B", "A+", "F", "A"};
    for (int n = 0; n < 4; ++n) {
        HistoryEntry e = full_entry(n);
        e.result->grade = grades[n];
        e.result->metrics.download_measured = n != 2;
        e.result->metrics.download_speed_mbps = 10.0 * n;
        store->add(e);
    }
    store->add(failed_entry(5));
    HistoryQuery query;
    query.sort = HistorySort::grade;
    std::vector<std::string> order;
    for (const HistoryRow& row : store->page(query, std::nullopt, 10).rows) order.push_back(row.grade);
    // The grade order must be A+, A, B, F even though the entries were stored as B, A+, F, A, and
    // the failed test's empty grade sorts last.
    EXPECT_EQ(order, (std::vector<std::string>{"A+", "A", "B", "F", ""}));

    query.sort = HistorySort::download;
    std::vector<double> speeds;
    for (const HistoryRow& row : store->page(query, std::nullopt, 10).rows)
        speeds.push_back(row.download_measured ? row.download_speed_mbps : -1);
    // Here -1 marks an unmeasured speed. The measured 0 of n = 0 ranks above both the unmeasured n
    // = 2 and the failed test.
    EXPECT_EQ(speeds, (std::vector<double>{30, 10, 0, -1, -1}));
}

}  // namespace
}  // namespace quorvane
