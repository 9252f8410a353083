#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/records.h"
#include "graphics/trend_chart.h"

class QBoxLayout;
class QHBoxLayout;
class QWidget;

namespace quorvane {

class SpeedometerWidget;

// What the results view's buttons do.
struct ResultActions {
    std::function<void()> export_report;
    std::function<void()> test_again;  // the same URL once more
    std::function<void()> export_har;  // no button when empty
    std::function<void()> new_test;
    // "📋 Copy" has put the summary on the clipboard.
    std::function<void()> copied;
};

// What the history adds to a result: the change since the previous test of
// the same URL, shown beside the grade, and the URL's past tests up to this
// one for the trend card (shown from two tests on).
struct ResultHistory {
    std::optional<QString> comparison;
    std::vector<TrendPoint> trend;
};

// A card below the figures, the tips, the timeline and the trend (the page,
// its audits, ...); null when the result has nothing for it to show.
using ExtraCardBuilder = QWidget* (*)(const TestResult& result, QWidget* page);

struct ResultsView {
    QWidget* page = nullptr;
    SpeedometerWidget* gauge = nullptr;
    // Where what the history says goes when it arrives (add_result_history).
    QBoxLayout* url_row = nullptr;
    QWidget* url_label = nullptr;
    QBoxLayout* column = nullptr;
    int trend_index = 0;
};

// The scrollable page of a finished test: URL card, gauge (set to the speed
// 100 ms after it is built), metric grid, recommendations, then the extra
// cards (where the time went, the trend, ...) and the buttons.
// "📋 Copy" and Ctrl+C anywhere in the window put result_summary on the
// clipboard while the page is shown.
ResultsView make_results_view(const TestResult& result, ResultActions actions, QWidget* parent,
                              const ResultHistory& history = {});

// Puts what the history says of a result into its view, built without it,
// where make_results_view puts it: the comparison beside the grade, the
// trend card under the timeline. The rest of the view stays as it is (its
// scroll position, the focus, the gauge's swing). Once per view.
void add_result_history(const ResultsView& view, const ResultHistory& history);

// One of the connection facts under the timeline: "Protocol" "HTTP/2".
struct ConnectionFact {
    QString name;
    QString value;
};

// Protocol, address, connection, the latency probes' jitter, redirects,
// encoding and bytes transferred, as the "⏳ Where the time went" card lists
// them ("–" where unknown or not measured).
std::vector<ConnectionFact> connection_facts(const TransferDetails& details, const SpeedMetrics& metrics);

// Body bytes as they crossed the network: "812 B", "233 KB", "1.37 MB".
QString transferred_text(std::uint64_t bytes);

// The result as plain text for the clipboard: URL, grade, status, each
// figure with its unit ("–" and why, when it was not measured) and the
// recommendations, one to a line.
QString result_summary(const TestResult& result);

// A card's title at its left: the leading symbol in the emoji font, the rest
// in bold ("📄 Page").
QHBoxLayout* card_title_line(const QString& line, QWidget* card);

// Splits a leading non-ASCII symbol (one grapheme) from the rest of a line:
// ("⚡ Use a CDN" -> "⚡", " Use a CDN"); a line without one gives ("", line).
std::pair<QString, QString> split_leading_symbol(const QString& line);

}  // namespace quorvane
