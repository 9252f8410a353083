// The records' JSON form, derived from their descriptions: a record and its
// description agree field for field, numbers come back with their exact bits,
// and whatever is not a record is refused.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/record_json.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Every field away from its default, each to a value of its own, so a field
// the description leaves out comes back different.
SpeedMetrics filled_metrics() {
    SpeedMetrics m;
    m.download_speed_mbps = 1.5;
    m.upload_speed_mbps = 2.5;
    m.latency_ms = 3.5;
    m.jitter_ms = 4.5;
    m.dns_time_ms = 5.5;
    m.connect_time_ms = 6.5;
    m.ssl_time_ms = 7.5;
    m.ttfb_ms = 8.5;
    m.total_time_ms = 9.5;
    m.page_size_mb = 10.5;
    m.requests_per_second = 11.5;
    m.latency_measured = false;
    m.download_measured = false;
    return m;
}

TransferDetails filled_details() {
    TransferDetails d;
    d.dns_ms = 21.25;
    d.connect_ms = 22.25;
    d.tls_ms = 23.25;
    d.wait_ms = 24.25;
    d.download_ms = 25.25;
    d.redirect_ms = 26.25;
    d.redirect_count = 3;
    d.http_version = "HTTP/2";
    d.remote_ip = "::1";
    d.remote_port = 8443;
    d.reused_connection = true;
    d.effective_url = "https://example.test/final";
    d.content_encoding = "br";
    d.network_bytes = std::numeric_limits<std::uint64_t>::max();
    return d;
}

PageResource filled_resource() {
    PageResource r;
    r.url = "https://cdn.test/a.css";
    r.type = ResourceType::stylesheet;
    r.initiator = "https://example.test/";
    r.render_blocking = true;
    r.third_party = true;
    r.status_code = 304;
    r.error = "timed out";
    r.http_version = "HTTP/1.1";
    r.remote_ip = "127.0.0.2";
    r.remote_port = 81;
    r.local_port = 50123;
    r.reused_connection = true;
    r.connection_closed = true;
    r.tls_version = "TLSv1.3";
    r.start_ms = 31.5;
    r.queued_ms = 32.5;
    r.dns_ms = 33.5;
    r.connect_ms = 34.5;
    r.tls_ms = 35.5;
    r.wait_ms = 36.5;
    r.download_ms = 37.5;
    r.redirect_ms = 38.5;
    r.redirect_count = 4;
    r.final_url = "https://cdn.test/b.css";
    r.network_bytes = 41;
    r.decoded_bytes = 42;
    r.content_type = "text/css";
    r.content_encoding = "gzip";
    r.cache_control = "max-age=60";
    r.expires = "Thu, 01 Jan 2037 00:00:00 GMT";
    r.etag = "\"e\"";
    r.last_modified = "Wed, 16 Dec 2026 00:00:00 GMT";
    r.gzip_bytes = 43;
    r.brotli_bytes = 44;
    return r;
}

PageResult filled_page() {
    PageResult page;
    page.resources = {filled_resource(), PageResource{}};
    page.network_load_ms = 51.5;
    page.connections = 5;
    page.cut_off = {"300 resources", "60 s"};
    return page;
}

TestResult filled_result() {
    TestResult result("https://example.test/", "2026-12-17 05:00:00", "127.0.0.1", 404, filled_metrics(), "F",
                      "#EF4444", "Loopback/1 \u26A1", {"\u2757 first", "second"});
    result.status_reason = "Not Found";
    result.details = filled_details();
    result.page = filled_page();
    return result;
}

EngineOptions filled_options() {
    EngineOptions o;
    o.probe_port = 4443;
    o.probe_timeout = 1234ms;
    o.probe_pause = 5ms;
    o.lookup_timeout = 6ms;
    o.request_timeout = 7ms;
    o.connect_retries = -1;
    o.fresh_connection = true;
    o.max_redirects = 3;
    o.ca_file = "ca.pem";
    o.connect_to = {"a:80:127.0.0.1:1", "b:443:127.0.0.1:2"};
    o.resolve = {"c:80:127.0.0.1"};
    o.pool_hosts = 9;
    o.pool_connections_per_host = 8;
    o.document_only = true;
    o.page_max_resources = 7;
    o.page_max_body_bytes = 6;
    o.page_timeout = 5s;
    o.page_connections_per_host = 4;
    return o;
}

// Through the value and through its text, as a file or a line keeps it.
template <typename Record>
void expect_round_trip(const Record& record) {
    const Json value = record;
    EXPECT_EQ(record_from_json<Record>(value), record);
    EXPECT_EQ(record_from_json<Record>(Json::parse(value.dump())), record) << value.dump();
}

TEST(RecordJson, EveryFieldOfEveryRecordIsDescribed) {
    // The filled records differ from their defaults in every field, so the
    // comparison sees any field that the description drops.
    EXPECT_NE(filled_metrics(), SpeedMetrics{});
    expect_round_trip(filled_metrics());
    expect_round_trip(filled_details());
    expect_round_trip(filled_resource());
    expect_round_trip(filled_page());
    expect_round_trip(filled_options());
    expect_round_trip(filled_result());
    // The result's own fields, each left at its default once: the reader must
    // not fill them from anything else.
    TestResult bare = filled_result();
    bare.page.reset();
    expect_round_trip(bare);
}

TEST(RecordJson, MembersAreNamedAsTheFields) {
    const Json value = filled_result();
    EXPECT_EQ(value.at("metrics").at("download_speed_mbps"), 1.5);
    EXPECT_EQ(value.at("details").at("effective_url"), "https://example.test/final");
    EXPECT_EQ(value.at("page").at("resources").at(0).at("type"), "stylesheet");
    EXPECT_TRUE(value.at("page").at("resources").at(1).at("gzip_bytes").is_null());
    EXPECT_EQ(Json(filled_options()).at("probe_timeout"), 1234);
}

TEST(RecordJson, EveryEnumerationValueHasAName) {
    for (int i = 0; i <= static_cast<int>(ResourceType::other); ++i) {
        const auto type = static_cast<ResourceType>(i);
        EXPECT_EQ(value_named<ResourceType>(name_of(type)), type) << i;
        PageResource resource;
        resource.type = type;
        EXPECT_EQ(record_from_json<PageResource>(Json(resource)).type, type);
    }
    for (int i = 0; i <= static_cast<int>(FailureKind::not_http); ++i) {
        const auto kind = static_cast<FailureKind>(i);
        EXPECT_EQ(value_named<FailureKind>(name_of(kind)), kind) << i;
    }
}

TEST(RecordJson, NumbersComeBackWithTheirExactBits) {
    const double values[] = {
        0.1,
        1e-300,
        -0.0,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        std::bit_cast<double>(std::uint64_t{0x000fffffffffffff}),  // the largest subnormal
        1.0 / 3.0,
        123.456789012345,
    };
    for (const double value : values) {
        SCOPED_TRACE(value);
        SpeedMetrics metrics;
        metrics.latency_ms = value;
        const Json json = metrics;
        for (const Json& copy : {json, Json::parse(json.dump()), Json::from_cbor(Json::to_cbor(json))}) {
            const double back = record_from_json<SpeedMetrics>(copy).latency_ms;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
        }
    }
}

TEST(RecordJson, ANumberThatIsNotFiniteIsNotWritten) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        TestResult result = filled_result();
        result.details.wait_ms = value;
        EXPECT_THROW(record_to_json(result), DescriptionError) << value;
    }
}

TEST(RecordJson, WhatIsNotARecordIsRefused) {
    const Json good = filled_result();
    struct Case {
        const char* what;
        Json value;
    };
    const auto with = [&](const Json::json_pointer& at, Json value) {
        Json changed = good;
        changed[at] = std::move(value);
        return changed;
    };
    const Case cases[] = {
        {"not an object", Json::array()},
        {"a text for a number", with("/metrics/ttfb_ms"_json_pointer, "3")},
        {"a number for a truth value", with("/metrics/latency_measured"_json_pointer, 1)},
        {"a fraction for a whole number", with("/status_code"_json_pointer, 200.5)},
        {"a whole number beyond an int", with("/status_code"_json_pointer, std::int64_t{1} << 40)},
        {"a negative count of bytes", with("/details/network_bytes"_json_pointer, -1)},
        {"an unknown type of resource", with("/page/resources/0/type"_json_pointer, "video")},
        {"a text beyond any header", with("/server_info"_json_pointer, std::string(HEADER_TEXT_BYTES + 1, 's'))},
        {"a URL beyond what libcurl takes", with("/url"_json_pointer, std::string(URL_TEXT_BYTES + 1, 'u'))},
        {"more lines than the engine writes", with("/recommendations"_json_pointer, Json(std::vector<int>(65, 0)))},
        {"a list where a record belongs", with("/details"_json_pointer, Json::array())},
    };
    for (const Case& c : cases) EXPECT_THROW(record_from_json<TestResult>(c.value), DescriptionError) << c.what;
    // The largest values the engine can produce are taken.
    EXPECT_NO_THROW(record_from_json<TestResult>(with("/server_info"_json_pointer, std::string(HEADER_TEXT_BYTES, 's'))));
    EXPECT_NO_THROW(record_from_json<TestResult>(with("/url"_json_pointer, std::string(URL_TEXT_BYTES, 'u'))));
}

TEST(RecordJson, AMemberWrittenBeforeItsFieldExistedReadsAsTheDefault) {
    Json old = filled_result();
    old.erase("page");
    old["details"].erase("content_encoding");
    old["a member of a later version"] = 1;
    TestResult expected = filled_result();
    expected.page.reset();
    expected.details.content_encoding.clear();
    EXPECT_EQ(record_from_json<TestResult>(old), expected);
}

}  // namespace
}  // namespace quorvane
