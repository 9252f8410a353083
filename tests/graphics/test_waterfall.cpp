/*
 * Checks how page resources become a waterfall. resource_phases and waterfall_row turn a
 * PageResource into named, coloured phases and a failed flag. resource_name and elide_middle
 * shorten the names, and waterfall_layout places rows, queue bars, phase segments, axis ticks and
 * the load marker for WaterfallSpan values. row_at, visible_rows and duration_label_rect map
 * points and scroll offsets to rows and place the duration text. The WaterfallWidget tests drive
 * its size hint, scroll bar, hover, wheel and painting, and sample the painted pixels against
 * palette colours.
 */
#include "graphics/waterfall_geometry.h"
#include "graphics/waterfall_widget.h"

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "image_probe.h"
#include "transfer_phases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// 1000 px wide: a 300 px name column, and the plot from 312 to 992 px, so
// an axis of 1 s puts 100 ms at every 68 px.
constexpr double WIDTH = 1000;
// These edges hold for WIDTH; with a 1000 ms axis, PX_PER_MS is 680 / 1000 = 0.68.
constexpr double PLOT_LEFT = 312;
constexpr double PLOT_RIGHT = 992;
constexpr double PX_PER_MS = (PLOT_RIGHT - PLOT_LEFT) / 1000;

// Builds a resource from its start and queue time followed by the phase durations in the order
// they happen. The URL is fixed and the status defaults to 200.
PageResource resource(double start, double queued, double dns, double connect, double tls, double wait,
                      double download, int status = 200) {
    PageResource r;
    r.url = "https://cdn.example.net/img/hero.jpg";
    r.status_code = status;
    r.start_ms = start;
    r.queued_ms = queued;
    r.dns_ms = dns;
    r.connect_ms = connect;
    r.tls_ms = tls;
    r.wait_ms = wait;
    r.download_ms = download;
    return r;
}

// A resource's phases must match, one by one in name, duration and colour, the timeline's phases
// for a transfer with the same durations and one redirect of 31 ms.
TEST(Waterfall, ResourcePhasesFollowTheTimelinesNamesColoursAndOrder) {
    PageResource r = resource(40, 5, 12, 19, 42, 96, 230);
    r.redirect_count = 1;
    r.redirect_ms = 31;
    const std::vector<TimelinePhase> phases = resource_phases(r);
    const std::vector<TimelinePhase> document = timeline_phases(test::transfer_phases(1, 31, 12, 19, 42, 96, 230));
    ASSERT_EQ(phases.size(), document.size());
    for (std::size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(document[i].name.toStdString());
        EXPECT_EQ(phases[i].name, document[i].name);
        EXPECT_EQ(phases[i].ms, document[i].ms);
        EXPECT_EQ(phases[i].colour, document[i].colour);
    }

    // A reused connection: no lookup, connect or TLS; the queueing is not a phase.
    std::vector<QString> names;
    // DNS, connect and TLS of zero are dropped, and the 5 ms queue is not a phase, leaving only
    // Server wait and Download.
    for (const TimelinePhase& p : resource_phases(resource(40, 5, 0, 0, 0, 3, 8))) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Server wait"), QStringLiteral("Download")}));
}

// Marked when no response came, an error cut it short, or the status is 400 or more.
TEST(Waterfall, RowsOfFailedResourcesAreMarked) {
    // Statuses of 400 or more fail. Status 0 fails even without an error text, and any error text
    // fails even with status 200.
    const struct {
        int status;
        const char* error;
        bool failed;
    } cases[] = {
        {200, "", false}, {304, "", false}, {399, "", false}, {400, "", true},    {404, "", true},
        {503, "", true},  {0, "Connection refused", true},   {0, "", true},
        {200, "Operation timed out after 30000 milliseconds", true},  // the body broke off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.error);
        // The timings are trivial so that only the status and the error decide the outcome.
        PageResource r = resource(0, 0, 0, 0, 0, 1, 1, c.status);
        r.error = c.error;
        EXPECT_EQ(waterfall_row(r).failed, c.failed);
    }
}

// Only the scheme and its separator are removed. Bracketed IPv6 hosts, ports and query strings
// stay, and a name without a scheme is unchanged.
TEST(Waterfall, NamesDropTheSchemeAndGiveWayInTheMiddle) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://cdn.example.net/img/hero.jpg?w=800", "cdn.example.net/img/hero.jpg?w=800"},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080/"},
        {"https://[::1]:8443/app.js", "[::1]:8443/app.js"},
        {"no-scheme/at/all.css", "no-scheme/at/all.css"},
    };
    for (const auto& c : cases) EXPECT_EQ(resource_name(c.url), QString::fromUtf8(c.name)) << c.url;

    // If the named font is absent, Qt substitutes another. The checks below hold for any font: the
    // width fits, an ellipsis is present, and both ends are kept.
    const QFontMetricsF metrics(QFont(QStringLiteral("Segoe UI"), 9));
    const QString long_name =
        QStringLiteral("static.example-cdn.net/assets/2026/build-7f3a9c/vendor/chunks/framework.bundle.min.js");
    const QString shortened = elide_middle(long_name, metrics, 180);
    EXPECT_LE(metrics.horizontalAdvance(shortened), 180);
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("static."))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".min.js"))) << shortened.toStdString();
    // A name that already fits comes back unchanged.
    EXPECT_EQ(elide_middle(QStringLiteral("a.css"), metrics, 180), QStringLiteral("a.css"));
}

// Each span is a start, a queue time and phase durations. Queueing runs from the start, and the
// phases follow it.
TEST(Waterfall, RowsStackAndBarsSitAtTheirTimes) {
    const std::vector<WaterfallSpan> spans{
        {0, 0, {100, 100}},        // the document
        {250, 50, {100, 100}},     // queued 50 ms first
        {300, 0, {}},              // refused before any phase
    };
    // A load time of 1000 ms sets the axis to 1000, and the load marker lands at the plot's right
    // edge.
    const WaterfallLayout layout = waterfall_layout(spans, WIDTH, 1000);
    EXPECT_DOUBLE_EQ(layout.plot_left, PLOT_LEFT);
    EXPECT_DOUBLE_EQ(layout.plot_right, PLOT_RIGHT);
    EXPECT_EQ(layout.axis.max, 1000);
    ASSERT_EQ(layout.rows.size(), 3u);
    // Rows stack from 0 in content coordinates, each one row_height tall, with no room kept for
    // the axis.
    EXPECT_DOUBLE_EQ(layout.content_height, 3 * WaterfallSizes{}.row_height);
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const WaterfallRowLayout& row = layout.rows[i];
        EXPECT_DOUBLE_EQ(row.row.top(), static_cast<double>(i) * WaterfallSizes{}.row_height);
        EXPECT_DOUBLE_EQ(row.row.width(), WIDTH);
        EXPECT_LE(row.name.right(), PLOT_LEFT);
        // A span with no phases may give a zero-width bar, which a rectangle does not count as
        // contained.
        EXPECT_TRUE(row.row.contains(row.bar) || row.bar.width() == 0);
    }

    const WaterfallRowLayout& first = layout.rows[0];
    EXPECT_FALSE(first.queued.has_value());
    EXPECT_DOUBLE_EQ(first.bar.left(), PLOT_LEFT);
    // Two phases of 100 ms make 200 ms, or 136 px.
    EXPECT_DOUBLE_EQ(first.bar.right(), PLOT_LEFT + 200 * PX_PER_MS);

    const WaterfallRowLayout& second = layout.rows[1];
    ASSERT_TRUE(second.queued.has_value());
    EXPECT_DOUBLE_EQ(second.queued->left(), PLOT_LEFT + 250 * PX_PER_MS);
    // Queueing occupies 250 to 300 ms, and the phases then start at 300 ms.
    EXPECT_DOUBLE_EQ(second.queued->right(), PLOT_LEFT + 300 * PX_PER_MS);
    ASSERT_EQ(second.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(second.segments[0].left(), PLOT_LEFT + 300 * PX_PER_MS);
    // Compared with a tolerance because the edge is built from summed floating-point widths.
    EXPECT_NEAR(second.segments[0].right(), PLOT_LEFT + 400 * PX_PER_MS, 1e-9);
    EXPECT_DOUBLE_EQ(second.segments[1].right(), PLOT_LEFT + 500 * PX_PER_MS);

    EXPECT_TRUE(layout.rows[2].segments.empty());
    // The refused span still has a bar, placed at its start time.
    EXPECT_DOUBLE_EQ(layout.rows[2].bar.left(), PLOT_LEFT + 300 * PX_PER_MS);

    ASSERT_TRUE(layout.load_x.has_value());
    EXPECT_DOUBLE_EQ(*layout.load_x, PLOT_RIGHT);
}

// Every phase stays visible as at least a sliver, and slivers never push a
// bar past the plot's end.
TEST(Waterfall, APhaseTooShortToSeeIsStillASliver) {
    // Case one widens the 0.1 ms TLS to a sliver without moving the end at 500 ms. Case two gives
    // three 0.1 ms phases a bar three slivers wide. Case three pulls a bar starting at 999.9 ms
    // back so that its two slivers end at the plot's right edge.
    const double sliver = WaterfallSizes{}.min_phase_width;
    const struct {
        const char* what;
        WaterfallSpan span;
        double bar_left;
        double bar_right;
    } cases[] = {
        {"a short TLS beside a long download", {0, 0, {0.1, 499.9}}, PLOT_LEFT, PLOT_LEFT + 500 * PX_PER_MS},
        {"a whole resource under a pixel", {100, 0, {0.1, 0.1, 0.1}}, PLOT_LEFT + 100 * PX_PER_MS,
         PLOT_LEFT + 100 * PX_PER_MS + 3 * sliver},
        {"a tiny one at the axis' end", {999.9, 0, {0.05, 0.05}}, PLOT_RIGHT - 2 * sliver, PLOT_RIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WaterfallLayout layout = waterfall_layout({c.span}, WIDTH, 1000);
        ASSERT_EQ(layout.axis.max, 1000);
        const WaterfallRowLayout& row = layout.rows.at(0);
        EXPECT_NEAR(row.bar.left(), c.bar_left, 1e-9);
        EXPECT_NEAR(row.bar.right(), c.bar_right, 1e-9);
        ASSERT_EQ(row.segments.size(), c.span.phase_ms.size());
        double x = row.bar.left();
        for (const QRectF& segment : row.segments) {
            EXPECT_GE(segment.width(), sliver - 1e-9);
            // Each segment starts exactly where the previous one ended.
            EXPECT_DOUBLE_EQ(segment.left(), x);  // no gaps, no overlaps
            x = segment.right();
        }
        EXPECT_LE(row.bar.right(), PLOT_RIGHT);
    }
}

// The axis is rounded up past the last time, and ticks fall on round steps. At 2600 ms it runs to
// 3.0 s in 0.5 s steps. A 500 px width keeps fewer ticks and rounds 800 ms up to 1.0 s. A zero
// time still gets a 1 ms axis in quarter steps.
TEST(Waterfall, AxisTicksAreRoundAndReadInMillisecondsOrSeconds) {
    const struct {
        const char* what;
        double last_ms;
        double width;
        std::vector<QString> labels;
    } cases[] = {
        {"under a second", 800, WIDTH,
         {QStringLiteral("0"), QStringLiteral("200 ms"), QStringLiteral("400 ms"), QStringLiteral("600 ms"),
          QStringLiteral("800 ms")}},
        {"seconds", 2600, WIDTH,
         {QStringLiteral("0"), QStringLiteral("0.5 s"), QStringLiteral("1.0 s"), QStringLiteral("1.5 s"),
          QStringLiteral("2.0 s"), QStringLiteral("2.5 s"), QStringLiteral("3.0 s")}},
        {"narrow: fewer ticks", 800, 500, {QStringLiteral("0"), QStringLiteral("0.5 s"), QStringLiteral("1.0 s")}},
        {"nothing measured", 0, WIDTH,
         {QStringLiteral("0"), QStringLiteral("0.25 ms"), QStringLiteral("0.50 ms"), QStringLiteral("0.75 ms"),
          QStringLiteral("1.00 ms")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A load time of 0 places no load marker.
        const WaterfallLayout layout = waterfall_layout({{0, 0, {c.last_ms}}}, c.width, 0);
        std::vector<QString> labels;
        for (const WaterfallTick& tick : layout.ticks) labels.push_back(tick.label);
        EXPECT_EQ(labels, c.labels);
        ASSERT_FALSE(layout.ticks.empty());
        EXPECT_DOUBLE_EQ(layout.ticks.front().x, layout.plot_left);
        // The first and last ticks sit on the plot's edges, so the axis maximum is always a tick.
        EXPECT_DOUBLE_EQ(layout.ticks.back().x, layout.plot_right);
        for (std::size_t i = 1; i < layout.ticks.size(); ++i) EXPECT_GT(layout.ticks[i].x, layout.ticks[i - 1].x);
        EXPECT_FALSE(layout.load_x.has_value());
    }
    // The page's load time can outlast every row (a resource cut off by a bound).
    EXPECT_EQ(waterfall_layout({{0, 0, {300}}}, WIDTH, 1800).axis.max, 2000);
}

TEST(Waterfall, RowsUnderAPointAndInAScrolledWindow) {
    std::vector<WaterfallSpan> spans(10, WaterfallSpan{0, 0, {1}});
    // All ten rows share one height h, so row i covers content y from i*h up to, but not
    // including, (i+1)*h.
    const WaterfallLayout layout = waterfall_layout(spans, WIDTH, 0, WaterfallSizes{});
    const double h = WaterfallSizes{}.row_height;
    const struct {
        double y;
        std::optional<std::size_t> row;
    } points[] = {{0, 0}, {h - 0.01, 0}, {h, 1}, {9.5 * h, 9}, {10 * h, std::nullopt}, {-1, std::nullopt}};
    // y = 10h lies just past the last row and y = -1 lies above the first, so both find no row.
    for (const auto& p : points) EXPECT_EQ(row_at(layout, p.y, h), p.row) << p.y;

    const struct {
        std::size_t count;
        double offset;
        double height;
        std::size_t first;
        std::size_t last;
    } windows[] = {
        {10, 0, 4 * h, 0, 4},        {10, 0.5 * h, 4 * h, 0, 5}, {10, 6 * h, 4 * h, 6, 10},
        {10, 8 * h, 4 * h, 8, 10},   {0, 0, 4 * h, 0, 0},        {10, 0, 0, 0, 0},
    };
    // Ranges are half-open. An offset of half a row shows rows 0 to 4 in part, so last is 5.
    // Offset 8h is clamped to the count, and zero rows or zero height give an empty range.
    for (const auto& w : windows) {
        SCOPED_TRACE(w.offset);
        const RowRange range = visible_rows(w.count, w.offset, w.height, h);
        EXPECT_EQ(range.first, w.first);
        EXPECT_EQ(range.last, w.last);
    }
}

// The label is 40 wide with a gap of 6. After a bar ending at 620, it starts at 626 and takes the
// full row height.
TEST(Waterfall, DurationLabelGoesAfterTheBarElseBeforeItElseNowhere) {
    WaterfallRowLayout row;
    row.row = QRectF(0, 44, WIDTH, 22);
    row.queued = QRectF(500, 49, 20, 12);
    row.bar = QRectF(520, 49, 100, 12);
    const std::optional<QRectF> after = duration_label_rect(row, 40, PLOT_LEFT, PLOT_RIGHT, 6);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, QRectF(626, 44, 40, 22));

    row.bar = QRectF(520, 49, 450, 12);
    // 970 + 6 + 40 passes the plot's right edge of 992, so the label goes before the queueing that
    // starts at 500: 500 - 6 - 40 = 454.
    const std::optional<QRectF> before = duration_label_rect(row, 40, PLOT_LEFT, PLOT_RIGHT, 6);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(*before, QRectF(454, 44, 40, 22));  // before the queueing, not over it

    row.queued.reset();
    row.bar = QRectF(PLOT_LEFT, 49, PLOT_RIGHT - PLOT_LEFT, 12);
    // A bar filling the whole plot leaves room on neither side, so no label is placed.
    EXPECT_FALSE(duration_label_rect(row, 40, PLOT_LEFT, PLOT_RIGHT, 6).has_value());
}

// Rows start 20 ms apart, each with 2 ms of queueing, 10 ms of wait and 30 ms of download. Row 3
// is a 404, the one failed row, and each row has its own URL and tooltip.
std::vector<WaterfallRow> numbered_rows(int count) {
    std::vector<WaterfallRow> rows;
    for (int i = 0; i < count; ++i) {
        PageResource r = resource(i * 20.0, 2, 0, 0, 0, 10, 30, i == 3 ? 404 : 200);
        r.url = "https://example.test/r" + std::to_string(i);
        WaterfallRow row = waterfall_row(r);
        row.tooltip = QStringLiteral("row %1").arg(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(WaterfallWidget, ShowsAtMostItsRowsAndScrollsTheRest) {
    WaterfallWidget few;
    few.set_rows(numbered_rows(5), 0);
    few.resize(800, few.sizeHint().height());
    // The height is the axis plus 22 px per row plus one pixel, and five rows fit without a scroll
    // bar.
    EXPECT_EQ(few.sizeHint().height(), WaterfallWidget::AXIS_HEIGHT + 5 * 22 + 1);
    EXPECT_FALSE(few.scroll_bar()->isVisibleTo(&few));

    WaterfallWidget many;
    many.set_rows(numbered_rows(40), 0);
    many.resize(800, many.sizeHint().height());
    // With 40 rows the height stops at MAX_VISIBLE_ROWS rows, and the scroll range covers the
    // hidden rows at 22 px each.
    EXPECT_EQ(many.sizeHint().height(), WaterfallWidget::AXIS_HEIGHT + WaterfallWidget::MAX_VISIBLE_ROWS * 22 + 1);
    ASSERT_TRUE(many.scroll_bar()->isVisibleTo(&many));
    EXPECT_EQ(many.scroll_bar()->maximum(), (40 - WaterfallWidget::MAX_VISIBLE_ROWS) * 22);
    // The rows give way to the scroll bar rather than run under it.
    EXPECT_LT(many.current_layout().plot_right, 800 - many.scroll_bar()->sizeHint().width());

    // Five pixels below the axis lies inside the first visible row.
    const QPoint first_row(100, WaterfallWidget::AXIS_HEIGHT + 5);
    EXPECT_EQ(many.row_under(first_row), std::optional<std::size_t>(0));
    EXPECT_EQ(many.row_under(QPoint(100, 5)), std::nullopt);  // the axis
    // Scrolling by ten rows makes the same point fall on row 10.
    many.scroll_bar()->setValue(10 * 22);
    EXPECT_EQ(many.row_under(first_row), std::optional<std::size_t>(10));
    EXPECT_EQ(many.rows()[10].tooltip, QStringLiteral("row 10"));

    // The row under the mouse is highlighted until the mouse leaves.
    QMouseEvent move(QEvent::MouseMove, QPointF(first_row), many.mapToGlobal(QPointF(first_row)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&many, &move);
    EXPECT_EQ(many.hovered_row(), std::optional<std::size_t>(10));
    const QImage hovered = many.grab().toImage();
    EXPECT_TRUE(test::colour_near(hovered, QPoint(2, first_row.y()), palette_color(Config::color("border")), 0));
    // Leaving the widget clears the hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&many, &leave);
    EXPECT_EQ(many.hovered_row(), std::nullopt);

    // The wheel scrolls the rows while they can move, then lets the page have it.
    many.scroll_bar()->setValue(many.scroll_bar()->maximum());
    // At the maximum, a downward wheel step cannot move the rows, so the event is left unaccepted
    // for the enclosing widget.
    QWheelEvent further(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&many, &further);
    EXPECT_FALSE(further.isAccepted());
    // An upward step can still move, so it is accepted and the value leaves the maximum.
    QWheelEvent back(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&many, &back);
    EXPECT_TRUE(back.isAccepted());
    EXPECT_LT(many.scroll_bar()->value(), many.scroll_bar()->maximum());
}

TEST(WaterfallWidget, PhasesInTheirColoursAndFailedRowsInTheErrorColour) {
    WaterfallWidget waterfall;
    waterfall.set_rows(numbered_rows(5), 0);
    waterfall.resize(800, waterfall.sizeHint().height());
    const QImage image = waterfall.grab().toImage();
    const WaterfallLayout layout = waterfall.current_layout();
    // Layout rows are in content coordinates, so every probe is moved down by the axis height.
    const QPointF top(0, WaterfallWidget::AXIS_HEIGHT);
    for (std::size_t i = 0; i < waterfall.rows().size(); ++i) {
        SCOPED_TRACE(i);
        const WaterfallRow& row = waterfall.rows()[i];
        ASSERT_EQ(layout.rows[i].segments.size(), row.phases.size());
        for (std::size_t k = 0; k < row.phases.size(); ++k) {
            // The centre of each segment must carry its phase's colour exactly.
            EXPECT_TRUE(test::colour_near(image, (layout.rows[i].segments[k].center() + top).toPoint(),
                                          palette_color(row.phases[k].colour), 0));
        }
        // Beside the name, clear of text and grid: the row's own background.
        const QColor behind = image.pixelColor((layout.rows[i].name.topRight() + top + QPointF(-2, 2)).toPoint());
        // The failed row's background leans red, with red above green by more than 10.
        if (row.failed) {
            EXPECT_GT(behind.red(), behind.green() + 10) << test::describe(behind);
        } else {
            // The other rows alternate backgrounds: bg_card on even rows, bg_secondary on odd
            // rows.
            const QColor stripe = palette_color(i % 2 == 1 ? Config::color("bg_secondary") : Config::color("bg_card"));
            EXPECT_TRUE(test::colour_near(image, (layout.rows[i].name.topRight() + top + QPointF(-2, 2)).toPoint(),
                                          stripe, 0));
        }
    }
    // The failed row's name is written in the error colour.
    const QRect name = layout.rows[3].name.translated(top).toRect();
    // The 404 row's name contains error-coloured pixels, while the healthy row 2's name contains
    // none.
    EXPECT_FALSE(test::pixels_matching(image, name, palette_color(Config::color("accent_error")), 30).isEmpty());
    EXPECT_TRUE(test::pixels_matching(image, layout.rows[2].name.translated(top).toRect(),
                                      palette_color(Config::color("accent_error")), 30)
                    .isEmpty());
}

}  // namespace
}  // namespace quorvane
