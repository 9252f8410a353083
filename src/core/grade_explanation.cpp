/*
 * Turns a test's metrics into a line-by-line account of its grade. Each graded figure is scored by
 * score_of, the measured ones are summed and passed through the same scaled_score and
 * grade_of_score that grading uses, and a final status of 400 or more then replaces the letter.
 * grade_band_of reuses score_of to colour a single figure.
 */
#include "core/grade_explanation.h"

#include "core/format.h"
#include "core/grading.h"

namespace quorvane {

namespace {

// Matches grade_test: any status from 400 up forces the lowest grade.
constexpr int ERROR_STATUS = 400;

// "over 50", "under 300"; a value in no band: "5 or less", "600 or more".
std::string band_text(const GradedFigure& figure, double value) {
    // Bands are best first and compared strictly, so the first band the value beats names it:
    // latency 30 ms gives "under 50", while exactly 50 gives "under 100".
    for (const ScoreBand& band : figure.bands) {
        if (figure.more_is_better ? value > band.limit : value < band.limit)
            return (figure.more_is_better ? "over " : "under ") + format_fixed(band.limit, 0);
    }
    // A value beating no band is described against the worst band's limit: a download of 3 Mbps
    // gives "5 or less".
    const double last = figure.bands.back().limit;
    return format_fixed(last, 0) + (figure.more_is_better ? " or less" : " or more");
}

FigureScore score_of(const GradedFigure& figure, const SpeedMetrics& metrics) {
    FigureScore score;
    score.name = figure.name;
    score.max_points = figure.max_points;
    // A null measured pointer, as with TTFB, means the figure always counts.
    score.measured = figure.measured == nullptr || metrics.*figure.measured;
    if (!score.measured) {
        score.line = score.name + " not measured: not counted";
        return score;
    }
    const double value = metrics.*figure.value;
    score.points = figure_points(figure, value);
    // Full points is good and none is poor; a download of 25 Mbps earns 30 of 40 and so needs
    // work.
    score.band = score.points == figure.max_points ? GradeBand::good
                 : score.points == 0               ? GradeBand::poor
                                                   : GradeBand::needs_work;
    score.line = score.name + " " + format_fixed(value, figure.decimals) + " " + figure.unit + ": " +
                 std::to_string(score.points) + " of " + std::to_string(figure.max_points) + " (" +
                 band_text(figure, value) + ")";
    return score;
}

}  // namespace

GradeExplanation explain_grade(const SpeedMetrics& metrics, int status_code, const std::string& status_reason) {
    GradeExplanation explanation;
    for (const GradedFigure& figure : graded_figures()) {
        FigureScore score = score_of(figure, metrics);
        if (score.measured) {
            explanation.score += score.points;
            explanation.possible += score.max_points;
        }
        explanation.lines.push_back(score.line);
        explanation.figures.push_back(std::move(score));
    }
    // Unmeasured figures leave both sums: with latency missing, 50 of 70 scales to 71 and then
    // down to 70, a B.
    explanation.scaled = scaled_score(explanation.score, explanation.possible);
    explanation.grade = grade_of_score(explanation.scaled).first;
    std::string total = "Score " + std::to_string(explanation.score) + " of " + std::to_string(explanation.possible);
    if (explanation.possible != 100) total += ", scaled to " + std::to_string(explanation.scaled) + " of 100";
    explanation.lines.push_back(total + ": " + explanation.grade);

    explanation.status_decides = status_code >= ERROR_STATUS;
    if (explanation.status_decides) {
        std::string status = std::to_string(status_code);
        if (!status_reason.empty()) status += " " + status_reason;
        // Only the letter changes; the score, the scaled score and the figure lines keep what was
        // measured.
        explanation.grade = grade_of_score(0).first;
        explanation.lines.push_back("The server answered " + status + ": a status of 400 or more alone gives " +
                                    explanation.grade);
    }
    return explanation;
}

std::optional<GradeBand> grade_band_of(const std::string& figure, const SpeedMetrics& metrics) {
    for (const GradedFigure& graded : graded_figures()) {
        // Matched by exact name; an unknown name ends the loop and gives nothing.
        if (figure != graded.name) continue;
        const FigureScore score = score_of(graded, metrics);
        if (!score.measured) return std::nullopt;
        return score.band;
    }
    return std::nullopt;
}

}  // namespace quorvane
