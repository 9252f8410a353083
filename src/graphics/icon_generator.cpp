#include "graphics/icon_generator.h"

#include "graphics/paint_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QStandardPaths>
#include <QtMath>

#include <cmath>

namespace quorvane {

namespace {

const QColor ICON_PRIMARY(37, 99, 235);
const QColor ICON_SECONDARY(59, 130, 246);
const QColor ICON_ACCENT(16, 185, 129);

constexpr QPoint ICON_CENTRE(128, 128);

QRectF box(double x1, double y1, double x2, double y2) {
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

QPen flat_pen(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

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

QtArc qt_arc_from_clockwise(double start_deg, double end_deg) {
    return {qRound(-start_deg * 16), qRound(-(end_deg - start_deg) * 16)};
}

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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(flat_pen(ICON_PRIMARY, 8));
    painter.drawEllipse(box(20, 20, 236, 236));

    painter.setPen(flat_pen(ICON_SECONDARY, 4));
    painter.drawEllipse(box(40, 40, 216, 216));

    const QtArc dial = qt_arc_from_clockwise(180, 360);
    painter.setPen(flat_pen(ICON_ACCENT, 12));
    painter.drawArc(box(60, 60, 196, 196), dial.start_16, dial.span_16);

    painter.setPen(flat_pen(ICON_PRIMARY, 6));
    painter.drawLine(ICON_CENTRE, icon_needle_tip());

    painter.setPen(Qt::NoPen);
    painter.setBrush(ICON_PRIMARY);
    painter.drawEllipse(box(116, 116, 140, 140));
    painter.setBrush(Qt::white);
    painter.drawEllipse(box(122, 122, 134, 134));
    painter.setBrush(Qt::NoBrush);

    painter.setPen(flat_pen(ICON_SECONDARY, 3));
    for (const QPoint end : {QPoint(98, 148), QPoint(138, 158), QPoint(158, 138), QPoint(148, 98)}) {
        painter.drawLine(ICON_CENTRE, end);
    }

    painter.fillRect(box(68, 186, 188, 236), ICON_PRIMARY);

    const QString text = QStringLiteral("WEB");
    painter.setFont(caption.font());
    painter.setPen(Qt::white);
    painter.drawText(centred_text_origin(QFontMetricsF(caption.font(), &image), text, QPointF(128, 206)), text);

    painter.end();
    return image;
}

}  // namespace quorvane
