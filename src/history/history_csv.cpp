/*
 * Turns history rows into table texts and a CSV export. history_row_cells gives one text per
 * column, in the same order as history_column_titles. history_csv writes the titles first and then
 * each row through append_line, which escapes every cell with csv_field.
 */
#include "history/history_csv.h"

#include "core/presentation.h"

namespace quorvane {

QStringList history_column_titles() {
    return {QStringLiteral("Time"),      QStringLiteral("URL"),       QStringLiteral("Grade"),
            QStringLiteral("Download (Mbps)"), QStringLiteral("TTFB (ms)"), QStringLiteral("Status")};
}

QStringList history_row_cells(const HistoryRow& row) {
    const bool completed = row.outcome == TestOutcome::completed;
    QString status;
    if (completed) {
        status = QString::number(row.status_code);
        // A completed test with status 200 and reason "OK" shows "200 OK"; with an empty reason it
        // shows just "200", with no trailing space.
        if (!row.status_reason.empty()) status += QLatin1Char(' ') + QString::fromStdString(row.status_reason);
    } else {
        status = QString::fromStdString(row.failure_message);
    }
    return {
        QString::fromStdString(row.timestamp),
        QString::fromStdString(row.url),
        completed ? QString::fromStdString(row.grade) : QString(),
        completed && row.download_measured ? QString::fromStdString(reading_number(look_of(Reading::download_speed), row.download_speed_mbps))
                                           : QString(),
        completed ? QString::fromStdString(reading_number(look_of(Reading::ttfb), row.ttfb_ms)) : QString(),
        status,
    };
}

QString csv_field(const QString& text) {
    QString field = text;
    // The apostrophe goes in before any quoting, so it ends up inside the quotes. For example,
    // =1,2 becomes '=1,2 and then "'=1,2".
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front())) field.prepend(QLatin1Char('\''));
    // A field that starts with a carriage return gets the apostrophe above and is also quoted
    // here.
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n')) ||
        field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

namespace {
// Cells are joined by commas with no comma after the last one, and each line ends in CRLF,
// including the last.
void append_line(QString& out, const QStringList& cells) {
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += csv_field(cells[i]);
    }
    out += QLatin1String("\r\n");
}
}  // namespace

QByteArray history_csv(const std::vector<HistoryRow>& rows) {
    QString text;
    append_line(text, history_column_titles());
    for (const HistoryRow& row : rows) append_line(text, history_row_cells(row));
    // The prefix goes before the UTF-8 text, so it appears once, at the very start of the
    // document.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace quorvane
