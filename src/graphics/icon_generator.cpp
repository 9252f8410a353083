#include "graphics/icon_generator.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <memory>

#ifndef Q_OS_WIN
#include <fontconfig/fontconfig.h>
#endif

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
            path = find_font_file(direct.fileName());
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

#ifdef Q_OS_WIN
QString find_font_file(const QString& file_name) {
    // Windows keeps every installed font in one flat folder.
    if (file_name.isEmpty() || file_name.contains(QLatin1Char('/')) || file_name.contains(QLatin1Char('\\'))) return {};
    const QFileInfo file(qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows")) + QStringLiteral("/Fonts/") +
                         file_name);
    return file.isFile() ? QDir::cleanPath(file.absoluteFilePath()) : QString();
}
#else
QString find_font_file(const QString& file_name) {
    if (file_name.isEmpty()) return {};
    // fontconfig's catalogue is cached on disk, so listing the file of every
    // font costs far less than walking the font folders ourselves.
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FILE, nullptr),
                                                                              FcObjectSetDestroy);
    if (!pattern || !objects) return {};
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    if (!fonts) return {};
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
        const QString path = QString::fromLocal8Bit(reinterpret_cast<const char*>(file));
        if (QFileInfo(path).fileName().compare(file_name, Qt::CaseInsensitive) == 0) return path;
    }
    return {};
}
#endif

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
