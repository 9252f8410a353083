/*
 * Builds the fixture site in memory: the page and stylesheets as text with a "{CDN}" placeholder
 * filled in, pseudo-random bodies for the images and font, one failing file, and the list of URLs
 * a browser is expected to fetch. fixture_site fills in the CDN origin, lists the text files,
 * appends the binary ones with rising seeds, then records the expected fetches and data-URL count.
 * The served files and the fetched list are kept by hand. Apart from the document, each served
 * path appears exactly once in the fetched list, so changing the page means changing both.
 */
#include "fixture_site.h"

#include <cstddef>

namespace quorvane::testing_page {

namespace {

std::string replaced(std::string text, const std::string& marker, const std::string& by) {
    // The search resumes after the inserted text, so a replacement that itself contains the marker
    // is not scanned again.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size())) {
        text.replace(at, marker.size(), by);
    }
    return text;
}

// Bodies of a given size whose bytes differ, so a compressed transfer still
// has weight. They decode as nothing: a font face has no source after its
// woff2, or a browser that rejects the bytes would fetch that one too.
std::string filler(std::size_t size, unsigned seed) {
    std::string body(size, '\0');
    // Unsigned arithmetic wraps modulo 2^32, so this is well defined. Mixing the seed first gives
    // consecutive seeds (1, 2, 3…) unrelated streams.
    unsigned state = seed * 2654435761u + 1;
    for (char& c : body) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of a power-of-two-modulus congruential
        // generator cycle with short periods.
        c = static_cast<char>(state >> 24);
    }
    return body;
}

// Many references here are deliberately not fetched: /js/legacy.js, the template's
// /img/template.png, /img/never.jpg, the heic source, /img/hero.jpg, /img/noscript.png, the
// apple-touch icon and iframe content all stay out of the fetched list.
const char* INDEX = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Fixture landing page</title>
<link rel="preconnect" href="{CDN}">
<link rel="stylesheet" href="/css/site.css">
<link rel="stylesheet" href="/css/print.css" media="print">
<link rel="preload" href="{CDN}/fonts/inter.woff2" as="font" type="font/woff2" crossorigin>
<link rel="icon" href="/favicon.svg" type="image/svg+xml">
<link rel="apple-touch-icon" href="/apple-touch-icon.png">
<script src="/js/head.js"></script>
<script src="{CDN}/js/analytics.js" async></script>
<script type="module" src="/js/app.mjs"></script>
<script nomodule src="/js/legacy.js"></script>
<script type="text/template" id="card-template"><img src="/img/template.png"></script>
<style>
  .hero { background-image: url(/img/hero-bg.jpg); }
  .unused-banner { background: url(/img/never.jpg); }
</style>
</head>
<body>
<header class="site-header"><img src="/img/logo.svg" alt="Fixture"></header>
<section class="hero" id="top">
  <h1>A page with everything</h1>
  <picture>
    <source type="image/heic" srcset="/img/hero-1600.heic 1600w">
    <source type="image/avif" srcset="/img/hero-800.avif 800w, /img/hero-1600.avif 1600w" sizes="100vw">
    <source type="image/webp" srcset="/img/hero-800.webp 800w, /img/hero-1600.webp 1600w" sizes="100vw">
    <img src="/img/hero.jpg" alt="">
  </picture>
</section>
<div class="cards">
  <div class="card"><img src="/img/card-1.jpg" srcset="/img/card-1-400.jpg 400w, /img/card-1-800.jpg 800w" sizes="(min-width: 1000px) 33vw, 100vw" alt=""></div>
  <div class="card"><img src="/img/card-2.jpg" srcset="/img/card-2-400.jpg 400w, /img/card-2-800.jpg 800w" sizes="(min-width: 1000px) 33vw, 100vw" alt=""></div>
  <div class="card"><img src="/img/card-3.jpg" srcset="/img/card-3-400.jpg 400w, /img/card-3-800.jpg 800w" sizes="(min-width: 1000px) 33vw, 100vw" alt=""></div>
  <div class="card"><img src="{CDN}/img/badge.png" srcset="{CDN}/img/badge.png 1x, {CDN}/img/badge-2x.png 2x" alt=""></div>
  <div class="card"><img src="/img/missing.jpg" alt="gone"></div>
  <div class="card"><img src="/img/logo.svg" alt="the logo again"></div>
</div>
<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="">
<video poster="{CDN}/media/poster.jpg" preload="none"></video>
<iframe src="{CDN}/embed/map.html" title="map"></iframe>
<noscript><img src="/img/noscript.png" alt=""></noscript>
<script src="/js/footer.js"></script>
</body>
</html>
)HTML";

// Relative URLs resolve against /css/site.css: base.css becomes /css/base.css and
// ../img/header-bg.png becomes /img/header-bg.png. Of the font URLs only inter.woff2 is expected,
// not the eot, the cyrillic subset or the unused face.
const char* SITE_CSS = R"CSS(@charset "utf-8";
@import url(base.css);
@font-face {
  font-family: "Inter";
  src: local("Inter"), url({CDN}/fonts/inter.eot) format("embedded-opentype"), url({CDN}/fonts/inter.woff2) format("woff2");
}
@font-face {
  font-family: "Inter";
  src: url({CDN}/fonts/inter-cyrillic.woff2) format("woff2");
  unicode-range: U+0400-045F, U+0490-0491;
}
@font-face { font-family: "Unused Serif"; src: url(/fonts/unused.woff2) format("woff2"); }
body { font-family: Inter, system-ui, sans-serif; }
.site-header { background: url(../img/header-bg.png) no-repeat; }
.cards .card { background-image: url("/img/card-bg.png"); }
.missing-thing { background: url(/img/not-in-the-page.png); }
a:hover { background: url(/img/hover.png); }
@media print { .hero { background: url(/img/print-only.png); } }
@media (min-width: 1024px) { .hero h1 { background: url(/img/wide-title.png); } }
)CSS";

// "theme.css" resolves to /css/theme.css, which imports this file back.
const char* BASE_CSS = R"CSS(@import "theme.css";
html { background: url(/img/texture.png); }
)CSS";

// Imports base.css again: a cycle a browser breaks by fetching each URL once.
const char* THEME_CSS = R"CSS(@import url(base.css);
.hero h1 { background-image: url(data:image/png;base64,iVBORw0KGgo=); }
)CSS";

// The stylesheet itself is expected as a fetch, but this image is not in the fetched list.
const char* PRINT_CSS = R"CSS(body { background: url(/img/print-bg.png); }
)CSS";

}  // namespace

FixtureSite fixture_site(const std::string& site_origin, const std::string& cdn_origin) {
    // Only INDEX and SITE_CSS contain the placeholder, so only they pass through it.
    const auto with_cdn = [&](const char* text) { return replaced(text, "{CDN}", cdn_origin); };
    FixtureSite site;
    site.document_url = site_origin + "/";
    // Shared with binary and incremented per call, so each binary body gets its own byte stream.
    unsigned seed = 1;
    const auto binary = [&](bool on_cdn, const char* path, const char* type, std::size_t size) {
        site.files.push_back(FixtureFile{on_cdn, path, type, filler(size, seed++), 200});
    };
    // This assignment replaces the vector, so it must come before the binary calls below, which
    // append.
    site.files = {
        {false, "/", "text/html; charset=utf-8", with_cdn(INDEX), 200},
        {false, "/css/site.css", "text/css", with_cdn(SITE_CSS), 200},
        {false, "/css/base.css", "text/css", BASE_CSS, 200},
        {false, "/css/theme.css", "text/css", THEME_CSS, 200},
        {false, "/css/print.css", "text/css", PRINT_CSS, 200},
        {false, "/js/head.js", "text/javascript", "window.fixture = {head: true};\n", 200},
        {false, "/js/app.mjs", "text/javascript", "export const app = 'fixture';\n", 200},
        {false, "/js/footer.js", "text/javascript", "document.title += ' (loaded)';\n", 200},
        {true, "/js/analytics.js", "text/javascript", "/* analytics */\n", 200},
        {true, "/embed/map.html", "text/html", "<!doctype html><title>map</title><img src=/never-fetched.png>", 200},
        {false, "/favicon.svg", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>", 200},
        {false, "/img/logo.svg", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>", 200},
    };
    // One srcset candidate per image is served, the one the fetched list expects, e.g. the 1600w
    // avif and the 800w cards.
    binary(false, "/img/hero-1600.avif", "image/avif", 96 * 1024);
    binary(false, "/img/card-1-800.jpg", "image/jpeg", 40 * 1024);
    binary(false, "/img/card-2-800.jpg", "image/jpeg", 42 * 1024);
    binary(false, "/img/card-3-800.jpg", "image/jpeg", 44 * 1024);
    binary(false, "/img/hero-bg.jpg", "image/jpeg", 60 * 1024);
    binary(false, "/img/header-bg.png", "image/png", 8 * 1024);
    binary(false, "/img/card-bg.png", "image/png", 2 * 1024);
    binary(false, "/img/wide-title.png", "image/png", 3 * 1024);
    binary(false, "/img/texture.png", "image/png", 5 * 1024);
    binary(true, "/img/badge.png", "image/png", 4 * 1024);
    binary(true, "/media/poster.jpg", "image/jpeg", 30 * 1024);
    binary(true, "/fonts/inter.woff2", "font/woff2", 48 * 1024);
    // Served with a 404 and a text body; it still counts as a fetch in the list below.
    site.files.push_back(FixtureFile{false, "/img/missing.jpg", "text/plain", "not here\n", 404});

    const std::string s = site_origin;
    const std::string c = cdn_origin;
    // Twenty-four URLs, matching the served files minus "/". /img/logo.svg and /css/base.css are
    // referenced twice in the page and stylesheets yet listed once.
    site.fetched = {
        s + "/css/site.css",       s + "/css/print.css",      c + "/fonts/inter.woff2",  s + "/js/head.js",
        c + "/js/analytics.js",    s + "/js/app.mjs",         s + "/img/logo.svg",       s + "/img/hero-1600.avif",
        s + "/img/card-1-800.jpg", s + "/img/card-2-800.jpg", s + "/img/card-3-800.jpg", c + "/img/badge.png",
        s + "/img/missing.jpg",    c + "/media/poster.jpg",   c + "/embed/map.html",     s + "/js/footer.js",
        s + "/favicon.svg",        s + "/img/hero-bg.jpg",    s + "/css/base.css",       s + "/img/header-bg.png",
        s + "/img/card-bg.png",    s + "/img/wide-title.png", s + "/css/theme.css",      s + "/img/texture.png",
    };
    // Counts the gif data URL in INDEX and the png one in THEME_CSS, neither of which becomes a
    // fetch.
    site.inline_data_urls = 2;
    return site;
}

}  // namespace quorvane::testing_page
