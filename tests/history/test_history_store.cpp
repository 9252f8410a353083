// HistoryStore on real SQLite files: every field kept, the queries, the
// schema's migration, damaged, read-only and full files, two writers at once.

#include <gtest/gtest.h>

#include "core/config.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history_fixtures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

namespace quorvane {
namespace {

using history_test::exec_raw;
using history_test::failed_entry;
using history_test::full_entry;
using history_test::raw_row_count;
using history_test::raw_user_version;

// Gives empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// mkpath creates the parent folders first, so a spoiler can write where no folder exists yet.
// WriteOnly truncates, so shorter content replaces the whole file. The ASSERT here leaves only
// this helper, not the calling test.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList broken_files(const QString& path) {
    return QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + QStringLiteral(".broken-*")}, QDir::Files);
}

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The file sits in a "quorvane" subfolder that does not exist yet, so opening must create
        // the folder. One test blocks this by putting a file in the folder's place.
        path = dir.path() + QStringLiteral("/quorvane/history.sqlite");
    }
    // A store on the test's file, open and ready.
    std::unique_ptr<HistoryStore> open_store(HistoryStoreOptions options = {}) {
        // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT. A
        // failure is recorded and the store is still returned.
        auto store = std::make_unique<HistoryStore>(path, options);
        const OpenReport report = store->open();
        EXPECT_EQ(report.state, OpenState::ready) << report.error.text.toStdString();
        return store;
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(HistoryStoreTest, EveryFieldOfACompletedAndAFailedTestComesBack) {
    auto store = open_store();
    for (int n : {1, 2}) {  // both values of download_measured
        HistoryEntry entry = full_entry(n);
        const auto id = store->add(entry);
        ASSERT_TRUE(id) << store->last_error().text.toStdString();
        // add assigns the id, so it is copied into the entry before the whole entry is compared.
        entry.id = *id;
        EXPECT_EQ(store->get(*id), entry) << "n = " << n;
    }
    HistoryEntry failed = failed_entry(1'765'800'500'000);
    const auto id = store->add(failed);
    ASSERT_TRUE(id);
    failed.id = *id;
    EXPECT_EQ(store->get(*id), failed);

    // And through a second connection, as the next run of the program reads it.
    HistoryStore later(path);
    ASSERT_TRUE(later.attach());
    EXPECT_EQ(later.get(*id), failed);
    EXPECT_EQ(later.list().size(), 3u);
}

TEST_F(HistoryStoreTest, ARowCarriesWhatTheTableShows) {
    auto store = open_store();
    const HistoryEntry entry = full_entry(2);
    const auto id = store->add(entry);
    ASSERT_TRUE(id);
    const auto rows = store->list();
    ASSERT_EQ(rows.size(), 1u);
    const HistoryRow& row = rows.front();
    EXPECT_EQ(row.id, *id);
    EXPECT_EQ(row.tested_at_ms, entry.tested_at_ms);
    EXPECT_EQ(row.timestamp, entry.timestamp);
    EXPECT_EQ(row.url, entry.url);
    EXPECT_EQ(row.outcome, TestOutcome::completed);
    EXPECT_EQ(row.grade, "B");
    // A "B" grade is expected to carry the configured accent_info colour, not a colour written by
    // the fixture.
    EXPECT_EQ(row.grade_color, Config::color("accent_info"));
    EXPECT_EQ(row.download_speed_mbps, entry.result->metrics.download_speed_mbps);
    EXPECT_TRUE(row.download_measured);
    EXPECT_EQ(row.ttfb_ms, entry.result->metrics.ttfb_ms);
    EXPECT_EQ(row.status_code, entry.result->status_code);
    EXPECT_EQ(row.status_reason, entry.result->status_reason);
}

// The URL and the message hold a quote followed by SQL. Two rows surviving, and the filter
// matching the quoted URL exactly once, show both values were stored and matched as plain text.
TEST_F(HistoryStoreTest, ValuesThatLookLikeSqlAreKeptAsText) {
    auto store = open_store();
    const std::string url = "https://x.test/'); DROP TABLE tests; --";
    HistoryEntry entry = failed_entry(1, url);
    entry.failure_message = "Robert'); DELETE FROM tests WHERE ('1'='1";
    ASSERT_TRUE(store->add(full_entry(1)));
    const auto id = store->add(entry);
    ASSERT_TRUE(id);
    EXPECT_EQ(store->get(*id)->failure_message, entry.failure_message);
    EXPECT_EQ(store->list().size(), 2u);
    EXPECT_EQ(store->list(QString::fromStdString(url)).size(), 1u);
}

TEST_F(HistoryStoreTest, ListIsNewestFirstAndFiltersByUrlText) {
    auto store = open_store();
    struct Added {
        std::int64_t at_ms;
        const char* url;
    };
    // The newest-first order expected below is 3000, then the two rows at 2000 with the
    // later-stored gamma first, then 1000 and 500.
    const Added added[] = {
        {3000, "https://Alpha.test/"}, {1000, "https://beta.test/100%_off"}, {2000, "https://alpha.test/b"},
        {2000, "https://gamma.test/"},  // same time as the one before: the later row is newer
        {500, "https://beta.test/100x-off"},
    };
    std::vector<std::int64_t> ids;
    for (const Added& a : added) {
        HistoryEntry entry = full_entry(1, a.url);
        entry.tested_at_ms = a.at_ms;
        ids.push_back(*store->add(entry));
    }
    auto urls = [&](const QString& filter) {
        std::vector<std::string> out;
        for (const HistoryRow& row : store->list(filter)) out.push_back(row.url);
        return out;
    };
    EXPECT_EQ(urls({}), (std::vector<std::string>{"https://Alpha.test/", "https://gamma.test/", "https://alpha.test/b",
                                                  "https://beta.test/100%_off", "https://beta.test/100x-off"}));
    // ASCII letters match in either case; % and _ are the characters, not wildcards.
    EXPECT_EQ(urls(QStringLiteral("ALPHA")), (std::vector<std::string>{"https://Alpha.test/", "https://alpha.test/b"}));
    // If % and _ were wildcards, "100%_" would also match "100x-off"; only the literal characters
    // exclude it.
    EXPECT_EQ(urls(QStringLiteral("100%_")), (std::vector<std::string>{"https://beta.test/100%_off"}));
    EXPECT_EQ(urls(QStringLiteral("0x")), (std::vector<std::string>{"https://beta.test/100x-off"}));
    EXPECT_TRUE(urls(QStringLiteral("nowhere")).empty());
}

TEST_F(HistoryStoreTest, DeletesTheSelectedRowsAndClearsAll) {
    auto store = open_store();
    std::vector<std::int64_t> ids;
    for (int n = 1; n <= 5; ++n) ids.push_back(*store->add(full_entry(n)));
    // The id 999'999 belongs to no row; remove still succeeds and deletes only the ids that exist.
    ASSERT_TRUE(store->remove({ids[1], ids[3], 999'999}));
    std::set<std::int64_t> left;
    for (const HistoryRow& row : store->list()) left.insert(row.id);
    EXPECT_EQ(left, (std::set<std::int64_t>{ids[0], ids[2], ids[4]}));
    EXPECT_FALSE(store->get(ids[1]));

    ASSERT_TRUE(store->clear());
    EXPECT_TRUE(store->list().empty());
    // The URL index is emptied with the tests, and still follows them after.
    const auto indexed = [&] {
        // Counts matches for 'page' in the tests_url index through a separate raw connection, so
        // it sees what the file holds, independent of what the store reports.
        return history_test::raw_value(path, QStringLiteral("SELECT count(*) FROM tests_url WHERE tests_url MATCH 'page'"))
            .toInt();
    };
    EXPECT_EQ(indexed(), 0);
    const auto after = store->add(full_entry(6, "https://after.test/page"));
    ASSERT_TRUE(after);
    std::vector<std::string> found;
    for (const HistoryRow& row : store->list(QStringLiteral("test/page"))) found.push_back(row.url);
    EXPECT_EQ(found, (std::vector<std::string>{"https://after.test/page"}));
    EXPECT_EQ(indexed(), 1);
    ASSERT_TRUE(store->remove({*after}));
    EXPECT_EQ(indexed(), 0);
}

TEST_F(HistoryStoreTest, PreviousTestIsTheLatestCompletedOneOfTheSameUrlBefore) {
    auto store = open_store();
    const std::string url = "https://same.test/";
    // at_ms % 97 only varies a completed entry's content. A failed entry uses failed_entry, which
    // carries no result.
    auto add_at = [&](std::int64_t at_ms, std::string u, bool completed) {
        HistoryEntry entry = completed ? full_entry(int(at_ms % 97), u) : failed_entry(at_ms, u);
        entry.tested_at_ms = at_ms;
        return *store->add(entry);
    };
    const auto oldest = add_at(1000, url, true);
    const auto middle = add_at(2000, url, true);
    add_at(2500, url, false);                   // failed: never the comparison
    add_at(2600, "https://other.test/", true);  // another URL
    const auto tie = add_at(2000, url, true);   // same moment as `middle`, stored later
    const auto latest = add_at(3000, url, true);

    struct Case {
        std::int64_t before_ms;
        std::int64_t before_id;
        std::optional<std::int64_t> expected;
    };
    // The place is exclusive and ordered by time, then id. So {3000, latest} skips latest and
    // finds tie (time 2000 but a higher id than middle), {2000, tie} finds middle, and {1000,
    // oldest} finds nothing. The failed test at 2500 and the other URL are never returned.
    const Case cases[] = {
        {4000, INT64_MAX, latest}, {3000, INT64_MAX, latest}, {3000, latest, tie},
        {2999, INT64_MAX, tie},    {2000, tie, middle},       {2000, middle, oldest},
        {1000, oldest, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto previous = store->previous_completed(url, {c.before_ms, c.before_id});
        EXPECT_EQ(previous ? std::optional(previous->id) : std::nullopt, c.expected)
            << "before " << c.before_ms << "/" << c.before_id;
        if (previous) {
            EXPECT_EQ(previous->outcome, TestOutcome::completed);
            EXPECT_TRUE(previous->result);
        }
    }
    // A URL with no tests yields nothing even when every stored row lies before the place.
    EXPECT_FALSE(store->previous_completed("https://never.test/", AFTER_EVERYTHING));
}

TEST_F(HistoryStoreTest, TrendHoldsTheLatestCompletedTestsOldestFirst) {
    auto store = open_store();
    const std::string url = "https://trend.test/";
    for (int n = 1; n <= 6; ++n) {
        HistoryEntry entry = full_entry(n, url);
        // The tests fall at 10,000 to 60,000 ms. The failed test at 65,000 and the other URL must
        // stay out of the trend.
        entry.tested_at_ms = n * 10'000;
        if (n == 4) entry.result->metrics.ttfb_ms = 0.0;  // no first byte timed
        ASSERT_TRUE(store->add(entry));
    }
    ASSERT_TRUE(store->add(failed_entry(65'000, url)));
    ASSERT_TRUE(store->add(full_entry(9, "https://elsewhere.test/")));

    // A limit of 4 keeps the newest four completed tests, n = 3 to 6, returned oldest first. Their
    // epoch_seconds are the milliseconds divided by 1000, 30 to 60.
    const auto samples = store->trend(url, 4);
    ASSERT_EQ(samples.size(), 4u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int n = int(i) + 3;
        const HistoryEntry expected = full_entry(n, url);
        EXPECT_EQ(samples[i].epoch_seconds, n * 10);
        // full_entry measures the download of even n only.
        EXPECT_EQ(samples[i].download_mbps,
                  n % 2 == 0 ? std::optional(expected.result->metrics.download_speed_mbps) : std::nullopt);
        // A ttfb of 0 comes back as no value, not as 0.
        EXPECT_EQ(samples[i].ttfb_ms, n == 4 ? std::nullopt : std::optional(expected.result->metrics.ttfb_ms));
    }
    // Only the tests before a place: those a result opened from the history had then.
    std::vector<std::int64_t> seconds;
    // No row has id 0, so the row at exactly 40,000 lies after the place {40'000, 0} and is left
    // out, leaving 10, 20 and 30.
    for (const TrendSample& sample : store->trend(url, 10, {40'000, 0})) seconds.push_back(sample.epoch_seconds);
    EXPECT_EQ(seconds, (std::vector<std::int64_t>{10, 20, 30}));
}

TEST_F(HistoryStoreTest, OpensInWalModeAtTheCurrentSchema) {
    auto store = open_store();
    EXPECT_EQ(store->schema_version(), HISTORY_SCHEMA_VERSION);
    // The store is closed first, so the raw reads below open the file on their own.
    store->close();
    EXPECT_EQ(raw_user_version(path), HISTORY_SCHEMA_VERSION);
    // The journal mode is kept in the file, so a plain connection sees it too.
    EXPECT_EQ(history_test::raw_value(path, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
}

// The first schema exactly as the first version of the program wrote it.
const QStringList SCHEMA_V1 = {
    QStringLiteral("CREATE TABLE tests (id INTEGER PRIMARY KEY, tested_at_ms INTEGER NOT NULL, timestamp TEXT NOT NULL,"
                   " url TEXT NOT NULL, outcome TEXT NOT NULL CHECK (outcome IN ('completed', 'failed')),"
                   " failure_message TEXT NOT NULL DEFAULT '', ip_address TEXT NOT NULL DEFAULT '',"
                   " status_code INTEGER NOT NULL DEFAULT 0, grade TEXT NOT NULL DEFAULT '',"
                   " grade_color TEXT NOT NULL DEFAULT '', server_info TEXT NOT NULL DEFAULT '',"
                   " recommendations TEXT NOT NULL DEFAULT '[]', download_speed_mbps REAL NOT NULL DEFAULT 0,"
                   " upload_speed_mbps REAL NOT NULL DEFAULT 0, latency_ms REAL NOT NULL DEFAULT 0,"
                   " jitter_ms REAL NOT NULL DEFAULT 0, dns_time_ms REAL NOT NULL DEFAULT 0,"
                   " connect_time_ms REAL NOT NULL DEFAULT 0, ssl_time_ms REAL NOT NULL DEFAULT 0,"
                   " ttfb_ms REAL NOT NULL DEFAULT 0, total_time_ms REAL NOT NULL DEFAULT 0,"
                   " page_size_mb REAL NOT NULL DEFAULT 0, requests_per_second REAL NOT NULL DEFAULT 0,"
                   " latency_measured INTEGER NOT NULL DEFAULT 1, download_measured INTEGER NOT NULL DEFAULT 1)"),
    QStringLiteral("CREATE INDEX tests_by_time ON tests (tested_at_ms, id)"),
    QStringLiteral("CREATE INDEX tests_by_url ON tests (url, tested_at_ms, id)"),
    QStringLiteral("INSERT INTO tests (tested_at_ms, timestamp, url, outcome, ip_address, status_code, grade,"
                   " grade_color, server_info, recommendations, download_speed_mbps, latency_ms, ttfb_ms,"
                   " total_time_ms, page_size_mb, latency_measured, download_measured)"
                   " VALUES (1765800000000, '2026-12-15 14:02:00', 'https://old.test/', 'completed', '192.0.2.1',"
                   " 200, 'A', '#10B981', 'nginx', '[\"⚡ one\",\"two\"]', 80.5, 12.5, 40.25, 300, 2.5, 1, 0)"),
    QStringLiteral("INSERT INTO tests (tested_at_ms, timestamp, url, outcome, failure_message)"
                   " VALUES (1765800060000, '2026-12-15 14:03:00', 'https://old.test/', 'failed', 'Test failed: x')"),
    QStringLiteral("PRAGMA user_version = 1"),
};

TEST_F(HistoryStoreTest, MigratesAFirstSchemaFileKeepingItsTests) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The first-schema file is built with raw SQL so that the store meets it exactly as written,
    // with user_version 1.
    exec_raw(path, SCHEMA_V1);
    ASSERT_EQ(raw_user_version(path), 1);

    auto store = open_store();
    EXPECT_EQ(store->schema_version(), HISTORY_SCHEMA_VERSION);
    const auto rows = store->list();
    ASSERT_EQ(rows.size(), 2u);
    // The failed row is 60 seconds newer, so it comes first in the newest-first list.
    EXPECT_EQ(rows[0].outcome, TestOutcome::failed);
    EXPECT_EQ(rows[0].failure_message, "Test failed: x");
    // failure_sentence did not exist in the first schema, so a migrated failed test has it empty.
    EXPECT_EQ(store->get(rows[0].id)->failure_sentence, "");

    const auto old = store->get(rows[1].id);
    ASSERT_TRUE(old && old->result);
    const TestResult& r = *old->result;
    EXPECT_EQ(r.url, "https://old.test/");
    EXPECT_EQ(r.timestamp, "2026-12-15 14:02:00");
    EXPECT_EQ(r.ip_address, "192.0.2.1");
    EXPECT_EQ(r.grade, "A");
    EXPECT_EQ(r.server_info, "nginx");
    EXPECT_EQ(r.recommendations, (std::vector<std::string>{"⚡ one", "two"}));
    EXPECT_EQ(r.metrics.download_speed_mbps, 80.5);
    EXPECT_EQ(r.metrics.ttfb_ms, 40.25);
    EXPECT_TRUE(r.metrics.latency_measured);
    EXPECT_FALSE(r.metrics.download_measured);
    // What the first schema did not keep comes back empty.
    EXPECT_EQ(r.details, TransferDetails{});
    EXPECT_EQ(r.status_reason, "");

    // New tests keep their timeline beside the old ones.
    HistoryEntry fresh = full_entry(3);
    const auto id = store->add(fresh);
    ASSERT_TRUE(id);
    EXPECT_EQ(store->get(*id)->result->details, fresh.result->details);
    // The raw row count confirms the migration kept both old rows and added no extra ones.
    EXPECT_EQ(raw_row_count(path), 3);
}

TEST_F(HistoryStoreTest, TwoStoresMigratingTheSameFileAtOnceMigrateItOnce) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    exec_raw(path, SCHEMA_V1);
    // Both threads open the same first-schema file at once. Both must report ready, the version
    // must be current, and the two old rows must not be duplicated or lost.
    OpenReport reports[2];
    // A connection belongs to the thread that made it, so each lives on its own.
    auto open_on_own_thread = [this](OpenReport& report) { report = HistoryStore(path).open(); };
    std::thread ta(open_on_own_thread, std::ref(reports[0]));
    std::thread tb(open_on_own_thread, std::ref(reports[1]));
    ta.join();
    tb.join();
    for (const OpenReport& report : reports) EXPECT_EQ(report.state, OpenState::ready) << report.error.text.toStdString();
    EXPECT_EQ(raw_user_version(path), HISTORY_SCHEMA_VERSION);
    EXPECT_EQ(raw_row_count(path), 2);
}

TEST_F(HistoryStoreTest, AFileFromANewerVersionIsLeftAlone) {
    {
        // The scope closes this store before the raw write below changes the version.
        auto store = open_store();
        ASSERT_TRUE(store->add(full_entry(1)));
    }
    // A version above the current one must get too_new. The file keeps its version and row, and no
    // broken copy is made.
    exec_raw(path, {QStringLiteral("PRAGMA user_version = 99")});
    HistoryStore store(path);
    EXPECT_EQ(store.open().state, OpenState::too_new);
    EXPECT_FALSE(store.is_open());
    EXPECT_TRUE(broken_files(path).isEmpty());
    EXPECT_EQ(raw_user_version(path), 99);
    EXPECT_EQ(raw_row_count(path), 1);
}

TEST_F(HistoryStoreTest, TwoStoresOnOneFileWritingAtOnceLoseNothing) {
    // The store is created and destroyed within this statement. Its only purpose is to leave a
    // migrated file, so neither writer races to create it.
    open_store();  // created and migrated before the race
    constexpr int PER_WRITER = 150;
    // An ASSERT inside the lambda ends only that writer's loop, not the whole test.
    auto write = [this](int writer) {
        HistoryStore store(path);
        ASSERT_EQ(store.open().state, OpenState::ready);
        for (int i = 0; i < PER_WRITER; ++i) {
            HistoryEntry entry = full_entry(i, "https://writer" + std::to_string(writer) + ".test/");
            ASSERT_TRUE(store.add(entry)) << store.last_error().text.toStdString();
            if (i % 10 == 0) {
                ASSERT_FALSE(store.list().empty());  // reads between the writes
            }
        }
    };
    std::thread a(write, 1), b(write, 2);
    a.join();
    b.join();

    HistoryStore reader(path);
    ASSERT_TRUE(reader.attach());
    // Each writer used its own host, so filtering by host counts exactly that writer's rows.
    EXPECT_EQ(reader.list(QStringLiteral("writer1")).size(), std::size_t{PER_WRITER});
    EXPECT_EQ(reader.list(QStringLiteral("writer2")).size(), std::size_t{PER_WRITER});
}

struct DamageCase {
    const char* name;
    // Spoils the file at `path` (which holds two tests).
    void (*spoil)(const QString& path);
};

const DamageCase DAMAGE_CASES[] = {
    {"GarbageBytes", [](const QString& path) {
         // Replaces the whole file with 8192 bytes of a fixed pattern, leaving no valid header.
         QByteArray garbage;
         for (int i = 0; i < 8192; ++i) garbage.append(char((i * 7919 + 13) & 0xff));
         write_bytes(path, garbage);
     }},
    {"TruncatedHeader", [](const QString& path) { write_bytes(path, read_bytes(path).left(60)); }},
    {"DamagedPageBehindAGoodHeader", [](const QString& path) {
         QByteArray bytes = read_bytes(path);
         // At least three pages are needed so that damage to every page after the first hits real
         // table pages.
         ASSERT_GE(bytes.size(), 3 * 4096);
         for (int i = 4096; i < bytes.size(); ++i) bytes[i] = char(0xA5);  // every page but the first
         write_bytes(path, bytes);
     }},
};

class HistoryDamageTest : public HistoryStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(HistoryDamageTest, IsMovedAsideAndANewHistoryStarted) {
    {
        // Two tests are written first so the damaged file has content worth keeping; the scope
        // closes the store before the checkpoint.
        auto store = open_store();
        ASSERT_TRUE(store->add(full_entry(1)));
        ASSERT_TRUE(store->add(full_entry(2)));
    }
    // Checkpointed into the main file, so the damage below is all there is.
    exec_raw(path, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")});
    GetParam().spoil(path);
    // The spoiled bytes are kept to compare with the copy moved aside.
    const QByteArray spoiled = read_bytes(path);

    // Damage behind a good header shows only when the whole file is read,
    // which the check does after the open.
    HistoryStore store(path);
    OpenReport report = store.open();
    // check is only called when open found nothing wrong; otherwise open's own report is the one
    // checked.
    if (report.state == OpenState::ready) report = store.check();
    ASSERT_EQ(report.state, OpenState::moved_aside) << report.error.text.toStdString();
    // After moving the file aside, the store stays open on a new, empty file.
    EXPECT_TRUE(store.is_open());

    // The damaged file is kept, byte for byte, under the name the user is told.
    EXPECT_EQ(broken_files(path), QStringList{QFileInfo(report.broken_path).fileName()});
    EXPECT_TRUE(QFileInfo(report.broken_path).fileName().startsWith(QStringLiteral("history.sqlite.broken-")));
    // The kept copy must equal the spoiled bytes exactly, not a repaired version of them.
    EXPECT_EQ(read_bytes(report.broken_path), spoiled);

    EXPECT_TRUE(store.list().empty());
    const auto id = store.add(full_entry(3));
    ASSERT_TRUE(id);
    EXPECT_TRUE(store.get(*id));

    // The next start finds the new file healthy.
    store.close();
    // A fresh store on the same path must find the new file healthy and holding only the one test
    // added since.
    HistoryStore next(path);
    EXPECT_EQ(next.open().state, OpenState::ready);
    EXPECT_EQ(next.list().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryDamageTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage found while the program runs (a write that SQLite refuses as
// corrupt) starts over the same way.
TEST_F(HistoryStoreTest, StartingOverKeepsTheOldFileAsideAndWritesOnInANewOne) {
    auto store = open_store();
    ASSERT_TRUE(store->add(full_entry(1)));
    ASSERT_TRUE(store->add(full_entry(2)));
    // start_over is called on a healthy file here. It must still move the file aside and carry on
    // with a new one, as for damage found at open.
    const OpenReport report = store->start_over();
    ASSERT_EQ(report.state, OpenState::moved_aside) << report.error.text.toStdString();
    EXPECT_EQ(broken_files(path), QStringList{QFileInfo(report.broken_path).fileName()});
    EXPECT_TRUE(store->list().empty());
    ASSERT_TRUE(store->add(full_entry(3)));
    EXPECT_EQ(store->list().size(), 1u);
    store->close();
    // The tests of the old file are all in the copy kept aside.
    HistoryStore old(report.broken_path);
    ASSERT_TRUE(old.attach());
    EXPECT_EQ(old.list().size(), 2u);
}

TEST_F(HistoryStoreTest, AFullDiskRefusesTheTestButNotTheNextSmallerOne) {
    HistoryStoreOptions options;
    // max_page_count caps the file's size, so one oversized entry can fill it without a real full
    // disk.
    options.max_page_count = 12;
    auto store = open_store(options);
    HistoryEntry huge = full_entry(1);
    // A single 200,000-character recommendation makes the entry larger than the capped file
    // allows.
    huge.result->recommendations.assign(1, std::string(200'000, 'x'));
    EXPECT_FALSE(store->add(huge));
    EXPECT_EQ(store->last_error().sqlite_code, 13);  // SQLITE_FULL
    // A full file is not damage, so nothing is moved aside and the store keeps writing. The list
    // of 1 shows the refused test left no row behind.
    EXPECT_FALSE(store->last_error().damaged());
    EXPECT_TRUE(store->add(full_entry(2)));
    EXPECT_EQ(store->list().size(), 1u);
    EXPECT_TRUE(broken_files(path).isEmpty());
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeMadeIsUnwritableNotDamaged) {
    // A plain file where the "quorvane" folder should go makes creating the folder impossible.
    write_bytes(dir.path() + QStringLiteral("/quorvane"), "a file where the folder should be");
    HistoryStore store(path);
    const OpenReport report = store.open();
    EXPECT_EQ(report.state, OpenState::unwritable);
    EXPECT_FALSE(report.error.text.isEmpty());
    EXPECT_FALSE(store.is_open());
    // With no file open, list returns nothing and add fails; neither reports the file as damaged.
    EXPECT_TRUE(store.list().empty());
    EXPECT_FALSE(store.add(full_entry(1)));
}

// --- A read-only folder. Root writes anywhere, so as root the checks run in a
// child process of this test program under the "nobody" account.

constexpr const char* READ_ONLY_CHILD_ENV = "QUORVANE_HISTORY_READ_ONLY_DIR";

// Runs either in this test process or in the child started as nobody; both expect the permissions
// set by the test below.
void check_read_only_folder(const QString& folder) {
    // A folder without a history yet: nothing can be created.
    {
        HistoryStore store(folder + QStringLiteral("/empty/history.sqlite"));
        const OpenReport report = store.open();
        EXPECT_EQ(report.state, OpenState::unwritable) << report.error.text.toStdString();
        EXPECT_FALSE(store.add(full_entry(1)));
        // Unwritable must also mean no empty history file was left behind.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/empty/history.sqlite")));
    }
    // A folder with an earlier history: read as it is, never written, and
    // not taken for damage.
    {
        const QString path = folder + QStringLiteral("/kept/history.sqlite");
        const QByteArray before = read_bytes(path);
        HistoryStore store(path);
        const OpenReport report = store.open();
        EXPECT_EQ(report.state, OpenState::read_only) << report.error.text.toStdString();
        EXPECT_FALSE(report.error.damaged());
        EXPECT_EQ(store.list().size(), 1u);
        // A check on a read-only file stays read-only rather than reporting damage.
        EXPECT_EQ(store.check().state, OpenState::read_only);
        EXPECT_FALSE(store.add(full_entry(2)));
        EXPECT_FALSE(store.clear());
        EXPECT_EQ(store.list().size(), 1u);
        EXPECT_TRUE(broken_files(path).isEmpty());
        // The bytes must be unchanged, so neither the open nor the refused writes touched the
        // file.
        EXPECT_EQ(read_bytes(path), before);
        store.close();

        HistoryStore reader(path);
        ASSERT_TRUE(reader.attach()) << reader.last_error().text.toStdString();
        EXPECT_TRUE(reader.read_only());
        EXPECT_EQ(reader.list().size(), 1u);
    }
}

TEST(HistoryReadOnlyFolder, NothingIsWrittenAndNothingIsMovedAside) {
    // When the variable is set, this process is the child started below: it runs the checks on the
    // given folder and returns.
    if (const char* folder = std::getenv(READ_ONLY_CHILD_ENV)) {
        check_read_only_folder(QString::fromLocal8Bit(folder));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.path() + QStringLiteral("/kept/history.sqlite");
    {
        HistoryStore store(kept);
        ASSERT_EQ(store.open().state, OpenState::ready);
        ASSERT_TRUE(store.add(full_entry(1)));
    }
    // Checkpointing and removing the -wal and -shm files leaves everything in the main file, so
    // opening it needs no side file that a read-only folder would forbid.
    exec_raw(kept, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")});
    QFile::remove(kept + QStringLiteral("-wal"));
    QFile::remove(kept + QStringLiteral("-shm"));
    QDir().mkpath(dir.path() + QStringLiteral("/empty"));
    const QByteArray root = dir.path().toLocal8Bit();
    ASSERT_EQ(::chmod((root + "/kept/history.sqlite").constData(), 0444), 0);
    // The empty string is the temporary root itself, so nothing can be created anywhere in the
    // tree.
    for (const char* folder : {"/kept", "/empty", ""}) ASSERT_EQ(::chmod((root + folder).constData(), 0555), 0);

    // Root ignores permission bits, so the writes would succeed. Instead, this same program runs
    // again under nobody, filtered to this suite, with the folder passed in the environment.
    if (::geteuid() == 0) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=HistoryReadOnlyFolder.*")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(READ_ONLY_CHILD_ENV), dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier([] {
            constexpr uid_t NOBODY = 65534;
            // The modifier runs in the child before the program starts. Exiting with 97 when the
            // identity cannot be dropped turns the failure into a nonzero exit code.
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(97);
        });
        child.start();
        ASSERT_TRUE(child.waitForFinished(60'000));
        // Output is merged, so the child's gtest report is printed when it fails.
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    } else {
        check_read_only_folder(dir.path());
    }
    // Write permission is given back to every folder so QTemporaryDir can remove the tree.
    for (const char* folder : {"", "/kept", "/empty"}) ::chmod((root + folder).constData(), 0755);
}

}  // namespace
}  // namespace quorvane
