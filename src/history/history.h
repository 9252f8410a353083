#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "history/history_store.h"

namespace quorvane {

// What became of a write, reported from the writer thread.
struct HistoryEvent {
    enum class Kind {
        stored,       // a test was kept; `id` is its row
        changed,      // rows were deleted
        moved_aside,  // the file was damaged and a new one started; `message` says so
        not_kept,     // a test could not be stored; `message` says why
        not_changed,  // a deletion failed; `message` says why
    };
    Kind kind = Kind::stored;
    QString message;
    std::int64_t id = 0;
};

// The texts the window shows for the events above.
QString moved_aside_message(const QString& broken_path);
QString not_kept_message(const StoreError& error);
QString not_changed_message(const StoreError& error);

// The history of one program run: writes go through a queue to a thread of
// their own, so a slow or locked disk never holds up the window; reads are
// made on the calling thread through a second connection, which WAL lets read
// while the writer writes.
class History {
public:
    using EventHandler = std::function<void(const HistoryEvent&)>;

    // Starts the writer thread, which opens the file at once (moving a damaged
    // one aside). `on_event` is called on the writer thread.
    History(QString path, EventHandler on_event, HistoryStoreOptions options = {});
    // Stores what is still queued, then stops the writer.
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void add(HistoryEntry entry);
    void remove(std::vector<std::int64_t> ids);
    void clear();
    // Returns once every write queued so far is done.
    void wait_until_idle();

    // Reads. Make them all from one thread (the one that made the first),
    // which owns the reading connection.
    std::vector<HistoryRow> list(const QString& url_filter = {});
    std::optional<HistoryEntry> get(std::int64_t id);
    std::optional<HistoryEntry> previous_completed(const std::string& url, HistoryPlace place);
    std::vector<TrendSample> trend(const std::string& url, int max_points, HistoryPlace place = AFTER_EVERYTHING);

    const QString& path() const { return path_; }

private:
    using Job = std::function<void(HistoryStore&)>;
    void enqueue(Job job);
    void writer_loop();
    // On the writer thread: a usable store, or false after telling why not.
    bool ensure_open(HistoryStore& store, HistoryEvent::Kind failure_kind);
    void report_open(const OpenReport& report);
    void emit_event(HistoryEvent event);
    HistoryStore* reader();

    const QString path_;
    const HistoryStoreOptions options_;
    const EventHandler on_event_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    bool first_open_done_ = false;
    // Bumped each time the writer starts a new file, so the reader reattaches.
    unsigned file_generation_ = 0;

    std::unique_ptr<HistoryStore> reader_;
    unsigned reader_generation_ = 0;

    std::thread writer_;  // last: started once everything above exists
};

}  // namespace quorvane
