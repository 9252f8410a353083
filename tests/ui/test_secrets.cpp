// A password typed in the URL reaches the server, and no text of the window,
// its copied summary or its history file shows it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <chrono>

#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "ui/elided_label.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui/results_view.h"
#include "ui_test_support.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ui_test::loopback_engine;
using ui_test::only_view;
using ui_test::wait_until;

// Every text the view shows, tooltips and shortened labels' whole texts included.
QString every_text(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text() << label->toolTip();
    for (const ElidedLabel* label : root->findChildren<ElidedLabel*>()) texts << label->full_text();
    for (const QTextEdit* edit : root->findChildren<QTextEdit*>()) texts << edit->toPlainText();
    return texts.join(QLatin1Char('\n'));
}

// Every byte of the history's files, the database and its journal alike.
QByteArray history_bytes(const QString& folder) {
    QByteArray bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    return bytes;
}

struct TypedCase {
    const char* name;
    bool server_answers;
    const char* view;
};

class WindowPassword : public testing::TestWithParam<TypedCase> {};

TEST_P(WindowPassword, IsNeitherShownNorKept) {
    LoopbackServer server(serve(Response{200, {}, {{"Server", "Members/1"}}, "<p>members</p>"}));
    RefusingPort refused;
    AcceptOnlyListener probes;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QuorvaneApp app(loopback_engine(GetParam().server_answers ? server.port() : refused.port(), probes.port()),
                    folder.filePath(QStringLiteral("history.sqlite")));
    app.parts().url_entry->setText(QStringLiteral("http://ann:s3cret@localhost/"));
    app.parts().test_btn->click();
    ASSERT_TRUE(wait_until(
        [&] {
            const QWidget* view = only_view(app.parts().results_frame);
            return view && view->objectName() == QString::fromLatin1(GetParam().view);
        },
        30s));

    const QString shown = every_text(app.parts().results_frame);
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << shown.toStdString();
    if (app.current_result()) {
        EXPECT_EQ(app.current_result()->url, "http://ann:***@localhost/");
        EXPECT_FALSE(result_summary(*app.current_result()).contains(QStringLiteral("s3cret")));
        EXPECT_TRUE(shown.contains(QStringLiteral("http://ann:***@localhost/"))) << shown.toStdString();
    }
    ASSERT_TRUE(wait_until([&] { return history_bytes(folder.path()).contains("ann:***@localhost"); }, 20s))
        << "the test never reached the history";
    EXPECT_FALSE(history_bytes(folder.path()).contains("s3cret"));
    if (GetParam().server_answers) {
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().front().header("Authorization"), "Basic YW5uOnMzY3JldA==");
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowPassword,
                         testing::Values(TypedCase{"measured", true, "results_view"},
                                         TypedCase{"failed", false, "error_view"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
