// The history table's texts and their CSV export: quoting, and cells a
// spreadsheet would run as formulas.

#include <gtest/gtest.h>

#include "history/history_csv.h"

namespace quorvane {
namespace {

struct FieldCase {
    const char* name;
    QString text;
    QString expected;
};

const FieldCase FIELD_CASES[] = {
    {"Plain", QStringLiteral("https://example.test/"), QStringLiteral("https://example.test/")},
    {"Empty", QString(), QString()},
    {"Comma", QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
    {"Quotes", QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
    {"LineFeed", QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
    {"Equals", QStringLiteral("=1+2"), QStringLiteral("'=1+2")},
    {"Plus", QStringLiteral("+31 6"), QStringLiteral("'+31 6")},
    {"Minus", QStringLiteral("-2"), QStringLiteral("'-2")},
    {"At", QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
    {"Tab", QStringLiteral("\t=x"), QStringLiteral("'\t=x")},
    {"CarriageReturn", QStringLiteral("\r=x"), QStringLiteral("\"'\r=x\"")},
    {"FormulaWithQuotesAndCommas", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"),
     QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"")},
    {"EqualsInsideIsHarmless", QStringLiteral("https://x.test/?a=b"), QStringLiteral("https://x.test/?a=b")},
    {"Emoji", QStringLiteral("⚡ fast"), QStringLiteral("⚡ fast")},
};

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, Field) {
    EXPECT_EQ(csv_field(GetParam().text).toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Quoting, CsvFieldTest, ::testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

HistoryRow completed_row() {
    HistoryRow row;
    row.id = 7;
    row.timestamp = "2026-12-15 14:02:37";
    row.url = "https://example.test/";
    row.outcome = TestOutcome::completed;
    row.grade = "A+";
    row.download_speed_mbps = 12.25;  // an exact tie: 12.2
    row.download_measured = true;
    row.ttfb_ms = 40.05;
    row.status_code = 200;
    row.status_reason = "OK";
    return row;
}

TEST(HistoryRowCells, CompletedNotMeasuredAndFailed) {
    EXPECT_EQ(history_row_cells(completed_row()),
              (QStringList{"2026-12-15 14:02:37", "https://example.test/", "A+", "12.2", "40.0", "200 OK"}));

    HistoryRow unmeasured = completed_row();
    unmeasured.download_measured = false;
    unmeasured.status_code = 404;
    unmeasured.status_reason.clear();
    EXPECT_EQ(history_row_cells(unmeasured),
              (QStringList{"2026-12-15 14:02:37", "https://example.test/", "A+", "", "40.0", "404"}));

    HistoryRow failed = completed_row();
    failed.outcome = TestOutcome::failed;
    failed.failure_message = "Test failed: Connection refused";
    EXPECT_EQ(history_row_cells(failed),
              (QStringList{"2026-12-15 14:02:37", "https://example.test/", "", "", "", "Test failed: Connection refused"}));
    EXPECT_EQ(history_row_cells(failed).size(), history_column_titles().size());
}

TEST(HistoryCsv, TitleLineThenOneLinePerRowWithCrLf) {
    HistoryRow hostile = completed_row();
    hostile.outcome = TestOutcome::failed;
    hostile.url = "=cmd|' /C calc'!A0";
    hostile.failure_message = "Test failed: \"bad\", really";
    const QByteArray csv = history_csv({completed_row(), hostile});
    EXPECT_EQ(csv,
              QByteArray("\xEF\xBB\xBF"
                         "Time,URL,Grade,Download (Mbps),TTFB (ms),Status\r\n"
                         "2026-12-15 14:02:37,https://example.test/,A+,12.2,40.0,200 OK\r\n"
                         "2026-12-15 14:02:37,'=cmd|' /C calc'!A0,,,,\"Test failed: \"\"bad\"\", really\"\r\n"));
    EXPECT_EQ(history_csv({}), QByteArray("\xEF\xBB\xBFTime,URL,Grade,Download (Mbps),TTFB (ms),Status\r\n"));
}

}  // namespace
}  // namespace quorvane
