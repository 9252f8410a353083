/*
 * Runs each URL through SpeedTester in turn and turns the outcomes into output and an exit status.
 * run_cli builds engine options from the command line and calls test_url for each URL. test_url
 * repeats the test runs times, recording a failure in place of a result rather than stopping. Each
 * outcome is printed as soon as it is done, and the last successful TestResult is kept for the
 * report and HAR files written at the end. A stop request ends the command with EXIT_INTERRUPTED,
 * and a failed test or unwritable output outranks the grade and audit gates when the status is
 * chosen.
 */
#include "cli/cli_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "audits/audits.h"
#include "cli/json_lines.h"
#include "cli/terminal.h"
#include "cli/text_output.h"
#include "core/file_output.h"
#include "core/speed_tester.h"
#include "core/url_mask.h"
#include "core/url_target.h"
#include "report/har_writer.h"
#include "report/report_writer.h"

namespace quorvane::cli {

namespace {

EngineOptions engine_options(const CliOptions& options) {
    EngineOptions engine;
    // Seconds are rounded to milliseconds: 0.001 gives 1 ms and 2.5 gives 2500 ms. The probe
    // timeout can only be shortened from its default, never lengthened.
    const auto timeout = std::chrono::milliseconds(std::llround(options.timeout_seconds * 1000));
    engine.request_timeout = timeout;
    engine.lookup_timeout = timeout;
    engine.probe_timeout = std::min(engine.probe_timeout, timeout);
    if (options.max_time_seconds) {
        engine.max_test_time = std::chrono::milliseconds(std::llround(*options.max_time_seconds * 1000));
    }
    // With several runs each one uses a new connection, as the help for --runs promises.
    engine.fresh_connection = options.runs > 1;
    engine.ca_file = options.ca_file;
    engine.document_only = options.document_only;
    return engine;
}

// For URL 2 of 3 and run 4 of 5 this gives "[2/3] run 4/5 "; with one URL and one run it is empty.
std::string progress_prefix(const CliOptions& options, std::size_t url_index, int run) {
    std::string prefix;
    if (options.urls.size() > 1) {
        prefix.append("[").append(std::to_string(url_index + 1)).append("/");
        prefix.append(std::to_string(options.urls.size())).append("] ");
    }
    if (options.runs > 1) prefix += "run " + std::to_string(run) + "/" + std::to_string(options.runs) + " ";
    return prefix;
}

// The grade --fail-under judges: the test's own, or that of the medians.
std::optional<std::string> outcome_grade(const UrlOutcome& outcome) {
    // A single run is judged on its own grade, or on none if it failed. Several runs are judged on
    // the grade summarize gives.
    if (outcome.runs_asked == 1) {
        if (const auto* result = outcome.last_success()) return result->grade;
        return std::nullopt;
    }
    if (const auto summary = summarize(outcome)) return summary->grade;
    return std::nullopt;
}

// An audit named by --fail-on-audit failed on the test --fail-under would judge.
bool audit_gate_failed(const CliOptions& options, const UrlOutcome& outcome) {
    if (options.fail_on_audits.empty()) return false;
    // An outcome with no successful test cannot trip this gate. For a single run this is the same
    // test outcome_grade judges.
    const TestResult* result = outcome.last_success();
    if (result == nullptr) return false;
    for (const auto& audit : run_audits(*result)) {
        if (audit.verdict != AuditVerdict::failed) continue;
        for (const auto& id : options.fail_on_audits) {
            if (id == audit.id) return true;
        }
    }
    return false;
}

void report_failure(const TestFailure& failure) {
    std::string told = std::string(PROGRAM_NAME) + ": " + printable(failure.url) + ": " + printable(failure.error) + "\n";
    // Most often a local development server typed without a scheme, which
    // then got https:// in front: say what to type instead.
    constexpr std::string_view SECURE = "https://";
    if (failure.kind == FailureKind::plain_http_answer && failure.url.starts_with(SECURE)) {
        told += std::string(PROGRAM_NAME) + ": the server answered without encryption: try http://" +
                printable(std::string_view(failure.url).substr(SECURE.size())) + "\n";
    }
    write_all(2, told);
}

// Every run of one URL; nothing when the command was interrupted.
std::optional<UrlOutcome> test_url(SpeedTester& tester, const CliOptions& options, std::size_t index,
                                   ProgressLine& progress, std::stop_token stop) {
    const std::string& url = options.urls[index];
    // Only the request carries a password typed in the URL; every line we write masks it.
    UrlOutcome outcome{mask_url_password(url), options.runs, {}};
    for (int run = 1; run <= options.runs; ++run) {
        // Checked before each run so that Ctrl+C between runs stops at once.
        if (stop.stop_requested()) return std::nullopt;
        const std::string prefix = progress_prefix(options, index, run);
        const auto on_progress = [&](int percentage, const std::string& message) {
            progress.show(percentage, message, prefix);
        };
        try {
            outcome.runs.emplace_back(tester.run_test(url, on_progress, stop));
        } catch (const TestCancelled&) {
            return std::nullopt;
        } catch (const std::exception& failure) {
            // An error raised after a stop request is treated as the interruption, not reported as
            // a test failure.
            if (stop.stop_requested()) return std::nullopt;
            // The progress line is cleared first so the error does not land on top of it.
            progress.clear();
            // Exceptions other than TestFailed get FailureKind::other. The message is masked as
            // well because it can quote the URL.
            const auto* test_failed = dynamic_cast<const TestFailed*>(&failure);
            TestFailure record{mask_url_password(normalise_url(url)), local_timestamp(),
                               mask_url_passwords_in(failure.what()),
                               test_failed ? test_failed->kind() : FailureKind::other};
            report_failure(record);
            outcome.runs.emplace_back(std::move(record));
        }
    }
    return outcome;
}

// False when stdout took less than all of it (a full disk, a closed pipe).
bool print_outcome(const CliOptions& options, const UrlOutcome& outcome, bool first, bool colour) {
    // In JSON mode every outcome, failures included, becomes exactly one line.
    if (options.json) return write_all(1, json_line(outcome_json(outcome)));
    // A single failed run has already been told on stderr.
    if (outcome.last_success() == nullptr && options.runs == 1) return true;
    // Text blocks after the first are separated by a blank line.
    return write_all(1, std::string(first ? "" : "\n").append(outcome_text(outcome, colour)));
}

// False when the file could not be written. `what` names it for the user.
bool write_result_file(const std::string& path, const std::optional<TestResult>& result, const char* what,
                       std::string (*serialise)(const TestResult&)) {
    // No successful test is told on stderr but is not treated as a write failure.
    if (!result) {
        write_all(2, std::string(PROGRAM_NAME) + ": no test succeeded, so no " + what + " was written\n");
        return true;
    }
    if (const auto error = write_output_file(path, serialise(*result))) {
        write_all(2, std::string(PROGRAM_NAME) + ": cannot write the " + what + " " + printable(path) + ": " + *error +
                         "\n");
        return false;
    }
    return true;
}

std::string report_of(const TestResult& result) { return report_json(result); }

}  // namespace

int run_cli(const CliOptions& options, std::stop_token stop) {
    SpeedTester tester(engine_options(options));
    // Colour is never used with --json.
    const bool colour = !options.json && colour_wanted(1);
    // Progress goes to stderr so stdout holds results alone.
    ProgressLine progress(2);
    std::optional<TestResult> last_success;
    bool any_failed = false;
    bool any_below = false;

    for (std::size_t index = 0; index < options.urls.size(); ++index) {
        const auto outcome = test_url(tester, options, index, progress, stop);
        progress.clear();
        if (!outcome) return EXIT_INTERRUPTED;
        if (!print_outcome(options, *outcome, index == 0, colour)) {
            // errno is saved at once because the next calls may change it.
            const int error = errno;
            write_all(2, std::string(PROGRAM_NAME) + ": cannot write the results to standard output: " +
                             std::strerror(error) + "\n");
            return EXIT_TEST_FAILED;
        }

        // A later URL's success replaces an earlier one, so the files describe the last successful
        // test of the whole command.
        if (const auto* result = outcome->last_success()) last_success = *result;
        if (outcome->last_failure() != nullptr) any_failed = true;
        const auto grade = outcome_grade(*outcome);
        // For example grade "B" has rank 3 and --fail-under "A" has rank 4, so 3 < 4 marks it
        // below.
        if (grade && options.fail_under && grade_rank(*grade) < grade_rank(*options.fail_under)) any_below = true;
        if (audit_gate_failed(options, *outcome)) any_below = true;
    }

    // The files are written only after every URL is done; a failed write raises the status to
    // EXIT_TEST_FAILED.
    if (!options.report_file.empty() && !write_result_file(options.report_file, last_success, "report", report_of)) {
        any_failed = true;
    }
    if (!options.har_file.empty() && !write_result_file(options.har_file, last_success, "HAR", har_json)) {
        any_failed = true;
    }
    // A failure takes precedence, so status 4 is returned only when every test and every file
    // write succeeded.
    if (any_failed) return EXIT_TEST_FAILED;
    return any_below ? EXIT_GRADE_BELOW : EXIT_ALL_PASSED;
}

}  // namespace quorvane::cli
