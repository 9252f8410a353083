#include "core/url_target.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace quorvane {
namespace {

// libcurl converts international names from the locale's encoding, as in the window.
const bool utf8_locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

struct TargetCase {
    const char* name;
    std::string url;
    std::optional<UrlTarget> expected;
};

class UrlTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(UrlTargetTest, IsTheHostAndPortTheGetUses) {
    ASSERT_TRUE(utf8_locale);
    EXPECT_EQ(url_target(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Core, UrlTargetTest,
    testing::Values(
        TargetCase{"https_default_port", "https://example.com/a?b#c", UrlTarget{"example.com", 443}},
        TargetCase{"http_default_port", "http://example.com", UrlTarget{"example.com", 80}},
        TargetCase{"explicit_port", "http://127.0.0.1:20080/", UrlTarget{"127.0.0.1", 20080}},
        TargetCase{"explicit_default_port_of_the_other_scheme", "https://example.com:80/", UrlTarget{"example.com", 80}},
        TargetCase{"user_information_dropped", "https://user:secret@example.com:8443/", UrlTarget{"example.com", 8443}},
        TargetCase{"ipv6_brackets_stripped", "http://[::1]:8080/", UrlTarget{"::1", 8080}},
        TargetCase{"ipv6_without_port", "https://[2001:db8::7]/", UrlTarget{"2001:db8::7", 443}},
        TargetCase{"ipv6_zone_kept", "http://[fe80::1%25lo]/", UrlTarget{"fe80::1%lo", 80}},
        TargetCase{"zone_of_a_loopback_address_dropped", "http://[::1%25lo]:8080/", UrlTarget{"::1", 8080}},
        TargetCase{"zone_of_a_global_address_dropped", "http://[2001:db8::7%25eth0]/", UrlTarget{"2001:db8::7", 80}},
        TargetCase{"idn_in_its_ascii_form", "https://b\xc3\xbc" "cher.example/", UrlTarget{"xn--bcher-kva.example", 443}},
        TargetCase{"idn_already_ascii", "https://xn--bcher-kva.example/", UrlTarget{"xn--bcher-kva.example", 443}},
        TargetCase{"space_in_the_host", "http://local host/", std::nullopt},
        TargetCase{"port_out_of_range", "http://localhost:99999/", std::nullopt},
        TargetCase{"port_not_a_number", "http://localhost:http/", std::nullopt},
        TargetCase{"no_host", "http:///", std::nullopt},
        TargetCase{"nul_inside", std::string("http://local\0host/", 18), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct NormaliseCase {
    std::string typed;
    std::string tested;
};

TEST(NormaliseUrl, LowersAKnownSchemeOrAddsHttps) {
    const NormaliseCase cases[] = {
        {"http://Example.com/X", "http://Example.com/X"},
        {"HTTP://Example.com/X", "http://Example.com/X"},
        {"HTTPS://Example.com/x", "https://Example.com/x"},
        {"hTtPs://a", "https://a"},
        {"example.com", "https://example.com"},
        {"ftp://example.com", "https://ftp://example.com"},
        {"httpx://a", "https://httpx://a"},
        {"http:/a", "https://http:/a"},
        {"", "https://"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_url(c.typed), c.tested) << c.typed;
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The command line never sets a locale: its names are converted all the same.
TEST(InternationalHost, IsConvertedFromUtf8InThePlainCLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const auto target = url_target("https://b\xc3\xbc" "cher.example:8443/x");
    const std::string request = request_url("http://ann:pw@b\xc3\xbc" "cher.example/a?b");
    const auto invalid = ascii_host("\xff\xfe.example");
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(target, (UrlTarget{"xn--bcher-kva.example", 8443}));
    EXPECT_EQ(request, "http://ann:pw@xn--bcher-kva.example/a?b");
    EXPECT_EQ(invalid, std::nullopt);
    EXPECT_EQ(request_url("http://plain.example/x"), "http://plain.example/x");
}

}  // namespace
}  // namespace quorvane
