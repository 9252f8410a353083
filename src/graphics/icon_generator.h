#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace quorvane {

// Draws the application's speedometer emblem; stateless.
class IconGenerator {
public:
    static constexpr int ICON_SIZE = 256;
    static constexpr int CAPTION_PIXEL_SIZE = 40;

    // Caption in "segoeui.ttf" when it is installed, else in the default font.
    static QImage create_icon();
    // Same, with the caption font looked up by this file name (or taken as is
    // when it is an absolute path to an existing file).
    static QImage create_icon(const QString& caption_font_file);
};

// A painter arc in 1/16 degree, counter-clockwise from 3 o'clock.
struct QtArc {
    int start_16;
    int span_16;
};

// Converts an arc running from `start_deg` to `end_deg`, both counted
// clockwise from 3 o'clock (as the icon's geometry is written), into the
// painter's counter-clockwise convention.
QtArc qt_arc_from_clockwise(double start_deg, double end_deg);

// Where the icon's needle ends: 70 px from the centre towards the upper left,
// each offset cut toward zero to a whole pixel.
QPoint icon_needle_tip();

// Directories where installed fonts live on this system, most specific first.
QStringList installed_font_dirs();

// First file called `file_name` (case-insensitively) in `dirs` or any
// directory below them; empty when there is none.
QString find_font_file(const QString& file_name, const QStringList& dirs);

}  // namespace quorvane
