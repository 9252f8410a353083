/*
 * Runs all history access on two threads, each with its own HistoryStore. The writer opens the
 * file and carries out adds and removals, while the reader answers queries. Callers put jobs on
 * the writes_ or reads_ lane; run_lane takes them under mutex_, marks the lane busy while a job
 * runs and notifies idle_ after each one. Outcomes come back through on_event_ as HistoryEvent
 * values, called on the worker threads. The writer publishes the open state and a file generation
 * that the reader checks, so it can attach again after the file was replaced; the reader waits for
 * the writer's first open before touching the file.
 */
#include "history/history.h"

#include <QFileInfo>

#include <chrono>

#include <utility>

namespace quorvane {

namespace {
constexpr int SQLITE_PERM_CODE = 3;
constexpr int SQLITE_READONLY_CODE = 8;
constexpr int SQLITE_IOERR_CODE = 10;
constexpr int SQLITE_FULL_CODE = 13;
constexpr int SQLITE_CANTOPEN_CODE = 14;

// Codes for a full disk or for an unwritable file get fixed wording; any other code uses the
// store's own text, or "unknown error" when that is empty.
QString reason(const StoreError& error) {
    switch (error.sqlite_code) {
        case SQLITE_FULL_CODE: return QStringLiteral("the disk is full");
        case SQLITE_PERM_CODE:
        case SQLITE_READONLY_CODE:
        case SQLITE_IOERR_CODE:
        case SQLITE_CANTOPEN_CODE: return QStringLiteral("the history file cannot be written");
        default: return error.text.isEmpty() ? QStringLiteral("unknown error") : error.text;
    }
}
}  // namespace

QString moved_aside_message(const QString& broken_path) {
    // Only the file name of the kept copy is shown, not its folder.
    return QStringLiteral("⚠️ The history file was damaged, so a new one was started; the old one was kept as %1.")
        .arg(QFileInfo(broken_path).fileName());
}

QString not_kept_message(const StoreError& error) {
    return QStringLiteral("⚠️ This test was not kept in the history: %1.").arg(reason(error));
}

QString not_changed_message(const StoreError& error) {
    return QStringLiteral("⚠️ The history could not be changed: %1.").arg(reason(error));
}

History::History(QString path, EventHandler on_event, HistoryStoreOptions options)
    : path_(std::move(path)), options_(options), on_event_(std::move(on_event)) {
    // Both threads are started in the body, so every member initialiser has run before either loop
    // reads them.
    writer_ = std::thread([this] { writer_loop(); });
    reader_ = std::thread([this] { reader_loop(); });
}

// stopping_ is set under the lock, so no waiting thread misses it. run_lane leaves only once its
// lane is empty, so jobs still queued run before the joins return; a busy retry, though, gives up
// once stopping_ is set.
History::~History() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    reader_.join();
    writer_.join();
}

void History::enqueue(Lane& lane, Job job) {
    {
        std::lock_guard lock(mutex_);
        lane.jobs.push_back(std::move(job));
    }
    // notify_all is used because both loops and the retry waits all sleep on wake_.
    wake_.notify_all();
}

void History::wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] {
        // Idle means the first open has finished and neither lane has a job queued or running.
        return first_open_done_ && writes_.jobs.empty() && !writes_.busy && reads_.jobs.empty() && !reads_.busy;
    });
}

void History::emit_event(HistoryEvent event) {
    if (on_event_) on_event_(event);
}

void History::report_open(const OpenReport& report) {
    {
        std::lock_guard lock(mutex_);
        open_state_ = report.state;
        open_error_ = report.error.text;
        // A file moved aside raises the generation, so the reader attaches to the new file on its
        // next job.
        if (report.state == OpenState::moved_aside) ++file_generation_;
    }
    if (report.state == OpenState::moved_aside)
        emit_event({HistoryEvent::Kind::moved_aside, moved_aside_message(report.broken_path), 0});
}

void History::open_if_needed(HistoryStore& store) {
    // Tried again for each job: the lock may have gone, the disk may have
    // room again or the folder may have become writable.
    if (!store.is_open()) report_open(store.open());
}

bool History::ensure_writable(HistoryStore& store, HistoryEvent::Kind failure_kind) {
    open_if_needed(store);
    if (store.is_open() && !store.read_only()) return true;
    StoreError error = store.last_error();
    // A read-only store is reported with its own text, and a busy error gets a wording of its own.
    if (store.read_only()) error = {0, QStringLiteral("the history can be read but not written")};
    else if (error.busy()) error.text = QStringLiteral("another program is using the history");
    emit_event({failure_kind,
                failure_kind == HistoryEvent::Kind::not_kept ? not_kept_message(error) : not_changed_message(error),
                0});
    return false;
}

bool History::write_with_retries(HistoryStore& store, const std::function<bool()>& write) {
    constexpr int ATTEMPTS = 3;
    for (int attempt = 1;; ++attempt) {
        if (write()) return true;
        // There are at most 3 attempts, and only a busy store is retried. The 500 ms waits end
        // early, as a failure, once the History is stopping.
        if (!store.last_error().busy() || attempt == ATTEMPTS) return false;
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; })) return false;
    }
}

void History::run_lane(Lane& lane, HistoryStore& store, const std::function<std::optional<Job>()>& idle_work) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            std::optional<Job> extra;
            // Idle work runs with the lock released, and only when the lane is empty and not
            // stopping. A job it returns runs before the lane waits again.
            if (lane.jobs.empty() && !stopping_) {
                lock.unlock();
                extra = idle_work();
                lock.lock();
            }
            if (extra) {
                job = std::move(*extra);
            } else {
                wake_.wait(lock, [&] { return stopping_ || !lane.jobs.empty(); });
                if (lane.jobs.empty()) break;  // stopping, and nothing left to do
                job = std::move(lane.jobs.front());
                lane.jobs.pop_front();
            }
            // The job is taken off the queue and busy is set in the same locked step, so
            // wait_until_idle never sees an empty lane while a job is about to start.
            lane.busy = true;
        }
        job(store);
        {
            std::lock_guard lock(mutex_);
            lane.busy = false;
        }
        // wait_until_idle is woken after every job.
        idle_.notify_all();
    }
}

void History::writer_loop() {
    HistoryStore store(path_, options_);
    // The first open is reported before first_open_done_ is set. The two notifications then wake
    // wait_until_idle and the reader waiting to start.
    report_open(store.open());
    {
        std::lock_guard lock(mutex_);
        first_open_done_ = true;
    }
    idle_.notify_all();
    wake_.notify_all();
    // The check reads the whole file, so it waits until there is nothing to write.
    run_lane(writes_, store, [this, &store]() -> std::optional<Job> {
        // checked_ is touched only here, on the writer thread. The check runs once, the first time
        // the lane is empty while the store is open.
        if (checked_ || !store.is_open()) return std::nullopt;
        checked_ = true;
        return Job([this](HistoryStore& s) { report_open(s.check()); });
    });
}

void History::reader_loop() {
    {
        // The writer's first open migrates or replaces the file; reading
        // before it is done could see the old one.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return first_open_done_ || stopping_; });
    }
    // The reader's store is not opened here; its first job attaches it.
    HistoryStore store(path_, options_);
    run_lane(reads_, store, [] { return std::optional<Job>(); });
}

HistoryReading History::attach_reader(HistoryStore& store) {
    OpenState state;
    unsigned generation;
    HistoryReading how;
    {
        std::lock_guard lock(mutex_);
        state = open_state_;
        generation = file_generation_;
        how.message = open_error_;
    }
    // A file too new to read makes the reader close its store and answer too_new.
    if (state == OpenState::too_new) {
        store.close();
        how.access = HistoryAccess::too_new;
        return how;
    }
    // The reader attaches again when its store is closed or when the writer has started a new file
    // since its last attach.
    if (!store.is_open() || generation != reader_generation_) {
        reader_generation_ = generation;
        store.attach();
    }
    if (store.is_open()) {
        how.access = store.read_only() || state == OpenState::read_only ? HistoryAccess::read_only
                                                                          : HistoryAccess::readable;
        return how;
    }
    how.access = store.last_error().busy() || state == OpenState::busy ? HistoryAccess::busy
                                                                       : HistoryAccess::unavailable;
    return how;
}

void History::add(HistoryEntry entry) {
    enqueue(writes_, [this, entry = std::move(entry)](HistoryStore& store) {
        if (!ensure_writable(store, HistoryEvent::Kind::not_kept)) return;
        std::optional<std::int64_t> id;
        write_with_retries(store, [&] { return (id = store.add(entry)).has_value(); });
        // Damage found only now: start a new file and keep the test there.
        if (!id && store.last_error().damaged()) {
            report_open(store.start_over());
            if (store.is_open()) id = store.add(entry);
        }
        if (id)
            emit_event({HistoryEvent::Kind::stored, {}, *id});
        else
            emit_event({HistoryEvent::Kind::not_kept, not_kept_message(store.last_error()), 0});
    });
}

void History::remove(std::vector<std::int64_t> ids) {
    enqueue(writes_, [this, ids = std::move(ids)](HistoryStore& store) {
        if (!ensure_writable(store, HistoryEvent::Kind::not_changed)) return;
        if (write_with_retries(store, [&] { return store.remove(ids); }))
            emit_event({HistoryEvent::Kind::changed, {}, 0});
        else
            emit_event({HistoryEvent::Kind::not_changed, not_changed_message(store.last_error()), 0});
    });
}

void History::clear(QString done) {
    enqueue(writes_, [this, done = std::move(done)](HistoryStore& store) {
        if (!ensure_writable(store, HistoryEvent::Kind::not_changed)) return;
        if (write_with_retries(store, [&] { return store.clear(); }))
            emit_event({HistoryEvent::Kind::changed, done, 0});
        else
            emit_event({HistoryEvent::Kind::not_changed, not_changed_message(store.last_error()), 0});
    });
}

void History::remove_matching(QString url_filter, std::int64_t up_to_id, QString done) {
    enqueue(writes_, [this, url_filter = std::move(url_filter), up_to_id, done = std::move(done)](HistoryStore& store) {
        if (!ensure_writable(store, HistoryEvent::Kind::not_changed)) return;
        if (write_with_retries(store, [&] { return store.remove_matching(url_filter, up_to_id); }))
            emit_event({HistoryEvent::Kind::changed, done, 0});
        else
            emit_event({HistoryEvent::Kind::not_changed, not_changed_message(store.last_error()), 0});
    });
}

void History::read(ReadJob job) {
    enqueue(reads_, [this, job = std::move(job)](HistoryStore& store) {
        const HistoryReading how = attach_reader(store);
        // The job gets a null store when the history could not be opened, along with the reason in
        // `how`.
        job(store.is_open() ? &store : nullptr, how);
    });
}

// The caller's thread blocks until the reader has run the query. Because of that wait, the
// lambda's references to these locals are used only while the locals exist. When there is no
// store, `otherwise` is returned.
template <typename T>
T History::read_and_wait(std::function<T(HistoryStore&)> query, T otherwise) {
    std::mutex done_mutex;
    std::condition_variable done;
    bool finished = false;
    T answer = std::move(otherwise);
    read([&](HistoryStore* store, const HistoryReading&) {
        if (store) answer = query(*store);
        std::lock_guard lock(done_mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(done_mutex);
    done.wait(lock, [&] { return finished; });
    return answer;
}

// Like the queries after it, this blocks until the reader answers, and gives an empty result when
// the history is unavailable.
std::vector<HistoryRow> History::list(const QString& url_filter) {
    return read_and_wait<std::vector<HistoryRow>>([&](HistoryStore& store) { return store.list(url_filter); }, {});
}

std::optional<HistoryEntry> History::get(std::int64_t id) {
    return read_and_wait<std::optional<HistoryEntry>>([&](HistoryStore& store) { return store.get(id); }, {});
}

std::optional<HistoryEntry> History::previous_completed(const std::string& url, HistoryPlace place) {
    return read_and_wait<std::optional<HistoryEntry>>(
        [&](HistoryStore& store) { return store.previous_completed(url, place); }, {});
}

std::vector<TrendSample> History::trend(const std::string& url, int max_points, HistoryPlace place) {
    return read_and_wait<std::vector<TrendSample>>(
        [&](HistoryStore& store) { return store.trend(url, max_points, place); }, {});
}

}  // namespace quorvane
