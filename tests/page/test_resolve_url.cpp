/*
 * These tests resolve references against a base URL as a browser reads an href or src attribute.
 * Each case gives the reference, its base and either the absolute URL expected or nullopt when the
 * reference is refused. The locale is switched to C.UTF-8 once, during static initialization, and
 * every test asserts that this worked before calling resolve_url, because the international-host
 * case relies on it. Each case's name becomes the test's name.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "page/discovery.h"

namespace quorvane {
namespace {

// resolved is nullopt for references that must be refused, such as other schemes, a bad host or a
// bad base. name becomes part of the test name, so it may contain only letters, digits and
// underscores.
struct ResolveCase {
    const char* name;
    std::string base;
    std::string reference;
    std::optional<std::string> resolved;
};

// libcurl converts international names from the locale's encoding, as in the engine's helper.
const bool utf8_locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

class ResolveUrlTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveUrlTest, AsABrowserReadsAnAttribute) {
    ASSERT_TRUE(utf8_locale);
    // std::optional compares equal only when both are empty, or both hold the same string.
    EXPECT_EQ(resolve_url(GetParam().base, GetParam().reference), GetParam().resolved);
}

// The base carries a query and a fragment, so the cases show which parts a reference keeps. "?v=2"
// replaces only the query, while "" and "#section" both give the page with its query and without
// any fragment.
const std::string BASE = "https://site.test/a/b/page.html?q=1#top";

// Worked cases: "../../../x/./y/../z.js" from /a/b/ climbs past the root and stops there, giving
// /x/z.js. An explicit :443 on https is dropped, while :8080 is kept. The NUL cases build their
// strings with an explicit length, because a plain char pointer would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Page, ResolveUrlTest,
    testing::Values(
        ResolveCase{"relative", BASE, "c.css", "https://site.test/a/b/c.css"},
        ResolveCase{"dot_segments", BASE, "../../../x/./y/../z.js", "https://site.test/x/z.js"},
        ResolveCase{"root_relative", BASE, "/img/a.png", "https://site.test/img/a.png"},
        ResolveCase{"protocol_relative", BASE, "//cdn.test/lib.js", "https://cdn.test/lib.js"},
        ResolveCase{"query_only", BASE, "?v=2", "https://site.test/a/b/page.html?v=2"},
        ResolveCase{"fragment_only_is_the_document", BASE, "#section", "https://site.test/a/b/page.html?q=1"},
        ResolveCase{"fragment_removed", BASE, "x.svg#icon", "https://site.test/a/b/x.svg"},
        ResolveCase{"surrounding_spaces_dropped", BASE, " \n\tc.css \r\n", "https://site.test/a/b/c.css"},
        ResolveCase{"tabs_and_newlines_inside_removed", BASE, "im\ng/a\t.png", "https://site.test/a/b/img/a.png"},
        ResolveCase{"spaces_and_non_ascii_percent_encoded", BASE, "my file \xc3\xa9.png?a b",
                    "https://site.test/a/b/my%20file%20%C3%A9.png?a%20b"},
        ResolveCase{"percent_escapes_kept", BASE, "a%20b.png", "https://site.test/a/b/a%20b.png"},
        ResolveCase{"backslashes_are_slashes", BASE, "..\\img\\a.png?x\\y", "https://site.test/a/img/a.png?x\\y"},
        ResolveCase{"host_lowered_default_port_dropped", BASE, "HTTPS://CDN.Test:443/A.png", "https://cdn.test/A.png"},
        ResolveCase{"international_host_in_xn_form", BASE, "//B\xc3\x9c" "cher.example/\xc3\xa9",
                    "https://xn--bcher-kva.example/%C3%A9"},
        ResolveCase{"other_port_kept", BASE, "http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        ResolveCase{"ipv6_host", BASE, "http://[::1]:8080/x", "http://[::1]:8080/x"},
        ResolveCase{"http_from_https", BASE, "http://plain.test/", "http://plain.test/"},
        ResolveCase{"empty_is_the_document", BASE, "", "https://site.test/a/b/page.html?q=1"},
        ResolveCase{"other_schemes_refused", BASE, "ftp://files.test/a", std::nullopt},
        ResolveCase{"javascript_refused", BASE, "javascript:alert(1)", std::nullopt},
        ResolveCase{"mailto_refused", BASE, "mailto:a@site.test", std::nullopt},
        ResolveCase{"data_refused", BASE, "data:text/css,a", std::nullopt},
        ResolveCase{"space_in_host_refused", BASE, "https://bad host/", std::nullopt},
        ResolveCase{"nul_percent_encoded", BASE, std::string("a\0b", 3), "https://site.test/a/b/a%00b"},
        ResolveCase{"nul_in_the_base_refused", std::string("https://site.test/\0", 19), "a.png", std::nullopt},
        ResolveCase{"bad_base", "not a url", "a.png", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
