#pragma once

// The command line of quorvane-cli, parsed with CLI11.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli {

inline constexpr std::string_view PROGRAM_NAME = "quorvane-cli";

// Exit statuses.
inline constexpr int EXIT_ALL_PASSED = 0;
inline constexpr int EXIT_TEST_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_GRADE_BELOW = 4;
inline constexpr int EXIT_INTERRUPTED = 130;  // 128 + SIGINT

inline constexpr int MAX_RUNS = 100;
inline constexpr double DEFAULT_TIMEOUT_SECONDS = 30;
inline constexpr double MIN_TIMEOUT_SECONDS = 0.001;
inline constexpr double MAX_TIMEOUT_SECONDS = 86400;

struct CliOptions {
    std::vector<std::string> urls;
    bool json = false;
    int runs = 1;
    std::string report_file;              // empty: no report; "-": stdout
    std::optional<std::string> fail_under;  // a grade, upper case
    double timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    std::optional<double> max_time_seconds;  // a bound on each whole test; none by default
    std::string ca_file;                  // empty: the system's CA store
    bool document_only = false;           // skip the page the document loads
    std::string har_file;                 // empty: no HAR
    std::vector<std::string> fail_on_audits;  // audit ids whose failure exits with status 4
};

// Either options to run with, or an exit status with the text to print:
// help and version on stdout (status 0), a usage error as one line on stderr
// (status 2).
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    int exit_status = EXIT_ALL_PASSED;
    std::string out_text;
    std::string err_text;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// Rank of a grade, "F" lowest; -1 for anything else.
int grade_rank(std::string_view grade);

}  // namespace quorvane::cli
