// The page's audits against loopback sites built to pass and to fail them:
// the engine loads the page, the audits judge its resources.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "audits/audits.h"
#include "engine/engine_fixture.h"

namespace quorvane {
namespace {

namespace ts = test_support;
using engine_tests::quick_options;

// 100 * 1024 = 102400 bytes of filler, the script's size when sent uncompressed.
constexpr std::size_t SCRIPT_BYTES = 100 * 1024;

// Every response built here carries a one-year max-age cache header.
ts::Response typed(const std::string& content_type, std::string body) {
    ts::Response response;
    response.header("Content-Type", content_type);
    response.header("Cache-Control", "max-age=31536000");
    response.body = std::move(body);
    return response;
}

// What gzip at zlib's level 6 makes of `body`.
std::size_t gzip_size(const std::string& body) {
    z_stream stream{};
    // windowBits 15 + 16 asks zlib for a 32 KB window wrapped in a gzip header and trailer; 8 is
    // zlib's default memory level.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is an upper limit for this input, so the single Z_FINISH call below has room to
    // finish the stream and must return Z_STREAM_END; total_out is then the compressed size.
    std::string out(deflateBound(&stream, body.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

// A page on one HTTP/1.1 origin. The failing one: an uncompressed 100 KB
// script and a second script, both blocking in the head; 8 images; one
// image missing. The passing one: the script compressed and deferred, 3 images.
struct PageSite {
    // script is declared before routes and server, so it is filled before the body below copies it
    // into a route.
    explicit PageSite(bool failing) : script(ts::filler(SCRIPT_BYTES)) {
        std::string head;
        std::string body;
        if (failing) {
            head = R"(<script src="/big.js"></script><script src="/small.js"></script>)";
            for (int i = 1; i <= 8; ++i) body += "<img src=\"/img" + std::to_string(i) + ".png\">";
            body += R"(<img src="/missing.png">)";
            // On the failing site, big.js is the raw 102400 bytes with no Content-Encoding.
            routes["/big.js"] = typed("text/javascript", script);
        } else {
            head = R"(<script defer src="/big.js"></script>)";
            for (int i = 1; i <= 3; ++i) body += "<img src=\"/img" + std::to_string(i) + ".png\">";
            // The loop below only rewrites a Content-Type header that encoded already set; it adds
            // none.
            ts::Response coded = ts::encoded(script, "gzip");
            coded.header("Cache-Control", "max-age=31536000");
            for (auto& [name, value] : coded.headers) {
                if (name == "Content-Type") value = "text/javascript";
            }
            routes["/big.js"] = coded;
        }
        routes["/small.js"] = typed("text/javascript", "console.log(1);");
        // Both sites serve all eight images, though the passing page references only three;
        // missing.png has no route and falls through to the 404 below.
        for (int i = 1; i <= 8; ++i) routes["/img" + std::to_string(i) + ".png"] = typed("image/png", std::string(2000, 'p'));
        routes["/"] = typed("text/html", "<!doctype html><html><head>" + head + "</head><body>" + body + "</body></html>");
        // The handler captures this and reads this object's routes, all of which are in place
        // before the server is built.
        server.emplace(ts::serve([this](const ts::Request& request) {
            const auto found = routes.find(request.target);
            if (found != routes.end()) return found->second;
            ts::Response missing = typed("text/plain", "not here");
            missing.status = 404;
            return missing;
        }));
    }

    // Each call starts its own probe listener and tester, then loads "/".
    TestResult test() {
        ts::AcceptOnlyListener probes;
        SpeedTester tester(quick_options(*server, probes.port()));
        return tester.run_test("http://localhost/");
    }

    std::string script;
    std::map<std::string, ts::Response> routes;
    std::optional<ts::LoopbackServer> server;
};

Audit audit_named(const TestResult& result, std::string_view id) {
    for (auto& audit : run_audits(result)) {
        if (audit.id == id) return audit;
    }
    ADD_FAILURE() << "no audit " << id;
    return {};
}

class PageAudits : public testing::Test {
protected:
    // Both sites are built and measured once for the whole suite, and every test reads the same
    // two results.
    static void SetUpTestSuite() {
        failing_site = new PageSite(true);
        passing_site = new PageSite(false);
        failing = new TestResult(failing_site->test());
        passing = new TestResult(passing_site->test());
    }
    static void TearDownTestSuite() {
        delete failing;
        delete passing;
        delete failing_site;
        delete passing_site;
    }
    static inline PageSite* failing_site = nullptr;
    static inline PageSite* passing_site = nullptr;
    static inline TestResult* failing = nullptr;
    static inline TestResult* passing = nullptr;
};

TEST_F(PageAudits, BothPagesWereMeasured) {
    ASSERT_TRUE(failing->page);
    ASSERT_TRUE(passing->page);
    // 12 = the document, big.js, small.js, the 8 images and missing.png.
    EXPECT_EQ(failing->page->resources.size(), 12u);  // document, 2 scripts, 8 images, the missing one
}

TEST_F(PageAudits, AnUncompressedScriptSavesWhatGzipSaves) {
    const Audit audit = audit_named(*failing, "text-compression");
    EXPECT_NE(audit.verdict, AuditVerdict::passed) << audit.evidence;
    ASSERT_EQ(audit.items.size(), 1u) << audit.evidence;
    EXPECT_EQ(audit.items[0].url, "http://localhost/big.js");
    ASSERT_TRUE(audit.saving_bytes);
    // The expected saving is 102400 minus the level-6 gzip size of the same filler, e.g. about
    // 102400 − N for an N-byte gzip output; the audit may miss it by 2%.
    const double expected = static_cast<double>(SCRIPT_BYTES - gzip_size(failing_site->script));
    EXPECT_NEAR(static_cast<double>(*audit.saving_bytes), expected, 0.02 * expected);
    EXPECT_EQ(audit_named(*passing, "text-compression").verdict, AuditVerdict::passed);
}

TEST_F(PageAudits, EightImagesOverHttp1AreToImprove) {
    const Audit audit = audit_named(*failing, "protocol");
    EXPECT_EQ(audit.verdict, AuditVerdict::to_improve) << audit.evidence;
    ASSERT_FALSE(audit.items.empty());
    // The first item names the origin rather than a resource URL.
    EXPECT_EQ(audit.items[0].url, "http://localhost");
    EXPECT_EQ(audit_named(*passing, "protocol").verdict, AuditVerdict::passed)
        << audit_named(*passing, "protocol").evidence;
}

TEST_F(PageAudits, AMissingImageIsBroken) {
    const Audit audit = audit_named(*failing, "broken-resources");
    EXPECT_EQ(audit.verdict, AuditVerdict::failed);
    ASSERT_EQ(audit.items.size(), 1u);
    // Exactly one item is broken, the 404 image, with its status given as text.
    EXPECT_EQ(audit.items[0], (AuditItem{"http://localhost/missing.png", "status 404"}));
    EXPECT_EQ(audit_named(*passing, "broken-resources").verdict, AuditVerdict::passed);
}

TEST_F(PageAudits, TwoBlockingScriptsInTheHead) {
    const Audit audit = audit_named(*failing, "render-blocking");
    EXPECT_NE(audit.verdict, AuditVerdict::passed);
    // The items follow the head's order: big.js, then small.js.
    ASSERT_EQ(audit.items.size(), 2u) << audit.evidence;
    EXPECT_EQ(audit.items[0].url, "http://localhost/big.js");
    EXPECT_EQ(audit.items[1].url, "http://localhost/small.js");
    // value_or(0) turns a missing saving into a failed check.
    EXPECT_GT(audit.saving_ms.value_or(0), 0);
    EXPECT_EQ(audit_named(*passing, "render-blocking").verdict, AuditVerdict::passed);
}

}  // namespace
}  // namespace quorvane
