#pragma once

#include "graphics/phase_timeline_geometry.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string_view>
#include <vector>

namespace quorvane {

// One part of a whole, with the text its legend entry shows.
struct BarPart {
    QString label;
    double value;
    std::string_view colour;  // palette text
};

// A whole split into its parts as one thin bar, each part in its colour and
// in proportion (a tiny one still a sliver), with a legend below that names
// every part.
class StackedBarWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr double BAR_HEIGHT = 14;
    static constexpr double MIN_PART_WIDTH = 2;
    static constexpr double LEGEND_GAP = 8;
    static constexpr double LEGEND_ENTRY_GAP = 18;

    explicit StackedBarWidget(QWidget* parent = nullptr);

    void set_parts(std::vector<BarPart> parts);
    const std::vector<BarPart>& parts() const { return parts_; }

    struct Layout {
        QRectF bar;
        std::vector<QRectF> segments;  // one per part
        LegendLayout legend;           // relative to legend_top
        double legend_top = 0;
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
    std::vector<BarPart> parts_;
};

}  // namespace quorvane
