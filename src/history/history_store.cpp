#include "history/history_store.h"

#include "history/history_details.h"
#include "history/history_schema.h"
#include "core/url_mask.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace quorvane {

namespace {

constexpr int SQLITE_CORRUPT_CODE = 11;
constexpr int SQLITE_NOTADB_CODE = 26;
constexpr int SQLITE_BUSY_CODE = 5;
constexpr int SQLITE_LOCKED_CODE = 6;
constexpr int SQLITE_READONLY_CODE = 8;
constexpr int SQLITE_CANTOPEN_CODE = 14;

QString next_connection_name() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("quorvane-history-%1").arg(counter.fetch_add(1));
}

StoreError to_store_error(const QSqlError& error) {
    StoreError out;
    // Extended codes carry the primary one in their low byte.
    out.sqlite_code = error.nativeErrorCode().toInt() & 0xff;
    out.text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (out.sqlite_code == 0 && out.text.isEmpty() && error.isValid()) out.text = QStringLiteral("unknown error");
    return out;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QVariant& value) { return value.toString().toStdString(); }

TestOutcome outcome_from(const QVariant& value) {
    return value.toString() == QLatin1String("completed") ? TestOutcome::completed : TestOutcome::failed;
}

// `q` is positioned on a row selected with ENTRY_SELECT.
constexpr const char* ENTRY_SELECT = "id, tested_at_ms, timestamp, url, outcome, failure_message, details";
std::optional<HistoryEntry> entry_from(const QSqlQuery& q) {
    HistoryEntry entry;
    entry.id = q.value(0).toLongLong();
    entry.tested_at_ms = q.value(1).toLongLong();
    entry.timestamp = ss(q.value(2));
    entry.url = ss(q.value(3));
    entry.outcome = outcome_from(q.value(4));
    entry.failure_message = ss(q.value(5));
    if (!read_entry_details(ss(q.value(6)), entry)) return std::nullopt;
    if (entry.outcome != TestOutcome::completed) entry.result.reset();
    else if (!entry.result) return std::nullopt;
    return entry;
}

constexpr const char* ROW_COLUMNS =
    "id, tested_at_ms, timestamp, url, outcome, grade, grade_color, download_speed_mbps, ttfb_ms, status_code,"
    " status_reason, failure_message";
constexpr int ROW_COLUMN_COUNT = 12;

HistoryRow row_from(const QSqlQuery& q) {
    HistoryRow row;
    row.id = q.value(0).toLongLong();
    row.tested_at_ms = q.value(1).toLongLong();
    row.timestamp = ss(q.value(2));
    row.url = ss(q.value(3));
    row.outcome = outcome_from(q.value(4));
    row.grade = ss(q.value(5));
    row.grade_color = ss(q.value(6));
    row.download_measured = !q.value(7).isNull();
    row.download_speed_mbps = q.value(7).toDouble();
    row.ttfb_ms = q.value(8).toDouble();
    row.status_code = q.value(9).toInt();
    row.status_reason = ss(q.value(10));
    row.failure_message = ss(q.value(11));
    return row;
}

// The value each sort orders by; never NULL, so a page's key compares.
// Grades run from F up to A+; a figure not measured sorts below every
// measured one, a failed test below every completed one.
QString sort_expression(HistorySort sort) {
    switch (sort) {
        case HistorySort::time: return QStringLiteral("tested_at_ms");
        case HistorySort::url: return QStringLiteral("url");
        case HistorySort::grade:
            return QStringLiteral("(CASE grade WHEN 'A+' THEN 6 WHEN 'A' THEN 5 WHEN 'B' THEN 4 WHEN 'C' THEN 3"
                                  " WHEN 'D' THEN 2 WHEN 'F' THEN 1 ELSE 0 END)");
        case HistorySort::download: return QStringLiteral("coalesce(download_speed_mbps, -1)");
        case HistorySort::ttfb: return QStringLiteral("coalesce(ttfb_ms, -1)");
        case HistorySort::status: return QStringLiteral("status_code");
    }
    return QStringLiteral("tested_at_ms");
}

// LIKE treats % and _ as wildcards; a typed one means itself.
QString like_pattern(const QString& text) {
    QString escaped;
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\')) escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The trigram index answers for three characters or more: it proposes the
// rows, and LIKE keeps exactly the substring matches (the index folds case
// beyond ASCII, LIKE only within it). Shorter text is matched by LIKE alone.
constexpr qsizetype TRIGRAM = 3;
// Beyond this many rows proposed by the index, the text is common enough
// that reading rows newest first finds a page of matches sooner.
constexpr int FEW_MATCHES = 2000;
struct FilterClause {
    QString sql;  // empty: no filter
    std::vector<QVariant> values;
};

QString trigram_phrase(const QString& url_filter) {
    QString phrase = url_filter;
    phrase.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

// Each trigram asked costs about 0.3 ms at a million tests. A text longer
// than a URL's usual length is asked about this many of its trigrams, spread
// over it: each answers for the whole text, and a long text rarely has just
// one rare trigram.
constexpr qsizetype TRIGRAMS_ASKED = 64;

// Three characters at a time, each trigram once, at most TRIGRAMS_ASKED.
QStringList trigrams_of(const QString& text) {
    const std::u32string points = text.toStdU32String();
    QStringList trigrams;
    for (std::size_t at = 0; at + TRIGRAM <= points.size(); ++at) {
        const QString trigram = QString::fromStdU32String(points.substr(at, TRIGRAM));
        if (!trigrams.contains(trigram)) trigrams << trigram;
    }
    if (trigrams.size() <= TRIGRAMS_ASKED) return trigrams;
    QStringList spread;
    for (qsizetype n = 0; n < TRIGRAMS_ASKED; ++n)
        spread << trigrams[n * (trigrams.size() - 1) / (TRIGRAMS_ASKED - 1)];
    return spread;
}

QString where(const QStringList& conditions) {
    QStringList present;
    for (const QString& condition : conditions)
        if (!condition.isEmpty()) present << QLatin1Char('(') + condition + QLatin1Char(')');
    return present.isEmpty() ? QString() : QStringLiteral(" WHERE ") + present.join(QLatin1String(" AND "));
}

// Rows after `key` in the query's order ("<" descending, ">" ascending), or
// through it (not after) when `through`.
QString key_condition(const HistoryQuery& query, bool through) {
    const QString e = sort_expression(query.sort);
    const QString after = query.descending ? QStringLiteral("<") : QStringLiteral(">");
    QString condition = QStringLiteral("%1 %2 ? OR (%1 = ? AND (tested_at_ms %2 ? OR (tested_at_ms = ? AND id %2 ?)))")
                            .arg(e, after);
    return through ? QStringLiteral("NOT (%1)").arg(condition) : condition;
}
std::vector<QVariant> key_values(const HistoryKey& key) {
    const QVariant at = QVariant::fromValue<qint64>(key.tested_at_ms);
    return {key.value, key.value, at, at, QVariant::fromValue<qint64>(key.id)};
}

QString order_by(const HistoryQuery& query) {
    const QString direction = query.descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    return QStringLiteral(" ORDER BY %1 %2, tested_at_ms %2, id %2").arg(sort_expression(query.sort), direction);
}

void append(std::vector<QVariant>& to, const std::vector<QVariant>& values) {
    to.insert(to.end(), values.begin(), values.end());
}

// The rows holding the filter's rarest trigram, when it has few. A phrase of
// the whole text would merge the lists of every trigram in it, and in URLs
// most of them ("htt", "://", ".co") are in every row; counting each list only
// until it proves longer than the shortest so far keeps the cost to the
// matches. The rarest one rather than several: LIKE checks the rows anyway.
std::optional<QStringList> rarest_trigram_rows(QSqlQuery& query, const QString& url_filter) {
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM tests_url WHERE tests_url MATCH ? LIMIT ?)")))
        return std::nullopt;
    std::optional<QString> rarest;
    int fewest = FEW_MATCHES + 1;
    for (const QString& trigram : trigrams_of(url_filter)) {
        query.bindValue(0, trigram_phrase(trigram));
        query.bindValue(1, fewest);
        if (!query.exec() || !query.next()) return std::nullopt;
        const int rows = query.value(0).toInt();
        query.finish();
        if (rows >= fewest) continue;
        rarest = trigram;
        fewest = rows;
        if (fewest == 0) return QStringList();
    }
    if (!rarest) return std::nullopt;
    if (!query.prepare(QStringLiteral("SELECT rowid FROM tests_url WHERE tests_url MATCH ?"))) return std::nullopt;
    query.bindValue(0, trigram_phrase(*rarest));
    if (!query.exec()) return std::nullopt;
    QStringList ids;
    while (query.next()) ids << QString::number(query.value(0).toLongLong());
    return ids;
}

// The rows the index proposes for the whole text as a phrase, when they are
// few: for text whose every trigram is common but whose whole is not.
std::optional<QStringList> few_proposed(QSqlQuery& query, const QString& url_filter) {
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT rowid FROM tests_url WHERE tests_url MATCH ? LIMIT ?"))) return std::nullopt;
    query.bindValue(0, trigram_phrase(url_filter));
    query.bindValue(1, FEW_MATCHES + 1);
    if (!query.exec()) return std::nullopt;
    QStringList ids;
    while (query.next()) ids << QString::number(query.value(0).toLongLong());
    if (ids.size() > FEW_MATCHES) return std::nullopt;
    return ids;
}

FilterClause filter_clause(QSqlQuery query, const QString& url_filter) {
    if (url_filter.isEmpty()) return {};
    const QString like = QStringLiteral("url LIKE ? ESCAPE '\\'");
    if (url_filter.toUcs4().size() < TRIGRAM) return {like, {like_pattern(url_filter)}};
    // The ids are the file's own integers, written into the statement as such.
    std::optional<QStringList> ids = rarest_trigram_rows(query, url_filter);
    if (!ids) ids = few_proposed(query, url_filter);
    if (ids)
        return {QStringLiteral("id IN (%1) AND %2").arg(ids->join(QLatin1Char(',')), like), {like_pattern(url_filter)}};
    return {like, {like_pattern(url_filter)}};
}

bool create_owner_only(const QString& path) {
    // SQLite gives its -wal and -shm files the mode of the database file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST;
    ::close(fd);
    return true;
}

}  // namespace

QString default_history_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quorvane/history.sqlite");
}

bool StoreError::damaged() const { return sqlite_code == SQLITE_CORRUPT_CODE || sqlite_code == SQLITE_NOTADB_CODE; }
bool StoreError::busy() const { return sqlite_code == SQLITE_BUSY_CODE || sqlite_code == SQLITE_LOCKED_CODE; }

HistoryStore::HistoryStore(QString path, HistoryStoreOptions options)
    : path_(std::move(path)), connection_name_(next_connection_name()), options_(options) {}

HistoryStore::~HistoryStore() { close(); }

bool HistoryStore::is_open() const {
    return QSqlDatabase::contains(connection_name_) && QSqlDatabase::database(connection_name_, false).isOpen();
}

void HistoryStore::close() {
    if (!QSqlDatabase::contains(connection_name_)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_name_);
}

bool HistoryStore::fail(const QSqlError& error) {
    error_ = to_store_error(error);
    return false;
}

bool HistoryStore::connect_file(bool create, bool read_only) {
    close();
    error_ = {};
    read_only_ = read_only;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_);
    if (!db.isValid()) {
        error_.text = QStringLiteral("the SQLite driver for Qt is not installed");
        return false;
    }
    // SQLite would create a missing file, empty and unmigrated.
    if (!create && !QFileInfo::exists(path_)) {
        error_.text = QStringLiteral("no history file");
        return false;
    }
    if (create && !create_owner_only(path_)) {
        error_ = {SQLITE_CANTOPEN_CODE, QStringLiteral("the history file cannot be created")};
        return false;
    }
    db.setDatabaseName(path_);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.busy_timeout_ms);
    if (read_only) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) return fail(db.lastError());

    QSqlQuery query(db);
    if (options_.max_page_count > 0 &&
        !query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(options_.max_page_count)))
        return fail(query.lastError());
    return true;
}

OpenReport HistoryStore::prepare() {
    // Damage is reported as moved_aside for open() to act on.
    const auto refused = [this] {
        OpenReport report;
        report.state = error_.damaged() ? OpenState::moved_aside
                       : error_.busy()  ? OpenState::busy
                                        : OpenState::unwritable;
        report.error = error_;
        return report;
    };
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        error_ = {0, QStringLiteral("cannot create the folder %1").arg(folder)};
        return refused();
    }
    if (!connect_file(true)) return refused();
    QSqlDatabase db = QSqlDatabase::database(connection_name_, false);

    // A newer version's file is refused before anything below could write to it.
    const int found = schema_version();
    if (found < 0) return refused();
    if (found > HISTORY_SCHEMA_VERSION) {
        OpenReport report;
        error_ = {0, QStringLiteral("the history was written by a newer version of Quorvane (schema %1, this one"
                                    " reads %2); it is left as it is")
                         .arg(found)
                         .arg(HISTORY_SCHEMA_VERSION)};
        report.state = OpenState::too_new;
        report.error = error_;
        return report;
    }

    // WAL lets a second window read while this one writes; NORMAL
    // synchronisation is safe with WAL and spares an fsync per test.
    QSqlQuery pragma(db);
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        fail(pragma.lastError());
        return refused();
    }
    // SQLite answers a journal mode it could not set with the mode it kept.
    if (pragma.exec(QStringLiteral("PRAGMA journal_mode")) && pragma.next() &&
        pragma.value(0).toString() != QLatin1String("wal")) {
        error_ = {SQLITE_READONLY_CODE, QStringLiteral("the history file cannot be written")};
        return refused();
    }
    pragma.finish();

    QSqlError error;
    if (migrate_history(db, error) < 0) {
        fail(error);
        return refused();
    }
    OpenReport report;
    report.state = OpenState::ready;
    return report;
}

OpenReport HistoryStore::open_for_reading(OpenReport refused) {
    // Without write access the WAL's index cannot be made; as nothing else can
    // write here either, the file is read as it stands.
    for (const bool immutable : {false, true}) {
        if (immutable) {
            close();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_);
            db.setDatabaseName(QStringLiteral("file:%1?immutable=1")
                                   .arg(QString::fromUtf8(QUrl::toPercentEncoding(path_, "/"))));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            if (!db.open()) continue;
            read_only_ = true;
        } else if (!connect_file(false, true)) {
            continue;
        }
        if (schema_version() == HISTORY_SCHEMA_VERSION) {
            QSqlQuery probe = new_query();
            if (probe.exec(QStringLiteral("SELECT count(*) FROM tests"))) {
                OpenReport report;
                report.state = OpenState::read_only;
                report.error = refused.error;
                return report;
            }
        }
    }
    close();
    return refused;
}

OpenReport HistoryStore::open() {
    OpenReport report = prepare();
    // SQLite answers "busy" at once, without waiting, where waiting could
    // deadlock (two connections switching a new file to WAL together); the
    // open is tried again for as long as a wait for the lock would last.
    QElapsedTimer waited;
    waited.start();
    while (report.state == OpenState::busy && waited.elapsed() < options_.busy_timeout_ms) {
        close();
        QThread::msleep(20);
        report = prepare();
    }
    // prepare() says moved_aside for damage it found but did not act on yet.
    if (report.state == OpenState::moved_aside) return move_aside_and_restart();
    if (report.state == OpenState::unwritable && QFileInfo(path_).size() > 0) report = open_for_reading(report);
    if (report.state != OpenState::ready && report.state != OpenState::read_only) close();
    return report;
}

OpenReport HistoryStore::check() {
    OpenReport report;
    report.state = read_only_ ? OpenState::read_only : OpenState::ready;
    if (!require_open()) {
        report.state = OpenState::unwritable;
        report.error = error_;
        return report;
    }
    QSqlQuery check = new_query();
    const bool ran = check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next();
    if (!ran) fail(check.lastError());
    else if (check.value(0).toString() != QLatin1String("ok")) error_ = {SQLITE_CORRUPT_CODE, check.value(0).toString()};
    check.finish();
    // A read-only history is shown as it is: there is no new one to start.
    if (error_.damaged() && !read_only_) return move_aside_and_restart();
    report.error = error_;
    return report;
}

OpenReport HistoryStore::start_over() { return move_aside_and_restart(); }

OpenReport HistoryStore::move_aside_and_restart() {
    close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString broken = path_ + QStringLiteral(".broken-") + stamp;
    for (int n = 2; QFileInfo::exists(broken); ++n)
        broken = path_ + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path_, broken)) {
        OpenReport report;
        error_ = {0, QStringLiteral("the damaged history file could not be moved aside")};
        report.error = error_;
        return report;
    }
    // A journal left beside the old file would be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = path_ + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::rename(side, broken + QLatin1String(suffix))) QFile::remove(side);
    }
    OpenReport report = prepare();
    if (report.state == OpenState::ready) {
        report.state = OpenState::moved_aside;
        report.broken_path = broken;
    } else {
        if (report.state == OpenState::moved_aside) report.state = OpenState::unwritable;
        close();
    }
    return report;
}

bool HistoryStore::attach() {
    if (connect_file(false)) {
        const int version = schema_version();
        if (version == HISTORY_SCHEMA_VERSION) return true;
        if (version >= 0 || error_.busy()) {
            if (version >= 0) error_ = {0, QStringLiteral("the history file has schema %1").arg(version)};
            close();
            return false;
        }
    }
    if (!QFileInfo::exists(path_)) return false;
    const StoreError why = error_;
    OpenReport refused;
    refused.error = why;
    return open_for_reading(refused).state == OpenState::read_only;
}

int HistoryStore::schema_version() {
    QSqlQuery query(QSqlDatabase::database(connection_name_, false));
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        fail(query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}

bool HistoryStore::require_open() {
    if (is_open()) return true;
    error_ = {0, QStringLiteral("the history file is not open")};
    return false;
}

bool HistoryStore::require_writable() {
    if (!require_open()) return false;
    if (!read_only_) return true;
    error_ = {SQLITE_READONLY_CODE, QStringLiteral("the history can be read but not written")};
    return false;
}

bool HistoryStore::run(QSqlQuery& query, const QString& sql, const std::vector<QVariant>& values) {
    error_ = {};
    if (!require_open()) return false;
    query.setForwardOnly(true);
    if (!query.prepare(sql)) return fail(query.lastError());
    for (std::size_t i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
    return query.exec() || fail(query.lastError());
}

QSqlQuery HistoryStore::new_query() const { return QSqlQuery(QSqlDatabase::database(connection_name_, false)); }

std::optional<std::int64_t> HistoryStore::add(const HistoryEntry& entry) {
    error_ = {};
    if (!require_writable()) return std::nullopt;
    QSqlQuery query = new_query();
    if (!prepare_insert(query)) {
        fail(query.lastError());
        return std::nullopt;
    }
    bind_entry(query, entry);
    if (!query.exec()) {
        fail(query.lastError());
        return std::nullopt;
    }
    return query.lastInsertId().toLongLong();
}

bool HistoryStore::remove(const std::vector<std::int64_t>& ids) {
    error_ = {};
    if (!require_writable()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_name_, false);
    if (!db.transaction()) return fail(db.lastError());
    QSqlQuery query(db);
    bool ok = true;
    for (std::size_t i = 0; ok && i < ids.size(); ++i)
        ok = run(query, QStringLiteral("DELETE FROM tests WHERE id = ?"), {QVariant::fromValue<qint64>(ids[i])});
    if (ok && db.commit()) return true;
    if (ok) fail(db.lastError());
    db.rollback();
    return false;
}

bool HistoryStore::clear() {
    error_ = {};
    if (!require_writable()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_name_, false);
    QSqlError error;
    return delete_all_tests(db, error) || fail(error);
}

bool HistoryStore::remove_matching(const QString& url_filter, std::int64_t up_to_id) {
    if (!require_writable()) return false;
    const FilterClause filter = filter_clause(new_query(), url_filter);
    std::vector<QVariant> values = filter.values;
    values.push_back(QVariant::fromValue<qint64>(up_to_id));
    QSqlQuery query = new_query();
    return run(query, QStringLiteral("DELETE FROM tests") + where({filter.sql, QStringLiteral("id <= ?")}), values);
}

std::vector<HistoryRow> HistoryStore::list(const QString& url_filter) {
    HistoryQuery query;
    query.url_filter = url_filter;
    return select_page(query, {}, {}, 0).rows;
}

HistoryPage HistoryStore::page(const HistoryQuery& query, const std::optional<HistoryKey>& after, int limit) {
    if (!after) return select_page(query, {}, {}, limit);
    return select_page(query, key_condition(query, false), key_values(*after), limit);
}

HistoryPage HistoryStore::page_through(const HistoryQuery& query, const HistoryKey& last) {
    return select_page(query, key_condition(query, true), key_values(last), 0);
}

HistoryPage HistoryStore::select_page(const HistoryQuery& query, const QString& range, std::vector<QVariant> values,
                                      int limit) {
    HistoryPage page;
    const FilterClause filter = filter_clause(new_query(), query.url_filter);
    std::vector<QVariant> all = filter.values;
    append(all, values);
    QString sql = QStringLiteral("SELECT %1, %2 FROM tests")
                      .arg(QLatin1String(ROW_COLUMNS), sort_expression(query.sort)) +
                  where({filter.sql, range}) + order_by(query);
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        all.push_back(limit);
    }
    QSqlQuery q = new_query();
    if (!run(q, sql, all)) return page;
    while (q.next()) {
        page.rows.push_back(row_from(q));
        page.keys.push_back({q.value(ROW_COLUMN_COUNT), page.rows.back().tested_at_ms, page.rows.back().id});
    }
    if (q.lastError().isValid()) fail(q.lastError());
    page.complete = !error_ && (limit <= 0 || static_cast<int>(page.rows.size()) < limit);
    return page;
}

std::optional<HistoryCount> HistoryStore::count(const HistoryQuery& query) {
    const FilterClause filter = filter_clause(new_query(), query.url_filter);
    QSqlQuery q = new_query();
    if (!run(q, QStringLiteral("SELECT count(*), coalesce(max(id), 0) FROM tests") + where({filter.sql}),
             filter.values) ||
        !q.next())
        return std::nullopt;
    return HistoryCount{q.value(0).toLongLong(), q.value(1).toLongLong()};
}

std::optional<HistoryEntry> HistoryStore::get(std::int64_t id) {
    QSqlQuery query = new_query();
    if (!run(query, QStringLiteral("SELECT %1 FROM tests WHERE id = ?").arg(QLatin1String(ENTRY_SELECT)),
             {QVariant::fromValue<qint64>(id)}) ||
        !query.next())
        return std::nullopt;
    return entry_from(query);
}

namespace {
// The condition and values that keep a query's rows before `place`.
constexpr const char* BEFORE_PLACE = "(tested_at_ms < ? OR (tested_at_ms = ? AND id < ?))";
std::vector<QVariant> before_values(HistoryPlace place) {
    const QVariant at = QVariant::fromValue<qint64>(place.tested_at_ms);
    return {at, at, QVariant::fromValue<qint64>(place.id)};
}
}  // namespace

std::optional<HistoryEntry> HistoryStore::previous_completed(const std::string& url, HistoryPlace place) {
    QSqlQuery query = new_query();
    const QString sql = QStringLiteral("SELECT %1 FROM tests WHERE url = ? AND outcome = 'completed' AND %2"
                                       " ORDER BY tested_at_ms DESC, id DESC LIMIT 1")
                            .arg(QLatin1String(ENTRY_SELECT), QLatin1String(BEFORE_PLACE));
    std::vector<QVariant> values = before_values(place);
    values.insert(values.begin(), qs(mask_url_password(url)));
    if (!run(query, sql, values) || !query.next()) return std::nullopt;
    return entry_from(query);
}

std::vector<TrendSample> HistoryStore::trend(const std::string& url, int max_points, HistoryPlace place) {
    std::vector<TrendSample> samples;
    QSqlQuery query = new_query();
    std::vector<QVariant> values = before_values(place);
    values.insert(values.begin(), qs(mask_url_password(url)));
    values.push_back(max_points);
    if (!run(query,
             QStringLiteral("SELECT tested_at_ms, download_speed_mbps, ttfb_ms, network_load_ms"
                            " FROM tests WHERE url = ? AND outcome = 'completed' AND %1"
                            " ORDER BY tested_at_ms DESC, id DESC LIMIT ?")
                 .arg(QLatin1String(BEFORE_PLACE)),
             values))
        return samples;
    while (query.next()) {
        TrendSample sample;
        sample.epoch_seconds = query.value(0).toLongLong() / 1000;
        if (!query.value(1).isNull()) sample.download_mbps = query.value(1).toDouble();
        if (const double ttfb = query.value(2).toDouble(); ttfb > 0.0) sample.ttfb_ms = ttfb;
        if (!query.value(3).isNull()) sample.network_load_ms = query.value(3).toDouble();
        samples.push_back(sample);
    }
    return {samples.rbegin(), samples.rend()};
}

HistoryEntry HistoryEntry::completed(TestResult result, std::int64_t tested_at_ms) {
    HistoryEntry entry;
    entry.tested_at_ms = tested_at_ms;
    entry.timestamp = result.timestamp;
    entry.url = result.url;
    entry.outcome = TestOutcome::completed;
    entry.result = std::move(result);
    return entry;
}

HistoryEntry HistoryEntry::failed(std::string url, std::string message, std::string timestamp,
                                  std::int64_t tested_at_ms) {
    HistoryEntry entry;
    entry.tested_at_ms = tested_at_ms;
    entry.timestamp = std::move(timestamp);
    entry.url = std::move(url);
    entry.outcome = TestOutcome::failed;
    entry.failure_message = std::move(message);
    return entry;
}

}  // namespace quorvane
