#include "history/history_store.h"

#include "history/history_schema.h"

#include "core/presentation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <utility>

namespace quorvane {

namespace {

constexpr int SQLITE_CORRUPT_CODE = 11;
constexpr int SQLITE_NOTADB_CODE = 26;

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

const char* outcome_name(TestOutcome outcome) {
    return outcome == TestOutcome::completed ? "completed" : "failed";
}
TestOutcome outcome_from(const QVariant& value) {
    return value.toString() == QLatin1String("completed") ? TestOutcome::completed : TestOutcome::failed;
}

QString recommendations_json(const std::vector<std::string>& lines) {
    QJsonArray array;
    for (const auto& line : lines) array.append(qs(line));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
std::vector<std::string> recommendations_from(const QVariant& value) {
    std::vector<std::string> lines;
    for (const auto& item : QJsonDocument::fromJson(value.toString().toUtf8()).array())
        lines.push_back(item.toString().toStdString());
    return lines;
}

// Every column of an entry, in the order add() binds them and get() reads them.
constexpr const char* ENTRY_COLUMNS =
    "tested_at_ms, timestamp, url, outcome, failure_message, failure_sentence, ip_address, status_code, grade, grade_color,"
    " server_info, recommendations, download_speed_mbps, upload_speed_mbps, latency_ms, jitter_ms,"
    " dns_time_ms, connect_time_ms, ssl_time_ms, ttfb_ms, total_time_ms, page_size_mb, requests_per_second,"
    " latency_measured, download_measured, status_reason, phase_dns_ms, phase_connect_ms, phase_tls_ms,"
    " phase_wait_ms, phase_download_ms, phase_redirect_ms, redirect_count, http_version, remote_ip,"
    " remote_port, reused_connection, effective_url, content_encoding, network_bytes";
constexpr int ENTRY_COLUMN_COUNT = 40;

constexpr const char* ROW_COLUMNS =
    "id, tested_at_ms, timestamp, url, outcome, grade, grade_color, download_speed_mbps, download_measured,"
    " ttfb_ms, status_code, status_reason, failure_message";

std::vector<QVariant> entry_values(const HistoryEntry& entry) {
    static const TestResult empty("", "", "", 0, SpeedMetrics{}, "", "");
    const TestResult& r = entry.result ? *entry.result : empty;
    const SpeedMetrics& m = r.metrics;
    const TransferDetails& d = r.details;
    return {
        QVariant::fromValue<qint64>(entry.tested_at_ms), qs(entry.timestamp), qs(entry.url),
        QString::fromLatin1(outcome_name(entry.outcome)), qs(entry.failure_message), qs(entry.failure_sentence),
        qs(text_or_unknown(r.ip_address)),
        r.status_code, qs(r.grade), qs(r.grade_color), qs(text_or_unknown(r.server_info)), recommendations_json(r.recommendations),
        m.download_speed_mbps, m.upload_speed_mbps, m.latency_ms, m.jitter_ms, m.dns_time_ms, m.connect_time_ms,
        m.ssl_time_ms, m.ttfb_ms, m.total_time_ms, m.page_size_mb, m.requests_per_second,
        int(m.latency_measured), int(m.download_measured), qs(r.status_reason), d.dns_ms, d.connect_ms, d.tls_ms,
        d.wait_ms, d.download_ms, d.redirect_ms, d.redirect_count, qs(d.http_version), qs(d.remote_ip),
        d.remote_port, int(d.reused_connection), qs(d.effective_url), qs(d.content_encoding),
        QVariant::fromValue<qint64>(static_cast<qint64>(d.network_bytes)),
    };
}

// `q` is positioned on a row selected with "id, " + ENTRY_COLUMNS.
HistoryEntry entry_from(const QSqlQuery& q) {
    int c = 0;
    auto next = [&q, &c] { return q.value(c++); };
    HistoryEntry entry;
    entry.id = next().toLongLong();
    entry.tested_at_ms = next().toLongLong();
    entry.timestamp = ss(next());
    entry.url = ss(next());
    entry.outcome = outcome_from(next());
    entry.failure_message = ss(next());
    entry.failure_sentence = ss(next());
    const std::string ip = ss(next());
    const int status_code = next().toInt();
    const std::string grade = ss(next());
    const std::string grade_color = ss(next());
    const std::string server = ss(next());
    std::vector<std::string> recommendations = recommendations_from(next());
    SpeedMetrics m;
    for (double* field : {&m.download_speed_mbps, &m.upload_speed_mbps, &m.latency_ms, &m.jitter_ms,
                          &m.dns_time_ms, &m.connect_time_ms, &m.ssl_time_ms, &m.ttfb_ms, &m.total_time_ms,
                          &m.page_size_mb, &m.requests_per_second})
        *field = next().toDouble();
    m.latency_measured = next().toInt() != 0;
    m.download_measured = next().toInt() != 0;
    if (entry.outcome != TestOutcome::completed) return entry;

    // Kept as shown: "Unknown" is no address and no server.
    const auto known = [](const std::string& text) {
        return text == UNKNOWN_TEXT ? std::nullopt : std::optional<std::string>(text);
    };
    TestResult result(entry.url, entry.timestamp, known(ip), status_code, m, grade, grade_color, known(server),
                      std::move(recommendations));
    result.status_reason = ss(next());
    TransferDetails& d = result.details;
    for (double* field : {&d.dns_ms, &d.connect_ms, &d.tls_ms, &d.wait_ms, &d.download_ms, &d.redirect_ms})
        *field = next().toDouble();
    d.redirect_count = next().toInt();
    d.http_version = ss(next());
    d.remote_ip = ss(next());
    d.remote_port = next().toInt();
    d.reused_connection = next().toInt() != 0;
    d.effective_url = ss(next());
    d.content_encoding = ss(next());
    d.network_bytes = static_cast<std::uint64_t>(next().toLongLong());
    entry.result = std::move(result);
    return entry;
}

HistoryRow row_from(const QSqlQuery& q) {
    HistoryRow row;
    row.id = q.value(0).toLongLong();
    row.tested_at_ms = q.value(1).toLongLong();
    row.timestamp = ss(q.value(2));
    row.url = ss(q.value(3));
    row.outcome = outcome_from(q.value(4));
    row.grade = ss(q.value(5));
    row.grade_color = ss(q.value(6));
    row.download_speed_mbps = q.value(7).toDouble();
    row.download_measured = q.value(8).toInt() != 0;
    row.ttfb_ms = q.value(9).toDouble();
    row.status_code = q.value(10).toInt();
    row.status_reason = ss(q.value(11));
    row.failure_message = ss(q.value(12));
    return row;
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

}  // namespace

QString default_history_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quorvane/history.sqlite");
}

bool StoreError::damaged() const { return sqlite_code == SQLITE_CORRUPT_CODE || sqlite_code == SQLITE_NOTADB_CODE; }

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

bool HistoryStore::connect_file(bool create) {
    close();
    error_ = {};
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
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.busy_timeout_ms));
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
        report.state = error_.damaged() ? OpenState::moved_aside : OpenState::unwritable;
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
    // A damaged page further in the file would otherwise surface only when a
    // test is stored or a row is read.
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next()) {
        fail(check.lastError());
        return refused();
    }
    if (check.value(0).toString() != QLatin1String("ok")) {
        error_ = {SQLITE_CORRUPT_CODE, check.value(0).toString()};
        return refused();
    }
    check.finish();

    // WAL lets a second window read while this one writes; NORMAL
    // synchronisation is safe with WAL and spares an fsync per test. Set only
    // now, so a damaged file is moved aside exactly as it was found.
    QSqlQuery pragma(db);
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        fail(pragma.lastError());
        return refused();
    }

    QSqlError error;
    const int version = migrate_history(db, error);
    if (version < 0) {
        fail(error);
        return refused();
    }
    OpenReport report;
    if (version > HISTORY_SCHEMA_VERSION) {
        error_ = {0, QStringLiteral("the history was written by a newer version of the program")};
        report.state = OpenState::too_new;
    } else {
        report.state = OpenState::ready;
    }
    report.error = error_;
    return report;
}

OpenReport HistoryStore::open() {
    OpenReport report = prepare();
    // prepare() says moved_aside for damage it found but did not act on yet.
    if (report.state == OpenState::moved_aside) return move_aside_and_restart();
    if (report.state != OpenState::ready) close();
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
    if (!connect_file(false)) return false;
    const int version = schema_version();
    if (version == HISTORY_SCHEMA_VERSION) return true;
    if (version >= 0) error_ = {0, QStringLiteral("the history file has schema %1").arg(version)};
    close();
    return false;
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
    QString placeholders;
    for (int i = 0; i < ENTRY_COLUMN_COUNT; ++i) placeholders += i ? QStringLiteral(", ?") : QStringLiteral("?");
    QSqlQuery query = new_query();
    if (!run(query, QStringLiteral("INSERT INTO tests (%1) VALUES (%2)").arg(QLatin1String(ENTRY_COLUMNS), placeholders),
             entry_values(entry)))
        return std::nullopt;
    return query.lastInsertId().toLongLong();
}

bool HistoryStore::remove(const std::vector<std::int64_t>& ids) {
    error_ = {};
    if (!require_open()) return false;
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
    QSqlQuery query = new_query();
    return run(query, QStringLiteral("DELETE FROM tests"));
}

std::vector<HistoryRow> HistoryStore::list(const QString& url_filter) {
    std::vector<HistoryRow> rows;
    QSqlQuery query = new_query();
    const bool filtered = !url_filter.isEmpty();
    const QString sql = QStringLiteral("SELECT %1 FROM tests%2 ORDER BY tested_at_ms DESC, id DESC")
                            .arg(QLatin1String(ROW_COLUMNS),
                                 filtered ? QStringLiteral(" WHERE url LIKE ? ESCAPE '\\'") : QString());
    if (!run(query, sql, filtered ? std::vector<QVariant>{like_pattern(url_filter)} : std::vector<QVariant>{}))
        return rows;
    while (query.next()) rows.push_back(row_from(query));
    if (query.lastError().isValid()) fail(query.lastError());
    return rows;
}

std::optional<HistoryEntry> HistoryStore::get(std::int64_t id) {
    QSqlQuery query = new_query();
    if (!run(query, QStringLiteral("SELECT id, %1 FROM tests WHERE id = ?").arg(QLatin1String(ENTRY_COLUMNS)),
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
    const QString sql = QStringLiteral("SELECT id, %1 FROM tests WHERE url = ? AND outcome = 'completed' AND %2"
                                       " ORDER BY tested_at_ms DESC, id DESC LIMIT 1")
                            .arg(QLatin1String(ENTRY_COLUMNS), QLatin1String(BEFORE_PLACE));
    std::vector<QVariant> values = before_values(place);
    values.insert(values.begin(), qs(url));
    if (!run(query, sql, values) || !query.next()) return std::nullopt;
    return entry_from(query);
}

std::vector<TrendSample> HistoryStore::trend(const std::string& url, int max_points, HistoryPlace place) {
    std::vector<TrendSample> samples;
    QSqlQuery query = new_query();
    std::vector<QVariant> values = before_values(place);
    values.insert(values.begin(), qs(url));
    values.push_back(max_points);
    if (!run(query,
             QStringLiteral("SELECT tested_at_ms, download_speed_mbps, download_measured, ttfb_ms"
                            " FROM tests WHERE url = ? AND outcome = 'completed' AND %1"
                            " ORDER BY tested_at_ms DESC, id DESC LIMIT ?")
                 .arg(QLatin1String(BEFORE_PLACE)),
             values))
        return samples;
    while (query.next()) {
        TrendSample sample;
        sample.epoch_seconds = query.value(0).toLongLong() / 1000;
        if (query.value(2).toInt() != 0) sample.download_mbps = query.value(1).toDouble();
        if (const double ttfb = query.value(3).toDouble(); ttfb > 0.0) sample.ttfb_ms = ttfb;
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
