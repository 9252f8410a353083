// Saving the current result: the dialog request, the bytes on disk, the
// confirmation, and failed writes that must leave existing files alone.

#include <gtest/gtest.h>

#include "report/report_writer.h"
#include "ui/quorvane_app.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using ui_test::only_view;

// A fixed result that includes one recommendation. report_json of a fresh copy gives the bytes
// each export is expected to write.
TestResult sample_result() {
    SpeedMetrics m;
    m.download_speed_mbps = 42.5;
    m.latency_ms = 12.25;
    m.ttfb_ms = 80.0;
    m.page_size_mb = 1.5;
    return TestResult("https://example.test/", "2026-03-04 05:06:07", "192.0.2.9", 200, m, "A", "#10B981",
                      "Example", {"🌍 Use a CDN to reduce global latency"});
}

// Returns an empty array when the file cannot be opened, so a missing file never equals the
// non-empty report.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written.
bool write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Box {
    QString title;
    QString text;
};

class ExportReportTest : public ::testing::Test {
protected:
    // The same recording fixture as for HAR export. An empty chosen acts as a cancelled dialog.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        app = std::make_unique<QuorvaneApp>();
        app->dialogs().warning = [this](const QString& t, const QString& m) { warnings.push_back({t, m}); };
        app->dialogs().information = [this](const QString& t, const QString& m) { informations.push_back({t, m}); };
        app->dialogs().save_file_name = [this](const SaveFileRequest& request) {
            requests.push_back(request);
            return chosen;
        };
    }

    // accept_result shows the results view and gives export_report a current result to save.
    void show_result() {
        app->accept_result(sample_result());
    }

    QTemporaryDir dir;
    std::unique_ptr<QuorvaneApp> app;
    QString chosen;
    std::vector<SaveFileRequest> requests;
    std::vector<Box> warnings;
    std::vector<Box> informations;
};

// With no accepted result, export_report opens no dialog, shows no box and writes nothing.
TEST_F(ExportReportTest, NothingHappensWithoutAResult) {
    chosen = dir.filePath(QStringLiteral("never.json"));
    app->export_report();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(informations.empty());
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(ExportReportTest, DialogAsksForJsonAndCancellingDoesNothing) {
    show_result();
    chosen.clear();
    app->export_report();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, QStringLiteral("Export Test Report"));
    EXPECT_EQ(requests[0].name_filters,
              QStringList({QStringLiteral("JSON files (*.json)"), QStringLiteral("All files (*.*)")}));
    EXPECT_EQ(requests[0].default_suffix, QStringLiteral("json"));
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(informations.empty());
    // Cancelling leaves the temporary folder empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A name with no suffix gets ".json". A name that already ends in ".json" is kept, and so is one
// ending in ".txt".
TEST_F(ExportReportTest, WritesTheReportBytesAndConfirms) {
    show_result();
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"report", "report.json"},
        {"report.json", "report.json"},
        {"notes.txt", "notes.txt"},
    };
    const QByteArray expected = QByteArray::fromStdString(report_json(sample_result()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Only informations is cleared between cases, so a warning from any earlier case also
        // fails every later one.
        informations.clear();
        chosen = dir.filePath(QString::fromLatin1(c.chosen));
        const QString saved = dir.filePath(QString::fromLatin1(c.saved));
        app->export_report();
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(read_all(saved), expected);
        ASSERT_EQ(informations.size(), 1u);
        EXPECT_EQ(informations[0].title, QStringLiteral("Export Complete"));
        EXPECT_EQ(informations[0].text, QStringLiteral("Report saved to:\n") + saved);
    }
}

TEST_F(ExportReportTest, ReplacesAnExistingFileWhole) {
    show_result();
    chosen = dir.filePath(QStringLiteral("old.json"));
    // The old file is 10000 bytes, longer than the report. Equal contents afterwards show the file
    // was replaced whole, with no leftover tail.
    ASSERT_TRUE(write_all(chosen, QByteArray(10000, 'x')));  // longer than the report
    app->export_report();
    EXPECT_EQ(read_all(chosen), QByteArray::fromStdString(report_json(sample_result())));
    EXPECT_EQ(informations.size(), 1u);
}

TEST_F(ExportReportTest, AChosenLinkIsWrittenThroughAndStaysALink) {
    show_result();
    const QString target = dir.filePath(QStringLiteral("target.json"));
    ASSERT_TRUE(write_all(target, "old"));
    chosen = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(target, chosen));
    app->export_report();
    // The chosen path must still be a symlink afterwards, while its target now holds the report
    // bytes.
    EXPECT_TRUE(QFileInfo(chosen).isSymLink());
    EXPECT_EQ(read_all(target), QByteArray::fromStdString(report_json(sample_result())));
    EXPECT_EQ(informations.size(), 1u);
}

TEST_F(ExportReportTest, UnwritableFolderWarnsAndTheAppGoesOn) {
    show_result();
    QWidget* view = only_view(app->parts().results_frame);
    const QString plain_file = dir.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(write_all(plain_file, "keep"));
    // The path runs under a regular file, so its folder can neither be created nor opened.
    chosen = plain_file + QStringLiteral("/report.json");  // a folder that is a regular file
    app->export_report();

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.contains(QStringLiteral("could not be saved"))) << warnings[0].text.toStdString();
    EXPECT_TRUE(warnings[0].text.contains(chosen));
    EXPECT_FALSE(warnings[0].text.contains(QStringLiteral("Unknown error")));
    // The reason follows the path.
    EXPECT_GT(warnings[0].text.size(), (QStringLiteral("The report could not be saved to:\n") + chosen).size() + 2);
    EXPECT_TRUE(informations.empty());
    EXPECT_EQ(read_all(plain_file), QByteArray("keep"));
    // The same view pointer means the failure did not rebuild or clear the results view.
    EXPECT_EQ(only_view(app->parts().results_frame), view) << "the results view stays";

    // A later export to a valid path succeeds, so the earlier failure left the app able to export.
    chosen = dir.filePath(QStringLiteral("second-try.json"));
    app->export_report();
    EXPECT_EQ(informations.size(), 1u);
    EXPECT_TRUE(QFile::exists(chosen));
}

// Root ignores folder permissions, so the write is made to fail part-way with
// a file size limit instead, which binds root too.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of ending the process.
    // The old handler and limit are saved for the destructor. Only the soft limit is lowered, and
    // active_ records whether setrlimit took effect.
    explicit FileSizeLimit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Undoes the setup in reverse order: the limit is lifted while SIGXFSZ is still ignored, then
    // the old handler comes back.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST_F(ExportReportTest, FailedWriteLeavesTheExistingFileIntact) {
    show_result();
    chosen = dir.filePath(QStringLiteral("keep.json"));
    const QByteArray before("{\n  \"previous\": true\n}");
    ASSERT_TRUE(write_all(chosen, before));
    {
        // 16 bytes is far below the report's size, so the write fails part-way. The block ends the
        // limit before the file checks read anything back.
        FileSizeLimit limit(16);  // far below the report's size
        ASSERT_TRUE(limit.active());
        app->export_report();
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.contains(QStringLiteral("could not be saved")));
    EXPECT_FALSE(warnings[0].text.contains(QStringLiteral("Unknown error"))) << "the reason is told";
    EXPECT_TRUE(informations.empty());
    EXPECT_EQ(read_all(chosen), before) << "neither truncated nor replaced";
    // Only keep.json may remain, so no partial or temporary file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("keep.json")}))
        << "no temporary file left behind";
}

// The real dialog and box, driven from a timer as a user would.
TEST(ExportReportDialogs, DefaultDialogAndBoxCarryTheirTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QuorvaneApp app;
    app.accept_result(sample_result());
    const QString path = dir.filePath(QStringLiteral("picked"));

    std::optional<QString> dialog_title, box_text;
    bool box_is_plain = false;
    QStringList filters;
    QString suffix;
    // The file dialog and message box run nested event loops inside export_report, so the test can
    // act on them only from a timer. This one polls the active modal widget every 20 ms.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog_title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            // Typed into the name field, as a user would; selectFile() races
            // with the directory the dialog is still loading on a busy machine.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            // The file name typed above, accepted this way, is what the app receives from the
            // dialog.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // as the Save button does
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box_text = box->windowTitle() + QStringLiteral("|") + box->text();
            box_is_plain = box->textFormat() == Qt::PlainText;  // the path is shown as typed
            box->accept();
        }
    });
    driver.start();
    QTimer guard;  // ends the nested loops should the driver never find them
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    // Thirty seconds before the guard closes any modal still open, so a stuck dialog cannot hang
    // the test.
    guard.start(30000);

    app.export_report();
    driver.stop();

    ASSERT_TRUE(dialog_title.has_value());
    EXPECT_EQ(*dialog_title, QStringLiteral("Export Test Report"));
    EXPECT_EQ(filters, QStringList({QStringLiteral("JSON files (*.json)"), QStringLiteral("All files (*.*)")}));
    EXPECT_EQ(suffix, QStringLiteral("json"));
    ASSERT_TRUE(box_text.has_value());
    EXPECT_TRUE(box_is_plain);
    // "picked" gets the dialog's "json" default suffix. The box shows the path in plain text,
    // exactly as saved.
    EXPECT_EQ(*box_text, QStringLiteral("Export Complete|Report saved to:\n") + path + QStringLiteral(".json"));
    EXPECT_EQ(read_all(path + QStringLiteral(".json")), QByteArray::fromStdString(report_json(sample_result())));
}

}  // namespace
}  // namespace quorvane
