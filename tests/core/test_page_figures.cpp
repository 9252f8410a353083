#include <gtest/gtest.h>

#include <set>

#include "core/page_figures.h"

namespace quorvane {
namespace {

PageResource row(std::string url, ResourceType type, std::uint64_t network, std::uint64_t decoded, int status = 200) {
    PageResource resource;
    resource.url = std::move(url);
    resource.type = type;
    resource.network_bytes = network;
    resource.decoded_bytes = decoded;
    resource.status_code = status;
    return resource;
}

TEST(OriginOf, OneOriginWhateverTheSpelling) {
    struct Case {
        const char* url;
        const char* origin;
    };
    const Case cases[] = {
        {"http://Example.COM/a", "http://example.com:80"},
        {"http://example.com:80/b?x", "http://example.com:80"},
        {"http://example.com:/", "http://example.com:80"},
        {"HTTPS://example.com", "https://example.com:443"},
        {"https://example.com:8443#top", "https://example.com:8443"},
        {"https://user:pw@example.com/x", "https://example.com:443"},
        {"http://[::1]/x", "http://[::1]:80"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(origin_of(c.url), c.origin);
    }
}

TEST(PageFigures, EmptyPageHasNothing) {
    EXPECT_EQ(page_figures(PageResult{}), PageFigures{});
}

TEST(PageFigures, CountsRequestsAndBytesByType) {
    PageResult page;
    page.resources = {
        row("http://a.test/", ResourceType::document, 1000, 4000),
        row("http://a.test/s.css", ResourceType::stylesheet, 300, 900),
        row("http://a.test/t.css", ResourceType::stylesheet, 200, 200),
        row("http://b.test:8080/i.png", ResourceType::image, 5000, 5000),
        row("http://b.test:8080/gone.png", ResourceType::image, 50, 50, 404),
    };
    page.connections = 3;
    const PageFigures figures = page_figures(page);
    EXPECT_EQ(figures.requests, 5);
    EXPECT_EQ(figures.network_bytes, 6550u);
    EXPECT_EQ(figures.decoded_bytes, 10150u);
    EXPECT_EQ(figures.of(ResourceType::document), (TypeFigures{1, 1000, 4000}));
    EXPECT_EQ(figures.of(ResourceType::stylesheet), (TypeFigures{2, 500, 1100}));
    EXPECT_EQ(figures.of(ResourceType::image), (TypeFigures{2, 5050, 5050}));
    EXPECT_EQ(figures.of(ResourceType::font), TypeFigures{});
    EXPECT_EQ(figures.origins, 2);
    EXPECT_EQ(figures.connections, 3);
    EXPECT_EQ(figures.failed_requests, 1);
}

TEST(PageFigures, FailedIsAnErrorOrNoResponseOrAnErrorStatus) {
    struct Case {
        int status;
        const char* error;
        bool failed;
    };
    const Case cases[] = {
        {200, "", false}, {304, "", false}, {399, "", false}, {400, "", true},
        {503, "", true},  {0, "Connection refused", true},  {200, "body cut short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        PageResource resource = row("http://a.test/x", ResourceType::other, 0, 0, c.status);
        resource.error = c.error;
        EXPECT_EQ(resource_failed(resource), c.failed);
    }
}

TEST(PageFigures, LoadTimeIsTheLatestEndNotTheLongestRow) {
    PageResult page;
    PageResource document = row("http://a.test/", ResourceType::document, 1, 1);
    document.dns_ms = 5;
    document.connect_ms = 5;
    document.wait_ms = 20;
    document.download_ms = 70;  // ends at 100
    PageResource late = row("http://a.test/late.js", ResourceType::script, 1, 1);
    late.start_ms = 150;
    late.queued_ms = 10;
    late.wait_ms = 30;
    late.download_ms = 10;  // ends at 200
    page.resources = {document, late};
    EXPECT_DOUBLE_EQ(resource_duration_ms(late), 50.0);
    EXPECT_DOUBLE_EQ(page_figures(page).network_load_ms, 200.0);

    // The fetcher's own clock may see the last byte later than the phases add up to.
    page.network_load_ms = 240;
    EXPECT_DOUBLE_EQ(page_figures(page).network_load_ms, 240.0);
}

TEST(PageFigures, ThirdPartyRequestsCounted) {
    PageResult page;
    page.resources = {row("http://a.test/", ResourceType::document, 1, 1),
                      row("http://cdn.test/x.js", ResourceType::script, 1, 1)};
    page.resources[1].third_party = true;
    EXPECT_EQ(page_figures(page).third_party_requests, 1);
}

TEST(ResourceTypeName, EveryTypeHasItsOwnName) {
    std::set<std::string_view> names;
    for (ResourceType type : ALL_RESOURCE_TYPES) names.insert(resource_type_name(type));
    EXPECT_EQ(names.size(), ALL_RESOURCE_TYPES.size());
    EXPECT_EQ(resource_type_name(ResourceType::stylesheet), "stylesheet");
}

}  // namespace
}  // namespace quorvane
