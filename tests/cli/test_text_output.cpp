// The default output: what a person reads in a terminal, plain in a pipe,
// coloured on a terminal unless NO_COLOR says otherwise; the progress line
// only on a terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/terminal.h"
#include "cli/text_output.h"

namespace quorvane::cli_tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using cli::Phase;
using cli::TimelineSegment;

struct SegmentCase {
    const char* name;
    cli::PhaseTimes times;  // redirects, dns, connect, tls, wait, download
    int width;
    std::vector<TimelineSegment> expected;
};

class CliTimelineSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(CliTimelineSegments, ShareTheBarInProportion) {
    const auto segments = cli::timeline_segments(GetParam().times, GetParam().width);
    EXPECT_EQ(segments, GetParam().expected);
    int total = 0;
    for (const auto& segment : segments) total += segment.width;
    if (!segments.empty()) {
        EXPECT_EQ(total, GetParam().width) << "the bar is always full";
    }
}

const SegmentCase SEGMENT_CASES[] = {
    {"NothingTookTime", {0, 0, 0, 0, 0, 0}, 50, {}},
    {"OnePhaseFillsTheBar", {0, 0, 0, 0, 0, 12.5}, 50, {{Phase::download, 50}}},
    {"EvenSplit", {0, 10, 10, 0, 10, 20}, 50,
     {{Phase::dns, 10}, {Phase::connect, 10}, {Phase::wait, 10}, {Phase::download, 20}}},
    // 1/3 each of 10: 3.33 -> 3, 3, 3 and the last character to the first largest remainder.
    {"RemainderGoesToTheLargestShare", {0, 1, 1, 0, 0, 1}, 10,
     {{Phase::dns, 4}, {Phase::connect, 3}, {Phase::download, 3}}},
    // 0.05 ms of a 1000 ms test still shows as one character.
    {"TinyPhaseKeepsOneCharacter", {0, 0.05, 0, 0, 0, 1000}, 50, {{Phase::dns, 1}, {Phase::download, 49}}},
    {"EveryPhaseTiny", {0.1, 0.1, 0.1, 0.1, 0.1, 1000}, 10,
     {{Phase::redirects, 1}, {Phase::dns, 1}, {Phase::connect, 1}, {Phase::tls, 1}, {Phase::wait, 1},
      {Phase::download, 5}}},
    {"RedirectsComeFirst", {30, 0, 0, 0, 10, 10}, 50,
     {{Phase::redirects, 30}, {Phase::wait, 10}, {Phase::download, 10}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliTimelineSegments, ::testing::ValuesIn(SEGMENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliPrintable, KeepsTextAndDefusesWhatATerminalWouldObey) {
    const std::pair<std::string, std::string> cases[] = {
        {"nginx/1.24.0", "nginx/1.24.0"},
        {"caf\xc3\xa9 \xe2\x9a\xa1 \xf0\x9f\x8c\x8d", "caf\xc3\xa9 \xe2\x9a\xa1 \xf0\x9f\x8c\x8d"},
        {"a\x1b[2Jb", "a?[2Jb"},
        {"tab\there\r\n", "tab?here??"},
        {"del\x7f", "del?"},
        {"c1 \xc2\x9b" "31m", "c1 ?31m"},  // U+009B, the one-byte escape
        {"raw \x9b and \xff\xfe", "raw ? and ??"},
        {"cut \xe2\x9a", "cut ??"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(cli::printable(text), shown) << text;
}

ts::Handler timed_page(std::size_t bytes) {
    return ts::slow_body(page(ts::filler(bytes)), bytes / 16, std::chrono::milliseconds(12));
}

TEST(CliText, PlainInAPipeWithEveryPart) {
    Site site(timed_page(65536));
    const CliResult result = run_cli({site.url("/page")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "") << "no progress line and nothing else on stderr in a pipe";
    EXPECT_THAT(result.out, Not(HasSubstr("\x1b"))) << "no colour in a pipe";
    const std::string address = "127.0.0.1:" + std::to_string(site.server.port());
    for (const std::string& text : {site.url("/page"), std::string("Grade "), std::string("IP: 127.0.0.1"),
                                    std::string("Server: QuorvaneLoopback/1.0"), std::string("Download Speed"),
                                    std::string(" Mbps"), std::string("Latency"), std::string("Jitter"),
                                    std::string("0.06 MB (65536 bytes)"), std::string("TTFB"), std::string("DNS Time"),
                                    std::string("Total Time"), std::string("Where the time went"),
                                    std::string("Status       200 OK"), std::string("Protocol     HTTP/1.1"),
                                    std::string("Address      ") + address, std::string("Connection   new"),
                                    std::string("Redirects    0"), std::string("Encoding     none"),
                                    std::string("Transferred  64 KB")}) {
        EXPECT_THAT(result.out, HasSubstr(text));
    }
    // The bar in letters, one per phase, as wide as the timeline.
    bool bar = false;
    for (const auto& line : lines_of(result.out)) {
        const auto open = line.find('[');
        if (open != std::string::npos && line.size() == open + cli::TIMELINE_WIDTH + 2 && line.back() == ']') {
            bar = line.substr(open + 1, cli::TIMELINE_WIDTH).find_first_not_of("rnctwd") == std::string::npos;
        }
    }
    EXPECT_TRUE(bar) << result.out;
}

TEST(CliText, UnmeasuredReadingsSaySo) {
    Site site(ts::serve(page("<p>x</p>")));
    const CliResult result = run_cli({site.unresolvable_url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    bool latency_line = false;
    for (const auto& line : lines_of(result.out)) {
        if (line.find("Latency") != std::string::npos)
            latency_line = line.find("\u2013 (No connection probe succeeded)") != std::string::npos;
    }
    EXPECT_TRUE(latency_line) << result.out;
}

TEST(CliText, ServerTextCannotDriveTheTerminal) {
    Site site(ts::serve(page("<p>x</p>", "nice\x1b]0;owned\x07\x1b[2J")));
    CliSetup setup;
    const CliResult result = run_cli({site.url("/")}, setup);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(result.out, HasSubstr("Server: nice?]0;owned??[2J"));
}

TEST(CliText, AReasonPhraseQuotedInTheAdviceCannotDriveTheTerminal) {
    ts::Response answer = page("<p>down</p>");
    answer.status = 503;
    answer.reason = "Down\x1b]0;owned\x07\x1b[2J now";
    Site site(ts::serve(answer));
    CliSetup setup;
    const CliResult result = run_cli({site.url("/")}, setup);
    EXPECT_FALSE(result.killed_for_hanging) << describe(result);
    EXPECT_THAT(result.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(result.out, HasSubstr("The server answered 503 Down?]0;owned??[2J now")) << result.out;
}

struct ColourCase {
    const char* name;
    bool terminal;
    std::vector<std::string> env;
    bool coloured;
};

class CliColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CliColour, OnlyOnATerminalAndNotAgainstNoColor) {
    Site site(ts::serve(page("<p>x</p>")));
    CliSetup setup;
    setup.stdout_terminal = GetParam().terminal;
    // A case's own TERM comes later and wins.
    setup.env = {"TERM=xterm-256color"};
    setup.env.insert(setup.env.end(), GetParam().env.begin(), GetParam().env.end());
    setup.unset = {"NO_COLOR"};
    const CliResult result = run_cli({site.url("/")}, setup);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.out, HasSubstr("Grade"));
    EXPECT_EQ(result.out.find("\x1b[38;2;") != std::string::npos, GetParam().coloured) << result.out;
    EXPECT_EQ(result.out.find('\x1b') != std::string::npos, GetParam().coloured);
}

const ColourCase COLOUR_CASES[] = {
    {"Terminal", true, {}, true},
    {"Pipe", false, {}, false},
    {"TerminalWithNoColor", true, {"NO_COLOR=1"}, false},
    {"TerminalWithEmptyNoColor", true, {"NO_COLOR="}, true},
    {"DumbTerminal", true, {"TERM=dumb"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliColour, ::testing::ValuesIn(COLOUR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliProgress, ALineOnAStderrTerminalThatIsClearedAtTheEnd) {
    Site site(ts::slow_body(page(ts::filler(40 * 1024)), 1024, std::chrono::milliseconds(15)));
    CliSetup setup;
    setup.stderr_terminal = true;
    const CliResult result = run_cli({"--json", site.url("/")}, setup);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("Downloading: "));
    EXPECT_THAT(result.err, HasSubstr("%"));
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << "redrawn in place, never a new line";
    EXPECT_TRUE(result.err.ends_with("\r\x1b[K")) << "cleared at the end";
    EXPECT_EQ(json_lines(result).size(), 1u) << "stdout keeps only the JSON";
}

TEST(CliText, PlainHttpAnswerToHttpsSaysWhatToTypeInstead) {
    // A development server that answers the TLS hello in plain HTTP.
    ts::LoopbackServer server([](ts::Connection& connection) {
        connection.write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        connection.close();
    });
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/";
    const CliResult result = run_cli({address});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_THAT(lines[0], HasSubstr("https://" + address + ": Test failed: "));
    EXPECT_EQ(lines[1], "quorvane-cli: the server answered without encryption: try http://" + address);
}

TEST(CliText, FailureGoesToStderrOnly) {
    ts::RefusingPort refused;
    const CliResult result = run_cli({"http://127.0.0.1:" + std::to_string(refused.port()) + "/"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(lines_of(result.err).size(), 1u) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Test failed: "));
}

}  // namespace
}  // namespace quorvane::cli_tests
