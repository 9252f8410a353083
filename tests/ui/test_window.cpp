// The window as it opens: title, size, placement, header, input card,
// progress strip, welcome view, input checks and the primary button's look.

#include <gtest/gtest.h>

#include "core/config.h"
#include "graphics/logo_mark.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/window_geometry.h"
#include "ui_test_support.h"

#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using ui_test::find_label;
using ui_test::only_view;
using ui_test::text_colour;

QColor palette(std::string_view hex) { return QColor(QString::fromLatin1(hex.data(), qsizetype(hex.size()))); }

// Sends both the key press and the key release straight to the widget, bypassing focus, so a
// handler on either event fires. Each event carries the text "\r" as well as the key code.
void press_enter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &release);
}

// Every test gets a fresh QuorvaneApp. Its warning dialog is replaced by a recorder, so no modal
// box blocks the run, and tests read each (title, text) pair from warnings.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QuorvaneApp>();
        // The lambda captures this, so the recorded pairs land in this fixture's warnings vector.
        // Tests clear it themselves when they check more than one case.
        app->dialogs().warning = [this](const QString& title, const QString& text) { warnings.emplace_back(title, text); };
    }

    // A shown, active window (so focus and key events work) with a result.
    void show_results_with_focus() {
        // Shows and activates the window so that focus and Tab keys reach it, then fills the
        // results area from a fixed TestResult with default SpeedMetrics.
        app->parts().root->show();
        app->parts().root->activateWindow();
        app->display_results(TestResult("https://example.test/", "2026-01-02 03:04:05", "192.0.2.7", 200,
                                        SpeedMetrics{}, "B", "#6366F1"));
        // Lets the show, the activation and the new layout take effect before a test reads focus
        // or grabs pixels.
        QApplication::processEvents();
    }

    std::unique_ptr<QuorvaneApp> app;
    std::vector<std::pair<QString, QString>> warnings;
};

TEST_F(WindowTest, TitleBackgroundAndMinimumSize) {
    // The title, the background and the minimum size all come from the window as built, before it
    // is shown.
    EXPECT_EQ(app->parts().root->windowTitle(), QStringLiteral("Quorvane v2.0.0"));
    EXPECT_EQ(app->parts().root->palette().color(QPalette::Window), palette(Config::color("bg_secondary")));
    EXPECT_EQ(app->parts().root->minimumSize(), MINIMUM_WINDOW_SIZE);
    // QWIDGETSIZE_MAX in both directions means no maximum was set, so the window can still be
    // resized.
    EXPECT_EQ(app->parts().root->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "the window stays resizable";
}

// The icon is drawn once the first frame is out, and then belongs to the
// window and to the application.
TEST_F(WindowTest, TheGeneratedIconArrivesAfterTheFirstFrame) {
    // The icon is checked before show(), so no frame has been painted yet and the image must still
    // be null.
    EXPECT_TRUE(app->icon_image().isNull()) << "drawn before the window was ever painted";
    app->parts().root->show();
    // wait_until keeps polling until the icon exists. ASSERT stops the test here if it never does,
    // instead of comparing against a null image.
    ASSERT_TRUE(ui_test::wait_until([&] { return !app->icon_image().isNull(); }));
    const QImage drawn = app->icon_image().toImage();
    const QSize size = drawn.size();
    // The pixmap taken back from the icon may come back in another pixel format, so it is
    // converted to the drawn image's format before the images are compared at the same size.
    EXPECT_EQ(app->parts().root->windowIcon().pixmap(size).toImage().convertToFormat(drawn.format()), drawn);
    EXPECT_EQ(QApplication::windowIcon().pixmap(size).toImage().convertToFormat(drawn.format()), drawn);
}

// window_position halves the screen and the window separately, then subtracts. For 1920x1080 and
// 1100x750 that gives 960 - 550 = 410 and 540 - 375 = 165. Screens smaller than the window give
// negative positions, which are not clamped.
TEST(WindowPosition, HalvesTheScreenFirst) {
    struct Case {
        QSize screen;
        QPoint expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {410, 165}},
        {{1366, 768}, {133, 9}},
        // Odd sizes: 1025 div 2 = 512, so -38 and not the -37 of (1025 - 1100) / 2.
        {{1025, 701}, {-38, -25}},
        {{800, 600}, {-150, -75}},
    };
    // Each case centres the same fixed 1100x750 window. On failure the message names the screen
    // size.
    for (const Case& c : cases) {
        EXPECT_EQ(window_position(c.screen, QSize(1100, 750)), c.expected)
            << c.screen.width() << "x" << c.screen.height();
    }
}

// Screens in device pixels, with a panel along the bottom, at the scale
// factors desktops use: the whole frame lands on the available area, the
// window is as large as it may be up to 1100 x 750, and never below its
// minimum where that fits.
TEST(PlaceWindow, WholeFrameOnTheAvailableAreaAtAnyScale) {
    const QSize screens[] = {{1024, 600}, {1280, 720}, {1366, 768}, {1440, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    const double scales[] = {1.0, 1.25, 1.5, 2.0};
    // The panel height is in device pixels and is converted with the screen, like everything else
    // here.
    constexpr int PANEL_PX = 48;
    for (const QSize device : screens) {
        for (const double scale : scales) {
            SCOPED_TRACE(std::to_string(device.width()) + "x" + std::to_string(device.height()) + " at " +
                         std::to_string(scale));
            // Device pixels become logical pixels by truncation. For example, 1366 at 1.25 gives
            // 1092.8, which becomes 1092.
            const auto logical = [scale](int px) { return static_cast<int>(px / scale); };
            const QRect screen(0, 0, logical(device.width()), logical(device.height()));
            // The available area is the full logical width, and the height minus the panel. For
            // example, 1080 - 48 = 1032 device pixels at 1.5 gives 688.
            const QRect available(0, 0, screen.width(), logical(device.height() - PANEL_PX));
            // Frame margins are rounded up rather than truncated, so the frame is never taken as
            // thinner than it would be at that scale.
            const auto up = [scale](int px) { return static_cast<int>(std::ceil(px / scale)); };
            const QMargins frame(up(TYPICAL_FRAME_PX.left()), up(TYPICAL_FRAME_PX.top()), up(TYPICAL_FRAME_PX.right()),
                                 up(TYPICAL_FRAME_PX.bottom()));

            const WindowPlacement placed = place_window(screen, available, frame, WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
            // The outer rectangle is the frame position plus the client size grown by the frame
            // margins. This is what must lie inside the available area.
            const QRect frame_rect(placed.frame_position,
                                   placed.size.grownBy(frame));
            // Whether the minimum size plus the frame fits the available area decides which of the
            // two checks below applies.
            const bool minimum_fits = MINIMUM_WINDOW_SIZE.grownBy(frame).width() <= available.width() &&
                                      MINIMUM_WINDOW_SIZE.grownBy(frame).height() <= available.height();
            EXPECT_LE(placed.size.width(), WINDOW_SIZE.width());
            EXPECT_LE(placed.size.height(), WINDOW_SIZE.height());
            // The size never drops below the minimum, even on screens where the minimum does not
            // fit.
            EXPECT_GE(placed.size.width(), MINIMUM_WINDOW_SIZE.width());
            EXPECT_GE(placed.size.height(), MINIMUM_WINDOW_SIZE.height());
            if (minimum_fits) {
                EXPECT_TRUE(available.contains(frame_rect))
                    << frame_rect.x() << "," << frame_rect.y() << " " << frame_rect.width() << "x" << frame_rect.height();
                // As large as the area leaves, in each direction.
                EXPECT_TRUE(placed.size.width() == WINDOW_SIZE.width() || frame_rect.width() == available.width());
                EXPECT_TRUE(placed.size.height() == WINDOW_SIZE.height() || frame_rect.height() == available.height());
            } else {
                // When even the minimum does not fit, the frame is put at the available area's
                // top-left corner.
                EXPECT_EQ(frame_rect.topLeft(), available.topLeft()) << "too small a screen: from its corner";
            }
        }
    }
}

// For 1366x768 at 1.0, the available area is 1366x720 and the frame adds 4 wide and 40 tall. For
// 1920x1080 at 2.0, the area is 960x516 and the frame top is ceil(19) = 19.
TEST(PlaceWindow, TheMinimumFitsTheSmallScreensItIsMadeFor) {
    const struct {
        QSize device;
        double scale;
    } cases[] = {{{1366, 768}, 1.0}, {{1920, 1080}, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.width());
        // A panel and a title bar as tall as desktops make them.
        const QSize available(static_cast<int>(c.device.width() / c.scale),
                              static_cast<int>((c.device.height() - 48) / c.scale));
        // A 38 device-pixel title bar is rounded up at the scale, and the other sides are fixed at
        // 2.
        const QMargins frame(2, static_cast<int>(std::ceil(38 / c.scale)), 2, 2);
        EXPECT_LE(MINIMUM_WINDOW_SIZE.grownBy(frame).width(), available.width());
        EXPECT_LE(MINIMUM_WINDOW_SIZE.grownBy(frame).height(), available.height());
    }
}

// With ample room the result matches window_position on the whole screen: 1100x750 at (410, 165).
// A 40-pixel panel at the bottom leaves room, so it does not shift the window.
TEST(PlaceWindow, WhereThereIsRoomItOpensAsItAlwaysDid) {
    const QRect screen(0, 0, 1920, 1080);
    const WindowPlacement placed =
        place_window(screen, QRect(0, 0, 1920, 1040), QMargins(4, 32, 4, 4), WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
    EXPECT_EQ(placed.size, QSize(1100, 750));
    EXPECT_EQ(placed.frame_position, QPoint(410, 165));

    // A second screen to the right, with its panel on the left.
    const WindowPlacement right = place_window(QRect(1920, 0, 1920, 1080), QRect(1968, 0, 1872, 1080),
                                               QMargins(4, 32, 4, 4), WINDOW_SIZE, MINIMUM_WINDOW_SIZE);
    // Centring goes by the screen rectangle, not the available one. The left panel on the second
    // screen therefore leaves the position at its x of 1920 plus 410.
    EXPECT_EQ(right.frame_position, QPoint(1920 + 410, 165));
}

// For a top-level window, pos() is the frame's position. The frame is taken as 4,32,4,4 around the
// client size, like the typical frame in the placement tests.
TEST_F(WindowTest, OpensPlacedOnItsScreen) {
    const QScreen* screen = app->parts().root->screen();
    ASSERT_NE(screen, nullptr);
    const QRect frame_rect(app->parts().root->pos(), app->parts().root->size().grownBy(QMargins(4, 32, 4, 4)));
    EXPECT_TRUE(screen->availableGeometry().contains(frame_rect));
    EXPECT_LE(app->parts().root->width(), 1100);
    EXPECT_LE(app->parts().root->height(), 750);
}

// At its minimum size no view needs more room than it has: the status views
// scroll instead, and the results page still has no sideways scrolling.
TEST_F(WindowTest, EveryViewFitsTheMinimumSize) {
    app->parts().root->show();
    // Each view is shown at exactly the minimum size, to see whether it forces the window to grow.
    app->parts().root->resize(MINIMUM_WINDOW_SIZE);
    // An address of 300 extra characters, a 200-character field and two recommendations make the
    // results view as wide and tall as the test can make it.
    const TestResult result("https://example.test/" + std::string(300, 'q'), "2026-01-02 03:04:05", "192.0.2.7", 200,
                            SpeedMetrics{}, "B", "#6366F1", std::string(200, 's'),
                            {"⚡ Consider upgrading hosting or using a CDN", "🌍 Use a CDN to reduce global latency"});
    // The three views are the one shown after reset, the results, and an error with a
    // 400-character detail line.
    const std::function<void()> views[] = {
        [&] { app->reset_test(); },
        [&] { app->display_results(result); },
        [&] { app->show_error(QStringLiteral("A sentence."), QStringLiteral("Test failed: ") + QString(400, QLatin1Char('x'))); },
    };
    for (const auto& show : views) {
        show();
        QApplication::processEvents();
        // Exactly one view must fill the results frame after each switch. ASSERT stops the loop if
        // there is none.
        const QWidget* view = only_view(app->parts().results_frame);
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(view->objectName().toStdString());
        // If the root's minimum size hint is larger than the minimum size, the layout would push
        // the window past it. The size check below confirms the window did not grow.
        const QSize needed = app->parts().root->minimumSizeHint();
        EXPECT_LE(needed.width(), MINIMUM_WINDOW_SIZE.width());
        EXPECT_LE(needed.height(), MINIMUM_WINDOW_SIZE.height());
        EXPECT_EQ(app->parts().root->size(), MINIMUM_WINDOW_SIZE);
        // Only scroll-area views are checked for sideways scrolling. A horizontal maximum of 0
        // means the content fits across.
        if (const auto* scroll = qobject_cast<const QScrollArea*>(view)) {
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing off to the side";
        }
    }
}

TEST_F(WindowTest, HeaderShowsNameSubtitleLogoAndVersionBadge) {
    // find_label searches the whole window, so the header labels are found by their text alone.
    QLabel* name = find_label(app->parts().root, QStringLiteral("Quorvane"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(name->font().pointSize(), 20);
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(text_colour(name), palette(Config::color("text_primary")));

    QLabel* subtitle = find_label(app->parts().root, QStringLiteral("Professional Website Performance Testing"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->font().pointSize(), 9);
    EXPECT_EQ(text_colour(subtitle), palette(Config::color("text_secondary")));

    auto* badge = app->parts().root->findChild<QLabel*>(QStringLiteral("version_badge"));
    ASSERT_NE(badge, nullptr);
    // The badge text is padded with a space on each side. autoFillBackground must be on for the
    // accent Window colour to be painted behind it.
    EXPECT_EQ(badge->text(), QStringLiteral(" v2.0.0 "));
    EXPECT_TRUE(badge->font().bold());
    EXPECT_EQ(text_colour(badge), QColor(Qt::white));
    EXPECT_EQ(badge->palette().color(QPalette::Window), palette(Config::color("accent_primary")));
    EXPECT_TRUE(badge->autoFillBackground());

    // The results frame can hold marks of its own, so those are left out. Exactly one small mark
    // must remain outside it.
    int small_marks = 0;
    for (const LogoMark* mark : app->parts().root->findChildren<LogoMark*>())
        if (mark->mark_size() == LogoMark::Size::Small && !app->parts().results_frame->isAncestorOf(mark)) ++small_marks;
    EXPECT_EQ(small_marks, 1);
}

TEST_F(WindowTest, InputCardAndProgressStripStartReady) {
    EXPECT_TRUE(app->parts().url_entry->text().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(app->parts().url_entry->isEnabled());
    EXPECT_EQ(app->parts().url_entry->font().pointSize(), 12);
    EXPECT_NE(find_label(app->parts().root, QStringLiteral("Website URL")), nullptr);
    EXPECT_EQ(app->parts().test_btn->text(), QStringLiteral("Start Speed Test"));
    EXPECT_TRUE(app->parts().test_btn->isEnabled());

    EXPECT_EQ(app->parts().progress_bar->minimum(), 0);
    EXPECT_EQ(app->parts().progress_bar->maximum(), 100);
    // The strip starts at 0 on a 0 to 100 scale, and no result exists before any test has run.
    EXPECT_EQ(app->parts().progress_bar->value(), 0);
    EXPECT_EQ(app->parts().progress_bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    EXPECT_EQ(text_colour(app->parts().status_label), palette(Config::color("accent_primary")));
    EXPECT_FALSE(app->current_result().has_value());
}

TEST_F(WindowTest, WelcomeViewAloneFillsTheResultsArea) {
    // Before any test, the results frame holds only the welcome view, named welcome_view.
    QWidget* view = only_view(app->parts().results_frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("welcome_view"));

    QLabel* title = find_label(view, QStringLiteral("Quorvane"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pointSize(), 18);
    EXPECT_TRUE(title->font().bold());
    EXPECT_NE(find_label(view, QStringLiteral("Professional Website Performance Analysis")), nullptr);

    const std::pair<QString, QString> features[] = {
        {QStringLiteral("⚡"), QStringLiteral("Real-time download speed in Mbps")},
        {QStringLiteral("🌐"), QStringLiteral("Network latency measurement")},
        {QStringLiteral("📊"), QStringLiteral("Performance grading (A+ to F)")},
        {QStringLiteral("💡"), QStringLiteral("Optimization recommendations")},
    };
    // label_texts gives the labels in their order in the view. Each feature's symbol must be the
    // label just before its text.
    const QStringList texts = ui_test::label_texts(view);
    for (const auto& [symbol, text] : features) {
        const qsizetype at = texts.indexOf(text);
        // indexOf returns -1 for a missing text, and 0 would leave no label before it. The lower
        // bound of 1 therefore covers both cases before texts[at - 1] is read.
        ASSERT_GE(at, 1) << text.toStdString();
        EXPECT_EQ(texts[at - 1], symbol) << "symbol before " << text.toStdString();
        EXPECT_EQ(text_colour(find_label(view, text)), palette(Config::color("text_secondary")));
    }

    const auto marks = view->findChildren<LogoMark*>();
    // The welcome view holds exactly one logo mark, and it is the large size.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front()->mark_size(), LogoMark::Size::Large);
}

// Selects whether blank input is submitted with the Enter key in the field or with a click on the
// start button.
enum class Trigger { EnterKey, Button };

TEST_F(WindowTest, TypingAtOpenReplacesTheExampleAddress) {
    app->parts().root->show();
    app->parts().root->activateWindow();
    QApplication::processEvents();
    // At open the field has focus and all of its text is selected. The typed characters therefore
    // replace the example address instead of being added to it.
    ASSERT_EQ(QApplication::focusWidget(), app->parts().url_entry);
    EXPECT_EQ(app->parts().url_entry->selectedText(), app->parts().url_entry->text());
    QTest::keyClicks(app->parts().url_entry, QStringLiteral("example.org"));
    EXPECT_EQ(app->parts().url_entry->text(), QStringLiteral("example.org"));
}

TEST_F(WindowTest, BlankInputOnlyWarns) {
    // Empty and whitespace-only entries, including a tab, must all count as blank.
    const struct {
        const char* text;
        Trigger trigger;
    } cases[] = {
        {"", Trigger::EnterKey}, {"   ", Trigger::EnterKey}, {" \t ", Trigger::EnterKey},
        {"", Trigger::Button},   {"    ", Trigger::Button},
    };
    QWidget* welcome = only_view(app->parts().results_frame);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + (c.trigger == Trigger::EnterKey ? "' + Enter" : "' + click"));
        // Cleared for each case, so the count below belongs to this case only.
        warnings.clear();
        app->parts().url_entry->setText(QString::fromLatin1(c.text));
        if (c.trigger == Trigger::EnterKey) press_enter(app->parts().url_entry);
        else app->parts().test_btn->click();

        // Exactly one warning is recorded, whether the key press and release or the click was
        // used.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].first, QStringLiteral("Input Required"));
        EXPECT_EQ(warnings[0].second, QStringLiteral("Please enter a URL"));
        EXPECT_FALSE(app->test_running());
        // Comparing pointers shows that the welcome view was not replaced, not just that an equal
        // view came back.
        EXPECT_EQ(only_view(app->parts().results_frame), welcome);
        EXPECT_TRUE(app->parts().url_entry->isEnabled());
        EXPECT_TRUE(app->parts().test_btn->isEnabled());
        EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    }
}

// The face as drawn, sampled away from the text.
QColor drawn_face(PrimaryButton& button) { return button.grab().toImage().pixelColor(2, 2); }

TEST(PrimaryButtonTest, LookAndCursor) {
    PrimaryButton button(nullptr, QStringLiteral("Go"));
    EXPECT_EQ(button.text(), QStringLiteral("Go"));
    EXPECT_TRUE(button.isFlat());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(button.font().pointSize(), 11);
    EXPECT_TRUE(button.font().bold());
    // Without a size taken from sizeHint, grab() would have no real area to sample the face from.
    button.resize(button.sizeHint());
    EXPECT_EQ(drawn_face(button), palette(Config::color("accent_primary")));

    // The press is sent straight to the button at (5, 5). isDown is asserted before the pressed
    // face is sampled.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    ASSERT_TRUE(button.isDown());
    EXPECT_EQ(drawn_face(button), palette(Config::color("accent_secondary"))) << "pressed face";
}

TEST(PrimaryButtonTest, CommandRunsOnClick) {
    int runs = 0;
    // The third argument is the command run on each click, so two clicks must count two.
    PrimaryButton button(nullptr, QStringLiteral("Go"), [&runs] { ++runs; });
    button.click();
    button.click();
    EXPECT_EQ(runs, 2);
}

TEST(PrimaryButtonTest, HoverFaceFollowsThePointerEnabledOrNot) {
    // Enter and leave events change the face colour whether the button is enabled or not. Both the
    // stored face_colour and the painted pixel are checked.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        PrimaryButton button(nullptr, QStringLiteral("Go"));
        button.resize(button.sizeHint());
        button.setEnabled(enabled);

        // The same point is given as the local, scene and global position.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(&button, &enter);
        EXPECT_EQ(button.face_colour(), palette(Config::color("accent_secondary")));
        EXPECT_EQ(drawn_face(button), palette(Config::color("accent_secondary")));

        // A plain Leave event is enough to bring back the accent_primary face.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        EXPECT_EQ(button.face_colour(), palette(Config::color("accent_primary")));
        EXPECT_EQ(drawn_face(button), palette(Config::color("accent_primary")));
    }
}

// ---------------------------------------------------------------- keyboard

PrimaryButton* button_named(const QWidget* root, const QString& text) {
    // Returns the first button whose text matches exactly, or null if none does. If two buttons
    // share a text, the one findChildren lists first wins.
    for (PrimaryButton* button : root->findChildren<PrimaryButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

TEST_F(WindowTest, TabGoesFromTheFieldToStartAndOnToTheResultButtons) {
    show_results_with_focus();
    const QWidget* results = app->parts().results_frame;
    // The list ends on the field again, so the last Tab press must wrap focus back to where it
    // started.
    const QWidget* order[] = {app->parts().url_entry,
                              app->parts().test_btn,
                              results->findChild<QWidget*>(QStringLiteral("grade_details_toggle")),
                              button_named(results, QStringLiteral("📊 Export Report")),
                              button_named(results, QStringLiteral("Export HAR")),
                              button_named(results, QStringLiteral("📋 Copy")),
                              button_named(results, QStringLiteral("🔁 Test Again")),
                              button_named(results, QStringLiteral("🔄 New Test")),
                              app->parts().history_btn,
                              app->parts().url_entry};
    app->parts().url_entry->setFocus();
    // Each step first asserts that the next stop exists, then that focus is on the current stop,
    // and then presses Tab. Ten entries mean nine presses.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        ASSERT_NE(order[i + 1], nullptr);
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << "step " << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // After the last press, focus must be on the final entry, which is the field again.
    EXPECT_EQ(QApplication::focusWidget(), order[std::size(order) - 1]) << "round to the field again";
}

TEST(PrimaryButtonTest, EnterReturnAndSpaceActivateTheFocusedButton) {
    QWidget window;
    int runs = 0;
    // The window parents the button, so the button is deleted with the window at the end of the
    // test.
    auto* button = new PrimaryButton(&window, QStringLiteral("Go"), [&runs] { ++runs; });
    window.show();
    window.activateWindow();
    button->setFocus();
    // Lets the show, the activation and setFocus settle before the keys are sent.
    QApplication::processEvents();
    // Return, keypad Enter and Space must each run the command exactly once.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        const int before = runs;
        QTest::keyClick(button, key);
        EXPECT_EQ(runs, before + 1);
    }
}

// Focus shows as a dark ring on a blue button and an accent ring on the field,
// and neither changes the control's size.
TEST_F(WindowTest, EveryFocusableControlShowsWhereTheFocusIs) {
    // Shows the window with results, so the result buttons exist and can take focus.
    show_results_with_focus();
    const QWidget* results = app->parts().results_frame;
    QWidget* controls[] = {app->parts().url_entry, app->parts().test_btn,
                           results->findChild<QWidget*>(QStringLiteral("grade_details_toggle")),
                           button_named(results, QStringLiteral("📊 Export Report")),
                           button_named(results, QStringLiteral("Export HAR")),
                           button_named(results, QStringLiteral("📋 Copy")),
                           button_named(results, QStringLiteral("🔁 Test Again")),
                           button_named(results, QStringLiteral("🔄 New Test")), app->parts().history_btn};
    // The window's own Tab stops are exactly these.
    for (QWidget* widget : app->parts().root->findChildren<QWidget*>()) {
        // Every visible, enabled widget that accepts Tab focus must appear in controls. This only
        // checks that direction, not whether every control qualifies.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            EXPECT_NE(std::find(std::begin(controls), std::end(controls), widget), std::end(controls))
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
    for (QWidget* control : controls) {
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(control->metaObject()->className());
        // Moving focus to the root takes it away from the control, so the unfocused look can be
        // grabbed first.
        app->parts().root->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        const QSize size = control->size();
        const QImage without = control->grab().toImage();
        control->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        const QImage with = control->grab().toImage();
        // The ring is drawn inside the control's existing size, so gaining focus changes no
        // geometry.
        EXPECT_EQ(control->size(), size);
        // PrimaryButton controls expect the text_primary ring, and the others expect
        // accent_primary.
        const QColor ring = qobject_cast<PrimaryButton*>(control) ? palette(Config::color("text_primary"))
                                                                   : palette(Config::color("accent_primary"));
        // The corner pixel must differ without focus, so that a match after focus proves the ring
        // is drawn.
        EXPECT_NE(without.pixelColor(1, 1), ring);
        EXPECT_EQ(with.pixelColor(1, 1), ring) << "corner of the ring";
        // A second sample halfway along the bottom edge, two pixels up, shows that the ring goes
        // around the control and is not only a corner mark.
        EXPECT_EQ(with.pixelColor(with.width() / 2, with.height() - 2), ring) << "bottom edge of the ring";
    }
}

// The darkest pixel of a field's text, as drawn.
QColor darkest_pixel(const QImage& image) {
    // Starts at white, so an image with nothing darker returns white. On ties, the first pixel
    // found is kept.
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < darkest.lightness()) darkest = image.pixelColor(x, y);
    return darkest;
}

TEST_F(WindowTest, LockedFieldShowsItsTextInTheSecondaryColour) {
    app->parts().root->show();
    QLineEdit* field = app->parts().url_entry;
    // With focus cleared, the enabled grab is of the field at rest, before it is disabled.
    field->clearFocus();
    field->deselect();  // the example address is selected at open
    // The darkest pixel is taken as the text colour, first while enabled and then while disabled.
    const QColor enabled = darkest_pixel(field->grab().toImage());
    field->setEnabled(false);
    const QColor locked = darkest_pixel(field->grab().toImage());
    EXPECT_EQ(enabled, palette(Config::color("text_primary")));
    EXPECT_EQ(locked, palette(Config::color("text_secondary")));
}

}  // namespace
}  // namespace quorvane
