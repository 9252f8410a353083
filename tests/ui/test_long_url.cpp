// A pasted address longer than a test accepts is kept whole in the field and
// refused with a message, never cut short without a word.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <utility>
#include <vector>

#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui_test_support.h"

namespace quorvane {
namespace {

TEST(LongUrl, APasteBeyondTheLimitIsRefusedWithAMessage) {
    QuorvaneApp app;
    std::vector<std::pair<QString, QString>> warnings;
    app.dialogs().warning = [&](const QString& title, const QString& text) { warnings.emplace_back(title, text); };
    const QString pasted = QStringLiteral("https://example.test/") + QString(40000, QLatin1Char('a'));
    QGuiApplication::clipboard()->setText(pasted);
    app.parts().url_entry->clear();
    app.parts().url_entry->paste();
    EXPECT_EQ(app.parts().url_entry->text(), pasted) << "the field cut the paste";

    app.parts().test_btn->click();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, QStringLiteral("URL Too Long"));
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("40,021 characters"))) << warnings[0].second.toStdString();
    EXPECT_TRUE(warnings[0].second.contains(QStringLiteral("32,767"))) << warnings[0].second.toStdString();
    EXPECT_FALSE(app.test_running());
}

TEST(LongUrl, AnAddressAtTheLimitIsTested) {
    QuorvaneApp app(ui_test::loopback_engine(1, 1));
    std::vector<std::pair<QString, QString>> warnings;
    app.dialogs().warning = [&](const QString& title, const QString& text) { warnings.emplace_back(title, text); };
    const QString prefix = QStringLiteral("http://localhost/");
    app.parts().url_entry->setText(prefix + QString(MAX_URL_CHARACTERS - prefix.size(), QLatin1Char('a')));
    app.parts().test_btn->click();
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(app.test_running());
    ASSERT_TRUE(ui_test::wait_until([&] { return !app.test_running(); }));
}

}  // namespace
}  // namespace quorvane
