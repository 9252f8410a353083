#pragma once

// Which kept tests a page of the history holds, and in what order.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "history/history_entry.h"

namespace quorvane {

// The columns of the history table a user can sort by, in the table's order.
enum class HistorySort { time, url, grade, download, ttfb, status };

struct HistoryQuery {
    QString url_filter;  // URLs containing this text (ASCII letters in either case); empty: all
    HistorySort sort = HistorySort::time;
    bool descending = true;

    friend bool operator==(const HistoryQuery&, const HistoryQuery&) = default;
};

// Where a row sits in a query's order: its sort value, then time, then row.
// A page starts after the key of the last row of the page before it, so rows
// added or removed meanwhile neither repeat nor go missing.
struct HistoryKey {
    QVariant value;
    std::int64_t tested_at_ms = 0;
    std::int64_t id = 0;
};

struct HistoryPage {
    std::vector<HistoryRow> rows;
    std::vector<HistoryKey> keys;  // one per row
    bool complete = false;         // no rows after these
};

// How many tests a query holds; `up_to_id` is the newest row counted, so an
// action on "the tests shown" leaves out tests stored after the count.
struct HistoryCount {
    std::int64_t tests = 0;
    std::int64_t up_to_id = 0;
};

}  // namespace quorvane
