#pragma once

#include <string>

#include "history/history_entry.h"

namespace quorvane {

// What of a kept test no query looks into, as one JSON text written from the
// records' own description: a completed test's whole result, a failed test's
// plain sentence.
std::string entry_details_json(const HistoryEntry& entry);
// Fills `entry`'s result (completed) or sentence (failed) from `json`; false
// when the text is not such a JSON.
bool read_entry_details(const std::string& json, HistoryEntry& entry);

}  // namespace quorvane
