#pragma once

// Entries with a distinct value in every field, and raw access to a history
// file, for the history tests.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "history/history_entry.h"

namespace quorvane::history_test {

// A completed test whose every field differs from its default and from the
// other fields, so a column read into the wrong field shows. `n` varies it.
HistoryEntry full_entry(int n = 1, std::string url = "https://example.test/page");
HistoryEntry failed_entry(std::int64_t tested_at_ms, std::string url = "https://down.test/");

// Runs statements on the file through a connection of its own (no store),
// as another program or an older version of this one would.
void exec_raw(const QString& path, const QStringList& statements);
QString raw_value(const QString& path, const QString& statement);
int raw_user_version(const QString& path);
int raw_row_count(const QString& path);

}  // namespace quorvane::history_test

namespace quorvane::history_test {

// A history file of the second schema holding `entries`, written as the
// release of that schema wrote them: for a migration of thousands of tests.
void write_v2_history(const QString& path, const std::vector<HistoryEntry>& entries);
// A file of the schema `version` (made by the program's own steps), empty.
void make_schema(const QString& path, int version);

}  // namespace quorvane::history_test
