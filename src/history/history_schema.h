#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "history/history_entry.h"

namespace quorvane {

// The schema this build writes; PRAGMA user_version holds a file's own.
inline constexpr int HISTORY_SCHEMA_VERSION = 4;

// Brings the file from its version up to `target` (this build's schema
// unless a test asks for an older one), one step per version, all in one
// transaction so a second window that starts at the same moment waits and
// then finds nothing left to do. A file newer than this build is left as it
// is. Returns the file's version afterwards, or -1 with `error` set.
int migrate_history(QSqlDatabase& db, QSqlError& error, int target = HISTORY_SCHEMA_VERSION);

// Deletes every test. The URL index is emptied in one step, not once per row
// by its delete trigger, which is set aside meanwhile and put back as the
// file had it, all in one transaction.
bool delete_all_tests(QSqlDatabase& db, QSqlError& error);

// The columns of a kept test, in the order bind_entry binds them: what the
// history queries, sorts or lists by, then one JSON text with the rest.
inline constexpr const char* ENTRY_COLUMNS =
    "tested_at_ms, timestamp, url, outcome, grade, grade_color, download_speed_mbps, ttfb_ms, network_load_ms,"
    " status_code, status_reason, failure_message, details";

// Prepares `query` to insert one test into the current schema.
bool prepare_insert(QSqlQuery& query);
// Binds `entry` to a query from prepare_insert; URLs with a password are
// stored with it masked.
void bind_entry(QSqlQuery& query, const HistoryEntry& entry, int first = 0);

}  // namespace quorvane
