#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "history/history_entry.h"

namespace quorvane {

// The history table's columns, shared by the table and its CSV export.
QStringList history_column_titles();

// A row's texts in column order; a figure that was not measured, and the
// grade and figures of a failed test, are empty. The status of a completed
// test is its status line ("200 OK"), of a failed one the message shown then.
QStringList history_row_cells(const HistoryRow& row);

// One CSV field: quoted when it holds a comma, a quote or a line break
// (quotes doubled); a text that a spreadsheet would run as a formula (leading
// =, +, -, @, tab or carriage return) is first prefixed with an apostrophe.
QString csv_field(const QString& text);

// The rows as a CSV document: a title line, then one line per row, CRLF line
// ends, UTF-8 with a byte-order mark so spreadsheets read it as UTF-8.
QByteArray history_csv(const std::vector<HistoryRow>& rows);

}  // namespace quorvane
