/*
 * Turns argv into either CliOptions or a ready exit status and text, using CLI11 with validators
 * whose messages name the rejected value and what was expected. parse_command_line declares every
 * option and lets CLI11 parse. Help and version become stdout text with status 0, and any parse
 * error becomes a one-line usage message with EXIT_USAGE. It then applies the checks CLI11 cannot
 * express, blank URLs and a "-" output amid --json. Values without a default are moved into
 * optionals only when given, so an absent option stays distinct from a default.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <array>
#include <utility>

#include "audits/audits.h"
#include "core/config.h"

namespace quorvane::cli {

namespace {

// The index is the rank: "F" is 0 and "A+" is 5, so a higher rank is a better grade.
constexpr std::array<std::string_view, 6> GRADES_LOW_TO_HIGH = {"F", "D", "C", "B", "A", "A+"};

// CLI11 messages can span lines; folding them keeps a usage error to the single stderr line that
// ParsedCommandLine promises.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// For "no URL given" this yields "quorvane-cli: no URL given (see 'quorvane-cli --help')" and a
// newline.
std::string usage_error(std::string_view problem) {
    return std::string(PROGRAM_NAME) + ": " + one_line(std::string(problem)) + " (see '" + std::string(PROGRAM_NAME) +
           " --help')\n";
}

// Whitespace-only text gives an empty string. For "  a.com\n", first is 2 and last is 6, so
// substr(2, 5) is "a.com".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Options stay empty, which tells the caller not to run anything.
ParsedCommandLine usage(std::string_view problem) {
    ParsedCommandLine parsed;
    parsed.exit_status = EXIT_USAGE;
    parsed.err_text = usage_error(problem);
    return parsed;
}

// A check that names the value and what was expected of it, in place of
// CLI11's range wording ("Value abc not in range").
CLI::Validator number_check(const std::string& expected, bool (*fits)(double)) {
    return CLI::Validator(
        [expected, fits](const std::string& text) -> std::string {
            // stod throws on text that is not a number or is out of range; used is set to 0 so
            // both cases are rejected like any other bad value.
            std::size_t used = 0;
            double value = 0;
            try {
                value = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Requiring every character to be consumed rejects "5s", where stod alone would read
            // 5. An empty return means the value is accepted.
            if (used == 0 || used != text.size() || !fits(value)) return "'" + text + "' is not " + expected;
            return {};
        },
        "");
}

// A count written in decimal digits alone: CLI11 would read "0x10" as 16 and
// "010" as 8, which no one typing a count of runs means.
CLI::Validator decimal_count_check(const std::string& expected, int low, int high) {
    return CLI::Validator(
        [expected, low, high](const std::string& text) -> std::string {
            // At most nine digits keeps stoi within int range, so it cannot throw. The
            // leading-zero rule also rejects "0", which is below every low bound used here anyway.
            const bool digits = !text.empty() && text.size() <= 9 && text.front() != '0' &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(text) < low || std::stoi(text) > high) return "'" + text + "' is not " + expected;
            return {};
        },
        "");
}

// An empty FILE would read as "no file wanted" and write nothing, without a word.
CLI::Validator file_name_check() {
    // A non-empty string returned by a CLI11 validator is its error message.
    return CLI::Validator([](const std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; },
                          "");
}

// A bound below a millisecond would reach libcurl as 0, its "no bound".
bool fits_seconds_bound(double seconds) { return seconds >= MIN_TIMEOUT_SECONDS && seconds <= MAX_TIMEOUT_SECONDS; }

// With MAX_TIMEOUT_SECONDS at 86400 this reads "a number of seconds from 0.001 to 86400".
const std::string SECONDS_BOUND_EXPECTED = "a number of seconds from 0.001 to " +
                                           std::to_string(static_cast<int>(MAX_TIMEOUT_SECONDS));

}  // namespace

// Anything not in the list ranks -1, below "F".
int grade_rank(std::string_view grade) {
    for (std::size_t i = 0; i < GRADES_LOW_TO_HIGH.size(); ++i) {
        if (GRADES_LOW_TO_HIGH[i] == grade) return static_cast<int>(i);
    }
    return -1;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CliOptions options;
    // This is filled as a plain string and moved into the optional only when non-empty.
    std::string fail_under;
    const std::string version =
        std::string(PROGRAM_NAME) + " (" + std::string(Config::APP_NAME) + ") " + std::string(Config::APP_VERSION);

    CLI::App app(std::string(Config::APP_NAME) +
                     " from a terminal: measures how quickly each website answers and delivers its page, grades it "
                     "from A+ to F and gives tips.",
                 std::string(PROGRAM_NAME));
    app.set_version_flag("--version", version, "Print the version and exit");
    app.add_option("URL", options.urls, "Pages to test, one after another; https:// is assumed without a scheme")
        ->required();
    app.add_flag("--json", options.json, "One JSON object per URL on its own line (JSON Lines), nothing else on stdout");
    app.add_option("--runs", options.runs, "Test each URL N times (1-100), each on a new connection; show median, min and max")
        ->check(decimal_count_check("a whole number from 1 to " + std::to_string(MAX_RUNS), 1, MAX_RUNS))
        ->type_name("N");
    app.add_option("--report", options.report_file,
                   "Also write the window's JSON test report of the last successful test to FILE ('-': stdout)")
        ->check(file_name_check())
        ->type_name("FILE");
    // IsMember as a transform rewrites the typed value to the listed spelling, so "a+" is stored
    // as "A+".
    app.add_option("--fail-under", fail_under, "Exit with status 4 when a grade is below GRADE (A+ A B C D F)")
        ->transform(CLI::IsMember({"A+", "A", "B", "C", "D", "F"}, CLI::ignore_case))
        ->type_name("GRADE");
    const std::vector<std::string> audit_ids(AUDIT_IDS.begin(), AUDIT_IDS.end());
    app.add_option("--fail-on-audit", options.fail_on_audits,
                   "Exit with status 4 when the audit ID fails (repeatable): " + [&] {
                       std::string list;
                       for (const auto& id : audit_ids) list += (list.empty() ? "" : ", ") + id;
                       return list;
                   }())
        ->check(CLI::IsMember(audit_ids))
        ->type_name("ID")
        ->allow_extra_args(false);
    app.add_option("--timeout", options.timeout_seconds,
                   "Give up when connecting or any wait for data takes longer (default 30)")
        ->check(number_check(SECONDS_BOUND_EXPECTED, fits_seconds_bound))
        ->type_name("SECONDS");
    // count() on the kept Option pointer tells whether --max-time was given, so the 0 here is
    // never taken as a bound.
    double max_time_seconds = 0;
    CLI::Option* max_time = app.add_option("--max-time", max_time_seconds,
                   "Give up on a test that takes longer than this as a whole (default: no limit)")
        ->check(number_check(SECONDS_BOUND_EXPECTED, fits_seconds_bound))
        ->type_name("SECONDS");
    app.add_option("--cacert", options.ca_file, "Verify servers against the CA certificates in FILE (PEM)")
        ->check(CLI::ExistingFile)
        ->type_name("FILE");
    app.add_flag("--document-only", options.document_only,
                 "Test the document alone, without the stylesheets, scripts, images and fonts its page loads");
    app.add_option("--har", options.har_file,
                   "Also write the last successful test's document and page resources to FILE as a HAR 1.2 log")
        ->check(file_name_check())
        ->type_name("FILE");
    app.footer(
        "Exit status: 0 every test succeeded, 1 a test failed, 2 a usage error, 4 a grade below --fail-under "
        "or an audit of --fail-on-audit failed, "
        "130 interrupted (Ctrl+C).\nColour only on a terminal and when NO_COLOR is not set.");

    // CallForHelp and CallForVersion are CLI11's signals for --help and --version and derive from
    // ParseError, as RequiredError does; they must be caught before the general ParseError
    // handler.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        ParsedCommandLine parsed;
        parsed.out_text = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& call) {
        ParsedCommandLine parsed;
        parsed.out_text = std::string(call.what()) + "\n";
        return parsed;
    } catch (const CLI::RequiredError&) {
        // URL is the only required option, so this error always means it is missing.
        return usage("no URL given");
    } catch (const CLI::ParseError& error) {
        return usage(error.what());
    }

    // URLs are trimmed in place, so one made only of spaces becomes empty and is rejected.
    for (auto& url : options.urls) {
        url = trimmed(url);
        if (url.empty()) return usage("an empty URL was given");
    }
    // --json promises stdout nothing but its lines; a document among them breaks every reader of them.
    for (const auto& [name, file] : {std::pair{"--report", &options.report_file}, std::pair{"--har", &options.har_file}}) {
        if (options.json && *file == "-") {
            return usage(std::string(name) + " - would write its document amid the JSON Lines on stdout: give a file");
        }
    }
    if (!fail_under.empty()) options.fail_under = fail_under;
    // A bound is set only when --max-time was actually given.
    if (max_time->count() > 0) options.max_time_seconds = max_time_seconds;
    ParsedCommandLine parsed;
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace quorvane::cli
