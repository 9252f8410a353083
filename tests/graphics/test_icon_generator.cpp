#include "graphics/icon_generator.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

const QColor PRIMARY = palette_color(Config::color("accent_primary"));
const QColor SECONDARY = palette_color(Config::color("accent_secondary"));
const QColor ACCENT = palette_color(Config::color("accent_success"));
const QColor CLEAR(255, 255, 255, 0);

QRect caption_plate() { return QRect(QPoint(68, 186), QPoint(188, 236)); }

void expect_icon_shape(const QImage& icon) {
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255), QPoint(10, 10)}) {
        EXPECT_EQ(icon.pixel(corner), qRgba(255, 255, 255, 0)) << corner.x() << "," << corner.y();
    }
}

void expect_caption(const QImage& icon) {
    const QRect ink = test::pixels_matching(icon, caption_plate(), Qt::white, 30);
    ASSERT_FALSE(ink.isEmpty()) << "no caption on the plate";
    EXPECT_NEAR(ink.center().x(), 128, 3);
    EXPECT_NEAR(ink.center().y(), 206, 6);
    EXPECT_GT(ink.width(), 40);  // three capitals at 40 px, not a dot
}

TEST(IconGenerator, DrawsTheEmblemOnATransparentSquare) {
    const QImage icon = IconGenerator::create_icon();
    expect_icon_shape(icon);

    struct Sample {
        const char* what;
        QPoint at;
        QColor colour;
    };
    const std::vector<Sample> samples{
        {"outer ring", {128, 20}, PRIMARY},
        {"outer ring left", {20, 128}, PRIMARY},
        {"inner ring", {128, 40}, SECONDARY},
        {"dial arc top", {128, 60}, ACCENT},
        {"dial arc upper right", {176, 80}, ACCENT},
        {"no dial arc lower right", {176, 176}, CLEAR},
        {"no dial arc lower left", {80, 176}, CLEAR},
        {"between the rings", {128, 30}, CLEAR},
        {"needle", {103, 103}, PRIMARY},
        {"hub", {124, 136}, PRIMARY},
        {"hub centre", {126, 131}, Qt::white},
        {"spoke to the right", {143, 133}, SECONDARY},
        {"caption plate", {72, 232}, PRIMARY},
        {"caption plate right", {185, 190}, PRIMARY},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(test::colour_near(icon, s.at, s.colour, 30));
    }
    expect_caption(icon);
}

TEST(IconGenerator, MissingOrBrokenFontFallsBackToTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.ttf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font at all");
    file.close();

    for (const QString& font : {QStringLiteral("no-such-font-quorvane.ttf"), broken, QString()}) {
        SCOPED_TRACE(font.toStdString());
        const QImage icon = IconGenerator::create_icon(font);
        expect_icon_shape(icon);
        EXPECT_TRUE(test::colour_near(icon, {72, 232}, PRIMARY, 30));
        expect_caption(icon);
    }
}

TEST(IconGenerator, NeedleTipIsCutTowardZero) {
    EXPECT_EQ(icon_needle_tip(), QPoint(79, 79));
}

TEST(FontLookup, FindsAFileByNameInNestedDirectories) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("truetype/vendor")));
    const QString target = root.filePath(QStringLiteral("truetype/vendor/SegoeUI.TTF"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QStringList dirs{root.filePath(QStringLiteral("missing")), root.path()};
    EXPECT_EQ(find_font_file(QStringLiteral("segoeui.ttf"), dirs), target);
    EXPECT_TRUE(find_font_file(QStringLiteral("segoeuib.ttf"), dirs).isEmpty());
    EXPECT_TRUE(find_font_file(QStringLiteral("*.ttf"), dirs).isEmpty());  // a name, not a pattern
    EXPECT_TRUE(find_font_file(QString(), dirs).isEmpty());
}

TEST(FontLookup, SearchesTheStandardFontLocations) {
    QStringList dirs = installed_font_dirs();
    EXPECT_FALSE(dirs.isEmpty());
    EXPECT_EQ(dirs.removeDuplicates(), 0);
#ifndef Q_OS_WIN
    EXPECT_TRUE(dirs.contains(QStringLiteral("/usr/share/fonts")));
#endif
}

}  // namespace
}  // namespace quorvane
