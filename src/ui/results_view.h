#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/records.h"
#include "graphics/trend_chart.h"

class QWidget;

namespace quorvane {

class SpeedometerWidget;

// What the results view's buttons do.
struct ResultActions {
    std::function<void()> export_report;
    std::function<void()> new_test;
};

// What the history adds to a result: the change since the previous test of
// the same URL, shown beside the grade, and the URL's past tests up to this
// one for the trend card (shown from two tests on).
struct ResultHistory {
    std::optional<QString> comparison;
    std::vector<TrendPoint> trend;
};

struct ResultsView {
    QWidget* page = nullptr;
    SpeedometerWidget* gauge = nullptr;
};

// The scrollable page of a finished test: URL card, gauge (set to the speed
// 100 ms after it is built), metric grid, recommendations and buttons.
ResultsView make_results_view(const TestResult& result, ResultActions actions, QWidget* parent,
                              const ResultHistory& history = {});

// Splits a leading non-ASCII symbol (one grapheme) from the rest of a line:
// ("⚡ Use a CDN" -> "⚡", " Use a CDN"); a line without one gives ("", line).
std::pair<QString, QString> split_leading_symbol(const QString& line);

}  // namespace quorvane
