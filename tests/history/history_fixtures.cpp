#include "history_fixtures.h"

#include "core/config.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace quorvane::history_test {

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
    m.download_measured = (n % 2) == 0;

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
    d.network_bytes = (std::uint64_t{1} << 40) + static_cast<std::uint64_t>(n);
    return HistoryEntry::completed(std::move(r), 1'765'800'000'000 + n * 1000LL);
}

HistoryEntry failed_entry(std::int64_t tested_at_ms, std::string url) {
    HistoryEntry entry = HistoryEntry::failed(std::move(url), "Test failed: Could not connect to down.test",
                                              "2026-12-15 09:00:00", tested_at_ms);
    entry.failure_sentence = "The server did not take the connection.";
    return entry;
}

namespace {
template <typename F>
void with_raw_connection(const QString& path, F&& body) {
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

void exec_raw(const QString& path, const QStringList& statements) {
    with_raw_connection(path, [&](QSqlDatabase& db) {
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        }
    });
}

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
