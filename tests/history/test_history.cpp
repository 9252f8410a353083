// History: writes on their own thread, the events the window is told, and
// reads beside the writer.

#include <gtest/gtest.h>

#include "history/history.h"
#include "history_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

namespace quorvane {
namespace {

using history_test::failed_entry;
using history_test::full_entry;
using Kind = HistoryEvent::Kind;

// Events arrive on the writer thread.
class EventLog {
public:
    History::EventHandler handler() {
        return [this](const HistoryEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    std::vector<HistoryEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Kind> kinds() {
        std::vector<Kind> out;
        for (const auto& event : events()) out.push_back(event.kind);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<HistoryEvent> events_;
};

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/quorvane/history.sqlite");
    }
    QTemporaryDir dir;
    QString path;
    EventLog log;
};

TEST_F(HistoryTest, QueuedTestsAreStoredAndEachIsReported) {
    History history(path, log.handler());
    history.add(full_entry(1));
    history.add(failed_entry(1'765'900'000'000));
    history.add(full_entry(2));
    history.wait_until_idle();

    const auto events = log.events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) EXPECT_EQ(event.kind, Kind::stored);
    const auto rows = history.list();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, TestOutcome::failed);  // the latest
    EXPECT_EQ(rows[0].id, events[1].id);
    EXPECT_EQ(history.get(events[2].id)->result, full_entry(2).result);
    EXPECT_EQ(history.previous_completed(full_entry(2).url, AFTER_EVERYTHING)->id, events[2].id);
    EXPECT_EQ(history.trend(full_entry(2).url, 10).size(), 2u);
}

TEST_F(HistoryTest, ClosingStoresWhatIsStillQueued) {
    {
        History history(path, log.handler());
        for (int n = 0; n < 40; ++n) history.add(full_entry(n));
    }
    HistoryStore store(path);
    ASSERT_TRUE(store.attach());
    EXPECT_EQ(store.list().size(), 40u);
    EXPECT_EQ(log.kinds(), std::vector<Kind>(40, Kind::stored));
}

// Another window holds the write lock: add() must come back at once and the
// test be stored when the lock goes, not hold up the caller meanwhile.
TEST_F(HistoryTest, AddingNeverWaitsForTheDatabase) {
    HistoryStoreOptions options;
    options.busy_timeout_ms = 60'000;  // only a guard against a hang
    History history(path, log.handler(), options);
    history.wait_until_idle();

    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-window"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << lock.lastError().text().toStdString();

        history.add(full_entry(1));
        EXPECT_TRUE(log.events().empty());
        EXPECT_TRUE(history.list().empty());  // WAL: reading goes on meanwhile

        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-window"));
    history.wait_until_idle();
    EXPECT_EQ(log.kinds(), std::vector<Kind>{Kind::stored});
    EXPECT_EQ(history.list().size(), 1u);
}

TEST_F(HistoryTest, ADamagedFileIsReportedOnceAndTheNewOneUsed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x7f'));
    }
    History history(path, log.handler());
    history.add(full_entry(1));
    history.add(full_entry(2));
    history.wait_until_idle();

    const auto events = log.events();
    ASSERT_EQ(log.kinds(), (std::vector<Kind>{Kind::moved_aside, Kind::stored, Kind::stored}));
    const QStringList broken =
        QFileInfo(path).dir().entryList({QStringLiteral("history.sqlite.broken-*")}, QDir::Files);
    ASSERT_EQ(broken.size(), 1);
    EXPECT_EQ(events[0].message,
              QStringLiteral("⚠️ The history file was damaged, so a new one was started; the old one was kept as ") +
                  broken[0] + QStringLiteral("."));
    EXPECT_EQ(history.list().size(), 2u);
}

TEST_F(HistoryTest, AnUnwritableFolderReportsEveryTestAsNotKept) {
    QFile blocker(dir.path() + QStringLiteral("/quorvane"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    History history(path, log.handler());
    history.add(full_entry(1));
    history.add(full_entry(2));
    history.remove({1});
    history.wait_until_idle();

    const auto events = log.events();
    ASSERT_EQ(log.kinds(), (std::vector<Kind>{Kind::not_kept, Kind::not_kept, Kind::not_changed}));
    EXPECT_TRUE(events[0].message.startsWith(QStringLiteral("⚠️ This test was not kept in the history: ")))
        << events[0].message.toStdString();
    EXPECT_TRUE(events[2].message.startsWith(QStringLiteral("⚠️ The history could not be changed: ")));
    EXPECT_TRUE(history.list().empty());
    EXPECT_FALSE(history.get(1));
}

TEST_F(HistoryTest, AFullDiskSaysSo) {
    HistoryStoreOptions options;
    options.max_page_count = 12;
    History history(path, log.handler(), options);
    HistoryEntry huge = full_entry(1);
    huge.result->recommendations.assign(1, std::string(200'000, 'x'));
    history.add(huge);
    history.add(full_entry(2));
    history.wait_until_idle();

    const auto events = log.events();
    ASSERT_EQ(log.kinds(), (std::vector<Kind>{Kind::not_kept, Kind::stored}));
    EXPECT_EQ(events[0].message, QStringLiteral("⚠️ This test was not kept in the history: the disk is full."));
}

TEST_F(HistoryTest, DeletingAndClearingAreReported) {
    History history(path, log.handler());
    for (int n = 1; n <= 3; ++n) history.add(full_entry(n));
    history.wait_until_idle();
    const auto stored = log.events();
    history.remove({stored[0].id, stored[2].id});
    history.wait_until_idle();
    ASSERT_EQ(history.list().size(), 1u);
    EXPECT_EQ(history.list()[0].id, stored[1].id);
    history.clear();
    history.wait_until_idle();
    EXPECT_TRUE(history.list().empty());
    EXPECT_EQ(log.kinds(), (std::vector<Kind>{Kind::stored, Kind::stored, Kind::stored, Kind::changed, Kind::changed}));
}

TEST(HistoryPath, FollowsXdgDataHome) {
    QTemporaryDir data_home;
    ASSERT_TRUE(data_home.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data_home.path().toLocal8Bit());
    EXPECT_EQ(default_history_path(), data_home.path() + QStringLiteral("/quorvane/history.sqlite"));
    if (had)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace quorvane
