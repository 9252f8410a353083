#pragma once

#include "graphics/phase_timeline_geometry.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <string_view>
#include <vector>

namespace quorvane {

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
    static constexpr double ROW_HEIGHT = 20;
    static constexpr double ENTRY_GAP = 16;
    static constexpr double SWATCH_SIZE = 10;
    static constexpr double SWATCH_GAP = 6;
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
