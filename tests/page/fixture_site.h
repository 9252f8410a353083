#pragma once

// A small landing page over two origins (the site and a CDN), written so that
// every construct a browser's discovery handles occurs once: what it fetches
// is listed beside the files. Loopback servers serve it in the engine's
// tests; the page tests walk it in memory.

#include <string>
#include <vector>

namespace quorvane::testing_page {

struct FixtureFile {
    bool on_cdn = false;  // else on the site's origin
    std::string path;     // "/css/site.css"
    std::string content_type;
    std::string body;
    int status = 200;
};

struct FixtureSite {
    std::string document_url;             // the site's "/" page
    std::vector<FixtureFile> files;       // the document included
    // Every URL a browser fetches for the page besides the document, each
    // once, in no particular order; failing ones included.
    std::vector<std::string> fetched;
    int inline_data_urls = 0;
};

// Origins as "http://127.0.0.1:20080" (no trailing slash).
FixtureSite fixture_site(const std::string& site_origin, const std::string& cdn_origin);

}  // namespace quorvane::testing_page
