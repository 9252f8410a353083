// Sites as a browser tells first from third parties: by the Public Suffix
// List for names, and each address a site of its own.

#include <gtest/gtest.h>

#include "core/site.h"

namespace quorvane {
namespace {

struct SiteCase {
    const char* host;
    const char* site;
};

const SiteCase SITES[] = {
    {"www.example.com", "example.com"},
    {"static.example.co.uk", "example.co.uk"},
    {"example.com", "example.com"},
    {"127.0.0.1", "127.0.0.1"},
    {"10.0.0.1", "10.0.0.1"},
    {"192.168.0.1", "192.168.0.1"},  // the list alone reads all three as the site "0.1"
    {"::1", "::1"},
    {"[::1]", "[::1]"},
    {"[2001:db8::1]", "[2001:db8::1]"},
    {"localhost", "localhost"},
    {"co.uk", "co.uk"},
    {"", ""},
};

TEST(Site, IsTheRegistrableDomainOrTheHostItself) {
    for (const SiteCase& c : SITES) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(site_of(c.host), c.site);
    }
}

}  // namespace
}  // namespace quorvane
