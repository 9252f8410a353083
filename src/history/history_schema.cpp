/*
 * Builds and upgrades the history's SQLite table and writes test rows into it. migrate_history
 * reads user_version and, inside one IMMEDIATE transaction, runs each MIGRATIONS step from that
 * version up to the target. It then records the new version, or rolls back everything if any step
 * fails. bind_entry is shared by new inserts (after prepare_insert) and by the 2 -> 3 copy, so URL
 * password masking and the JSON details happen the same way in both. delete_all_tests empties the
 * table while keeping the trigram URL index in step.
 */
#include "history/history_schema.h"

#include "core/page_figures.h"
#include "core/presentation.h"
#include "core/url_mask.h"
#include "history/history_details.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

// Sets `error` only on failure, so a caller can chain several runs and see the first failure.
bool run(QSqlDatabase& db, const QString& statement, QSqlError& error) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    error = query.lastError();
    return false;
}

bool run_all(QSqlDatabase& db, std::initializer_list<const char*> statements, QSqlError& error) {
    for (const char* statement : statements)
        if (!run(db, QString::fromLatin1(statement), error)) return false;
    return true;
}

int read_version(QSqlDatabase& db, QSqlError& error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        error = query.lastError();
        return -1;
    }
    return query.value(0).toInt();
}

// Step n takes a file from version n to n + 1. A step once released never
// changes: files out there were made by it.

// 0 -> 1: the result and its figures.
bool add_tests_table(QSqlDatabase& db, QSqlError& error) {
    return run_all(db,
                   {
                       "CREATE TABLE tests ("
                       " id INTEGER PRIMARY KEY,"
                       " tested_at_ms INTEGER NOT NULL,"
                       " timestamp TEXT NOT NULL,"
                       " url TEXT NOT NULL,"
                       " outcome TEXT NOT NULL CHECK (outcome IN ('completed', 'failed')),"
                       " failure_message TEXT NOT NULL DEFAULT '',"
                       " ip_address TEXT NOT NULL DEFAULT '',"
                       " status_code INTEGER NOT NULL DEFAULT 0,"
                       " grade TEXT NOT NULL DEFAULT '',"
                       " grade_color TEXT NOT NULL DEFAULT '',"
                       " server_info TEXT NOT NULL DEFAULT '',"
                       " recommendations TEXT NOT NULL DEFAULT '[]',"
                       " download_speed_mbps REAL NOT NULL DEFAULT 0,"
                       " upload_speed_mbps REAL NOT NULL DEFAULT 0,"
                       " latency_ms REAL NOT NULL DEFAULT 0,"
                       " jitter_ms REAL NOT NULL DEFAULT 0,"
                       " dns_time_ms REAL NOT NULL DEFAULT 0,"
                       " connect_time_ms REAL NOT NULL DEFAULT 0,"
                       " ssl_time_ms REAL NOT NULL DEFAULT 0,"
                       " ttfb_ms REAL NOT NULL DEFAULT 0,"
                       " total_time_ms REAL NOT NULL DEFAULT 0,"
                       " page_size_mb REAL NOT NULL DEFAULT 0,"
                       " requests_per_second REAL NOT NULL DEFAULT 0,"
                       " latency_measured INTEGER NOT NULL DEFAULT 1,"
                       " download_measured INTEGER NOT NULL DEFAULT 1)",
                       "CREATE INDEX tests_by_time ON tests (tested_at_ms, id)",
                       "CREATE INDEX tests_by_url ON tests (url, tested_at_ms, id)",
                   },
                   error);
}

// 1 -> 2: the status line's reason, the phase timeline, the connection
// facts and a failure's plain sentence.
bool add_timeline_columns(QSqlDatabase& db, QSqlError& error) {
    return run_all(db,
                   {
                       "ALTER TABLE tests ADD COLUMN failure_sentence TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN status_reason TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN phase_dns_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN phase_connect_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN phase_tls_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN phase_wait_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN phase_download_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN phase_redirect_ms REAL NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN redirect_count INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN http_version TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN remote_ip TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN remote_port INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN reused_connection INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE tests ADD COLUMN effective_url TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN content_encoding TEXT NOT NULL DEFAULT ''",
                       "ALTER TABLE tests ADD COLUMN network_bytes INTEGER NOT NULL DEFAULT 0",
                   },
                   error);
}

// A row of the second schema, selected with V2_COLUMNS, as the second
// release read it.
constexpr const char* V2_COLUMNS =
    "id, tested_at_ms, timestamp, url, outcome, failure_message, failure_sentence, ip_address, status_code, grade,"
    " grade_color, server_info, recommendations, download_speed_mbps, upload_speed_mbps, latency_ms, jitter_ms,"
    " dns_time_ms, connect_time_ms, ssl_time_ms, ttfb_ms, total_time_ms, page_size_mb, requests_per_second,"
    " latency_measured, download_measured, status_reason, phase_dns_ms, phase_connect_ms, phase_tls_ms,"
    " phase_wait_ms, phase_download_ms, phase_redirect_ms, redirect_count, http_version, remote_ip,"
    " remote_port, reused_connection, effective_url, content_encoding, network_bytes";

// Reads the columns strictly in V2_COLUMNS order through a running index `c`, so each call to
// next() or text() must match that list one for one.
HistoryEntry v2_entry(const QSqlQuery& q) {
    int c = 0;
    auto next = [&q, &c] { return q.value(c++); };
    auto text = [&next] { return next().toString().toStdString(); };
    HistoryEntry entry;
    entry.id = next().toLongLong();
    entry.tested_at_ms = next().toLongLong();
    entry.timestamp = text();
    entry.url = text();
    entry.outcome = next().toString() == QLatin1String("completed") ? TestOutcome::completed : TestOutcome::failed;
    entry.failure_message = text();
    entry.failure_sentence = text();
    const std::string ip = text();
    const int status_code = next().toInt();
    const std::string grade = text();
    const std::string grade_color = text();
    const std::string server = text();
    std::vector<std::string> recommendations;
    // A text that is not a JSON array yields an empty array, so the test gets no recommendations
    // instead of failing.
    for (const auto& item : QJsonDocument::fromJson(next().toString().toUtf8()).array())
        recommendations.push_back(item.toString().toStdString());
    SpeedMetrics m;
    for (double* field : {&m.download_speed_mbps, &m.upload_speed_mbps, &m.latency_ms, &m.jitter_ms,
                          &m.dns_time_ms, &m.connect_time_ms, &m.ssl_time_ms, &m.ttfb_ms, &m.total_time_ms,
                          &m.page_size_mb, &m.requests_per_second})
        *field = next().toDouble();
    m.latency_measured = next().toInt() != 0;
    m.download_measured = next().toInt() != 0;
    // A failed test still reads through the metric columns above, but builds no result, and its
    // later columns are left unread.
    if (entry.outcome != TestOutcome::completed) return entry;

    // Kept as shown: "Unknown" is no address and no server.
    const auto known = [](const std::string& value) {
        return value == UNKNOWN_TEXT ? std::nullopt : std::optional<std::string>(value);
    };
    TestResult result(entry.url, entry.timestamp, known(ip), status_code, m, grade, grade_color, known(server),
                      std::move(recommendations));
    // status_reason comes right after download_measured in V2_COLUMNS; the phase times follow in
    // the order the fields are listed.
    result.status_reason = text();
    TransferDetails& d = result.details;
    for (double* field : {&d.dns_ms, &d.connect_ms, &d.tls_ms, &d.wait_ms, &d.download_ms, &d.redirect_ms})
        *field = next().toDouble();
    d.redirect_count = next().toInt();
    d.http_version = text();
    d.remote_ip = text();
    d.remote_port = next().toInt();
    d.reused_connection = next().toInt() != 0;
    d.effective_url = text();
    d.content_encoding = text();
    // The value is read as a signed 64-bit integer and converted to the unsigned field.
    d.network_bytes = static_cast<std::uint64_t>(next().toLongLong());
    entry.result = std::move(result);
    return entry;
}

// 2 -> 3: columns only for what is queried, sorted or listed; the rest of a
// test in one JSON text. Every row is copied with its id, and the passwords
// of URLs stored before they were masked are masked now.
bool move_details_to_json(QSqlDatabase& db, QSqlError& error) {
    // Renaming keeps the old indexes attached under their names, so they are dropped to free those
    // names for the new table's indexes.
    if (!run_all(db,
                 {
                     "ALTER TABLE tests RENAME TO tests_v2",
                     "DROP INDEX tests_by_time",
                     "DROP INDEX tests_by_url",
                     "CREATE TABLE tests ("
                     " id INTEGER PRIMARY KEY,"
                     " tested_at_ms INTEGER NOT NULL,"
                     " timestamp TEXT NOT NULL,"
                     " url TEXT NOT NULL,"
                     " outcome TEXT NOT NULL CHECK (outcome IN ('completed', 'failed')),"
                     " grade TEXT NOT NULL DEFAULT '',"
                     " grade_color TEXT NOT NULL DEFAULT '',"
                     " download_speed_mbps REAL,"  // NULL: not measured
                     " ttfb_ms REAL,"              // NULL: a failed test
                     " network_load_ms REAL,"      // NULL: the page was not measured
                     " status_code INTEGER NOT NULL DEFAULT 0,"
                     " status_reason TEXT NOT NULL DEFAULT '',"
                     " failure_message TEXT NOT NULL DEFAULT '',"
                     " details TEXT NOT NULL DEFAULT '{}')",
                 },
                 error))
        return false;
    QSqlQuery insert(db);
    // The statement has 14 placeholders: the kept id, then the 13 values bind_entry fills starting
    // at position 1.
    if (!insert.prepare(QStringLiteral("INSERT INTO tests (id, %1) VALUES (?%2)")
                            .arg(QLatin1String(ENTRY_COLUMNS), QStringLiteral(", ?").repeated(13)))) {
        error = insert.lastError();
        return false;
    }
    QSqlQuery old(db);
    old.setForwardOnly(true);
    if (!old.exec(QStringLiteral("SELECT %1 FROM tests_v2").arg(QLatin1String(V2_COLUMNS)))) {
        error = old.lastError();
        return false;
    }
    // Each old row goes through bind_entry, which masks URL passwords and packs the rest into
    // details. A v2 result has no page, so network_load_ms stays NULL.
    while (old.next()) {
        const HistoryEntry entry = v2_entry(old);
        insert.bindValue(0, QVariant::fromValue<qint64>(entry.id));
        bind_entry(insert, entry, 1);
        if (!insert.exec()) {
            error = insert.lastError();
            return false;
        }
    }
    // next() also returns false on a read error, so the loop's end alone does not prove every row
    // was copied.
    if (old.lastError().isValid()) {
        error = old.lastError();
        return false;
    }
    // The read statement on tests_v2 is finished before its table is dropped.
    old.finish();
    return run_all(db,
                   {
                       "DROP TABLE tests_v2",
                       "CREATE INDEX tests_by_time ON tests (tested_at_ms, id)",
                       "CREATE INDEX tests_by_url ON tests (url, tested_at_ms, id)",
                   },
                   error);
}

// 3 -> 4: an index of every three characters of the URLs, so a filter finds
// the URLs containing its text without reading every row; triggers keep it in
// the transaction of each change.
bool add_url_index(QSqlDatabase& db, QSqlError& error) {
    // rebuild fills the index from the rows already in tests. The three triggers then keep each
    // insert, delete and URL change in the index inside the same transaction.
    return run_all(db,
                   {
                       "CREATE VIRTUAL TABLE tests_url USING fts5(url, content='tests', content_rowid='id',"
                       " tokenize='trigram')",
                       "INSERT INTO tests_url (tests_url) VALUES ('rebuild')",
                       "CREATE TRIGGER tests_url_add AFTER INSERT ON tests BEGIN"
                       " INSERT INTO tests_url (rowid, url) VALUES (new.id, new.url); END",
                       "CREATE TRIGGER tests_url_remove AFTER DELETE ON tests BEGIN"
                       " INSERT INTO tests_url (tests_url, rowid, url) VALUES ('delete', old.id, old.url); END",
                       "CREATE TRIGGER tests_url_change AFTER UPDATE OF url ON tests BEGIN"
                       " INSERT INTO tests_url (tests_url, rowid, url) VALUES ('delete', old.id, old.url);"
                       " INSERT INTO tests_url (rowid, url) VALUES (new.id, new.url); END",
                   },
                   error);
}

using Step = bool (*)(QSqlDatabase&, QSqlError&);
// The entry at index n takes a file from version n to n + 1, so migrate_history can use the
// current version directly as the index.
const std::array<Step, HISTORY_SCHEMA_VERSION> MIGRATIONS{
    add_tests_table,
    add_timeline_columns,
    move_details_to_json,
    add_url_index,
};

QVariant text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

// 13 placeholders, the same number bind_entry fills.
bool prepare_insert(QSqlQuery& query) {
    return query.prepare(QStringLiteral("INSERT INTO tests (%1) VALUES (?%2)")
                             .arg(QLatin1String(ENTRY_COLUMNS), QStringLiteral(", ?").repeated(12)));
}

// Works on a copy, so the caller's entry keeps its unmasked URLs. The masked copy is also the one
// written into the details JSON.
void bind_entry(QSqlQuery& query, const HistoryEntry& original, int first) {
    HistoryEntry entry = original;
    entry.url = mask_url_password(entry.url);
    entry.failure_message = mask_url_passwords_in(entry.failure_message);
    if (entry.result) {
        entry.result->url = mask_url_password(entry.result->url);
        entry.result->details.effective_url = mask_url_password(entry.result->details.effective_url);
    }
    // An entry marked completed but with no result is stored as failed.
    const bool completed = entry.outcome == TestOutcome::completed && entry.result;
    const QVariant none;
    int c = first;
    auto bind = [&query, &c](const QVariant& value) { query.bindValue(c++, value); };
    bind(QVariant::fromValue<qint64>(entry.tested_at_ms));
    bind(text(entry.timestamp));
    bind(text(entry.url));
    bind(QString::fromLatin1(completed ? "completed" : "failed"));
    if (completed) {
        const TestResult& r = *entry.result;
        bind(text(r.grade));
        bind(text(r.grade_color));
        // NULL marks a download that was not measured, so it is never stored as a real 0 Mbps.
        bind(r.metrics.download_measured ? QVariant(r.metrics.download_speed_mbps) : none);
        bind(r.metrics.ttfb_ms);
        // network_load_ms is stored only when the result has page figures; otherwise it is NULL.
        bind(r.page ? QVariant(page_figures(*r.page).network_load_ms) : none);
        bind(r.status_code);
        bind(text(r.status_reason));
    } else {
        // An empty text, not NULL, where the columns say NOT NULL.
        const QVariant empty = QStringLiteral("");
        // This covers grade, grade_color, download, ttfb, network load, status code and reason, in
        // that order, so the column count matches the completed branch's seven binds.
        for (const QVariant& value : {empty, empty, none, none, none, QVariant(0), empty})
            bind(value);
    }
    bind(text(entry.failure_message));
    bind(text(entry_details_json(entry)));
}

// Runs under BEGIN IMMEDIATE, so either every row and its URL-index entries go together or nothing
// changes.
bool delete_all_tests(QSqlDatabase& db, QSqlError& error) {
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    QSqlQuery query(db);
    // Fetches the trigger's own SQL so it can be created again exactly as it was after the delete.
    bool ok = query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'tests_url_remove'"));
    if (!ok) error = query.lastError();
    const QString trigger = ok && query.next() ? query.value(0).toString() : QString();
    query.finish();
    // A file with no such trigger has no URL index, so a plain delete is enough.
    if (ok && trigger.isEmpty()) {
        ok = run(db, QStringLiteral("DELETE FROM tests"), error);
    } else if (ok) {
        // With the trigger dropped, the delete does not add one index deletion per row. A single
        // delete-all then empties the index, and the saved SQL puts the trigger back, all inside
        // the transaction.
        ok = run(db, QStringLiteral("DROP TRIGGER tests_url_remove"), error) &&
             run(db, QStringLiteral("DELETE FROM tests"), error) &&
             run(db, QStringLiteral("INSERT INTO tests_url (tests_url) VALUES ('delete-all')"), error) &&
             run(db, trigger, error);
    }
    if (ok && run(db, QStringLiteral("COMMIT"), error)) return true;
    QSqlError ignored;
    // The rollback also undoes a dropped trigger. Its own error is discarded so the first failure
    // stays in `error`.
    run(db, QStringLiteral("ROLLBACK"), ignored);
    return false;
}

int migrate_history(QSqlDatabase& db, QSqlError& error, int target) {
    // A target beyond this build's steps is capped to the last step.
    target = std::min(target, HISTORY_SCHEMA_VERSION);
    // Reading first keeps an up-to-date file free of write locks.
    int version = read_version(db, error);
    // A negative value reports a read failure. A file at or beyond the target is returned as is,
    // so a version above HISTORY_SCHEMA_VERSION reaches the caller.
    if (version < 0 || version >= target) return version;

    // The rows a step replaces are overwritten, not only freed, so a password
    // masked on the way leaves nothing behind in the file.
    if (!run(db, QStringLiteral("PRAGMA secure_delete = ON"), error)) return -1;
    // IMMEDIATE takes the write lock now, so the version read inside cannot
    // change before the steps run.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return -1;
    // Read again under the lock, because another connection may have upgraded the file since the
    // first read.
    version = read_version(db, error);
    bool ok = version >= 0;
    // From version 2 to a target of 4, this runs MIGRATIONS[2] (move_details_to_json) and then
    // MIGRATIONS[3] (add_url_index), then sets user_version to 4.
    for (int step = version; ok && step < target; ++step) ok = MIGRATIONS[static_cast<std::size_t>(step)](db, error);
    // PRAGMA takes no bound parameters; the value is this build's own constant.
    if (ok && version < target) ok = run(db, QStringLiteral("PRAGMA user_version = %1").arg(target), error);
    // If the locked read finds a version already above the target, no step runs and that higher
    // version is returned.
    if (ok && run(db, QStringLiteral("COMMIT"), error)) return std::max(version, target);
    QSqlError ignored;
    run(db, QStringLiteral("ROLLBACK"), ignored);
    return -1;
}

}  // namespace quorvane
