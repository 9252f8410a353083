// The window on the engine helper, as the program runs: a test through the
// helper process shows its result and live chart, "Cancel" ends the helper
// and the next test starts another, and closing the window mid-download
// leaves no helper behind. And where the window finds the helper.

#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "engine_process/engine_process.h"
#include "graphics/throughput_chart.h"
#include "support/guarded_helper.h"
#include "support/http_responses.h"
#include "support/loopback_server.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui_test_support.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ui_test::loopback_options;
using ui_test::only_view;
using ui_test::wait_until;

// The helper from the build tree, kept on loopback by the guard; the test
// keeps the process object to see the helper's process id.
struct Helper {
    explicit Helper(const EngineOptions& options)
        : process(std::make_shared<EngineProcess>(options, guarded_helper_setup())) {}

    TestEngine engine() const { return test_engine_on(process); }

    std::shared_ptr<EngineProcess> process;
};

QString view_name(const QuorvaneApp& app) {
    const QWidget* view = only_view(app.parts().results_frame);
    return view ? view->objectName() : QString();
}

// Tells whether a widget was ever shown, however briefly: a wait looks only
// between batches of events, and on a busy machine the chart can come and go
// within one.
class ShownWatch : public QObject {
public:
    explicit ShownWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        shown = shown || event->type() == QEvent::ShowToParent;
        return false;
    }
};

bool downloading(const QuorvaneApp& app) {
    return app.parts().status_label->text().startsWith(QStringLiteral("Downloading: "));
}

// The build tree keeps the helper beside the program; the package puts the
// program in bin/ and the helper in libexec/quorvane/.
TEST(EngineHelperPath, BesideTheProgramFirstThenWhereThePackagePutsIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.path() + QStringLiteral("/bin");
    const QString libexec = root.path() + QStringLiteral("/libexec/quorvane");
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(libexec));
    const auto place = [](const QString& path, bool executable) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    };
    const QString beside = bin + QStringLiteral("/quorvane-engine");
    const QString installed = libexec + QStringLiteral("/quorvane-engine");

    EXPECT_EQ(engine_helper_path(bin), beside) << "neither: the failure names the place beside the program";
    place(installed, false);
    EXPECT_EQ(engine_helper_path(bin), beside) << "a helper that cannot be run is not used";
    QFile::remove(installed);
    place(installed, true);
    EXPECT_EQ(engine_helper_path(bin), QFileInfo(installed).absoluteFilePath());
    place(beside, true);
    EXPECT_EQ(engine_helper_path(bin), beside);
}

TEST(WindowOnTheHelper, ShowsTheResultAndTheLiveChartOfATestInTheHelper) {
    Response page{200, {}, {{"Server", "HelperLoop/1"}}, filler(512 * 1024)};
    LoopbackServer server(slow_body(page, 16 * 1024, 5ms));
    AcceptOnlyListener probes;
    Helper helper(loopback_options(server.port(), probes.port()));
    QuorvaneApp app(helper.engine());
    app.parts().url_entry->setText(QStringLiteral("http://localhost/"));
    app.parts().test_btn->click();
    ASSERT_TRUE(app.parts().throughput_chart);
    ShownWatch chart(app.parts().throughput_chart);

    ASSERT_TRUE(wait_until([&] { return view_name(app) == QStringLiteral("results_view"); }, 60s));
    EXPECT_TRUE(chart.shown) << "no download sample reached the live chart";
    EXPECT_GT(helper.process->helper_pid(), 0);
    ASSERT_TRUE(app.current_result().has_value());
    EXPECT_EQ(app.current_result()->server_info, "HelperLoop/1");
    EXPECT_EQ(app.current_result()->details.network_bytes, 512u * 1024);
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Test complete!"));
}

TEST(WindowOnTheHelper, CancelEndsTheHelperAndTheNextTestStartsAnother) {
    LoopbackServer slow(slow_body(Response{200, {}, {}, filler(400 * 1000)}, 1000, 50ms));
    AcceptOnlyListener probes;
    Helper helper(loopback_options(slow.port(), probes.port()));
    QuorvaneApp app(helper.engine());
    app.parts().url_entry->setText(QStringLiteral("http://localhost/slow"));
    app.parts().test_btn->click();
    ASSERT_TRUE(wait_until([&] { return downloading(app); }, 30s));
    const int pid = helper.process->helper_pid();
    ASSERT_GT(pid, 0);

    app.parts().cancel_button->click();
    ASSERT_TRUE(wait_until([&] { return !app.worker_running(); }, 5s)) << "the stopped test did not end";
    EXPECT_EQ(app.parts().status_label->text(), QStringLiteral("Test cancelled"));
    EXPECT_NE(::kill(pid, 0), 0) << "the cancelled test's helper still runs";

    app.parts().url_entry->setText(QStringLiteral("http://localhost/again"));
    app.parts().test_btn->click();
    ASSERT_TRUE(wait_until([&] { return downloading(app); }, 30s));
    EXPECT_GT(helper.process->helper_pid(), 0);
    EXPECT_NE(helper.process->helper_pid(), pid);
}

TEST(WindowOnTheHelper, ClosingMidDownloadLeavesNoHelper) {
    LoopbackServer slow(slow_body(Response{200, {}, {}, filler(400 * 1000)}, 1000, 50ms));
    AcceptOnlyListener probes;
    Helper helper(loopback_options(slow.port(), probes.port()));
    auto app = std::make_unique<QuorvaneApp>(helper.engine());
    app->parts().url_entry->setText(QStringLiteral("http://localhost/"));
    app->parts().test_btn->click();
    ASSERT_TRUE(wait_until([&] { return downloading(*app); }, 30s));
    const int pid = helper.process->helper_pid();
    ASSERT_GT(pid, 0);

    const auto closing = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
    EXPECT_NE(::kill(pid, 0), 0) << "the helper outlived its window";
}

}  // namespace
}  // namespace quorvane
