#include "graphics/icon_generator.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardPaths>
#include <QtMath>

#include <cmath>

namespace quorvane {

namespace {

constexpr QPoint ICON_CENTRE(128, 128);

// Loads the caption font for the duration of one drawing; falls back to the
// default font when the file is missing or not a usable font.
class CaptionFont {
public:
    explicit CaptionFont(const QString& file_name) {
        QString path;
        const QFileInfo direct(file_name);
        if (direct.isAbsolute() && direct.isFile()) {
            path = direct.filePath();
        } else if (!file_name.isEmpty()) {
            path = find_font_file(direct.fileName(), installed_font_dirs());
        }
        if (!path.isEmpty()) {
            id_ = QFontDatabase::addApplicationFont(path);
            const QStringList families = id_ >= 0 ? QFontDatabase::applicationFontFamilies(id_) : QStringList{};
            if (!families.isEmpty()) font_ = QFont(families.first());
        }
        font_.setPixelSize(IconGenerator::CAPTION_PIXEL_SIZE);
    }
    ~CaptionFont() {
        if (id_ >= 0) QFontDatabase::removeApplicationFont(id_);
    }
    CaptionFont(const CaptionFont&) = delete;
    CaptionFont& operator=(const CaptionFont&) = delete;

    const QFont& font() const { return font_; }

private:
    int id_ = -1;
    QFont font_;
};

}  // namespace

QPoint icon_needle_tip() {
    const double a = qDegreesToRadians(225.0);
    // y grows downward here, so the angle is taken in the image's orientation.
    return {ICON_CENTRE.x() + static_cast<int>(std::trunc(70 * std::cos(a))),
            ICON_CENTRE.y() + static_cast<int>(std::trunc(70 * std::sin(a)))};
}

QStringList installed_font_dirs() {
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
#ifdef Q_OS_WIN
    dirs << qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows")) + QStringLiteral("/Fonts");
#else
    dirs << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts")
         << QDir::homePath() + QStringLiteral("/.local/share/fonts");
#endif
    dirs.removeDuplicates();
    return dirs;
}

QString find_font_file(const QString& file_name, const QStringList& dirs) {
    if (file_name.isEmpty()) return {};
    for (const QString& dir : dirs) {
        // Name filters are wildcard patterns; match the name literally instead.
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().compare(file_name, Qt::CaseInsensitive) == 0) return path;
        }
    }
    return {};
}

QImage IconGenerator::create_icon() {
    return create_icon(QStringLiteral("segoeui.ttf"));
}

QImage IconGenerator::create_icon(const QString& caption_font_file) {
    // Text needs the GUI font machinery; without it there is nothing to draw with.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};

    QImage image(ICON_SIZE, ICON_SIZE, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    image.fill(QColor(255, 255, 255, 0));

    const CaptionFont caption(caption_font_file);

    QPainter painter;
    if (!painter.begin(&image)) return {};
    smooth_painting(painter);

    const QColor primary = palette_color(Config::color("accent_primary"));
    const QColor secondary = palette_color(Config::color("accent_secondary"));
    const QColor accent = palette_color(Config::color("accent_success"));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(flat_pen(primary, 8));
    painter.drawEllipse(box(20, 20, 236, 236));

    painter.setPen(flat_pen(secondary, 4));
    painter.drawEllipse(box(40, 40, 216, 216));

    // The icon's angles count clockwise: 180 to 360 is the upper half.
    painter.setPen(flat_pen(accent, 12));
    draw_arc(painter, box(60, 60, 196, 196), arc_from_clockwise(180, 360));

    painter.setPen(flat_pen(primary, 6));
    painter.drawLine(ICON_CENTRE, icon_needle_tip());

    fill_ellipse(painter, box(116, 116, 140, 140), primary);
    fill_ellipse(painter, box(122, 122, 134, 134), Qt::white);

    painter.setPen(flat_pen(secondary, 3));
    for (const QPoint end : {QPoint(98, 148), QPoint(138, 158), QPoint(158, 138), QPoint(148, 98)}) {
        painter.drawLine(ICON_CENTRE, end);
    }

    painter.fillRect(box(68, 186, 188, 236), primary);
    draw_centred_text(painter, caption.font(), Qt::white, QStringLiteral("WEB"), QPointF(128, 206));

    painter.end();
    return image;
}

}  // namespace quorvane
