#pragma once

#include <QSqlDatabase>
#include <QSqlError>

namespace quorvane {

// The schema this build writes; PRAGMA user_version holds a file's own.
inline constexpr int HISTORY_SCHEMA_VERSION = 2;

// Brings the file from its version up to HISTORY_SCHEMA_VERSION, one step per
// version, all in one transaction so a second window that starts at the same
// moment waits and then finds nothing left to do. A file newer than this build
// is left as it is. Returns the file's version afterwards, or -1 with `error` set.
int migrate_history(QSqlDatabase& db, QSqlError& error);

}  // namespace quorvane
