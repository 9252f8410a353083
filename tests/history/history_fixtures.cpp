/*
 * Builds history entries and writes SQLite files straight through Qt SQL, not through the store
 * the tests examine. full_entry fills every field of a completed result, and failed_entry makes a
 * failed one. with_raw_connection opens a uniquely named QSQLITE connection for one body, then
 * closes and removes it. exec_raw, raw_value, make_schema and write_v2_history all run through it.
 * write_v2_history first brings a file to schema version 2 with migrate_history, then inserts each
 * entry into the tests table in one transaction.
 */
#include "history_fixtures.h"

#include "core/config.h"
#include "core/presentation.h"
#include "history/history_schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace quorvane::history_test {

// Each numeric field is offset by n, so entries built with different n differ in every number. The
// strings carry quotes, markup, non-ASCII text, emoji, commas, semicolons and SQL keywords.
HistoryEntry full_entry(int n, std::string url) {
    SpeedMetrics m;
    const double k = n;
    m.download_speed_mbps = 12.25 + k;
    m.upload_speed_mbps = 0.5 + k;
    m.latency_ms = 21.125 + k;
    m.jitter_ms = 3.0625 + k;
    m.dns_time_ms = 4.1 + k;
    m.connect_time_ms = 55.7 + k;
    m.ssl_time_ms = 0.25 + k;
    m.ttfb_ms = 61.3 + k;
    m.total_time_ms = 123.456789 + k;
    m.page_size_mb = 1.5 + k;
    m.requests_per_second = 0.75 + k;
    m.latency_measured = false;  // the opposite of both defaults
    // Alternates with the parity of n.
    m.download_measured = (n % 2) == 0;

    // The varying parts of the timestamp and addresses wrap with n modulo 50 and 250.
    TestResult r(url, "2026-12-15 14:02:" + std::to_string(10 + n % 50), "192.0.2." + std::to_string(n % 250),
                 200 + n % 100, m, "B",
                 std::string(Config::color("accent_info")), "Server \"quoted\" 'single' <b>é🚀",
                 {"⚡ First, with, commas", "💡 Second; DROP TABLE tests; --", "third"});
    r.status_reason = "OK " + std::to_string(n);
    TransferDetails& d = r.details;
    d.dns_ms = 1.5 + k;
    d.connect_ms = 2.5 + k;
    d.tls_ms = 3.5 + k;
    d.wait_ms = 4.5 + k;
    d.download_ms = 5.5 + k;
    d.redirect_ms = 6.5 + k;
    d.redirect_count = 2 + n;
    d.http_version = "HTTP/2";
    d.remote_ip = "198.51.100." + std::to_string(n % 250);
    d.remote_port = 8443 + n;
    d.reused_connection = true;
    d.effective_url = url + "/after-redirect";
    d.content_encoding = "gzip";
    // 2^40 + n needs more than 32 bits to store.
    d.network_bytes = (std::uint64_t{1} << 40) + static_cast<std::uint64_t>(n);
    // Entries are spaced 1000 ms apart in n order.
    return HistoryEntry::completed(std::move(r), 1'765'800'000'000 + n * 1000LL);
}

// A failed entry with a fixed message and timestamp, plus a failure sentence set after
// construction.
HistoryEntry failed_entry(std::int64_t tested_at_ms, std::string url) {
    HistoryEntry entry = HistoryEntry::failed(std::move(url), "Test failed: Could not connect to down.test",
                                              "2026-12-15 09:00:00", tested_at_ms);
    entry.failure_sentence = "The server did not take the connection.";
    return entry;
}

namespace {
template <typename F>
void with_raw_connection(const QString& path, F&& body) {
    // A counter gives each call its own connection name, so a new connection never collides with
    // an earlier one.
    static int counter = 0;
    const QString name = QStringLiteral("raw-test-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

// Runs the statements in order on one connection. A failing statement is reported with its text
// and ends this helper, skipping the rest.
void exec_raw(const QString& path, const QStringList& statements) {
    with_raw_connection(path, [&](QSqlDatabase& db) {
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        }
    });
}

// Returns the first column of the first row as text; running the statement and finding a row are
// both asserted.
QString raw_value(const QString& path, const QString& statement) {
    QString value;
    with_raw_connection(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(statement) && query.next()) << query.lastError().text().toStdString();
        value = query.value(0).toString();
    });
    return value;
}

int raw_user_version(const QString& path) { return raw_value(path, QStringLiteral("PRAGMA user_version")).toInt(); }
int raw_row_count(const QString& path) { return raw_value(path, QStringLiteral("SELECT count(*) FROM tests")).toInt(); }

}  // namespace quorvane::history_test

namespace quorvane::history_test {

// Creates the parent directory first, because SQLite does not create directories. migrate_history
// must then report reaching exactly the requested version.
void make_schema(const QString& path, int version) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    with_raw_connection(path, [&](QSqlDatabase& db) {
        QSqlError error;
        ASSERT_EQ(migrate_history(db, error, version), version) << error.text().toStdString();
    });
}

void write_v2_history(const QString& path, const std::vector<HistoryEntry>& entries) {
    make_schema(path, 2);
    with_raw_connection(path, [&](QSqlDatabase& db) {
        ASSERT_TRUE(db.transaction());
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "INSERT INTO tests (tested_at_ms, timestamp, url, outcome, failure_message, failure_sentence, ip_address,"
            " status_code, grade, grade_color, server_info, recommendations, download_speed_mbps, upload_speed_mbps,"
            " latency_ms, jitter_ms, dns_time_ms, connect_time_ms, ssl_time_ms, ttfb_ms, total_time_ms, page_size_mb,"
            " requests_per_second, latency_measured, download_measured, status_reason, phase_dns_ms, phase_connect_ms,"
            " phase_tls_ms, phase_wait_ms, phase_download_ms, phase_redirect_ms, redirect_count, http_version,"
            " remote_ip, remote_port, reused_connection, effective_url, content_encoding, network_bytes)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")))
            << insert.lastError().text().toStdString();
        // Stands in for the result of entries that have none, giving zeroed metrics and empty text
        // in those columns.
        static const TestResult none("", "", "", 0, SpeedMetrics{}, "", "");
        for (const HistoryEntry& e : entries) {
            const TestResult& r = e.result ? *e.result : none;
            const SpeedMetrics& m = r.metrics;
            const TransferDetails& d = r.details;
            auto qs = [](const std::string& text) { return QString::fromStdString(text); };
            QJsonArray lines;
            for (const std::string& line : r.recommendations) lines.append(qs(line));
            // The order must match the forty column names above. Outcome is written as text,
            // recommendations as a compact JSON array, flags as 0 or 1, and network_bytes as a
            // signed 64-bit value.
            const std::vector<QVariant> values = {
                QVariant::fromValue<qint64>(e.tested_at_ms), qs(e.timestamp), qs(e.url),
                QString::fromLatin1(e.outcome == TestOutcome::completed ? "completed" : "failed"),
                qs(e.failure_message), qs(e.failure_sentence), qs(text_or_unknown(r.ip_address)), r.status_code, qs(r.grade),
                qs(r.grade_color), qs(text_or_unknown(r.server_info)),
                QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact)), m.download_speed_mbps,
                m.upload_speed_mbps, m.latency_ms, m.jitter_ms, m.dns_time_ms, m.connect_time_ms, m.ssl_time_ms,
                m.ttfb_ms, m.total_time_ms, m.page_size_mb, m.requests_per_second, int(m.latency_measured),
                int(m.download_measured), qs(r.status_reason), d.dns_ms, d.connect_ms, d.tls_ms, d.wait_ms,
                d.download_ms, d.redirect_ms, d.redirect_count, qs(d.http_version), qs(d.remote_ip), d.remote_port,
                int(d.reused_connection), qs(d.effective_url), qs(d.content_encoding),
                QVariant::fromValue<qint64>(static_cast<qint64>(d.network_bytes))};
            // Binds by position, so index i fills the i-th placeholder.
            for (std::size_t i = 0; i < values.size(); ++i) insert.bindValue(static_cast<int>(i), values[i]);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        // All rows are written by one commit.
        ASSERT_TRUE(db.commit());
    });
}

}  // namespace quorvane::history_test
