#pragma once

#include "core/records.h"
#include "graphics/phase_timeline_geometry.h"

#include <QRectF>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <vector>

namespace quorvane {

// One horizontal bar split into the phases of a transfer in proportion to
// their time, each in its own colour with its name over its milliseconds; a
// segment too small for its label has it in a legend below (a phase too short
// to see is a sliver), and the total stands under the bar's right end.
class PhaseTimelineWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr double BAR_HEIGHT = 36;
    static constexpr double MIN_SEGMENT_WIDTH = 2;
    static constexpr double LABEL_PADDING = 6;
    static constexpr double LEGEND_GAP = 8;
    static constexpr double LEGEND_ENTRY_GAP = 16;

    explicit PhaseTimelineWidget(QWidget* parent = nullptr);

    void set_phases(const TransferDetails& details);
    const std::vector<TimelinePhase>& phases() const { return phases_; }

    // Everything's place for a widget `width` px wide, with this widget's fonts.
    struct Layout {
        QRectF bar;
        std::vector<QRectF> segments;          // one per phase
        std::vector<bool> label_inside;        // one per phase
        std::vector<std::size_t> legend_phases;  // phases whose label is in the legend
        LegendLayout legend;                   // relative to legend_top
        double legend_top = 0;
        QRectF total;                          // where "Total 412 ms" goes
        double height = 0;
    };
    Layout layout_for(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TimelinePhase> phases_;
};

}  // namespace quorvane
