#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/host_part.h"

namespace quorvane {
namespace {

TEST(HostPart, AuthorityExactlyAsWritten) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"https://example.com", "example.com"},
        {"https://example.com/path?q=1#frag", "example.com"},
        {"http://example.com?x", "example.com"},
        {"http://example.com#top", "example.com"},
        {"https://example.com:8443/", "example.com:8443"},
        {"https://user:secret@example.com:8080/x", "user:secret@example.com:8080"},
        {"https://[::1]:443/", "[::1]:443"},
        {"https://HTTPS://example.com/", "HTTPS:"},
        {"https://", ""},
        {"https:///only-path", ""},
        {"mailto:someone@example.com", ""},
        {"example.com/path", ""},
        {"https://Ex\xC3\xA4mple.com/", "Ex\xC3\xA4mple.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(host_part(c.url), c.host);
    }
}

TEST(HostPart, UnbalancedBracketIsASplitError) {
    for (const char* url : {"http://[::1/", "http://::1]/", "https://[2001:db8::1", "https://host]:80/"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(host_part(url), UrlSplitError);
    }
    // A bracket outside the authority is just part of the path.
    EXPECT_EQ(host_part("http://example.com/[x"), "example.com");
}

TEST(HostPart, SplitErrorIsNotATestFailure) {
    try {
        host_part("http://[::1/");
        FAIL() << "no error";
    } catch (const TestFailed&) {
        FAIL() << "reported as a test failure";
    } catch (const UrlSplitError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Test failed: ", 0), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvane
