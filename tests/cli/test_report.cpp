// --report FILE: the window's test report of the last successful test, the
// same bytes the report writer makes, written whole or not at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"
#include "report/report_writer.h"

namespace quorvane::cli_tests {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch directory of the test's own, removed with it.
struct ScratchDirectory {
    // mkdtemp fills in the XXXXXX in place, so the pattern is kept in a writable string.
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-cli-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() { fs::remove_all(path); }
    // Lists the names of the directory's direct entries, in directory_iterator order. The tests
    // compare it against a single name, so that order does not matter.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path path;
};

// Binary read of the whole file; it gives an empty string when the file cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The result as the JSON line tells it, with what the report writer reads.
TestResult result_from_line(const Json& line) {
    // A null download speed or latency in the JSON means that figure was not measured. The flag is
    // then false and the value stored as 0, so the writer sees what it would have seen for the
    // original result.
    SpeedMetrics metrics;
    metrics.download_measured = !line["download_speed_mbps"].is_null();
    metrics.download_speed_mbps = line["download_speed_mbps"].is_null() ? 0 : line["download_speed_mbps"].get<double>();
    metrics.latency_measured = !line["latency_ms"].is_null();
    metrics.latency_ms = line["latency_ms"].is_null() ? 0 : line["latency_ms"].get<double>();
    metrics.ttfb_ms = line["ttfb_ms"];
    metrics.page_size_mb = line["page_size_mb"];
    return TestResult(line["url"], line["timestamp"], "", line["status_code"], metrics, line["grade"], "", "",
                      line["recommendations"].get<std::vector<std::string>>());
}

// The report file must match, byte for byte, what report_json makes from the same result rebuilt
// from the JSON line.
TEST(CliReport, SameBytesAsTheReportWriterForTheSameResult) {
    Site site(ts::serve(page(ts::filler(5000))));
    ScratchDirectory scratch;
    const fs::path report = scratch.path / "report.json";
    const CliResult result = run_cli({"--json", "--report", report.string(), site.url("/page")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(read_file(report), report_json(result_from_line(lines[0])));
    // Only report.json may remain in the directory after the run.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"report.json"}) << "no temporary file left behind";
}

// The old file is longer than any report. If the new report were written over it without
// truncating, leftover bytes would remain and the comparison would fail.
TEST(CliReport, ReplacesAnOldFileWithTheLastSuccessfulTest) {
    Site site(ts::serve(page("<p>first</p>")));
    ts::RefusingPort refused;
    ScratchDirectory scratch;
    const fs::path report = scratch.path / "report.json";
    std::ofstream(report) << "old contents that are much longer than any report of this test would ever be ... "
                             "old contents that are much longer than any report of this test would ever be ... "
                             "old contents that are much longer than any report of this test would ever be ...";
    const std::string down = "http://127.0.0.1:" + std::to_string(refused.port()) + "/";
    const CliResult result =
        run_cli({"--json", "--runs", "2", "--report", report.string(), site.url("/a"), site.url("/b"), down});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 3u);
    // lines[1] is /b and samples[1] is its second run. That is the last success, because the down
    // URL after it never succeeds.
    const Json& last_success = lines[1]["samples"][1];
    EXPECT_EQ(last_success["url"], site.url("/b"));
    EXPECT_EQ(read_file(report), report_json(result_from_line(last_success)));
}

// When no test succeeds, the existing file keeps its contents and stderr says "no report".
TEST(CliReport, NoSuccessLeavesTheFileAlone) {
    ts::RefusingPort refused;
    ScratchDirectory scratch;
    const fs::path report = scratch.path / "report.json";
    std::ofstream(report) << "keep";
    const CliResult result =
        run_cli({"--report", report.string(), "http://127.0.0.1:" + std::to_string(refused.port()) + "/"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(read_file(report), "keep");
    EXPECT_THAT(result.err, HasSubstr("no report"));
}

// The parent folder does not exist, so the command must fail and leave no file behind.
TEST(CliReport, UnwritablePlaceFailsTheCommand) {
    Site site(ts::serve(page("<p>x</p>")));
    ScratchDirectory scratch;
    const fs::path report = scratch.path / "missing-folder" / "report.json";
    const CliResult result = run_cli({"--report", report.string(), site.url("/")});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("cannot write the report"));
    EXPECT_FALSE(fs::exists(report));
}

}  // namespace
}  // namespace quorvane::cli_tests
