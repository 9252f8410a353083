#pragma once

#include <QString>

class QSqlError;
class QSqlQuery;
class QVariant;

#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_entry.h"
#include "history/history_query.h"

namespace quorvane {

// Where the history lives: $XDG_DATA_HOME/quorvane/history.sqlite
// (~/.local/share/quorvane/history.sqlite by default).
QString default_history_path();

// The SQLite error of the last failed call; code 0 means none.
struct StoreError {
    int sqlite_code = 0;  // primary result code (SQLITE_FULL, SQLITE_CORRUPT, ...)
    QString text;

    // The file is not a database or its pages are damaged: only moving it
    // aside helps.
    bool damaged() const;
    // Another connection holds the lock for longer than the busy timeout.
    bool busy() const;
    explicit operator bool() const { return sqlite_code != 0 || !text.isEmpty(); }
};

struct HistoryStoreOptions {
    int busy_timeout_ms = 5000;
    // Pages the file may grow to; 0 leaves SQLite's own limit. Tests make a
    // full disk with it.
    int max_page_count = 0;
};

enum class OpenState {
    ready,
    moved_aside,  // the old file was damaged, moved to broken_path; a new one is in use
    unwritable,   // the folder or file cannot be written (read-only, full, no permission)
    read_only,    // an existing history that can be read but not written
    busy,         // another program holds the file locked; try again later
    too_new,      // written by a newer version of the program; left untouched
};

struct OpenReport {
    OpenState state = OpenState::unwritable;
    QString broken_path;  // for moved_aside
    StoreError error;
};

// One connection to the history file. Use it on the thread that opened it;
// other threads and processes use their own store on the same file.
class HistoryStore {
public:
    explicit HistoryStore(QString path, HistoryStoreOptions options = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens the file, creating it (readable by its owner only) and its folder,
    // and migrates an older schema. A file that cannot be opened at all is
    // moved aside (with its -wal and -shm files) and a new one started; one
    // that can be read but not written is opened for reading (read_only); one
    // of a newer version is not touched.
    OpenReport open();
    // Reads the whole file for damage (PRAGMA quick_check), which takes a while
    // on a long history; a damaged file is moved aside and a new one started.
    OpenReport check();
    // Opens a file that open() has prepared, for queries, without creating,
    // migrating or moving anything; for reading only where it cannot be written.
    bool attach();
    bool is_open() const;
    bool read_only() const { return read_only_; }
    void close();
    // Moves the file aside after damage was found in use and starts a new one.
    OpenReport start_over();

    const QString& path() const { return path_; }
    const StoreError& last_error() const { return error_; }
    int schema_version();

    // Returns the new entry's id, or nothing with last_error() set.
    std::optional<std::int64_t> add(const HistoryEntry& entry);
    bool remove(const std::vector<std::int64_t>& ids);
    bool clear();
    // Deletes the tests whose URL contains `url_filter`, up to row `up_to_id`.
    bool remove_matching(const QString& url_filter, std::int64_t up_to_id);

    // Newest first; an empty filter lists everything, otherwise the URLs
    // that contain the text (ASCII letters in either case).
    std::vector<HistoryRow> list(const QString& url_filter = {});
    // Up to `limit` rows of `query` after `after` (from the start without it).
    HistoryPage page(const HistoryQuery& query, const std::optional<HistoryKey>& after, int limit);
    // The rows of `query` from the start through `last`, for rows loaded
    // before a change.
    HistoryPage page_through(const HistoryQuery& query, const HistoryKey& last);
    std::optional<HistoryCount> count(const HistoryQuery& query);
    std::optional<HistoryEntry> get(std::int64_t id);
    // The latest completed test of `url` before `place`.
    std::optional<HistoryEntry> previous_completed(const std::string& url, HistoryPlace place);
    // The latest `max_points` completed tests of `url` before `place`, oldest first.
    std::vector<TrendSample> trend(const std::string& url, int max_points, HistoryPlace place = AFTER_EVERYTHING);

private:
    bool connect_file(bool create, bool read_only = false);
    OpenReport prepare();
    OpenReport open_for_reading(OpenReport refused);
    HistoryPage select_page(const HistoryQuery& query, const QString& range, std::vector<QVariant> values,
                            int limit);
    OpenReport move_aside_and_restart();
    bool fail(const QSqlError& error);
    bool require_open();
    bool require_writable();
    // Prepares `sql`, binds `values` in order and runs it; false with
    // last_error() set when any step fails.
    bool run(QSqlQuery& query, const QString& sql, const std::vector<QVariant>& values = {});
    QSqlQuery new_query() const;

    QString path_;
    QString connection_name_;
    HistoryStoreOptions options_;
    StoreError error_;
    bool read_only_ = false;
};

}  // namespace quorvane
