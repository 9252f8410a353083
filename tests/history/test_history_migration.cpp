// The schema's migration on real files: a file written by the release of the
// second schema, a generated one of thousands of tests, a third-schema file
// without the URL index; a newer file refused untouched; a new file readable
// by its owner only.

#include <gtest/gtest.h>

#include "core/url_mask.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <set>

namespace quorvane {
namespace {

using history_test::exec_raw;
using history_test::failed_entry;
using history_test::full_entry;
using history_test::raw_user_version;

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the release of the second schema kept: the tests that made
// fixtures/history_v2.sqlite, in the order they were stored.
std::vector<HistoryEntry> released_v2_tests() {
    std::vector<HistoryEntry> tests;
    tests.push_back(full_entry(1, "https://example.test/page"));
    tests.push_back(full_entry(2, "https://user:s3cr%40t@private.test/login?q=1"));
    HistoryEntry not_found = full_entry(3, "https://bücher.test/straße?q=%25_x'\"");
    TestResult& r = *not_found.result;
    r.status_code = 404;
    r.status_reason = "Not Found";
    r.grade = "F";
    r.recommendations.clear();
    r.metrics.latency_measured = true;
    r.metrics.download_measured = false;
    r.metrics.download_speed_mbps = 0;
    r.details.content_encoding = "";
    r.details.http_version = "";
    r.details.reused_connection = false;
    tests.push_back(not_found);
    tests.push_back(failed_entry(1'765'800'010'000, "https://down.test/"));
    tests.push_back(HistoryEntry::failed("http://admin:hunter2@old.test:8080/", "Test failed: Timeout",
                                         "2026-12-15 09:30:00", 1'765'800'020'000));
    tests.push_back(full_entry(4, "https://example.test/page"));
    tests.push_back(full_entry(4, "https://example.test/other"));
    return tests;
}

// A test as a migrated file gives it back: its id, passwords masked.
HistoryEntry as_migrated(HistoryEntry entry, std::int64_t id) {
    entry.id = id;
    entry.url = mask_url_password(entry.url);
    if (entry.result) {
        entry.result->url = mask_url_password(entry.result->url);
        entry.result->details.effective_url = mask_url_password(entry.result->details.effective_url);
    }
    return entry;
}

class HistoryMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/quorvane/history.sqlite");
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    // Every test of the file, read back by id, equals `expected` in order.
    void expect_every_test(HistoryStore& store, const std::vector<HistoryEntry>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto id = static_cast<std::int64_t>(i + 1);
            const std::optional<HistoryEntry> got = store.get(id);
            ASSERT_TRUE(got) << "test " << id << ": " << store.last_error().text.toStdString();
            EXPECT_EQ(*got, as_migrated(expected[i], id)) << "test " << id;
        }
        EXPECT_EQ(store.list().size(), expected.size());
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(HistoryMigrationTest, AFileOfTheReleasedSecondSchemaKeepsEveryTestAndValue) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(HISTORY_FIXTURES_DIR "/history_v2.sqlite"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(raw_user_version(path), 2);

    HistoryStore store(path);
    const OpenReport report = store.open();
    ASSERT_EQ(report.state, OpenState::ready) << report.error.text.toStdString();
    EXPECT_EQ(store.schema_version(), HISTORY_SCHEMA_VERSION);
    expect_every_test(store, released_v2_tests());

    // The order of the list, and the filter's index built for the old rows.
    std::vector<std::int64_t> order;
    for (const HistoryRow& row : store.list()) order.push_back(row.id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{5, 4, 7, 6, 3, 2, 1}));
    ASSERT_EQ(store.list(QStringLiteral("private.test")).size(), 1u);
    EXPECT_EQ(store.list(QStringLiteral("BÜCHER")).size(), 0u) << "only ASCII letters match in either case";
    EXPECT_EQ(store.list(QStringLiteral("bücher")).size(), 1u);
    EXPECT_EQ(store.list(QStringLiteral("%25_x'\"")).size(), 1u);

    // Nothing of the old passwords is left in the file, not even in freed pages.
    store.close();
    const QByteArray bytes = read_bytes(path) + read_bytes(path + QStringLiteral("-wal"));
    EXPECT_FALSE(bytes.contains("s3cr"));
    EXPECT_FALSE(bytes.contains("hunter2"));
}

TEST_F(HistoryMigrationTest, AGeneratedSecondSchemaFileOfThousandsOfTestsKeepsEveryOne) {
    std::vector<HistoryEntry> tests;
    for (int n = 0; n < 3000; ++n) {
        if (n % 7 == 3) {
            tests.push_back(failed_entry(1'765'000'000'000 + n * 1000LL, "https://down" + std::to_string(n % 13) + ".test/"));
        } else {
            const std::string host = n % 5 == 0 ? "ann:pw" + std::to_string(n) + "@site" : "site";
            tests.push_back(full_entry(n, "https://" + host + std::to_string(n % 40) + ".test/p?n=" + std::to_string(n)));
        }
    }
    history_test::write_v2_history(path, tests);

    HistoryStore store(path);
    ASSERT_EQ(store.open().state, OpenState::ready);
    expect_every_test(store, tests);

    // The filter's index holds every old URL: the same rows as a substring match.
    std::size_t expected = 0;
    for (const HistoryEntry& entry : tests) expected += entry.url.find("site17.test") != std::string::npos;
    EXPECT_EQ(store.list(QStringLiteral("site17.test")).size(), expected);
    EXPECT_GT(expected, 0u);
}

// A file of the third schema (the JSON column) has no URL index yet: the
// migration builds it from the rows there.
TEST_F(HistoryMigrationTest, AThirdSchemaFileGetsTheUrlIndexForItsRows) {
    history_test::make_schema(path, 3);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("third"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (int n : {1, 2, 3}) {
            QSqlQuery insert(db);
            ASSERT_TRUE(prepare_insert(insert));
            bind_entry(insert, full_entry(n, n == 2 ? "https://other.test/" : "https://kept" + std::to_string(n) + ".test/"));
            ASSERT_TRUE(insert.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("third"));

    HistoryStore store(path);
    ASSERT_EQ(store.open().state, OpenState::ready);
    EXPECT_EQ(history_test::raw_value(path, QStringLiteral("SELECT count(*) FROM tests_url WHERE tests_url MATCH"
                                                           " '\"kept\"'")),
              QStringLiteral("2"));
    EXPECT_EQ(store.list(QStringLiteral("kept")).size(), 2u);
    EXPECT_EQ(store.list(QStringLiteral("other")).size(), 1u);
}

TEST_F(HistoryMigrationTest, AFileOfANewerVersionIsRefusedAndNotAltered) {
    {
        HistoryStore store(path);
        ASSERT_EQ(store.open().state, OpenState::ready);
        ASSERT_TRUE(store.add(full_entry(1)));
    }
    // As a newer version might leave it: another journal mode, a higher schema.
    exec_raw(path, {QStringLiteral("PRAGMA journal_mode = DELETE"), QStringLiteral("PRAGMA user_version = 99")});
    const QByteArray before = read_bytes(path);

    HistoryStore store(path);
    const OpenReport report = store.open();
    EXPECT_EQ(report.state, OpenState::too_new);
    EXPECT_TRUE(report.error.text.contains(QStringLiteral("newer version"))) << report.error.text.toStdString();
    EXPECT_FALSE(store.is_open());
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

TEST_F(HistoryMigrationTest, ANewFileIsReadableByItsOwnerOnly) {
    HistoryStore store(path);
    ASSERT_EQ(store.open().state, OpenState::ready);
    ASSERT_TRUE(store.add(full_entry(1)));
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
}

}  // namespace
}  // namespace quorvane
