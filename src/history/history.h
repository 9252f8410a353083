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
        changed,      // rows were deleted; `message`, when set, says what was
        moved_aside,  // the file was damaged and a new one started; `message` says so
        not_kept,     // a test could not be stored; `message` says why
        not_changed,  // a deletion failed; `message` says why
    };
    Kind kind = Kind::stored;
    QString message;
    std::int64_t id = 0;
};

// How the history could be read just now, for the window to say.
enum class HistoryAccess {
    readable,
    read_only,    // what it holds is shown, but nothing can be kept or deleted
    busy,         // another program holds it locked; try again shortly
    unavailable,  // no history file could be opened (it is empty)
    too_new,      // written by a newer version; `message` says so
};
struct HistoryReading {
    HistoryAccess access = HistoryAccess::unavailable;
    QString message;
};

// The texts the window shows for the events above.
QString moved_aside_message(const QString& broken_path);
QString not_kept_message(const StoreError& error);
QString not_changed_message(const StoreError& error);

// The history of one program run. Two threads of its own do all the work, so
// a slow, locked or long history never holds up the window: the writer opens
// the file and makes the writes in the order they were asked for, the reader
// makes the reads through a second connection, which WAL lets read while the
// writer writes. Replies come on the reader's thread; the window hands them
// to its own.
class History {
public:
    using EventHandler = std::function<void(const HistoryEvent&)>;
    // Runs on the history's thread with the open store, or with none when the
    // history cannot be read now (`how` says why).
    using ReadJob = std::function<void(HistoryStore* store, const HistoryReading& how)>;

    // Starts the history's thread, which opens the file at once (moving a
    // damaged one aside) and, once nothing else waits, reads it through for
    // damage. `on_event` is called on that thread.
    History(QString path, EventHandler on_event, HistoryStoreOptions options = {});
    // Stores what is still queued, then stops the thread.
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void add(HistoryEntry entry);
    void remove(std::vector<std::int64_t> ids);
    // `done` is the message of the event that reports the deletion.
    void clear(QString done = {});
    // Deletes the tests a filter shows, those counted up to row `up_to_id`.
    void remove_matching(QString url_filter, std::int64_t up_to_id, QString done = {});
    void read(ReadJob job);
    // Returns once everything queued so far is done.
    void wait_until_idle();

    // Reads that wait for the history's thread: for tests and tools, never
    // for the window's own thread.
    std::vector<HistoryRow> list(const QString& url_filter = {});
    std::optional<HistoryEntry> get(std::int64_t id);
    std::optional<HistoryEntry> previous_completed(const std::string& url, HistoryPlace place);
    std::vector<TrendSample> trend(const std::string& url, int max_points, HistoryPlace place = AFTER_EVERYTHING);

    const QString& path() const { return path_; }

private:
    using Job = std::function<void(HistoryStore&)>;
    struct Lane {
        std::deque<Job> jobs;
        bool busy = false;
    };
    void enqueue(Lane& lane, Job job);
    void writer_loop();
    void reader_loop();
    // Runs the jobs of `lane` until stopping, with `idle_work` run whenever
    // the lane has nothing else to do and asks for it.
    void run_lane(Lane& lane, HistoryStore& store, const std::function<std::optional<Job>()>& idle_work);
    // On the writer's thread: opens the file when it is not open yet.
    void open_if_needed(HistoryStore& store);
    // On the reader's thread: the reading connection, attached to the file the
    // writer opened, and how the history can be read.
    HistoryReading attach_reader(HistoryStore& store);
    // A usable store for a write, or false after telling why not.
    bool ensure_writable(HistoryStore& store, HistoryEvent::Kind failure_kind);
    // Runs `write` again while another program holds the file locked, a few times.
    bool write_with_retries(HistoryStore& store, const std::function<bool()>& write);
    void report_open(const OpenReport& report);
    void emit_event(HistoryEvent event);
    template <typename T>
    T read_and_wait(std::function<T(HistoryStore&)> query, T otherwise);

    const QString path_;
    const HistoryStoreOptions options_;
    const EventHandler on_event_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Lane writes_;
    Lane reads_;
    bool stopping_ = false;
    bool first_open_done_ = false;
    // The writer's last attempt to open the file, for the reader to go by.
    OpenState open_state_ = OpenState::unwritable;
    QString open_error_;
    // Bumped each time the writer opens a new file, so the reader reattaches.
    unsigned file_generation_ = 0;
    unsigned reader_generation_ = 0;
    bool checked_ = false;

    // Last: started once everything above exists.
    std::thread writer_;
    std::thread reader_;
};

}  // namespace quorvane
