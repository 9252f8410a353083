#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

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

// Where the icon's needle ends: 70 px from the centre towards the upper left,
// each offset cut toward zero to a whole pixel.
QPoint icon_needle_tip();

// Path of the installed font file called `file_name` (compared without
// regard to case, a name and never a pattern), as the system's font catalogue
// knows it; empty when there is none.
QString find_font_file(const QString& file_name);

}  // namespace quorvane
