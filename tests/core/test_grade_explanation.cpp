// Why a result has its grade: each graded figure's points against its band,
// the scaling when a reading was not made, and an error status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/grade_explanation.h"
#include "core/grading.h"
#include "core/speed_tester.h"

namespace quorvane {
namespace {

SpeedMetrics figures(double download, double latency, double ttfb, bool download_measured = true,
                     bool latency_measured = true) {
    SpeedMetrics m;
    m.download_speed_mbps = download;
    m.latency_ms = latency;
    m.ttfb_ms = ttfb;
    m.download_measured = download_measured;
    m.latency_measured = latency_measured;
    return m;
}

struct ExplanationCase {
    const char* name;
    SpeedMetrics metrics;
    int status;
    const char* reason;
    std::vector<std::string> lines;
    std::vector<GradeBand> bands;  // download, latency, TTFB (measured ones)
    const char* grade;
};

using enum GradeBand;

const ExplanationCase CASES[] = {
    {"all in their best band", figures(84.1, 12, 50), 200, "OK",
     {"Download 84.1 Mbps: 40 of 40 (over 50)", "Latency 12.0 ms: 30 of 30 (under 20)",
      "TTFB 50.0 ms: 30 of 30 (under 100)", "Score 100 of 100: A+"},
     {good, good, good}, "A+"},
    {"latency not measured is scaled out", figures(25, 0, 250, true, false), 200, "OK",
     {"Download 25.0 Mbps: 30 of 40 (over 20)", "Latency not measured: not counted",
      "TTFB 250.0 ms: 20 of 30 (under 300)", "Score 50 of 70, scaled to 70 of 100: B"},
     {needs_work, poor, needs_work}, "B"},
    {"neither speed nor latency measured", figures(0, 0, 80, false, false), 200, "OK",
     {"Download not measured: not counted", "Latency not measured: not counted",
      "TTFB 80.0 ms: 30 of 30 (under 100)", "Score 30 of 30, scaled to 100 of 100: A+"},
     {poor, poor, good}, "A+"},
    {"beyond every band", figures(3, 150, 700), 200, "OK",
     {"Download 3.0 Mbps: 0 of 40 (5 or less)", "Latency 150.0 ms: 0 of 30 (100 or more)",
      "TTFB 700.0 ms: 0 of 30 (600 or more)", "Score 0 of 100: F"},
     {poor, poor, poor}, "F"},
    {"limits are strict", figures(50, 20, 600), 200, "OK",
     {"Download 50.0 Mbps: 30 of 40 (over 20)", "Latency 20.0 ms: 20 of 30 (under 50)",
      "TTFB 600.0 ms: 0 of 30 (600 or more)", "Score 50 of 100: D"},
     {needs_work, needs_work, poor}, "D"},
    {"an error status alone gives F", figures(84.1, 12, 50), 404, "Not Found",
     {"Download 84.1 Mbps: 40 of 40 (over 50)", "Latency 12.0 ms: 30 of 30 (under 20)",
      "TTFB 50.0 ms: 30 of 30 (under 100)", "Score 100 of 100: A+",
      "The server answered 404 Not Found: a status of 400 or more alone gives F"},
     {good, good, good}, "F"},
    {"a status without its phrase", figures(84.1, 12, 50), 599, "",
     {"Download 84.1 Mbps: 40 of 40 (over 50)", "Latency 12.0 ms: 30 of 30 (under 20)",
      "TTFB 50.0 ms: 30 of 30 (under 100)", "Score 100 of 100: A+",
      "The server answered 599: a status of 400 or more alone gives F"},
     {good, good, good}, "F"},
};

TEST(GradeExplanation, PointsBandsAndScaling) {
    for (const ExplanationCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const GradeExplanation explanation = explain_grade(c.metrics, c.status, c.reason);
        EXPECT_EQ(explanation.lines, c.lines);
        EXPECT_EQ(explanation.grade, c.grade);
        EXPECT_EQ(explanation.status_decides, c.status >= 400);
        ASSERT_EQ(explanation.figures.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(explanation.figures[i].name);
            if (explanation.figures[i].measured) {
                EXPECT_EQ(explanation.figures[i].band, c.bands[i]);
            }
            EXPECT_EQ(grade_band_of(explanation.figures[i].name, c.metrics),
                      explanation.figures[i].measured ? std::optional(c.bands[i]) : std::nullopt);
        }
    }
}

// The explanation grades as the engine does, over a sweep of the bands'
// edges and the readings that may be missing.
TEST(GradeExplanation, AgreesWithTheGradeTheEngineGives) {
    const double downloads[] = {0, 5, 5.01, 10, 10.5, 20, 20.5, 50, 50.5, 900};
    const double times[] = {0, 19.9, 20, 49, 50, 99, 100, 299, 300, 599, 600, 2000};
    for (const double download : downloads) {
        for (const double latency : times) {
            for (const double ttfb : times) {
                for (const int missing : {0, 1, 2, 3}) {
                    const SpeedMetrics m = figures(download, latency, ttfb, (missing & 1) == 0, (missing & 2) == 0);
                    SCOPED_TRACE(std::to_string(download) + " " + std::to_string(latency) + " " +
                                 std::to_string(ttfb) + " missing " + std::to_string(missing));
                    ASSERT_EQ(explain_grade(m, 200, "OK").grade, SpeedTester::calculate_grade(m).first);
                    ASSERT_EQ(explain_grade(m, 500, "").grade, grade_test(m, 500, "").grade);
                }
            }
        }
    }
}

TEST(GradeExplanation, OnlyTheGradedFiguresHaveABand) {
    const SpeedMetrics m = figures(84.1, 12, 50);
    EXPECT_EQ(grade_band_of("Download", m), good);
    EXPECT_EQ(grade_band_of("DNS Time", m), std::nullopt);
    EXPECT_EQ(grade_band_of("Page Size", m), std::nullopt);
}

}  // namespace
}  // namespace quorvane
