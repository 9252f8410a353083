#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "core/records.h"

class QWidget;

namespace quorvane {

class SpeedometerWidget;

// What the results view's buttons do.
struct ResultActions {
    std::function<void()> export_report;
    std::function<void()> new_test;
};

struct ResultsView {
    QWidget* page = nullptr;
    SpeedometerWidget* gauge = nullptr;
};

// The scrollable page of a finished test: URL card, gauge (set to the speed
// 100 ms after it is built), metric grid, recommendations and buttons.
ResultsView make_results_view(const TestResult& result, ResultActions actions, QWidget* parent);

// Splits a leading non-ASCII symbol (one grapheme) from the rest of a line:
// ("⚡ Use a CDN" -> "⚡", " Use a CDN"); a line without one gives ("", line).
std::pair<QString, QString> split_leading_symbol(const QString& line);

}  // namespace quorvane
