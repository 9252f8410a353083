#pragma once

#include "graphics/phase_timeline_geometry.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string_view>
#include <vector>

class QColor;
class QFont;
class QFontMetricsF;
class QPainter;

namespace quorvane {

// One look for every legend the program paints under a bar (the timeline's,
// the page weight's, the waterfall's): a swatch in the colour, then its name,
// on rows of LEGEND_ROW_HEIGHT.
inline constexpr double LEGEND_ROW_HEIGHT = 20;
inline constexpr double LEGEND_SWATCH_SIZE = 10;
inline constexpr double LEGEND_SWATCH_GAP = 6;

QFont legend_font();

// The swatch, the gap and the name, in legend_font's `metrics`.
double legend_entry_width(const QFontMetricsF& metrics, const QString& label);

// One entry on the row whose top-left is `origin`; a swatch lower than it is
// wide draws a line.
void paint_legend_entry(QPainter& painter, const QFontMetricsF& metrics, QPointF origin, const QColor& colour,
                        const QString& label, double swatch_height = LEGEND_SWATCH_SIZE);

struct LegendEntry {
    QString label;
    std::string_view colour;  // palette text
    bool line = false;        // a thin line in place of the square swatch
};

// Colour swatches with their names, flowing left to right onto as many rows
// as the width needs.
class LegendWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr double ENTRY_GAP = 16;
    static constexpr double LINE_HEIGHT = 2;

    explicit LegendWidget(QWidget* parent = nullptr);

    void set_entries(std::vector<LegendEntry> entries);
    const std::vector<LegendEntry>& entries() const { return entries_; }
    LegendLayout layout_for(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> entry_widths() const;

    std::vector<LegendEntry> entries_;
};

}  // namespace quorvane
