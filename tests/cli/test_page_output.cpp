// The page in quorvane-cli's output: the "page" member of the JSON Lines, the
// text's figures and slowest resources, --document-only and --har.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/page_text.h"
#include "cli_fixture.h"
#include "core/record_json.h"

namespace quorvane::cli_tests {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A document with a stylesheet, `images` images and one missing image.
ts::Router page_site(int images) {
    // For "/" the page links a stylesheet, a missing image and `images` numbered images. /gone.png
    // gets a 404 with the 2-byte body "no". Every other path gets a body of 'x' bytes: 100 for
    // /s.css and 2000 for anything else. page_site(2) therefore makes 5 requests: the document,
    // s.css, gone.png, 0.png and 1.png.
    return [images](const ts::Request& request) {
        ts::Response response;
        if (request.target == "/") {
            std::string html = "<link rel=stylesheet href=/s.css><img src=/gone.png>";
            // Each image gets its own path, /0.png, /1.png and so on, so no request repeats.
            for (int i = 0; i < images; ++i) html += "<img src=/" + std::to_string(i) + ".png>";
            return page(html);
        }
        if (request.target == "/gone.png") {
            response.status = 404;
            response.body = "no";
            return response;
        }
        // The content type and size depend only on whether the path is /s.css.
        response.header("Content-Type", request.target == "/s.css" ? "text/css" : "image/png");
        response.body = std::string(request.target == "/s.css" ? 100 : 2000, 'x');
        return response;
    };
}

// A unique temporary directory made by mkdtemp, removed with its contents by the destructor.
struct Scratch {
    Scratch() {
        std::string name = (fs::temp_directory_path() / "quorvane-cli-page-XXXXXX").string();
        path = mkdtemp(name.data());
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// Whole-file binary read; it gives an empty string when the file cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// With page_site(2) the page figures follow from the router: 5 requests, 1 failed (the 404) and a
// single origin.
TEST(CliPage, JsonLineCarriesTheFiguresAndEveryResourceWithAllItsFields) {
    Site site(ts::serve(page_site(2)));
    const CliResult result = run_cli({"--json", site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto lines = json_lines(result);
    ASSERT_EQ(lines.size(), 1u);
    const Json& page = lines[0].at("page");
    EXPECT_EQ(page.at("requests"), 5);
    EXPECT_EQ(page.at("failed_requests"), 1);
    EXPECT_EQ(page.at("origins"), 1);
    EXPECT_EQ(page.at("by_type").at("image").at("requests"), 3);
    // 4002 = 2000 + 2000 for the two images plus the 2 bytes of the 404's "no" body.
    EXPECT_EQ(page.at("by_type").at("image").at("network_bytes"), 4002);
    EXPECT_EQ(page.at("by_type").at("stylesheet").at("network_bytes"), 100);
    // The font type is present with zero requests even though the page loads no font.
    EXPECT_EQ(page.at("by_type").at("font").at("requests"), 0);
    EXPECT_GT(page.at("network_load_ms").get<double>(), 0.0);
    EXPECT_TRUE(page.at("cut_off").empty());

    const Json& resources = page.at("resources");
    ASSERT_EQ(resources.size(), 5u);
    // Resources follow the page's order: the document, then the stylesheet, then gone.png, which
    // is the 404 at index 2.
    EXPECT_EQ(resources[0].at("type"), "document");
    EXPECT_EQ(resources[0].at("url"), site.url("/"));
    EXPECT_EQ(resources[1].at("type"), "stylesheet");
    EXPECT_EQ(resources[2].at("status_code"), 404);
    // Every field of the record, named as the record names it.
    const nlohmann::json every_field = PageResource{};
    for (const Json& resource : resources) {
        for (const auto& field : every_field.items()) EXPECT_TRUE(resource.contains(field.key())) << field.key();
        EXPECT_EQ(resource.size(), every_field.size());
    }
}

// One JSON run and one text run, both with --document-only. The "page" member must be null, the
// text must have no "Page:" section, and no subresource may be fetched.
TEST(CliPage, DocumentOnlySkipsThePage) {
    Site site(ts::serve(page_site(2)));
    const CliResult json = run_cli({"--json", "--document-only", site.url("/")});
    ASSERT_EQ(json.exit_status, 0) << describe(json);
    const auto lines = json_lines(json);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].at("page").is_null());
    const CliResult text = run_cli({"--document-only", site.url("/")});
    EXPECT_THAT(text.out, Not(HasSubstr("Page:")));
    EXPECT_EQ(site.server.requests().size(), 2u);  // the two documents alone
}

// page_site(12) gives 1 + 1 + 1 + 12 = 15 requests, but the table lists only 10 rows. Rows are
// counted as lines that begin with four spaces and a bar.
TEST(CliPage, TextShowsTheFiguresAndTheTenSlowest) {
    Site site(ts::serve(page_site(12)));
    const CliResult result = run_cli({site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_THAT(result.out, HasSubstr("\U0001f4c4 Page: 15 requests"));
    EXPECT_THAT(result.out, HasSubstr("1 request failed"));
    EXPECT_THAT(result.out, HasSubstr("The 10 slowest resources"));
    int rows = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("    |")) ++rows;
    }
    EXPECT_EQ(rows, 10);
}

TEST(CliPage, ShortenedInTheMiddle) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string shortened;
    };
    const Case cases[] = {
        {"http://a.test/x.png", 40, "http://a.test/x.png"},
        {"http://example.test/assets/images/hero.png", 21, "http://exa\u2026s/hero.png"},
        {"http://\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.test/\u00fc\u00fc\u00fc\u00fc", 9, "http\u2026\u00fc\u00fc\u00fc\u00fc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::shortened_middle(c.text, c.width), c.shortened);
    }
}

// Runs Debian's JSON Schema validator on a file: its exit status and what it said.
std::pair<int, std::string> validate_har(const fs::path& file) {
    // Each path is single-quoted so that spaces survive the shell, and 2>&1 brings the validator's
    // error messages into the pipe too.
    const std::string command = std::string("'") + QUORVANE_HAR_PYTHON + "' '" + QUORVANE_HAR_VALIDATOR + "' '" +
                                QUORVANE_HAR_SCHEMA + "' '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string said;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    // pclose returns the shell's wait status; -1 stands in when popen failed.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    // Any status that is not a normal exit maps to -1, so it can never be taken as success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// This is skipped when no Python with jsonschema was configured. page_site(3) yields 6 HAR
// entries: the document, s.css, gone.png and three images.
TEST(CliHar, ATestsHarHoldsToTheHar12Schema) {
    if (std::string(QUORVANE_HAR_PYTHON).empty()) GTEST_SKIP() << "no python3 with jsonschema";
    Site site(ts::serve(page_site(3)));
    Scratch scratch;
    const fs::path har = scratch.path / "page.har";
    const CliResult result = run_cli({"--har", har.string(), site.url("/")});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const auto [status, said] = validate_har(har);
    EXPECT_EQ(status, 0) << said;
    const Json log = Json::parse(read_file(har)).at("log");
    EXPECT_EQ(log.at("entries").size(), 6u);
    EXPECT_EQ(log.at("entries")[0].at("request").at("url"), site.url("/"));

    // The validator can fail: the same log without its entries' timings does not hold.
    Json broken = Json::parse(read_file(har));
    // Removing one entry's timings must make validation fail. This shows that an exit status of 0
    // above really meant the HAR matched the schema.
    broken["log"]["entries"][1].erase("timings");
    const fs::path bad = scratch.path / "bad.har";
    std::ofstream(bad) << broken.dump();
    EXPECT_NE(validate_har(bad).first, 0);
}

// A connection that fails means no test succeeds. The command exits 1, says "no HAR" and must not
// create the file.
TEST(CliHar, NoSuccessWritesNoHar) {
    ts::RefusingPort refused;
    Scratch scratch;
    const fs::path har = scratch.path / "page.har";
    const CliResult result = run_cli({"--har", har.string(), "http://127.0.0.1:" + std::to_string(refused.port()) + "/"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_THAT(result.err, HasSubstr("no HAR"));
    EXPECT_FALSE(fs::exists(har));
}

}  // namespace
}  // namespace quorvane::cli_tests
