#include "core/url_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct MaskCase {
    const char* name;
    std::string url;
    std::string shown;
};

class UrlMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(UrlMaskTest, HidesThePasswordAndKeepsEverythingElse) {
    EXPECT_EQ(mask_url_password(GetParam().url), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Core, UrlMaskTest,
    testing::Values(
        MaskCase{"user_and_password", "https://ann:secret@example.com/a?b#c", "https://ann:***@example.com/a?b#c"},
        MaskCase{"user_only", "https://ann@example.com/", "https://ann@example.com/"},
        MaskCase{"no_user_information", "http://example.com:8080/x", "http://example.com:8080/x"},
        MaskCase{"percent_encoded", "https://a%40b:p%3Ass%2F@example.com/", "https://a%40b:***@example.com/"},
        MaskCase{"ipv6_host_and_port", "http://ann:pw@[::1]:8080/", "http://ann:***@[::1]:8080/"},
        MaskCase{"ipv6_host_without_user", "http://[::1]:8080/", "http://[::1]:8080/"},
        MaskCase{"empty_user", "https://:secret@example.com/", "https://:***@example.com/"},
        MaskCase{"empty_password_stays_empty", "https://ann:@example.com/", "https://ann:@example.com/"},
        MaskCase{"at_sign_inside_the_password", "https://ann:p@ss@example.com/", "https://ann:***@example.com/"},
        MaskCase{"at_sign_in_the_path_only", "https://example.com/@ann:pw", "https://example.com/@ann:pw"},
        MaskCase{"at_sign_in_the_query_only", "https://example.com/?who=ann:pw@x", "https://example.com/?who=ann:pw@x"},
        MaskCase{"slash_inside_the_password", "https://ann:pa/ss@example.com/a", "https://ann:***@example.com/a"},
        MaskCase{"question_mark_inside_the_password", "https://ann:pa?ss@example.com/", "https://ann:***@example.com/"},
        MaskCase{"hash_inside_the_password", "https://ann:pa#ss@example.com/", "https://ann:***@example.com/"},
        MaskCase{"slash_and_at_inside_the_password", "https://ann:p/a@ss@example.com/", "https://ann:***@example.com/"},
        MaskCase{"slash_inside_the_password_without_scheme", "ann:pa/ss@example.com/", "ann:***@example.com/"},
        MaskCase{"port_then_at_sign_in_the_path", "https://example.com:8080/@ann", "https://example.com:8080/@ann"},
        MaskCase{"empty_port_then_at_sign_in_the_path", "https://example.com:/@ann", "https://example.com:/@ann"},
        MaskCase{"ipv6_then_at_sign_in_the_path", "http://[::1]/x@y", "http://[::1]/x@y"},
        MaskCase{"no_scheme_as_the_engine_reads_it", "ann:secret@example.com/", "ann:***@example.com/"},
        MaskCase{"upper_case_scheme", "HTTPS://ann:secret@example.com", "HTTPS://ann:***@example.com"},
        MaskCase{"other_scheme", "ftp://ann:secret@example.com/", "ftp://ann:***@example.com/"},
        MaskCase{"scheme_relative", "//ann:secret@example.com/", "//ann:***@example.com/"},
        MaskCase{"port_without_user_is_no_password", "example.com:8443/", "example.com:8443/"},
        MaskCase{"empty", "", ""},
        MaskCase{"only_a_scheme", "https://", "https://"},
        MaskCase{"nul_inside", std::string("https://a:b\0c@h/", 16), "https://a:***@h/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlMaskInText, HidesEveryPasswordInAMessage) {
    EXPECT_EQ(mask_url_passwords_in("Test failed: redirect from https://a:pw@x.test/ to http://b:pw2@y.test:81."),
              "Test failed: redirect from https://a:***@x.test/ to http://b:***@y.test:81.");
    EXPECT_EQ(mask_url_passwords_in("'http://a:pw@h' and \"http://c@h\""), "'http://a:***@h' and \"http://c@h\"");
    EXPECT_EQ(mask_url_passwords_in("Could not resolve host: example.com"), "Could not resolve host: example.com");
    EXPECT_EQ(mask_url_passwords_in("ends with ://"), "ends with ://");
    EXPECT_EQ(mask_url_passwords_in("http://ann:pa/ss@h.test/ failed; see a@b"), "http://ann:***@h.test/ failed; see a@b");
}

}  // namespace
}  // namespace quorvane
