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

#include <memory>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using ui_test::find_label;
using ui_test::only_view;
using ui_test::text_colour;

QColor palette(std::string_view hex) { return QColor(QString::fromLatin1(hex.data(), qsizetype(hex.size()))); }

void press_enter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &release);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QuorvaneApp>();
        app->dialogs().warning = [this](const QString& title, const QString& text) { warnings.emplace_back(title, text); };
    }

    std::unique_ptr<QuorvaneApp> app;
    std::vector<std::pair<QString, QString>> warnings;
};

TEST_F(WindowTest, TitleSizeAndBackground) {
    EXPECT_EQ(app->parts().root->windowTitle(), QStringLiteral("Quorvane v2.0.0"));
    EXPECT_EQ(app->parts().root->size(), QSize(1100, 750));
    EXPECT_EQ(app->parts().root->palette().color(QPalette::Window), palette(Config::color("bg_secondary")));
    EXPECT_EQ(app->parts().root->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "the window stays resizable";
    EXPECT_FALSE(app->parts().root->windowIcon().isNull());
    EXPECT_FALSE(app->icon_image().isNull());
}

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
    for (const Case& c : cases) {
        EXPECT_EQ(window_position(c.screen, QSize(1100, 750)), c.expected)
            << c.screen.width() << "x" << c.screen.height();
    }
}

TEST_F(WindowTest, OpensCentredOnItsScreen) {
    const QScreen* screen = app->parts().root->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(app->parts().root->pos(), window_position(screen->geometry().size(), QSize(1100, 750)));
}

TEST_F(WindowTest, HeaderShowsNameSubtitleLogoAndVersionBadge) {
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
    EXPECT_EQ(badge->text(), QStringLiteral(" v2.0.0 "));
    EXPECT_TRUE(badge->font().bold());
    EXPECT_EQ(text_colour(badge), QColor(Qt::white));
    EXPECT_EQ(badge->palette().color(QPalette::Window), palette(Config::color("accent_primary")));
    EXPECT_TRUE(badge->autoFillBackground());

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
    EXPECT_EQ(app->parts().progress_bar->value(), 0);
    EXPECT_EQ(app->parts().progress_bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(app->parts().status_label->text(), QStringLiteral("Ready to test"));
    EXPECT_EQ(text_colour(app->parts().status_label), palette(Config::color("accent_primary")));
    EXPECT_FALSE(app->current_result().has_value());
}

TEST_F(WindowTest, WelcomeViewAloneFillsTheResultsArea) {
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
    const QStringList texts = ui_test::label_texts(view);
    for (const auto& [symbol, text] : features) {
        const qsizetype at = texts.indexOf(text);
        ASSERT_GE(at, 1) << text.toStdString();
        EXPECT_EQ(texts[at - 1], symbol) << "symbol before " << text.toStdString();
        EXPECT_EQ(text_colour(find_label(view, text)), palette(Config::color("text_secondary")));
    }

    const auto marks = view->findChildren<LogoMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front()->mark_size(), LogoMark::Size::Large);
}

enum class Trigger { EnterKey, Button };

TEST_F(WindowTest, BlankInputOnlyWarns) {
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
        warnings.clear();
        app->parts().url_entry->setText(QString::fromLatin1(c.text));
        if (c.trigger == Trigger::EnterKey) press_enter(app->parts().url_entry);
        else app->parts().test_btn->click();

        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].first, QStringLiteral("Input Required"));
        EXPECT_EQ(warnings[0].second, QStringLiteral("Please enter a URL"));
        EXPECT_FALSE(app->test_running());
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
    button.resize(button.sizeHint());
    EXPECT_EQ(drawn_face(button), palette(Config::color("accent_primary")));

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    ASSERT_TRUE(button.isDown());
    EXPECT_EQ(drawn_face(button), palette(Config::color("accent_secondary"))) << "pressed face";
}

TEST(PrimaryButtonTest, CommandRunsOnClick) {
    int runs = 0;
    PrimaryButton button(nullptr, QStringLiteral("Go"), [&runs] { ++runs; });
    button.click();
    button.click();
    EXPECT_EQ(runs, 2);
}

TEST(PrimaryButtonTest, HoverFaceFollowsThePointerEnabledOrNot) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        PrimaryButton button(nullptr, QStringLiteral("Go"));
        button.resize(button.sizeHint());
        button.setEnabled(enabled);

        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(&button, &enter);
        EXPECT_EQ(button.face_colour(), palette(Config::color("accent_secondary")));
        EXPECT_EQ(drawn_face(button), palette(Config::color("accent_secondary")));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        EXPECT_EQ(button.face_colour(), palette(Config::color("accent_primary")));
        EXPECT_EQ(drawn_face(button), palette(Config::color("accent_primary")));
    }
}

}  // namespace
}  // namespace quorvane
