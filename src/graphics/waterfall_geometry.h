#pragma once

// Where everything of the page's waterfall goes: one row per resource, a
// name column at the left, and each resource's phases as one bar on a time
// axis shared by all rows. Pure functions, so tests check places, not pixels.

#include "core/page_figures.h"  // resource_failed
#include "graphics/chart_geometry.h"
#include "graphics/phase_timeline_geometry.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A resource's phases after its queueing, in the order they happen and in
// the timeline's names and colours; phases that took no time are left out.
std::vector<TimelinePhase> resource_phases(const PageResource& resource);

// The URL without its scheme: the host tells origins apart, the end of the
// path tells files apart, so the middle is what gives way.
QString resource_name(const std::string& url);

// `name` shortened in its middle to fit `width` in `metrics`' font.
QString elide_middle(const QString& name, const QFontMetricsF& metrics, double width);

// One resource as its row shows it: the name, the failure mark and the
// times; `tooltip` is the caller's to fill.
struct WaterfallRow {
    QString name;
    QString tooltip;
    bool failed = false;
    double start_ms = 0;
    double queued_ms = 0;
    std::vector<TimelinePhase> phases;
};
WaterfallRow waterfall_row(const PageResource& resource);

// One row's times: the start from the document's request start, the wait in
// the browser's queue, then the phases' milliseconds.
struct WaterfallSpan {
    double start_ms = 0;
    double queued_ms = 0;
    std::vector<double> phase_ms;
};

struct WaterfallSizes {
    double row_height = 22;
    double bar_height = 12;
    double min_phase_width = 2;  // a phase too short to see still shows as a sliver
    double name_gap = 12;        // between the name column and the plot
    double right_padding = 8;
};

struct WaterfallRowLayout {
    QRectF row;                  // the whole row, y from the first row's top
    QRectF name;                 // where the name is written
    std::optional<QRectF> queued;  // the queueing line's extent (its height is the bar's)
    QRectF bar;                  // all phases together
    std::vector<QRectF> segments;  // one per phase
};

struct WaterfallTick {
    double x;
    QString label;
};

struct WaterfallLayout {
    double plot_left = 0;
    double plot_right = 0;
    AxisScale axis{1, 0.25};  // ms
    std::vector<WaterfallTick> ticks;
    std::optional<double> load_x;  // where the page's network load time ends
    std::vector<WaterfallRowLayout> rows;
    double content_height = 0;  // of all rows
};

// Everything's place for rows `width` px wide. The axis reaches the last
// row's end or `load_ms`, whichever is later.
WaterfallLayout waterfall_layout(const std::vector<WaterfallSpan>& spans, double width, double load_ms,
                                 const WaterfallSizes& sizes = {});

// A tick's text: "0", then "250 ms" on axes below a second and "1.5 s" from there.
QString waterfall_tick_label(double ms, const AxisScale& axis);

// The row under `y` (from the first row's top), if any.
std::optional<std::size_t> row_at(const WaterfallLayout& layout, double y, double row_height);

// The rows any part of which is seen through a window `height` px tall
// scrolled down by `offset`: [first, last).
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
RowRange visible_rows(std::size_t row_count, double offset, double height, double row_height);

// Where a bar's duration label `label_width` wide goes: after the bar when
// it fits before the plot's end, else before the row's start, else nowhere.
std::optional<QRectF> duration_label_rect(const WaterfallRowLayout& row, double label_width, double plot_left,
                                          double plot_right, double gap);

}  // namespace quorvane
