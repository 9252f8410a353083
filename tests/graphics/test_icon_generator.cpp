/*
 * Renders the application icon and samples its pixels, and tests the font file lookup used for its
 * caption. Expected colours come from palette entries read through Config, so the probes follow
 * any change to those entries. The lookup is compared with a direct walk of the font folders,
 * checked against names that must not act as patterns, and tried on a font added to fontconfig at
 * run time. The icon must then be able to draw its caption with that font.
 */
#include "graphics/icon_generator.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

// The colours are converted with palette_color from the same Config entries that the other
// graphics tests use.
const QColor PRIMARY = palette_color(Config::color("accent_primary"));
const QColor SECONDARY = palette_color(Config::color("accent_secondary"));
const QColor ACCENT = palette_color(Config::color("accent_success"));
// This is transparent white rather than Qt::transparent: colour_near also compares the RGB
// channels, and the corners are expected to hold qRgba(255, 255, 255, 0).
const QColor CLEAR(255, 255, 255, 0);

// This is the area searched for caption ink: x 68 to 188 and y 186 to 236, both inclusive, since
// the rectangle is built from corner points.
QRect caption_plate() { return QRect(QPoint(68, 186), QPoint(188, 236)); }

void expect_icon_shape(const QImage& icon) {
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
    // The four corners and a point 10 pixels in must be exactly transparent white, which proves
    // the emblem leaves a clear margin.
    for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255), QPoint(10, 10)}) {
        EXPECT_EQ(icon.pixel(corner), qRgba(255, 255, 255, 0)) << corner.x() << "," << corner.y();
    }
}

void expect_caption(const QImage& icon) {
    // The near-white, nearly opaque pixels on the plate form the caption's bounding box. Its
    // centre must sit near x 128, the middle of the 256-pixel icon.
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
    // The samples cover both rings, the drawn upper part of the dial arc and its blank lower part,
    // the needle, the hub and the plate. The CLEAR samples prove nothing at all is painted there,
    // not merely something dark.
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

// A text file with a .ttf name gives the icon a file that exists but is not a font. A nonexistent
// name and an empty string are tried too, and each must still yield a full icon with a caption.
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

// The tip is expected at whole pixel (79, 79), reached by truncating fractional coordinates toward
// zero.
TEST(IconGenerator, NeedleTipIsCutTowardZero) {
    EXPECT_EQ(icon_needle_tip(), QPoint(79, 79));
}

// What the icon did before asking fontconfig: walk the font folders.
QString walk_font_folders(const QString& file_name) {
    // The search covers Qt's font locations plus two common system folders, recursively. The first
    // file whose name matches without regard to case is returned, and the lookup is compared
    // against this result.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    dirs << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    for (const QString& dir : dirs) {
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().compare(file_name, Qt::CaseInsensitive) == 0) return path;
        }
    }
    return {};
}

// Canonical paths are compared, so two routes to the same file count as equal. For the absent
// Segoe UI both sides are empty, and a missing path canonicalises to an empty string.
TEST(FontLookup, FindsTheSameFileAsWalkingTheFontFolders) {
    // DejaVu comes with the build's package list; Segoe UI is not installed here.
    for (const QString& name : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("dejavusans-bold.TTF"),
                                QStringLiteral("segoeui.ttf")}) {
        SCOPED_TRACE(name.toStdString());
        const QString found = find_font_file(name);
        EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(walk_font_folders(name)).canonicalFilePath());
        if (!found.isEmpty()) {
            EXPECT_TRUE(QFileInfo(found).isFile());
            EXPECT_EQ(QFileInfo(found).fileName().compare(name, Qt::CaseInsensitive), 0);
        }
    }
    // This guards against a vacuous pass: if DejaVu Sans were not found, both lookups would be
    // empty and the comparisons above would prove nothing.
    ASSERT_FALSE(find_font_file(QStringLiteral("DejaVuSans.ttf")).isEmpty()) << "no DejaVu Sans to look for";
}

// Wildcards, a bare family name, a name without an extension, a relative path and an empty string
// must all find nothing. The lookup matches only a whole file name.
TEST(FontLookup, TakesANameNotAPattern) {
    for (const QString& name : {QStringLiteral("*.ttf"), QStringLiteral("DejaVuSans"), QStringLiteral("Sans"),
                                QStringLiteral("dejavu/DejaVuSans.ttf"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(find_font_file(name).isEmpty());
    }
}

// A font installed after the catalogue was built, in a nested folder, found
// by a name in other case; the icon then draws its caption with it.
class AddedFontFolder : public ::testing::Test {
protected:
    // DejaVu Sans is copied, under a new name with an upper-case extension, two folders below a
    // temporary root. The root is then registered as an application font folder, so the lookup has
    // to reach a file below the folder it was given.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("truetype/vendor")));
        const QString source = find_font_file(QStringLiteral("DejaVuSans.ttf"));
        ASSERT_FALSE(source.isEmpty());
        probe = root.filePath(QStringLiteral("truetype/vendor/QuorvaneProbe.TTF"));
        ASSERT_TRUE(QFile::copy(source, probe));
        const QByteArray folder = root.path().toLocal8Bit();
        // Passing nullptr means fontconfig's current configuration; the test fails if the folder
        // cannot be added.
        ASSERT_TRUE(FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.constData())));
    }
    // Clearing the application fonts keeps the probe font from staying registered for later tests
    // once the temporary folder is gone.
    void TearDown() override { FcConfigAppFontClear(nullptr); }

    QTemporaryDir root;
    QString probe;
};

// A lower-case lookup must return the exact path of the copy, and an all-capitals name must serve
// the icon for its caption.
TEST_F(AddedFontFolder, IsFoundByNameInAnyCase) {
    EXPECT_EQ(find_font_file(QStringLiteral("quorvaneprobe.ttf")), probe);
    const QImage icon = IconGenerator::create_icon(QStringLiteral("QUORVANEPROBE.ttf"));
    expect_icon_shape(icon);
    expect_caption(icon);
}

}  // namespace
}  // namespace quorvane
