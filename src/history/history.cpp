#include "history/history.h"

#include <QFileInfo>

#include <utility>

namespace quorvane {

namespace {
constexpr int SQLITE_PERM_CODE = 3;
constexpr int SQLITE_READONLY_CODE = 8;
constexpr int SQLITE_IOERR_CODE = 10;
constexpr int SQLITE_FULL_CODE = 13;
constexpr int SQLITE_CANTOPEN_CODE = 14;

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
    writer_ = std::thread([this] { writer_loop(); });
}

History::~History() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void History::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void History::wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return first_open_done_ && jobs_.empty() && !busy_; });
}

void History::emit_event(HistoryEvent event) {
    if (on_event_) on_event_(event);
}

void History::report_open(const OpenReport& report) {
    if (report.state != OpenState::moved_aside) return;
    {
        std::lock_guard lock(mutex_);
        ++file_generation_;
    }
    emit_event({HistoryEvent::Kind::moved_aside, moved_aside_message(report.broken_path), 0});
}

bool History::ensure_open(HistoryStore& store, HistoryEvent::Kind failure_kind) {
    if (store.is_open()) return true;
    // Tried again for each write: the disk may have room again or the folder
    // may have become writable.
    const OpenReport report = store.open();
    report_open(report);
    if (store.is_open()) return true;
    emit_event({failure_kind,
                failure_kind == HistoryEvent::Kind::not_kept ? not_kept_message(report.error)
                                                             : not_changed_message(report.error),
                0});
    return false;
}

void History::writer_loop() {
    HistoryStore store(path_, options_);
    report_open(store.open());
    {
        std::lock_guard lock(mutex_);
        first_open_done_ = true;
    }
    idle_.notify_all();

    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, and nothing left to store
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        job(store);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

void History::add(HistoryEntry entry) {
    enqueue([this, entry = std::move(entry)](HistoryStore& store) {
        if (!ensure_open(store, HistoryEvent::Kind::not_kept)) return;
        auto id = store.add(entry);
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
    enqueue([this, ids = std::move(ids)](HistoryStore& store) {
        if (!ensure_open(store, HistoryEvent::Kind::not_changed)) return;
        if (store.remove(ids))
            emit_event({HistoryEvent::Kind::changed, {}, 0});
        else
            emit_event({HistoryEvent::Kind::not_changed, not_changed_message(store.last_error()), 0});
    });
}

void History::clear() {
    enqueue([this](HistoryStore& store) {
        if (!ensure_open(store, HistoryEvent::Kind::not_changed)) return;
        if (store.clear())
            emit_event({HistoryEvent::Kind::changed, {}, 0});
        else
            emit_event({HistoryEvent::Kind::not_changed, not_changed_message(store.last_error()), 0});
    });
}

HistoryStore* History::reader() {
    unsigned generation = 0;
    {
        // The writer's first open migrates or replaces the file; reading
        // before it is done could see the old one.
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return first_open_done_; });
        generation = file_generation_;
    }
    if (!reader_) reader_ = std::make_unique<HistoryStore>(path_, options_);
    if (reader_->is_open() && reader_generation_ == generation) return reader_.get();
    reader_generation_ = generation;
    return reader_->attach() ? reader_.get() : nullptr;
}

std::vector<HistoryRow> History::list(const QString& url_filter) {
    HistoryStore* store = reader();
    return store ? store->list(url_filter) : std::vector<HistoryRow>{};
}

std::optional<HistoryEntry> History::get(std::int64_t id) {
    HistoryStore* store = reader();
    return store ? store->get(id) : std::nullopt;
}

std::optional<HistoryEntry> History::previous_completed(const std::string& url, HistoryPlace place) {
    HistoryStore* store = reader();
    return store ? store->previous_completed(url, place) : std::nullopt;
}

std::vector<TrendSample> History::trend(const std::string& url, int max_points, HistoryPlace place) {
    HistoryStore* store = reader();
    return store ? store->trend(url, max_points, place) : std::vector<TrendSample>{};
}

}  // namespace quorvane
