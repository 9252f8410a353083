/*
 * Tests how transfer timings become a coloured phase bar. It covers which phases appear and in
 * what order, how durations are written, how the bar is shared with a minimum segment width, when
 * labels move to a wrapping legend, and what the widget finally paints. The geometry functions are
 * checked on numbers first. PhaseTimelineWidget is then checked through layout_for, heightForWidth
 * and grabbed pixels, so layout values and painted pixels are compared at the same coordinates.
 * test::transfer_phases builds each case's TransferDetails.
 */
#include "graphics/phase_timeline_geometry.h"
#include "graphics/legend_widget.h"
#include "graphics/phase_timeline_widget.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"
#include "transfer_phases.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Converts the names to std::string so a mismatch prints readably in gtest output.
std::vector<std::string> names(const std::vector<TimelinePhase>& phases) {
    std::vector<std::string> out;
    for (const TimelinePhase& p : phases) out.push_back(p.name.toStdString());
    return out;
}

// The first argument to transfer_phases is a redirect count, followed by six times. The cases show
// that phases with zero time are dropped, and that redirect time alone adds no Redirects phase
// when the count is zero.
TEST(PhaseTimeline, PhasesInTheOrderTheyHappenWithoutEmptyOnes) {
    struct Case {
        const char* what;
        TransferDetails details;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"https after a redirect",
         test::transfer_phases(2, 31, 12, 19, 42, 96, 230),
         {"Redirects", "Lookup", "Connect", "TLS", "Server wait", "Download"}},
        {"plain http",
         test::transfer_phases(0, 0, 12, 19, 0, 96, 230),
         {"Lookup", "Connect", "Server wait", "Download"}},
        {"reused connection", test::transfer_phases(0, 0, 0, 0, 0, 3, 40), {"Server wait", "Download"}},
        {"redirect time without a redirect", test::transfer_phases(0, 5, 1, 1, 1, 1, 1),
         {"Lookup", "Connect", "TLS", "Server wait", "Download"}},
        {"nothing measured", TransferDetails{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TimelinePhase> phases = timeline_phases(c.details);
        EXPECT_EQ(names(phases), c.names);
    }
    // With every phase present, the first phase carries the redirect time and the last the
    // download time.
    const std::vector<TimelinePhase> all = timeline_phases(test::transfer_phases(2, 31, 12, 19, 42, 96, 230));
    EXPECT_EQ(all[0].ms, 31);
    EXPECT_EQ(all[5].ms, 230);
    // Putting each colour into a set and comparing its size with the phase count catches any
    // repeated colour.
    std::set<std::string_view> colours;
    for (const TimelinePhase& p : all) colours.insert(p.colour);
    EXPECT_EQ(colours.size(), all.size()) << "two phases share a colour";
}

// Below 10 ms one decimal is kept; from 10 ms up there are none. So 9.94 reads 9.9, but 9.96 would
// round to 10.0 and is written 10 ms. Large values stay in milliseconds.
TEST(PhaseTimeline, MillisecondsReadAsTheirSizeWarrants) {
    struct Case {
        double ms;
        const char* text;
    };
    const std::vector<Case> cases{
        {0.4, "0.4 ms"}, {9.94, "9.9 ms"}, {9.96, "10 ms"}, {245.4, "245 ms"}, {1200, "1200 ms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(phase_ms_text(c.ms), QString::fromLatin1(c.text));
    }
    // A label is the phase name and its formatted time, joined by a space.
    EXPECT_EQ(phase_label({QStringLiteral("Download"), 120, Config::color("accent_primary")}),
              QStringLiteral("Download 120 ms"));
}

// Segments are proportional to time, but none is narrower than 8 pixels, and the rest shrink to
// make room. For example, 1 and 999 ms on 400 pixels would give 0.4, so the sliver gets 8 and the
// other 392. With 3, 8.2 and 88.8 ms, pinning the first leaves 92 pixels for 97 ms, so 8.2 gets
// about 7.8 and is pinned too.
TEST(PhaseTimeline, SegmentsShareTheBarWithAReadableMinimum) {
    struct Case {
        const char* what;
        std::vector<double> ms;
        double width;
        std::vector<double> widths;
    };
    // When the minimums cannot fit, as with three 8-pixel segments in 20 pixels, each segment gets
    // an equal share. All-zero times also split evenly, and a single phase fills the bar.
    const std::vector<Case> cases{
        {"in proportion", {100, 300}, 400, {100, 300}},
        {"a sliver gets the minimum", {1, 999}, 400, {8, 392}},
        {"two slivers", {1, 10, 989}, 100, {8, 8, 84}},
        {"pinning one pushes another below", {3, 8.2, 88.8}, 100, {8, 8, 84}},
        {"too many for the width", {1, 1, 50}, 20, {20.0 / 3, 20.0 / 3, 20.0 / 3}},
        {"nothing took time", {0, 0}, 100, {50, 50}},
        {"one phase", {7}, 300, {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF bar(10, 5, c.width, 30);
        const std::vector<QRectF> rects = segment_rects(c.ms, bar, 8);
        ASSERT_EQ(rects.size(), c.widths.size());
        // x walks from the bar's left edge. This checks that each segment starts where the
        // previous one ended and that the last ends exactly at the bar's right.
        double x = bar.left();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(rects[i].width(), c.widths[i], 1e-9);
            EXPECT_DOUBLE_EQ(rects[i].left(), x);  // no gaps, no overlaps
            EXPECT_EQ(rects[i].top(), bar.top());
            EXPECT_EQ(rects[i].height(), bar.height());
            x = rects[i].right();
        }
        EXPECT_DOUBLE_EQ(x, bar.right());
    }
    // An empty list of durations gives no rectangles.
    EXPECT_TRUE(segment_rects({}, QRectF(0, 0, 100, 30), 8).empty());
}

TEST(PhaseTimeline, LabelsThatDoNotFitMoveOut) {
    const std::vector<QRectF> segments{QRectF(0, 0, 50, 30), QRectF(50, 0, 50, 30), QRectF(100, 0, 8, 30)};
    // With a padding of 5, a 40-pixel label fits a 50-pixel segment but a 41-pixel label does not,
    // so the padding counts on both sides: 40 + 2 × 5 = 50. A 1-pixel label needs 11 pixels and so
    // leaves the 8-pixel sliver.
    EXPECT_EQ(labels_inside(segments, {40, 41, 1}, 5), (std::vector<bool>{true, false, false}));
}

TEST(PhaseTimeline, LegendEntriesWrapOntoRows) {
    struct Case {
        const char* what;
        std::vector<double> widths;
        std::vector<QPointF> origins;
        double height;
    };
    const std::vector<Case> cases{
        {"none", {}, {}, 0},
        {"one row", {100, 100}, {{0, 0}, {110, 0}}, 20},
        {"wrapped", {100, 100, 100}, {{0, 0}, {110, 0}, {0, 20}}, 40},
        {"wider than the row", {300, 50}, {{0, 0}, {0, 20}}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs follow from a 250-pixel row, 20-pixel rows and a 10-pixel gap. Two 100-pixel
        // entries take 0 to 100 and 110 to 210, and a third would end at 320, so it wraps to y 20.
        // An entry wider than the row still gets a row of its own, and the height is the row count
        // times 20.
        const LegendLayout layout = legend_layout(c.widths, 250, 20, 10);
        EXPECT_EQ(layout.origins, c.origins);
        EXPECT_EQ(layout.height, c.height);
    }
}

TEST(PhaseTimelineWidget, SliversGoToTheLegendAndTheWidgetGrowsForIt) {
    PhaseTimelineWidget timeline;
    // With a 61 ms download, every other phase is at most 2.1 ms. At 560 pixels their segments are
    // too narrow for their labels, which go to the legend, while only the download is labelled
    // inside.
    timeline.set_phases(test::transfer_phases(0, 0, 0.3, 0.2, 2.1, 1.4, 61));  // a loopback server
    const PhaseTimelineWidget::Layout wide = timeline.layout_for(560);
    ASSERT_EQ(wide.segments.size(), 5u);
    EXPECT_EQ(wide.label_inside, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(wide.legend_phases, (std::vector<std::size_t>{0, 1, 2, 3}));
    // Every segment has its share of the time, a phase too short to see a sliver.
    double total_ms = 0;
    for (const TimelinePhase& phase : timeline.phases()) total_ms += phase.ms;
    for (std::size_t i = 0; i < wide.segments.size(); ++i) {
        SCOPED_TRACE(i);
        const double share = timeline.phases()[i].ms / total_ms * 560;
        // Each width is its share of 560, raised to MIN_SEGMENT_WIDTH if smaller. The tolerance is
        // a pixel because pinning the slivers takes a little from the others.
        EXPECT_NEAR(wide.segments[i].width(), std::max(share, PhaseTimelineWidget::MIN_SEGMENT_WIDTH), 1.0);
    }
    // The legend adds height below the bar and wraps onto more rows at 200 pixels, so
    // heightForWidth grows as the width shrinks.
    EXPECT_GT(timeline.heightForWidth(560), PhaseTimelineWidget::BAR_HEIGHT);
    EXPECT_GT(timeline.heightForWidth(200), timeline.heightForWidth(560));  // more legend rows
    for (const QPointF& origin : wide.legend.origins) EXPECT_LT(origin.x(), 560);

    // Two equal 200 ms phases both label themselves inside, so no legend entries remain, and the
    // height is the bar, the gap and exactly one row.
    timeline.set_phases(test::transfer_phases(0, 0, 0, 0, 0, 200, 200));
    const PhaseTimelineWidget::Layout even = timeline.layout_for(560);
    EXPECT_EQ(even.label_inside, (std::vector<bool>{true, true}));
    EXPECT_TRUE(even.legend_phases.empty());
    EXPECT_EQ(timeline.heightForWidth(560),
              static_cast<int>(PhaseTimelineWidget::BAR_HEIGHT + PhaseTimelineWidget::LEGEND_GAP +
                               LEGEND_ROW_HEIGHT))
        << "one row under the bar, for the total";
}

TEST(PhaseTimelineWidget, SegmentsAndSwatchesArePaintedInTheirColours) {
    PhaseTimelineWidget timeline;
    timeline.set_phases(test::transfer_phases(1, 31, 12, 19, 42, 96, 230));
    timeline.resize(560, timeline.heightForWidth(560));
    const PhaseTimelineWidget::Layout layout = timeline.layout_for(560);
    const QImage image = timeline.grab().toImage();
    for (std::size_t i = 0; i < timeline.phases().size(); ++i) {
        SCOPED_TRACE(timeline.phases()[i].name.toStdString());
        const QColor colour = palette_color(timeline.phases()[i].colour);
        // Near the top of the segment's middle, clear of any label.
        const QRectF& segment = layout.segments[i];
        const QPoint probe(static_cast<int>(segment.center().x()), static_cast<int>(segment.top()) + 2);
        // Each segment is probed at its middle, 2 pixels below its top. Segments under 4 pixels
        // wide are mostly edge blending and get a tolerance of 60; wider ones must match exactly.
        EXPECT_TRUE(test::colour_near(image, probe, colour, segment.width() < 4 ? 60 : 0));
    }
    ASSERT_FALSE(layout.legend_phases.empty());
    for (std::size_t k = 0; k < layout.legend_phases.size(); ++k) {
        // Legend origins are measured from the legend's top, so the swatch centre adds half a
        // swatch across and legend_top plus half a row down.
        const QPointF swatch_centre = layout.legend.origins[k] +
                                      QPointF(LEGEND_SWATCH_SIZE / 2,
                                              layout.legend_top + LEGEND_ROW_HEIGHT / 2);
        EXPECT_TRUE(test::colour_near(image, swatch_centre.toPoint(),
                                      palette_color(timeline.phases()[layout.legend_phases[k]].colour), 0));
    }
    // A label inside is drawn in the colour that reads on its segment.
    const std::size_t download = timeline.phases().size() - 1;
    // The download label sits inside this layout, and near-white pixels within its segment show
    // the label was painted there in white.
    ASSERT_TRUE(layout.label_inside[download]);
    const QRect segment = layout.segments[download].toRect();
    EXPECT_FALSE(test::pixels_matching(image, segment, Qt::white, 10).isEmpty());
}

// A 1 ms phase beside a 300 ms one is a sliver, not a block: segments follow
// the time, and the total stands under the bar at its right end.
TEST(PhaseTimelineWidget, SegmentsFollowTheTimeAndTheTotalStandsUnderTheBar) {
    PhaseTimelineWidget timeline;
    // These times over 480 pixels pin the two 1 ms phases at 2 pixels each. The remaining 476 are
    // shared as 100 and 300 of 400 ms, which gives 119 and 357.
    timeline.set_phases(test::transfer_phases(0, 0, 1, 1, 0, 100, 300));
    timeline.resize(480, timeline.heightForWidth(480));
    const PhaseTimelineWidget::Layout layout = timeline.layout_for(480);
    ASSERT_EQ(layout.segments.size(), 4u);
    EXPECT_NEAR(layout.segments[0].width(), 2, 1e-9) << "lookup";
    EXPECT_NEAR(layout.segments[1].width(), 2, 1e-9) << "connect";
    EXPECT_NEAR(layout.segments[2].width(), 476.0 * 100 / 400, 1e-9);
    EXPECT_NEAR(layout.segments[3].width(), 476.0 * 300 / 400, 1e-9);
    EXPECT_EQ(layout.legend_phases, (std::vector<std::size_t>{0, 1})) << "the slivers' labels in the legend";

    // The total sums all phase times: 1 + 1 + 100 + 300 = 402.
    EXPECT_EQ(total_label(timeline.phases()), QStringLiteral("Total 402 ms"));
    // The total's box ends at the widget's right edge and starts no higher than the bar's bottom.
    // Every legend entry must start left of it so the two never overlap.
    EXPECT_NEAR(layout.total.right(), 480, 1e-9);
    EXPECT_GE(layout.total.top(), PhaseTimelineWidget::BAR_HEIGHT);
    for (const QPointF& origin : layout.legend.origins) {
        EXPECT_LT(origin.x(), layout.total.left()) << "the legend keeps clear of the total";
    }
    const QImage image = timeline.grab().toImage();
    // Text-coloured pixels inside the total's box, within a tolerance of 60, show it was actually
    // painted.
    EXPECT_FALSE(test::pixels_matching(image, layout.total.toRect(), palette_color(Config::color("text_primary")), 60)
                     .isEmpty())
        << "the total is drawn";
}

// Whichever phases a transfer leaves out, neighbours on the bar differ
// clearly: in hue when both are colourful, else in colourfulness or lightness.
TEST(PhaseTimeline, NeighbouringPhasesDifferClearly) {
    // Two colours count as clearly different if both have HSL saturation over 80 of 255 and hues
    // at least 40 degrees apart, measured the short way round (350 and 10 are 20 apart). Otherwise
    // saturation must differ by 100 or lightness by 50.
    const auto clearly_different = [](const QColor& a, const QColor& b) {
        constexpr int COLOURFUL = 80;  // HSL saturation, 0-255
        const bool both_colourful = a.hslSaturation() > COLOURFUL && b.hslSaturation() > COLOURFUL;
        const int hue_apart = std::abs(a.hslHue() - b.hslHue());
        const int hue = std::min(hue_apart, 360 - hue_apart);
        return (both_colourful && hue >= 40) || std::abs(a.hslSaturation() - b.hslSaturation()) >= 100 ||
               std::abs(a.lightness() - b.lightness()) >= 50;
    };
    // Every set of phases a response can have: the server's wait is always
    // there, anything else may be left out.
    for (int taken = 0; taken < 32; ++taken) {
        // Each of the five bits of taken switches one optional phase to 5 ms. Bit 1 also sets a
        // redirect count of 1, bits 2, 4 and 8 set lookup, connect and TLS, and bit 16 sets the
        // download. The fixed 5.0 is the server wait. Trying all 32 subsets compares every pair of
        // phases that can end up side by side.
        const auto ms = [taken](int bit) { return (taken & bit) ? 5.0 : 0.0; };
        const TransferDetails details =
            test::transfer_phases((taken & 1) ? 1 : 0, ms(1), ms(2), ms(4), ms(8), 5.0, ms(16));
        const std::vector<TimelinePhase> phases = timeline_phases(details);
        for (std::size_t i = 1; i < phases.size(); ++i) {
            SCOPED_TRACE(phases[i - 1].name.toStdString() + " | " + phases[i].name.toStdString());
            EXPECT_TRUE(clearly_different(palette_color(phases[i - 1].colour), palette_color(phases[i].colour)));
        }
    }
}

}  // namespace
}  // namespace quorvane
