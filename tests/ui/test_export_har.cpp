// "Export HAR" beside "📊 Export Report": the dialog request, the bytes on
// disk, the confirmation, and a failed write.

#include <gtest/gtest.h>

#include "report/har_writer.h"
#include "ui/primary_button.h"
#include "ui/quorvane_app.h"
#include "ui_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace quorvane {
namespace {

// Builds a result with two page resources: a document at the result URL and a 1234-byte image. The
// file on disk is compared with har_json of a second call, so both calls must build the same
// result.
TestResult result_with_page() {
    TestResult result("https://example.test/", "2026-03-04 05:06:07", "192.0.2.9", 200, SpeedMetrics{}, "A",
                      "#10B981", "Example");
    PageResult page;
    PageResource document;
    document.url = result.url;
    document.type = ResourceType::document;
    document.status_code = 200;
    PageResource image;
    image.url = "https://example.test/a.png";
    image.type = ResourceType::image;
    image.status_code = 200;
    image.network_bytes = 1234;
    page.resources = {document, image};
    result.page = page;
    return result;
}

// One recorded message box, holding its title and text.
struct Box {
    QString title;
    QString text;
};

class ExportHarTest : public ::testing::Test {
protected:
    // Replaces the warning, information and save dialogs with recorders. save_file_name returns
    // whatever chosen holds at call time, so each test sets chosen first; an empty chosen acts as
    // cancelling the dialog.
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

    QTemporaryDir dir;
    std::unique_ptr<QuorvaneApp> app;
    QString chosen;
    std::vector<SaveFileRequest> requests;
    std::vector<Box> warnings;
    std::vector<Box> informations;
};

TEST_F(ExportHarTest, TheButtonWritesTheHarOfTheShownResult) {
    app->accept_result(result_with_page());
    PrimaryButton* button = nullptr;
    // The button is found by its text among the results frame's PrimaryButtons, so accept_result
    // must already have put the results view in place.
    for (auto* candidate : app->parts().results_frame->findChildren<PrimaryButton*>()) {
        if (candidate->text() == QStringLiteral("Export HAR")) button = candidate;
    }
    ASSERT_NE(button, nullptr);
    // No extension is given, so the expected "har" default suffix turns this into page.har.
    chosen = dir.filePath(QStringLiteral("page"));
    button->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, QStringLiteral("Export HAR"));
    EXPECT_EQ(requests[0].default_suffix, QStringLiteral("har"));
    const QString saved = dir.filePath(QStringLiteral("page.har"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray::fromStdString(har_json(result_with_page())));
    ASSERT_EQ(informations.size(), 1u);
    EXPECT_EQ(informations[0].text, QStringLiteral("HAR saved to:\n") + saved);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ExportHarTest, AFailedWriteWarnsAndCancellingDoesNothing) {
    app->accept_result(result_with_page());
    // An empty choice means cancel, so neither box appears.
    chosen.clear();
    app->export_har();
    EXPECT_TRUE(informations.empty());
    EXPECT_TRUE(warnings.empty());

    // The parent folder does not exist, so the write fails. One "Export Failed" warning must name
    // the path, and no file is created.
    chosen = dir.filePath(QStringLiteral("missing-folder/page.har"));
    app->export_har();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, QStringLiteral("Export Failed"));
    EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("The HAR could not be saved to:\n") + chosen));
    EXPECT_FALSE(QFile::exists(chosen));
}

}  // namespace
}  // namespace quorvane
