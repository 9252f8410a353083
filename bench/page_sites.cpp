/*
 * Builds the maps of files the page benchmark serves, each keyed by an origin label ("site" or
 * "cdn") and a path. landing_site copies the shared fixture site and puts the given font in place
 * of every font body. heavy_site generates its page: stylesheets, two fonts, images split between
 * both origins and scripts, with an HTML document that links them all. Every generated body comes
 * from a seeded generator, so each run serves the same bytes.
 */
#include "page_sites.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "fixture_site.h"

namespace quorvane::bench {

namespace {

// Bytes no coding shrinks, as image bodies are.
std::string incompressible(std::size_t size, unsigned seed) {
    std::string body(size, '\0');
    // Xorshift steps from a seed spread by multiplication; each byte keeps the low 8 bits of the
    // state.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : body) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return body;
}

// Text that compresses as code and stylesheets do (about 4:1), not to nothing.
std::string text_body(std::size_t size, unsigned seed, const char* line_form) {
    std::string body;
    std::uint32_t state = seed * 2246822519u + 7;
    char line[160];
    while (body.size() < size) {
        // Linear congruential step whose three derived numbers fill the three %u slots that
        // line_form must have.
        state = state * 1103515245u + 12345u;
        std::snprintf(line, sizeof line, line_form, state % 9973, (state >> 8) % 977, (state >> 16) % 4099);
        body += line;
    }
    // The loop adds whole lines and may overshoot, so the cut to exactly size can fall mid-line.
    body.resize(size);
    return body;
}

}  // namespace

PageFiles landing_site(const std::string& site_origin, const std::string& cdn_origin, const std::string& font) {
    const auto site = quorvane::testing_page::fixture_site(site_origin, cdn_origin);
    PageFiles files;
    for (const auto& file : site.files) {
        PageFile served{file.content_type, file.body, file.status};
        // Any content type under "font/" gets the given font.
        if (file.content_type.starts_with("font/")) served.body = font;
        // A later file with the same origin and path replaces the earlier one.
        files[{file.on_cdn ? "cdn" : "site", file.path}] = served;
    }
    return files;
}

PageFiles heavy_site(const std::string& cdn_origin, const std::string& font, int resources) {
    constexpr int STYLESHEETS = 20;
    constexpr int FONTS = 2;
    constexpr int SCRIPTS = 40;
    // With resources = 100, images = 100 - 20 - 2 - 40 = 38; the document at "/" is not counted.
    const int images = resources - STYLESHEETS - FONTS - SCRIPTS;
    if (images < 1) throw std::runtime_error("a heavy page needs more resources");
    PageFiles files;
    // Incremented after each body, so no two generated bodies share a seed.
    unsigned seed = 100;
    std::string head, body;
    for (int i = 0; i < STYLESHEETS; ++i) {
        const std::string path = "/css/s" + std::to_string(i) + ".css";
        head += "<link rel=\"stylesheet\" href=\"" + path + "\">\n";
        std::string css = text_body(12 * 1024, seed++, ".c%u-%u { margin: %upx; padding: 0 1em; color: #333; }\n");
        // Only the first stylesheet declares the fonts: Body from the site, Title from the CDN
        // origin.
        if (i == 0) {
            css = "@font-face { font-family: \"Body\"; src: url(/fonts/body.woff2) format(\"woff2\"); }\n"
                  "@font-face { font-family: \"Title\"; src: url(" + cdn_origin +
                  "/fonts/title.woff2) format(\"woff2\"); }\n"
                  "body { font-family: Body, sans-serif; } h1 { font-family: Title, serif; }\n" + css;
        }
        files[{"site", path}] = {"text/css", css, 200};
    }
    files[{"site", "/fonts/body.woff2"}] = {"font/woff2", font, 200};
    files[{"cdn", "/fonts/title.woff2"}] = {"font/woff2", font, 200};
    for (int i = 0; i < images; ++i) {
        // Odd-numbered images come from the CDN with an absolute src; even ones stay
        // site-relative.
        const bool on_cdn = i % 2 == 1;
        const std::string path = "/img/i" + std::to_string(i) + ".jpg";
        body += "<img src=\"" + (on_cdn ? cdn_origin : std::string()) + path + "\" width=\"300\" height=\"200\" alt=\"\">\n";
        // Sizes run from 10 to 89 KiB; for example, i = 1 gives 7919 % 80 = 79, so 89 KiB.
        files[{on_cdn ? "cdn" : "site", path}] = {"image/jpeg", incompressible(10 * 1024 + (i * 7919 % 80) * 1024, seed++), 200};
    }
    for (int i = 0; i < SCRIPTS; ++i) {
        const std::string path = "/js/j" + std::to_string(i) + ".js";
        body += "<script src=\"" + path + "\"></script>\n";
        files[{"site", path}] = {"text/javascript",
                                 text_body(30 * 1024, seed++, "var v%u = [%u, %u].map(function (x) { return x + 1; });\n"),
                                 200};
    }
    const std::string document = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<title>A heavy page</title>\n" + head + "</head>\n<body>\n<h1>Many things</h1>\n"
                                 "<p>A page of " + std::to_string(resources) + " resources.</p>\n" + body +
                                 "</body>\n</html>\n";
    files[{"site", "/"}] = {"text/html; charset=utf-8", document, 200};
    return files;
}

}  // namespace quorvane::bench
