// Output that cannot be written is an error, never a silent success, and a
// report goes where it was asked for: through a link, into a pipe or a device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"

namespace quorvane::cli_tests {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A unique temporary directory: mkdtemp creates it from the XXXXXX pattern, and the destructor
// deletes it with everything inside when the object goes out of scope.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-cli-output-XXXXXX").string();
        // mkdtemp rewrites the trailing X characters in place, so it needs the writable buffer
        // that pattern owns.
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// Reads the whole file in binary mode through its stream buffer, so the bytes compare exactly; a
// file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The name becomes the test-name suffix, and the flags go in front of the URL.
struct FullCase {
    const char* name;
    std::vector<std::string> flags;
};

class CliFullStdout : public testing::TestWithParam<FullCase> {};

// Standard output is opened on /dev/full, where every write fails. The command must exit 1 and
// name the stream on stderr rather than report success, whatever it was printing.
TEST_P(CliFullStdout, IsAnErrorOnStderr) {
    Site site(ts::serve(page("<p>results nobody will read</p>")));
    std::vector<std::string> arguments = GetParam().flags;
    arguments.push_back(site.url("/"));
    CliSetup setup;
    setup.stdout_path = "/dev/full";
    const CliResult result = run_cli(arguments, setup);
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("cannot write")) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("standard output")) << describe(result);
}

// Four variants cover text, JSON Lines, repeated runs and help output; the lambda turns each case
// name into the test-name suffix, e.g. CliFullStdout.IsAnErrorOnStderr/json_lines.
INSTANTIATE_TEST_SUITE_P(Cli, CliFullStdout,
                         testing::Values(FullCase{"text", {}}, FullCase{"json_lines", {"--json"}},
                                         FullCase{"runs", {"--runs", "2"}}, FullCase{"help", {"--help"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The child starts with descriptors 0, 1 and 2 closed. If it did not open them on /dev/null first,
// its first socket or the report file would take one of them, and writes meant for a standard
// stream would land there.
TEST(CliClosedStreams, AreOpenedOnDevNullBeforeAnySocketOrFile) {
    using namespace std::chrono_literals;
    // Holding back the headers for 1500ms keeps the GET's connection open while the child's
    // descriptors are inspected.
    Site site(ts::delay_headers(page("<p>x</p>"), 1500ms));
    Scratch scratch;
    const fs::path report = scratch.path / "report.json";
    CliSetup setup;
    setup.closed = {0, 1, 2};
    CliProcess child({"--json", "--report", report.string(), site.url("/")}, setup);
    // Three probes and the GET: while the GET waits, a socket would hold a free 0-2.
    ASSERT_TRUE(site.server.wait_for_accepted(4, 20s));
    for (const int fd : {0, 1, 2}) {
        // Each /proc/<pid>/fd/<n> entry is a symlink to what descriptor n is open on.
        const fs::path descriptor = "/proc/" + std::to_string(child.pid()) + "/fd/" + std::to_string(fd);
        std::error_code error;
        // With the error_code overload, a failed read returns an empty path, so the expectation
        // fails instead of throwing.
        EXPECT_EQ(fs::read_symlink(descriptor, error), fs::path("/dev/null")) << "descriptor " << fd;
    }
    const CliResult result = child.finish();
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    const std::string written = read_file(report);
    // The non-throwing parse leaves a value that is not an object on bad input, so the assertion
    // fails and prints the written text.
    const Json parsed = Json::parse(written, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << "the report holds something else: " << written;
    EXPECT_EQ(parsed.at("url"), site.url("/"));
}

// The report, without what the text output printed before it.
Json report_in(const std::string& out) {
    // The text output comes first and the report starts on the first line that begins with '{'.
    // For "Grade A\n{...}", start points at the newline, and substr(start + 1) begins at the
    // brace.
    const auto start = out.find("\n{");
    // A null Json makes the caller's is_object assertion fail, which reports the whole result.
    if (start == std::string::npos) return Json();
    return Json::parse(out.substr(start + 1), nullptr, false);
}

class CliReportToStdout : public testing::TestWithParam<const char*> {};

// Both "-" and "/dev/stdout" must write the report into the captured pipe after the text output,
// not create a file in its place.
TEST_P(CliReportToStdout, WritesIntoThePipeWithoutReplacingIt) {
    Site site(ts::serve(page("<p>x</p>")));
    const CliResult result = run_cli({"--report", GetParam(), site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const Json report = report_in(result.out);
    ASSERT_TRUE(report.is_object()) << describe(result);
    EXPECT_EQ(report.at("url"), site.url("/"));
}

// Index 0 is "-" and index 1 is "/dev/stdout", which gives readable suffixes.
INSTANTIATE_TEST_SUITE_P(Cli, CliReportToStdout, testing::Values("-", "/dev/stdout"),
                         [](const auto& info) { return std::string(info.index == 0 ? "dash" : "dev_stdout"); });

// The report path is a symlink into another folder. After the run the link must still be a link,
// and its target must hold the new report.
TEST(CliReportThroughALink, ReplacesTheTargetAndKeepsTheLink) {
    Site site(ts::serve(page("<p>x</p>")));
    Scratch scratch;
    fs::create_directory(scratch.path / "kept");
    const fs::path target = scratch.path / "kept" / "latest.json";
    // The old contents show that the target was rewritten, not merely created.
    std::ofstream(target) << "old";
    const fs::path link = scratch.path / "report.json";
    fs::create_symlink(target, link);
    const CliResult result = run_cli({"--report", link.string(), site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    // symlink_status does not follow the link, so this checks the link itself rather than the file
    // it points to.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Json::parse(read_file(target)).at("url"), site.url("/"));
}

// A report path whose parent folder is missing must fail the command with a message saying so.
TEST(CliReportInAMissingFolder, SaysTheFolderDoesNotExist) {
    Site site(ts::serve(page("<p>x</p>")));
    Scratch scratch;
    const CliResult result = run_cli({"--report", (scratch.path / "gone" / "r.json").string(), site.url("/")});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("does not exist")) << describe(result);
}

}  // namespace
}  // namespace quorvane::cli_tests
