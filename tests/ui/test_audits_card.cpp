// The "🔎 Audits" card: failed audits first, then those to improve, each in
// its verdict's colour opening to its items; the passed ones folded away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

#include "core/config.h"
#include "graphics/paint_toolbox.h"
#include "ui/audits_card.h"
#include "ui/quorvane_app.h"
#include "ui/results_view.h"
#include "ui_test_support.h"

namespace quorvane {
namespace {

// Builds an Audit whose title and evidence are made from the id, so the tests can match "Title of
// tls" or the prefix "Evidence of" without storing more strings. Items default to an empty list.
Audit audit(const char* id, AuditVerdict verdict, std::vector<AuditItem> items = {}) {
    Audit a;
    a.id = id;
    a.title = std::string("Title of ") + id;
    a.verdict = verdict;
    a.evidence = std::string("Evidence of ") + id;
    a.items = std::move(items);
    return a;
}

// Five audits in mixed order: one to_improve, one failed, two passed and one not_applicable. The
// summary "1 failed · 1 to improve · 2 passed" and the passed line "2 audits passed, 1 not
// applicable" are counted from this list, so changing a verdict here changes those expected
// strings.
std::vector<Audit> mixed_audits() {
    std::vector<Audit> audits{audit("caching", AuditVerdict::to_improve, {{"https://example.com/a.png", "fresh for 1 h"}}),
                              audit("tls", AuditVerdict::passed),
                              audit("redirects", AuditVerdict::failed,
                                    {{"http://example.com/", "301 \u00b7 80 ms"}, {"https://example.com/", "302 \u00b7 90 ms"}}),
                              audit("third-parties", AuditVerdict::not_applicable),
                              audit("protocol", AuditVerdict::passed)};
    // Index 2 is the failed "redirects" audit. It alone gets a saving, which the row must show as
    // "Saves 170 ms". Caching gets none, so its row must have no saving label at all.
    audits[2].saving_ms = 170;
    return audits;
}

// Reads the WindowText role, which is the role the verdict and passed-line colour checks compare
// against the configured accents.
QColor text_colour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

class AuditsCard : public ::testing::Test {
protected:
    // A fresh card is built for each test with no parent, so the unique_ptr owns it. It is shown
    // at a fixed size because isVisible and mapTo positions only mean something once the widget is
    // shown.
    void SetUp() override {
        card.reset(make_audits_card(mixed_audits(), nullptr));
        card->resize(900, 600);
        card->show();
    }
    // Finds any descendant by object name and returns null when none exists. Tests use the null
    // result to prove that passed and not-applicable audits get no row.
    QWidget* find(const QString& name) const { return card->findChild<QWidget*>(name); }

    std::unique_ptr<QWidget> card;
};

TEST_F(AuditsCard, FailedComeBeforeToImproveAndPassedAreNotRows) {
    QWidget* failed = find(QStringLiteral("audit_row_redirects"));
    QWidget* to_improve = find(QStringLiteral("audit_row_caching"));
    ASSERT_NE(failed, nullptr);
    ASSERT_NE(to_improve, nullptr);
    // Order is checked by comparing each row's top in card coordinates. Failed must sit above
    // to_improve even though caching comes first in the input.
    EXPECT_LT(failed->mapTo(card.get(), QPoint()).y(), to_improve->mapTo(card.get(), QPoint()).y());
    EXPECT_EQ(find(QStringLiteral("audit_row_tls")), nullptr);
    EXPECT_EQ(find(QStringLiteral("audit_row_third-parties")), nullptr);
    // The summary counts failed, to-improve and passed audits. The not-applicable one is left out
    // of it.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audits_summary"))->text(),
              QStringLiteral("1 failed \u00b7 1 to improve \u00b7 2 passed"));
}

TEST_F(AuditsCard, EachRowSaysItsVerdictInItsColourWithEvidenceAndSaving) {
    struct Expected {
        const char* row;
        const char* verdict;
        std::string_view colour;
    };
    // Each expected colour is the named Config colour passed through palette_color, so it compares
    // directly with the QColor in the label's palette.
    for (const Expected& e : {Expected{"audit_row_redirects", "Failed", Config::color("accent_error")},
                              Expected{"audit_row_caching", "To improve", Config::color("accent_warning")}}) {
        QWidget* row = find(QString::fromLatin1(e.row));
        ASSERT_NE(row, nullptr) << e.row;
        const auto* verdict = row->findChild<QLabel*>(QStringLiteral("audit_verdict"));
        ASSERT_NE(verdict, nullptr);
        EXPECT_EQ(verdict->text(), QString::fromLatin1(e.verdict));
        EXPECT_EQ(text_colour(verdict), palette_color(e.colour)) << e.row;
        // Only the prefix is checked, so the card may add text after the evidence.
        EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("audit_evidence"))->text().startsWith("Evidence of"));
    }
    const auto* saving = find(QStringLiteral("audit_row_redirects"))->findChild<QLabel*>(QStringLiteral("audit_saving"));
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->text(), QStringLiteral("Saves 170 ms"));
    EXPECT_EQ(find(QStringLiteral("audit_row_caching"))->findChild<QLabel*>(QStringLiteral("audit_saving")), nullptr)
        << "no saving, no label";
}

// The items widget exists from the start but is hidden. A left click opens it, a second click
// closes it, and Space on the focused row opens it again; the row must accept focus for keyClick
// to reach it.
TEST_F(AuditsCard, ARowOpensToItsItemsByClickAndByKey) {
    QWidget* row = find(QStringLiteral("audit_row_redirects"));
    QWidget* items = find(QStringLiteral("audit_items_redirects"));
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(items->isVisible());
    QStringList texts;
    // Texts are gathered from every label under the items widget, so the check does not depend on
    // how an item's URL and detail are laid out.
    for (const auto* label : items->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("301 \u00b7 80 ms"))) << texts.join("|").toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(items->isVisible());
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_TRUE(items->isVisible());
}

TEST_F(AuditsCard, PassedAuditsAreFoldedUnderOneLine) {
    const auto* line = card->findChild<QLabel*>(QStringLiteral("audits_passed_text"));
    ASSERT_NE(line, nullptr);
    // Two passed audits (tls, protocol) and one not applicable (third-parties) come from
    // mixed_audits.
    EXPECT_EQ(line->text(), QStringLiteral("\u2713 2 audits passed, 1 not applicable"));
    EXPECT_EQ(text_colour(line), palette_color(Config::color("accent_success")));
    QWidget* list = find(QStringLiteral("audits_passed_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    // The click goes to the "audits_passed" container rather than the text label, so the whole
    // folded line opens the list.
    QTest::mouseClick(find(QStringLiteral("audits_passed")), Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    QStringList titles;
    for (const auto* label : list->findChildren<QLabel*>()) titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Title of tls")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Title of third-parties")));
}

// The result is on plain http with a 900 ms wait and is given no audits, so the results view must
// work them out from the result itself.
TEST(AuditsCardOnResults, TheResultsViewShowsTheAuditsOfItsResult) {
    TestResult result("http://www.example.com/", "2026-01-02 03:04:05", "93.184.216.34", 200, SpeedMetrics{}, "B",
                      "#6366F1");
    result.details.effective_url = result.url;
    result.details.http_version = "HTTP/1.1";
    result.details.wait_ms = 900;
    // Only the page of what make_results_view returns is kept and owned here.
    std::unique_ptr<QWidget> view(make_results_view(result, {}, nullptr).page);
    ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("audits_card")), nullptr);
    // Plain http fails the TLS audit and a 900 ms server wait fails its own.
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("audit_row_server-response-time")), nullptr);
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("audit_row_tls")), nullptr);
    // With no page resources in the result, no broken-resources row appears.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("audit_row_broken-resources")), nullptr);
}

}  // namespace
}  // namespace quorvane
