#pragma once

// The pages the page benchmark serves.

#include <string>

#include "page_server.h"

namespace quorvane::bench {

// The engine tests' two-origin landing page (stylesheets with @import, web
// fonts, scripts in the head and at the end, images with srcset and
// <picture>, a CDN), with `font` as the body of its fonts: a browser drops a
// face whose bytes it cannot decode and asks for the next source, which would
// measure a fault of the page and not the discovery.
PageFiles landing_site(const std::string& site_origin, const std::string& cdn_origin, const std::string& font);

// A heavy page of exactly `resources` resources besides the document:
// stylesheets and two fonts in the head, scripts at the end, images from both
// origins, some 14 MB in all.
PageFiles heavy_site(const std::string& cdn_origin, const std::string& font, int resources);

}  // namespace quorvane::bench
