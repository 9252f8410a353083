#include "history/history_schema.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <vector>

namespace quorvane {

namespace {

// Step n takes a file from version n to n + 1. A step once released never
// changes: files out there were made by it.
const std::array<std::vector<const char*>, HISTORY_SCHEMA_VERSION> MIGRATIONS{{
    // 0 -> 1: the result and its figures.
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
    // 1 -> 2: the status line's reason, the phase timeline, the connection
    // facts and a failure's plain sentence.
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
}};

bool run(QSqlDatabase& db, const QString& statement, QSqlError& error, QSqlQuery* out = nullptr) {
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        error = query.lastError();
        return false;
    }
    if (out) *out = std::move(query);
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

}  // namespace

int migrate_history(QSqlDatabase& db, QSqlError& error) {
    // Reading first keeps an up-to-date file free of write locks.
    int version = read_version(db, error);
    if (version < 0 || version >= HISTORY_SCHEMA_VERSION) return version;

    // IMMEDIATE takes the write lock now, so the version read inside cannot
    // change before the steps run.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return -1;
    version = read_version(db, error);
    bool ok = version >= 0;
    for (int step = version; ok && step < HISTORY_SCHEMA_VERSION; ++step) {
        for (const char* statement : MIGRATIONS[static_cast<std::size_t>(step)])
            if (!(ok = run(db, QString::fromLatin1(statement), error))) break;
    }
    // PRAGMA takes no bound parameters; the value is this build's own constant.
    if (ok && version < HISTORY_SCHEMA_VERSION)
        ok = run(db, QStringLiteral("PRAGMA user_version = %1").arg(HISTORY_SCHEMA_VERSION), error);
    if (ok && run(db, QStringLiteral("COMMIT"), error)) return std::max(version, HISTORY_SCHEMA_VERSION);
    QSqlError ignored;
    run(db, QStringLiteral("ROLLBACK"), ignored);
    return -1;
}

}  // namespace quorvane
