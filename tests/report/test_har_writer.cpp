// The HAR log of a result: entries, timings and connections as HAR viewers read them.

#include "report/har_writer.h"

#include "audits/audits.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {
namespace {

using Json = nlohmann::json;

// TZ pinned so local time stamps convert the same everywhere.
class HarWriter : public testing::Test {
protected:
    // Saves the caller's TZ, or its absence, then sets a POSIX TZ, whose sign is inverted: UTC-2
    // means local time is UTC plus two hours, so stamps carry +02:00. tzset makes the C library
    // re-read it.
    void SetUp() override {
        const char* old = getenv("TZ");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "UTC-2", 1);  // two hours east of UTC
        tzset();
    }
    // Puts the saved TZ back, or unsets it if there was none, and re-reads it so later tests see
    // the original zone.
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Builds a result with three resources covering the HAR cases: a document with every phase timed
// on a fresh connection; an image that reused that connection (same local port) and carries a
// query string and Cache-Control; and a script that failed before any phase was timed.
TestResult result_with_page() {
    TestResult result("https://example.com/", "2024-03-15 14:30:05", "93.184.216.34", 200, SpeedMetrics{}, "B",
                      "#6366F1", "nginx");
    result.status_reason = "OK";
    PageResult page;
    PageResource document;
    document.url = "https://example.com/";
    document.type = ResourceType::document;
    document.status_code = 200;
    document.http_version = "HTTP/2";
    document.remote_ip = "93.184.216.34";
    document.local_port = 50001;
    document.tls_version = "TLSv1.3";
    document.dns_ms = 10;
    document.connect_ms = 20;
    document.tls_ms = 30;
    document.wait_ms = 40;
    document.download_ms = 50;
    document.network_bytes = 1000;
    document.decoded_bytes = 4000;
    document.content_type = "text/html";
    document.content_encoding = "br";
    PageResource image;
    image.url = "https://example.com/a.png?w=2&dark";
    image.type = ResourceType::image;
    image.status_code = 200;
    image.http_version = "HTTP/2";
    image.remote_ip = "93.184.216.34";
    image.local_port = 50001;
    image.reused_connection = true;
    image.tls_version = "TLSv1.3";
    image.start_ms = 1500.4;
    image.queued_ms = 5;
    image.dns_ms = 0.5;  // libcurl's own bookkeeping on a reused connection
    image.wait_ms = 7;
    image.download_ms = 8;
    image.network_bytes = 300;
    image.decoded_bytes = 300;
    image.cache_control = "max-age=60";
    PageResource broken;
    broken.url = "http://cdn.example.net/x.js";
    broken.type = ResourceType::script;
    broken.error = "Connection refused";
    page.resources = {document, image, broken};
    page.network_load_ms = 1530.0;  // the last byte, a little after the image's phases end
    result.page = page;
    return result;
}

TEST_F(HarWriter, TimesCountFromTheGetsStartNotTheTestsEnd) {
    TestResult result = result_with_page();
    // 14:29:58.250 at two hours east of UTC, seven seconds before the test ended.
    result.details.started_unix_ms = 1710505798250;
    const Json log = Json::parse(har_json(result)).at("log");
    EXPECT_EQ(log.at("pages")[0].at("startedDateTime"), "2024-03-15T14:29:58.250+02:00");
    EXPECT_EQ(log.at("entries")[0].at("startedDateTime"), "2024-03-15T14:29:58.250+02:00");
    // Entry 1 starts start_ms 1500.4 after the page start; the stamp is 1.5 s later, because the
    // fraction of a millisecond is not printed.
    EXPECT_EQ(log.at("entries")[1].at("startedDateTime"), "2024-03-15T14:29:59.750+02:00");
}

TEST_F(HarWriter, EntriesCarryTheRecords) {
    const Json har = Json::parse(har_json(result_with_page()));
    const Json& log = har.at("log");
    EXPECT_EQ(log.at("version"), "1.2");
    EXPECT_EQ(log.at("creator").at("name"), "Quorvane");
    ASSERT_EQ(log.at("pages").size(), 1u);
    // With no started_unix_ms set, the expected page start is the result's own timestamp read as
    // local time, shown with the +02:00 offset from SetUp.
    EXPECT_EQ(log.at("pages")[0].at("startedDateTime"), "2024-03-15T14:30:05.000+02:00");
    EXPECT_DOUBLE_EQ(log.at("pages")[0].at("pageTimings").at("onLoad").get<double>(), 1530.0);
    ASSERT_EQ(log.at("entries").size(), 3u);

    const Json& document = log.at("entries")[0];
    EXPECT_EQ(document.at("pageref"), "page_1");
    EXPECT_EQ(document.at("request").at("url"), "https://example.com/");
    EXPECT_EQ(document.at("response").at("statusText"), "OK");
    EXPECT_EQ(document.at("response").at("httpVersion"), "HTTP/2.0");
    EXPECT_EQ(document.at("response").at("bodySize"), 1000);
    EXPECT_EQ(document.at("response").at("content").at("size"), 4000);
    // Compression is decoded minus network bytes: 4000 - 1000 = 3000.
    EXPECT_EQ(document.at("response").at("content").at("compression"), 3000);
    const Json& timings = document.at("timings");
    EXPECT_EQ(timings.at("dns"), 10);
    EXPECT_EQ(timings.at("connect"), 50);  // the handshake included, as HAR counts it
    EXPECT_EQ(timings.at("ssl"), 30);
    // HAR time sums the phases without counting ssl twice: dns 10 + connect 50 (ssl inside) + wait
    // 40 + download 50 = 150.
    EXPECT_EQ(document.at("time"), 150);
    EXPECT_EQ(document.at("serverIPAddress"), "93.184.216.34");

    const Json& image = log.at("entries")[1];
    EXPECT_EQ(image.at("startedDateTime"), "2024-03-15T14:30:06.500+02:00");
    // Both resources share a local port, so the image entry's connection id matches the
    // document's.
    EXPECT_EQ(image.at("connection"), document.at("connection"));
    // A reused connection reports no dns or connect phase, so both are -1 even though the image's
    // dns_ms is 0.5.
    EXPECT_EQ(image.at("timings").at("dns"), -1);
    EXPECT_EQ(image.at("timings").at("connect"), -1);
    EXPECT_EQ(image.at("timings").at("blocked"), 5);
    // Time is blocked 5 + wait 7 + download 8 = 20; the -1 phases add nothing.
    EXPECT_EQ(image.at("time"), 20);
    // A query parameter without '=' (dark) becomes a pair with an empty value.
    EXPECT_EQ(image.at("request").at("queryString"),
              Json::parse(R"([{"name":"w","value":"2"},{"name":"dark","value":""}])"));
    // Only headers the resource recorded are listed; the image has just cache_control set.
    EXPECT_EQ(image.at("response").at("headers"), Json::parse(R"([{"name":"Cache-Control","value":"max-age=60"}])"));

    const Json& broken = log.at("entries")[2];
    // A resource with an error and no status is written with status 0 and bodySize -1, and with no
    // server address, since it has no remote_ip.
    EXPECT_EQ(broken.at("response").at("status"), 0);
    EXPECT_EQ(broken.at("response").at("_error"), "Connection refused");
    EXPECT_EQ(broken.at("response").at("bodySize"), -1);
    EXPECT_FALSE(broken.contains("serverIPAddress"));
    EXPECT_EQ(broken.at("_resourceType"), "script");
}

TEST_F(HarWriter, AConnectionThatFailedKeepsItsTime) {
    TestResult result = result_with_page();
    PageResource stalled;
    stalled.url = "https://slow.example.net/h.png";
    stalled.type = ResourceType::image;
    stalled.error = "TLS handshake timed out after 400 ms";
    stalled.queued_ms = 3;
    stalled.dns_ms = 1;
    stalled.connect_ms = 2;
    stalled.tls_ms = 400;
    // Unlike the refused script, this resource timed dns, connect and a TLS phase before failing,
    // and those times must survive the error.
    result.page->resources.push_back(stalled);
    const Json har = Json::parse(har_json(result));
    const Json& entry = har.at("log").at("entries").at(3);
    EXPECT_EQ(entry.at("timings").at("dns"), 1);
    // Connect again includes the handshake: 2 + 400 = 402. Time is queued 3 + dns 1 + connect 402
    // = 406.
    EXPECT_EQ(entry.at("timings").at("connect"), 402);
    EXPECT_EQ(entry.at("timings").at("ssl"), 400);
    EXPECT_EQ(entry.at("time"), 406);
    // One that never got as far as a connection has none to tell of.
    const Json& refused_at_once = har.at("log").at("entries").at(2);
    EXPECT_EQ(refused_at_once.at("timings").at("connect"), -1);
}

TEST_F(HarWriter, ResultWithoutPageIsItsDocumentAlone) {
    TestResult result("http://example.com/", "2024-03-15 23:59:59", "93.184.216.34", 301, SpeedMetrics{}, "F",
                      "#EF4444");
    result.details.http_version = "HTTP/1.1";
    result.details.wait_ms = 12;
    result.details.network_bytes = 77;
    // Without a page, the single entry is built from result.details; with no TLS time recorded,
    // ssl is -1.
    const Json har = Json::parse(har_json(result));
    const Json& entries = har.at("log").at("entries");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("request").at("url"), "http://example.com/");
    EXPECT_EQ(entries[0].at("response").at("status"), 301);
    EXPECT_EQ(entries[0].at("response").at("bodySize"), 77);
    EXPECT_EQ(entries[0].at("timings").at("wait"), 12);
    EXPECT_EQ(entries[0].at("timings").at("ssl"), -1);
}

// One case of how the document's content size and compression follow from network_bytes 1000 and
// the engine's decoded size.
struct DocumentSizeCase {
    const char* name;
    const char* coding;
    std::optional<std::uint64_t> decoded;  // as the engine recorded it
    long long content_size;
    std::optional<long long> compression;  // nullopt: no saving claimed
};

class HarDocumentSize : public testing::TestWithParam<DocumentSizeCase> {};

TEST_P(HarDocumentSize, IsTheDecodedSizeOnlyWhenKnown) {
    const DocumentSizeCase& c = GetParam();
    TestResult result("https://example.com/data", "2024-03-15 23:59:59", "93.184.216.34", 200, SpeedMetrics{}, "A",
                      "#22C55E");
    result.details.network_bytes = 1000;
    result.details.content_encoding = c.coding;
    result.details.decoded_bytes = c.decoded;
    const Json content = Json::parse(har_json(result)).at("log").at("entries")[0].at("response").at("content");
    EXPECT_EQ(content.at("size"), c.content_size);
    if (c.compression) {
        EXPECT_EQ(content.at("compression"), *c.compression);
    } else {
        EXPECT_FALSE(content.contains("compression")) << content.dump();
    }
}

// Plain: no encoding, so size is the 1000 network bytes and compression is 0. Gzip_decoded: size
// 4500, compression 4500 - 1000 = 3500. Gzip_not_decoded: size falls back to the network bytes,
// and no compression member is written because no saving is known.
INSTANTIATE_TEST_SUITE_P(
    Cases, HarDocumentSize,
    testing::Values(DocumentSizeCase{"plain", "", std::nullopt, 1000, 0},
                    DocumentSizeCase{"gzip_decoded", "gzip", 4500, 4500, 3500},
                    DocumentSizeCase{"gzip_not_decoded", "gzip", std::nullopt, 1000, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Read back later, a HAR shows the audits of the test that wrote it.
TEST_F(HarWriter, ThePageCarriesItsAudits) {
    // The HAR's audits are compared one by one, in order, with a fresh run_audits over the same
    // result.
    const TestResult result = result_with_page();
    const Json har = Json::parse(har_json(result));
    const Json& written = har.at("log").at("pages").at(0).at("_audits");
    const std::vector<Audit> audits = run_audits(result);
    ASSERT_EQ(written.size(), audits.size());
    bool any_items = false;
    for (std::size_t i = 0; i < audits.size(); ++i) {
        SCOPED_TRACE(audits[i].id);
        EXPECT_EQ(written[i].at("id"), audits[i].id);
        EXPECT_EQ(written[i].at("verdict"), std::string(verdict_name(audits[i].verdict)));
        EXPECT_EQ(written[i].at("evidence"), audits[i].evidence);
        EXPECT_EQ(written[i].at("items").size(), audits[i].items.size());
        // Tracks whether any audit had items, so the item-count comparison is not passing only on
        // empty lists.
        any_items = any_items || !audits[i].items.empty();
    }
    EXPECT_TRUE(any_items) << "the sample page should give an audit something to list";
}

}  // namespace
}  // namespace quorvane
