// The page an HTML document loads, fetched against sites on loopback: what is
// fetched, how it is counted and how failures and bounds end up in the records.

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/page_figures.h"
#include "core/speed_tester.h"
#include "page_site.h"
#include "support/sanitizer_slowdown.h"

namespace quorvane::page_tests {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// Runs SpeedTester against sites on loopback and checks the PageResult it hands back: each row's
// URL, type, status, bytes on the wire and decoded, codings, initiator, timings, and the cut_off
// notes a bound leaves. Each test routes a site, opens an AcceptOnlyListener for the probe port,
// builds options with this helper, calls run_test, and then finds rows by URL with row_of.
// Independent counts come from two places: requested reads what a server saw, and
// curl_size_download asks curl for a URL's size. Gate lets a handler hold its answer until some
// later request arrives, so the order in which requests went out, and how many ran at once,
// becomes visible.
EngineOptions site_options(const ts::AcceptOnlyListener& probes) {
    EngineOptions options;
    options.probe_port = probes.port();
    options.probe_pause = 1ms;
    options.ca_file = ts::TestCertificates::shared().ca_file();
    return options;
}

// The path of a loopback URL, "/css/main.css" of "http://127.0.0.1:80/css/main.css".
std::string path_of(const std::string& url) {
    const auto authority = url.find("://") + 3;
    return url.substr(url.find('/', authority));
}

// Linear scan that returns the first row with this exact URL, or nullptr when there is none. Tests
// use the null both to fail an ASSERT and to prove that a URL was never fetched.
const PageResource* row_of(const PageResult& page, const std::string& url) {
    for (const PageResource& resource : page.resources) {
        if (resource.url == url) return &resource;
    }
    return nullptr;
}

// A multiset rather than a set, so a URL requested twice appears twice and breaks an equality with
// the expected rows. Each URL is built from this server's base_url, which need not match the
// origin the page used.
std::multiset<std::string> requested(const ts::LoopbackServer& server) {
    std::multiset<std::string> urls;
    for (const ts::Request& request : server.requests()) urls.insert(server.base_url() + request.target);
    return urls;
}

// What curl itself counts for the URL, asked as the engine asks: the codings
// offered, nothing decoded.
curl_off_t curl_size_download(const std::string& url) {
    // Decoding is off and the same codings are offered, so CURLINFO_SIZE_DOWNLOAD_T counts the
    // body as it crossed the network. Redirects are followed, so a redirected URL is counted by
    // its final body.
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // The body is discarded. Returning the full size*count keeps curl going, since a shorter count
    // would end the transfer with a write error.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                     +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    // Stays -1 when the transfer fails. Cast to uint64 it then matches no real byte count.
    curl_off_t size = -1;
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &size);
    curl_easy_cleanup(easy);
    return size;
}

// Server handlers hold answers until another request has come (or a guard
// runs out), so a test sees which requests went out while those were held.
class Gate {
public:
    // The flag is set under the lock so a waiter checking its predicate cannot miss it. Notify
    // happens after the lock is released. Once open, the gate stays open.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // False when the guard ran out first.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The site of the page: one origin on 127.0.0.1, a second on localhost
// standing in for a CDN, each construct a browser fetches, and each one it
// does not.
struct TwoOriginSite {
    Site main;
    // The second origin. Its rows are expected to carry third_party.
    Site cdn;
    std::string cdn_origin;
    // The bodies are kept as fields so the tests can compare decoded_bytes with their exact sizes.
    std::string app_js = "function app() {\n" + ts::filler(6000) + "\n}\n";
    std::string main_css;
    std::string base_css = "body { background: url(/img/bg.png) }\n";
    std::string lib_js = "var lib = '" + ts::filler(4000) + "';\n";

    TwoOriginSite() {
        // Must be set before the HTML is built, because the HTML embeds it in two URLs.
        cdn_origin = "http://localhost:" + std::to_string(cdn.server().port());
        // The relative @import resolves against /css/ to /css/base.css. Only the woff2 source of
        // the used Brand face is expected, the Unused face is never fetched, and .absent matches
        // no element, so never.png is not requested either.
        main_css =
            "@import url(\"base.css\");\n"
            "@font-face { font-family: \"Brand\"; src: url(/fonts/brand.woff2) format(\"woff2\"),"
            " url(/fonts/brand.woff) format(\"woff\"); }\n"
            "@font-face { font-family: \"Unused\"; src: url(/fonts/unused.woff2) format(\"woff2\"); }\n"
            "body { font-family: Brand, sans-serif; }\n"
            ".hero { background-image: url(/img/hero.jpg); }\n"
            ".absent { background-image: url(/img/never.png); }\n" +
            ts::filler(2000);
        // The data: image, the small.jpg and fallback.jpg candidates beside the 1400w large.jpg,
        // the text/template script, print-bg.png and the unused rule's image all stay out of the
        // expected rows. Several of these have no route at all.
        const std::string html =
            "<!doctype html><html><head>\n"
            "<link rel=stylesheet href=\"/css/main.css\">\n"
            "<link rel=stylesheet href=\"/css/print.css\" media=print>\n"
            "<script src=\"/js/app.js\"></script>\n"
            "<script src=\"" + cdn_origin + "/cdn/lib.js\" async></script>\n"
            "<link rel=icon href=\"/favicon.ico\">\n"
            "<style>.banner { background: url(/img/banner.png) } .nothing { background: url(/img/unused.png) }</style>\n"
            "</head><body>\n"
            "<div class=\"hero banner\">Welcome</div>\n"
            "<img src=\"/img/a.png\" alt=\"\">\n"
            "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"\">\n"
            "<img srcset=\"/img/small.jpg 480w, /img/large.jpg 1400w\" sizes=\"100vw\" src=\"/img/fallback.jpg\">\n"
            "<img src=\"" + cdn_origin + "/cdn/logo.png\">\n"
            "<script src=\"/js/late.js\"></script>\n"
            "<script type=\"text/template\" src=\"/js/not-a-script.js\"></script>\n"
            "</body></html>\n";
        // The document and main.css go out gzip-coded, base.css and lib.js brotli-coded, and
        // everything else without a coding. The tests rely on that split to tell coded sizes from
        // plain ones.
        main.route("/", coded("text/html; charset=utf-8", html, "gzip"))
            .route("/css/main.css", coded("text/css", main_css, "gzip"))
            .route("/css/base.css", coded("text/css", base_css, "br"))
            // A print sheet is fetched, but what its rules would draw is not.
            .route("/css/print.css", typed("text/css", "body { color: black; background: url(/img/print-bg.png) }"))
            .route("/js/app.js", typed("application/javascript", app_js))
            .route("/js/late.js", typed("application/javascript", "late();"))
            .route("/favicon.ico", typed("image/x-icon", std::string(300, 'i')))
            .route("/fonts/brand.woff2", typed("font/woff2", std::string(3000, 'f')))
            .route("/img/a.png", typed("image/png", std::string(1500, 'a')))
            .route("/img/large.jpg", typed("image/jpeg", std::string(9000, 'l')))
            .route("/img/hero.jpg", typed("image/jpeg", std::string(7000, 'h')))
            .route("/img/bg.png", typed("image/png", std::string(800, 'b')))
            .route("/img/banner.png", typed("image/png", std::string(600, 'n')));
        cdn.route("/cdn/lib.js", coded("application/javascript", lib_js, "br"))
            .route("/cdn/logo.png", typed("image/png", std::string(2500, 'o')));
    }

    std::string url(const std::string& path) const { return main.origin() + path; }
};

TEST(PageFetch, FetchesWhatABrowserWouldAndNothingElse) {
    // TwoOriginSite serves brotli bodies, so without an encoder there is nothing to test.
    if (!ts::brotli_available()) GTEST_SKIP() << "no brotli encoder";
    TwoOriginSite site;
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.url("/"));
    ASSERT_TRUE(result.page.has_value());
    const PageResult& page = *result.page;

    // Fifteen rows: the document, four stylesheets, three scripts, the icon, one font and five
    // images.
    const std::map<std::string, ResourceType> expected = {
        {site.url("/"), ResourceType::document},
        {site.url("/css/main.css"), ResourceType::stylesheet},
        {site.url("/css/print.css"), ResourceType::stylesheet},
        {site.url("/css/base.css"), ResourceType::stylesheet},
        {site.url("/js/app.js"), ResourceType::script},
        {site.url("/js/late.js"), ResourceType::script},
        {site.cdn_origin + "/cdn/lib.js", ResourceType::script},
        {site.url("/favicon.ico"), ResourceType::icon},
        {site.url("/fonts/brand.woff2"), ResourceType::font},
        {site.url("/img/a.png"), ResourceType::image},
        {site.url("/img/large.jpg"), ResourceType::image},
        {site.url("/img/hero.jpg"), ResourceType::image},
        {site.url("/img/bg.png"), ResourceType::image},
        {site.url("/img/banner.png"), ResourceType::image},
        {site.cdn_origin + "/cdn/logo.png", ResourceType::image},
    };
    std::map<std::string, ResourceType> fetched;
    for (const PageResource& resource : page.resources) fetched[resource.url] = resource.type;
    // A map collapses duplicate URLs, so the size check on the next line is what catches a URL
    // fetched twice.
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(page.resources.size(), expected.size()) << "a URL fetched twice";
    // The document is always the first row.
    EXPECT_EQ(page.resources[0].url, site.url("/"));
    EXPECT_TRUE(page.cut_off.empty());

    // The servers saw exactly these requests, each once.
    std::multiset<std::string> seen = requested(site.main.server());
    // The CDN server's requests are rebuilt on the localhost origin the page used, so they compare
    // equal to the expected URLs.
    for (const std::string& url : requested(site.cdn.server())) {
        seen.insert(site.cdn_origin + path_of(url));
    }
    std::multiset<std::string> rows;
    for (const auto& [url, type] : expected) rows.insert(url);
    EXPECT_EQ(seen, rows);

    for (const PageResource& resource : page.resources) {
        SCOPED_TRACE(resource.url);
        EXPECT_EQ(resource.status_code, 200);
        EXPECT_EQ(resource.error, "");
        EXPECT_EQ(resource.http_version, "HTTP/1.1");
        EXPECT_EQ(resource.remote_ip, "127.0.0.1");
        // The engine's wire count must match curl's own count for the same URL, coded body and
        // all.
        EXPECT_EQ(resource.network_bytes, static_cast<std::uint64_t>(curl_size_download(resource.url)));
        EXPECT_EQ(resource.third_party, resource.url.starts_with(site.cdn_origin));
        EXPECT_GE(resource.start_ms, 0.0);
        // Each row must end within the page's network load time. The 0.001 ms allows for floating
        // rounding.
        EXPECT_LE(resource.start_ms + resource_duration_ms(resource), page.network_load_ms + 0.001);
        EXPECT_FALSE(resource.connection_closed);
    }
}

TEST(PageFetch, RecordsCodingsInitiatorsAndOrder) {
    if (!ts::brotli_available()) GTEST_SKIP() << "no brotli encoder";
    TwoOriginSite site;
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.url("/"));
    ASSERT_TRUE(result.page.has_value());
    const PageResult& page = *result.page;

    const PageResource* main_css = row_of(page, site.url("/css/main.css"));
    const PageResource* base_css = row_of(page, site.url("/css/base.css"));
    const PageResource* app_js = row_of(page, site.url("/js/app.js"));
    const PageResource* lib_js = row_of(page, site.cdn_origin + "/cdn/lib.js");
    const PageResource* hero = row_of(page, site.url("/img/hero.jpg"));
    const PageResource* banner = row_of(page, site.url("/img/banner.png"));
    const PageResource* icon = row_of(page, site.url("/favicon.ico"));
    ASSERT_TRUE(main_css && base_css && app_js && lib_js && hero && banner && icon);

    // Codings decoded here, counted as they crossed the network.
    EXPECT_EQ(page.resources[0].content_encoding, "gzip");
    // The document is gzip-coded HTML, so its decoded size exceeds what crossed the network.
    EXPECT_GT(page.resources[0].decoded_bytes, page.resources[0].network_bytes);
    EXPECT_EQ(main_css->content_encoding, "gzip");
    EXPECT_EQ(main_css->decoded_bytes, site.main_css.size());
    EXPECT_LT(main_css->network_bytes, main_css->decoded_bytes);
    EXPECT_EQ(base_css->content_encoding, "br");
    EXPECT_EQ(base_css->decoded_bytes, site.base_css.size());
    EXPECT_EQ(lib_js->decoded_bytes, site.lib_js.size());
    EXPECT_EQ(app_js->content_encoding, "");
    EXPECT_EQ(app_js->decoded_bytes, site.app_js.size());
    // Without a coding the two counts agree with the body's length.
    EXPECT_EQ(app_js->network_bytes, site.app_js.size());
    EXPECT_EQ(app_js->content_type, "application/javascript");

    // What a coding would save, only for text sent without one and worth it.
    ASSERT_TRUE(app_js->gzip_bytes && app_js->brotli_bytes);
    EXPECT_LT(*app_js->gzip_bytes, app_js->decoded_bytes / 2);
    EXPECT_LT(*app_js->brotli_bytes, app_js->decoded_bytes / 2);
    EXPECT_FALSE(main_css->gzip_bytes);  // already coded
    EXPECT_FALSE(icon->gzip_bytes);      // not text, and small

    // An @import and a url() in a stylesheet name that stylesheet as initiator. An inline <style>
    // names the document.
    EXPECT_EQ(base_css->initiator, main_css->url);
    EXPECT_EQ(hero->initiator, main_css->url);
    EXPECT_EQ(banner->initiator, site.url("/"));
    EXPECT_TRUE(main_css->render_blocking);
    EXPECT_TRUE(app_js->render_blocking);
    // The async attribute keeps lib.js from blocking render, unlike the plain script and the
    // linked stylesheet.
    EXPECT_FALSE(lib_js->render_blocking);

    // A stylesheet's references are asked for once it has arrived.
    EXPECT_GE(base_css->start_ms, main_css->start_ms + resource_duration_ms(*main_css) - 1.0);
    // Connections: the document's was reused, and each new one is counted.
    EXPECT_EQ(page.connections, site.main.server().accepted_count() + site.cdn.server().accepted_count());
    const PageFigures figures = page_figures(page);
    // The two origins, and the two CDN rows, lib.js and logo.png, as third-party requests.
    EXPECT_EQ(figures.origins, 2);
    EXPECT_EQ(figures.failed_requests, 0);
    EXPECT_EQ(figures.third_party_requests, 2);
}

// The row keeps the URL the page named, and the body and byte count come from the redirect's
// target.
TEST(PageFetch, RedirectedResourceFollowedAndCountedByItsFinalBody) {
    Site site;
    site.route("/", typed("text/html", "<img src=\"/old.png\">"))
        .route("/old.png", ts::redirect(301, "/new.png"))
        .route("/new.png", typed("image/png", std::string(1234, 'p')));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    ASSERT_EQ(result.page->resources.size(), 2u);
    const PageResource& image = result.page->resources[1];
    EXPECT_EQ(image.url, site.origin() + "/old.png");
    EXPECT_EQ(image.final_url, site.origin() + "/new.png");
    EXPECT_EQ(image.redirect_count, 1);
    EXPECT_EQ(image.status_code, 200);
    // 1234 bytes is the final image alone. The 301 answer's body adds nothing.
    EXPECT_EQ(image.network_bytes, 1234u);
    EXPECT_EQ(image.network_bytes, static_cast<std::uint64_t>(curl_size_download(image.url)));
}

TEST(PageFetch, ARedirectedResourceFreesItsFirstHostsConnection) {
    // Six images of the site redirect to a CDN, which holds them until the
    // site has been asked for the seventh (or a guard runs out).
    Gate late_asked;
    // Counts CDN handlers whose five-second wait ran out. Any count above zero means /late.png was
    // held back behind the redirected images.
    std::atomic<int> released_by_guard = 0;
    // Each CDN answer waits on the gate, so all six redirected images stay in flight until the
    // site is asked for /late.png.
    ts::LoopbackServer cdn(ts::serve([&](const ts::Request&) {
        if (!late_asked.wait()) ++released_by_guard;
        return typed("image/png", "png");
    }));
    std::string html;
    for (int i = 0; i < 6; ++i) html += "<img src=\"/r/" + std::to_string(i) + ".png\">";
    html += "<img src=\"/late.png\">";
    // Every path besides the document and /late.png answers with a 302 to the same path on the
    // CDN.
    ts::LoopbackServer site(ts::serve([&](const ts::Request& request) {
        if (request.target == "/") return typed("text/html", html);
        if (request.target == "/late.png") {
            late_asked.open();
            return typed("image/png", "late");
        }
        return ts::redirect(302, cdn.base_url() + request.target);
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.base_url() + "/");
    ASSERT_TRUE(result.page.has_value());
    // The document, six redirected images and /late.png.
    ASSERT_EQ(result.page->resources.size(), 8u);
    for (const PageResource& row : result.page->resources) EXPECT_EQ(row.status_code, 200) << row.url;
    // If a redirected request kept its slot on the site's host while it waited on the CDN, six
    // held slots would leave /late.png queued until each guard ran out.
    EXPECT_EQ(released_by_guard, 0) << "the site's seventh request waited for the CDN's answers";
}

TEST(PageFetch, AFailingResourceIsRecordedAndNeverFailsTheTest) {
    Site site;
    ts::RefusingPort refused;
    // Serves TLS with a certificate for the wrong name, so the request fails verification.
    ts::LoopbackServer wrong_name(ts::serve(typed("image/png", "x")), ts::TestCertificates::shared().wrong_name());
    ts::LoopbackServer silent(ts::never_answer());
    const std::string refused_url = "http://127.0.0.1:" + std::to_string(refused.port()) + "/r.png";
    const std::string wrong_name_url = "https://127.0.0.1:" + std::to_string(wrong_name.port()) + "/c.png";
    const std::string silent_url = silent.base_url() + "/s.png";
    site.route("/", typed("text/html", "<img src=\"/gone.png\"><img src=\"" + refused_url + "\"><img src=\"" +
                                           wrong_name_url + "\"><img src=\"" + silent_url + "\"><img src=\"/ok.png\">"))
        .route("/ok.png", typed("image/png", "fine"));
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    // Bounds how long the silent server's row can stall before it is recorded as failed.
    options.request_timeout = 500ms;
    SpeedTester tester(options);
    const TestResult result = tester.run_test(site.origin() + "/");
    // The failed resources leave the document's own status untouched.
    EXPECT_EQ(result.status_code, 200);
    ASSERT_TRUE(result.page.has_value());

    struct Case {
        std::string url;
        int status;
        // Matched with HasSubstr. "onnect" matches whether the message writes Connect or connect.
        const char* error_part;  // empty: no error
    };
    const Case cases[] = {
        {site.origin() + "/gone.png", 404, ""},
        {refused_url, 0, "onnect"},
        {wrong_name_url, 0, "certificate"},
        {silent_url, 0, "No data received from the server for"},
        {site.origin() + "/ok.png", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PageResource* row = row_of(*result.page, c.url);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->status_code, c.status);
        if (*c.error_part == '\0') {
            EXPECT_EQ(row->error, "");
        } else {
            EXPECT_THAT(row->error, HasSubstr(c.error_part));
        }
    }
    // The 404 counts as a failure together with the three errors, which makes four. Only /ok.png
    // passes.
    EXPECT_EQ(page_figures(*result.page).failed_requests, 4);
}

TEST(PageFetch, AResourceNeverAnsweredDownloadedNothing) {
    // Each stalls at another step, until the request time-out ends it.
    ts::LoopbackServer silent(ts::never_answer());
    // Accepts connections but never completes the TLS handshake.
    ts::LoopbackServer no_handshake(ts::accept_and_hold());
    ts::RefusingPort spare;
    // Per the table below, this case stalls in connect, so the time-out lands in connect_ms.
    ts::UnansweredPort unanswered(spare.port());
    const std::string silent_url = silent.base_url() + "/s.png";
    const std::string handshake_url = "https://127.0.0.1:" + std::to_string(no_handshake.port()) + "/h.png";
    const std::string connect_url = "http://127.0.0.2:" + std::to_string(spare.port()) + "/c.png";
    Site site;
    site.route("/", typed("text/html", "<img src=\"" + silent_url + "\"><img src=\"" + handshake_url +
                                           "\"><img src=\"" + connect_url + "\">"));
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    options.request_timeout = 400ms;
    SpeedTester tester(options);
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());

    struct Case {
        std::string url;
        // A pointer to member picks which timing field each case expects to hold the time-out.
        double PageResource::*stalled;  // the step that took the time-out
    };
    const Case cases[] = {
        {silent_url, &PageResource::wait_ms},
        {handshake_url, &PageResource::tls_ms},
        {connect_url, &PageResource::connect_ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PageResource* row = row_of(*result.page, c.url);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->status_code, 0);
        EXPECT_NE(row->error, "");
        // Nothing arrived, so no time is put down to downloading.
        EXPECT_EQ(row->download_ms, 0.0);
        // Most of the time-out, whatever the clocks' grain.
        EXPECT_GE(row->*c.stalled, 300.0);
    }
}

TEST(PageFetch, AtMostSixConnectionsToAnHttp11Host) {
    // The first nine answers that find the connections busy have to queue, so queued_ms grows on
    // later rows.
    Site site(150ms);
    std::string html;
    for (int i = 0; i < 14; ++i) {
        const std::string path = "/img/" + std::to_string(i) + ".png";
        html += "<img src=\"" + path + "\">";
        site.route(path, typed("image/png", std::string(500, 'x')));
    }
    site.route("/", typed("text/html", html));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    // The document plus fourteen images.
    EXPECT_EQ(result.page->resources.size(), 15u);
    // The server counted them: the document's connection and at most five more.
    EXPECT_LE(site.server().accepted_count(), 6);
    EXPECT_GE(site.server().accepted_count(), 2) << "fetched one by one";
    // Past the sixth, requests waited for a connection of the host to be free.
    double longest_queue = 0;
    for (const PageResource& row : result.page->resources) {
        longest_queue = std::max(longest_queue, row.queued_ms);
    }
    // 100 ms is the least the test takes as proof that some request waited for a free connection.
    EXPECT_GE(longest_queue, 100.0);
}

TEST(PageFetch, ARenderBlockingImportGoesAheadOfQueuedImages) {
    // The first images hold the site's six connections until the import is
    // asked for (or a guard runs out); the images found after them queue.
    Gate import_asked;
    // a.css imports b.css, which is render-blocking and is only found after a.css arrives. By then
    // the images already fill the queue.
    std::string html = "<link rel=stylesheet href=\"/css/a.css\">";
    for (int i = 0; i < 10; ++i) html += "<img src=\"/img/" + std::to_string(i) + ".png\">";
    ts::LoopbackServer server(ts::serve([&](const ts::Request& request) {
        if (request.target == "/") return typed("text/html", html);
        if (request.target == "/css/a.css") return typed("text/css", "@import url(b.css);");
        if (request.target == "/css/b.css") {
            import_asked.open();
            return typed("text/css", "body { color: #333 }");
        }
        // The wait's result is ignored here, but the five-second guard still frees the images if
        // b.css is never asked for.
        import_asked.wait();
        return typed("image/png", "png");
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(server.base_url() + "/");
    ASSERT_TRUE(result.page.has_value());
    // The document, a.css, b.css and ten images.
    ASSERT_EQ(result.page->resources.size(), 13u);
    for (const PageResource& row : result.page->resources) EXPECT_EQ(row.status_code, 200) << row.url;

    std::vector<std::string> order;
    for (const ts::Request& request : server.requests()) order.push_back(request.target);
    // The index of a target in the server's order. A target never requested yields order.size().
    const auto at = [&](const std::string& target) { return std::find(order.begin(), order.end(), target) - order.begin(); };
    // Proves b.css was requested at all, so the later comparisons mean something.
    ASSERT_LT(at("/css/b.css"), static_cast<long>(order.size()));
    // a.css and five images took the six connections; the other five waited.
    for (int i = 5; i < 10; ++i) {
        const std::string image = "/img/" + std::to_string(i) + ".png";
        // Each queued image must have been asked for after b.css, so the import went ahead of them
        // in the queue.
        EXPECT_LT(at("/css/b.css"), at(image)) << image;
    }
}

TEST(PageFetch, AServerThatClosesAfterEachAnswerGetsTheRequestsSideBySide) {
    // Each image is held until the third has been asked for: one connection
    // at a time would never get there, and every hold would run to its guard.
    constexpr int IMAGES = 4;
    Gate three_asked;
    std::atomic<int> asked{0};
    std::atomic<bool> held_to_the_guard{false};
    std::string html;
    for (int i = 0; i < IMAGES; ++i) html += "<img src=\"/img/" + std::to_string(i) + ".png\">";
    // Marks a response so the server closes the connection after it, which forces a new connection
    // for each request.
    const auto closing = [](ts::Response response) {
        response.close_connection = true;
        return response;
    };
    ts::LoopbackServer server(ts::serve([&](const ts::Request& request) {
        if (request.target == "/") return closing(typed("text/html", html));
        // The third image request opens the gate, and later ones pass straight through.
        if (++asked >= 3) three_asked.open();
        if (!three_asked.wait()) held_to_the_guard = true;
        return closing(typed("image/png", "png"));
    }));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(server.base_url() + "/");
    ASSERT_TRUE(result.page.has_value());
    // The document and four images.
    ASSERT_EQ(result.page->resources.size(), static_cast<std::size_t>(IMAGES + 1));
    for (const PageResource& row : result.page->resources) EXPECT_EQ(row.status_code, 200) << row.url;
    EXPECT_FALSE(held_to_the_guard) << "the images were asked for one at a time";
}

TEST(PageFetch, FontFacesWaitingForAUseAreBounded) {
    // a.css declares more faces than are kept waiting; b.css, which it
    // imports and so arrives after it, uses the first and the last.
    std::string a_css = "@import url(b.css);\n";
    // 2010 declarations against the 2000 kept waiting. The last ten, u2000 to u2009, are the ones
    // dropped.
    for (int i = 0; i < 2010; ++i) {
        a_css += "@font-face { font-family: u" + std::to_string(i) + "; src: url(/f/" + std::to_string(i) + ".woff2) }\n";
    }
    Site site;
    site.route("/", typed("text/html", "<link rel=stylesheet href=/css/a.css><p>text</p>"))
        .route("/css/a.css", typed("text/css", a_css))
        .route("/css/b.css", typed("text/css", "body { font-family: u0 } p { font-family: u2009 }"))
        .route("/f/0.woff2", typed("font/woff2", "font"));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    EXPECT_NE(row_of(*result.page, site.origin() + "/f/0.woff2"), nullptr);
    EXPECT_EQ(row_of(*result.page, site.origin() + "/f/2009.woff2"), nullptr);
    // The document, a.css, b.css and 0.woff2.
    EXPECT_EQ(result.page->resources.size(), 4u);
    // The exact note: the bound of 2000 and the 10 faces it dropped.
    EXPECT_THAT(result.page->cut_off, testing::ElementsAre("2000 font faces waiting for a use: 10 more not kept"));
}

TEST(PageFetch, AnSvgImageIsSizedAsTextOtherImagesAreNotRead) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // Two hundred near-identical circles, so gzip shrinks the text to well under half.
    for (int i = 0; i < 200; ++i) svg += "<circle cx=\"" + std::to_string(i) + "\" cy=\"10\" r=\"5\"/>";
    svg += "</svg>";
    Site site;
    site.route("/", typed("text/html", "<img src=/logo.svg><img src=/photo.png><p>text</p>"))
        .route("/logo.svg", typed("image/svg+xml", svg))
        .route("/photo.png", typed("image/png", std::string(20000, 'x')));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    const PageResource* logo = row_of(*result.page, site.origin() + "/logo.svg");
    const PageResource* photo = row_of(*result.page, site.origin() + "/photo.png");
    ASSERT_TRUE(logo && photo);
    ASSERT_TRUE(logo->gzip_bytes);
    EXPECT_LT(*logo->gzip_bytes, svg.size() / 2);
    // The PNG body is not read as text, so it gets no estimate.
    EXPECT_FALSE(photo->gzip_bytes);
}

TEST(PageFetch, ADocumentPastTheBytesReadIsNotSizedOnItsStart) {
    // Its first 8 MiB are read for discovery; gzip's size of those against
    // all the bytes sent would claim most of the document as a saving.
    const std::string html = "<p>start</p><!--" + std::string(9u * 1024 * 1024, 'x') + "-->";
    Site site;
    site.route("/", typed("text/html", html));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    // The wire count still covers every byte sent.
    EXPECT_EQ(result.page->resources[0].network_bytes, html.size());
    EXPECT_FALSE(result.page->resources[0].gzip_bytes);
}

TEST(PageFetch, PastTheBrotliBudgetTextIsSizedWithGzipAlone) {
    // Brotli's best quality takes about half a second for 300 KiB of script.
    TwoOriginSite site;
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    // A zero budget leaves no time for brotli, so only gzip estimates are made.
    options.page_brotli_budget = 0ms;
    SpeedTester tester(options);
    const TestResult result = tester.run_test(site.url("/"));
    ASSERT_TRUE(result.page.has_value());
    const PageResource* app_js = row_of(*result.page, site.url("/js/app.js"));
    ASSERT_TRUE(app_js);
    EXPECT_TRUE(app_js->gzip_bytes);
    EXPECT_FALSE(app_js->brotli_bytes);
    // Skipping brotli is not a bound on what was fetched, so it leaves no note.
    EXPECT_TRUE(result.page->cut_off.empty()) << "every resource was fetched and measured";
}

TEST(PageFetch, AStylesheetOfManyUsedFontFacesIsReadAtOnce) {
    // Past the page's resource bound each face is only counted; taking them
    // out of the declared list one at a time took minutes. The limit guards that.
    constexpr int FACES = 170000;  // 7.5 MiB, within what a stylesheet keeps
    // Every face shares the family that body uses, so each one is a use and a candidate fetch.
    std::string css = "body{font-family:used}";
    for (int i = 0; i < FACES; ++i) css += "@font-face{font-family:used;src:url(/f/" + std::to_string(i) + ")}";
    Site site;
    site.route("/", typed("text/html", "<link rel=stylesheet href=/css/a.css><p>text</p>"))
        .route("/css/a.css", typed("text/css", css));
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    // Five resources below the document: a.css and the first four fonts.
    options.page_max_resources = 5;
    SpeedTester tester(options);
    const auto started = std::chrono::steady_clock::now();
    const TestResult result = tester.run_test(site.origin() + "/");
    // The time bound scales with SANITIZER_SLOWDOWN for instrumented builds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 80s * SANITIZER_SLOWDOWN);
    ASSERT_TRUE(result.page.has_value());
    EXPECT_EQ(result.page->resources.size(), 6u);
    // 170000 faces minus the 4 fetched leaves 169996 counted as not fetched.
    EXPECT_THAT(result.page->cut_off, testing::Contains("5 resources: " + std::to_string(FACES - 4) + " more not fetched"));
}

// One bound per case: the suffix of the test name, how to set the bound, and the text its cut_off
// note must contain.
struct BoundCase {
    const char* name;
    void (*set)(EngineOptions&);
    const char* cut_off_part;
};

class PageBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(PageBounds, WhatABoundCutOffIsSaid) {
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    // Set high so that only the time case, which lowers it, is ended by time.
    options.page_timeout = 20s;
    GetParam().set(options);

    Site site;
    std::string html;
    for (int i = 0; i < 8; ++i) {
        const std::string path = "/img/" + std::to_string(i) + ".png";
        html += "<img src=\"" + path + "\">";
        site.route(path, typed("image/png", std::string(20000, 'x')));
    }
    // A chain of imports deeper than a page may go.
    html += "<link rel=stylesheet href=\"/css/0.css\">";
    // 0.css imports 1.css and so on, up to 6.css importing 7.css, which has no route. The default
    // depth bound stops the chain before it ends.
    for (int depth = 0; depth < 7; ++depth) {
        site.route("/css/" + std::to_string(depth) + ".css",
                   typed("text/css", "@import \"" + std::to_string(depth + 1) + ".css\";"));
    }
    // Only the page's time bound ends a resource that never answers.
    ts::LoopbackServer silent(ts::never_answer());
    // True only in the time case, which sets 700 ms.
    const bool timed = options.page_timeout < 20s;
    // Only added when timed, because nothing but the page's time bound would end this row.
    if (timed) html += "<img src=\"" + silent.base_url() + "/s.png\">";
    site.route("/", typed("text/html", html));

    SpeedTester tester(options);
    const auto started = std::chrono::steady_clock::now();
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    EXPECT_THAT(result.page->cut_off, testing::Contains(HasSubstr(GetParam().cut_off_part)));
    // Only the resources case sets a bound this low, and there the rows are the document plus
    // exactly the bound.
    if (options.page_max_resources < 300) {
        EXPECT_EQ(static_cast<int>(result.page->resources.size()), 1 + options.page_max_resources);
    }
    if (options.page_max_body_bytes < 1000000) {
        std::uint64_t bodies = 0;
        for (std::size_t i = 1; i < result.page->resources.size(); ++i) bodies += result.page->resources[i].network_bytes;
        // Cut at the bound, give or take one read of each transfer running then.
        EXPECT_LE(bodies, options.page_max_body_bytes + 10 * 20000);
        // Seventeen is the document, eight images, seven stylesheets and the silent image. A cut
        // page must hold fewer.
        EXPECT_LT(result.page->resources.size(), 1u + 8 + 7 + 1);
    }
    if (timed) {
        // Well inside the 20 s set at the start, so the 700 ms bound is what ended the page.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
        const PageResource* stuck = row_of(*result.page, silent.base_url() + "/s.png");
        ASSERT_NE(stuck, nullptr);
        EXPECT_THAT(stuck->error, HasSubstr("limit"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Page, PageBounds,
    testing::Values(BoundCase{"resources", [](EngineOptions& o) { o.page_max_resources = 3; }, "3 resources: "},
                    BoundCase{"bodies", [](EngineOptions& o) { o.page_max_body_bytes = 50000; },
                              "50000 bytes of bodies: "},
                    BoundCase{"time", [](EngineOptions& o) { o.page_timeout = 700ms; }, "700 ms for the page: "},
                    BoundCase{"import_depth", [](EngineOptions&) {}, "@import depth 4: 1 stylesheets not fetched"}),
    [](const auto& info) { return std::string(info.param.name); });

// A document response, and whether document_only is set, for a case that must load no page.
struct NoPageCase {
    const char* name;
    ts::Response document;
    bool document_only;
};

class NoPage : public testing::TestWithParam<NoPageCase> {};

TEST_P(NoPage, OnlyAnHtmlDocumentBelow400LoadsAPage) {
    Site site;
    ts::Response document = GetParam().document;
    site.route("/", document).route("/x.png", typed("image/png", "x"));
    ts::AcceptOnlyListener probes;
    EngineOptions options = site_options(probes);
    options.document_only = GetParam().document_only;
    SpeedTester tester(options);
    const TestResult result = tester.run_test(site.origin() + "/");
    EXPECT_FALSE(result.page.has_value());
    // Only the document was requested, so /x.png was never discovered or fetched.
    EXPECT_EQ(site.server().requests().size(), 1u);
}

// Takes the response by value, so the caller's copy keeps its status.
ts::Response with_status(ts::Response response, int status) {
    response.status = status;
    return response;
}

// Cases where no page loads: document_only set, a JSON body holding an img tag, an HTML 404, and a
// response named no_type.
INSTANTIATE_TEST_SUITE_P(
    Page, NoPage,
    testing::Values(NoPageCase{"document_only", typed("text/html", "<img src=/x.png>"), true},
                    NoPageCase{"json", typed("application/json", "{\"a\": \"<img src=/x.png>\"}"), false},
                    NoPageCase{"not_found", with_status(typed("text/html", "<img src=/x.png>"), 404), false},
                    NoPageCase{"no_type", ts::Response{200, "", {}, "<img src=/x.png>"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageFetch, XhtmlDocumentLoadsItsPage) {
    Site site;
    // XHTML served as application/xhtml+xml counts as an HTML document, so its image is fetched.
    site.route("/", typed("application/xhtml+xml; charset=utf-8",
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><img src=\"/x.png\"/></body></html>"))
        .route("/x.png", typed("image/png", "x"));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    const TestResult result = tester.run_test(site.origin() + "/");
    ASSERT_TRUE(result.page.has_value());
    EXPECT_EQ(result.page->resources.size(), 2u);
}

TEST(PageFetch, ProgressCountsResourcesAndNeverGoesBack) {
    if (!ts::brotli_available()) GTEST_SKIP() << "no brotli encoder";
    TwoOriginSite site;
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    std::vector<std::pair<int, std::string>> events;
    // Every progress callback is kept in order so the sequence can be checked afterwards.
    const TestResult result =
        tester.run_test(site.url("/"), [&](int percentage, const std::string& text) { events.emplace_back(percentage, text); });
    ASSERT_TRUE(result.page.has_value());
    // The final page report names the full row count on both sides, for example "(15 of 15)".
    const std::string last_page_report =
        "Loading page resources (" + std::to_string(result.page->resources.size()) + " of " +
        std::to_string(result.page->resources.size()) + ")...";
    int page_reports = 0;
    bool saw_last = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) {
            // Percentages never go down from one event to the next, across every phase of the
            // test.
            EXPECT_GE(events[i].first, events[i - 1].first) << events[i].second;
        }
        if (events[i].second.starts_with("Loading page resources (")) {
            ++page_reports;
            // Page reports stay in the 80 to 89 band whatever their count.
            EXPECT_GE(events[i].first, 80);
            EXPECT_LT(events[i].first, 90);
            saw_last = saw_last || events[i].second == last_page_report;
        }
    }
    // More than one page report, so progress moved while the resources loaded.
    EXPECT_GT(page_reports, 1);
    EXPECT_TRUE(saw_last);
    // The last event is always the completion at 100.
    EXPECT_EQ(events.back(), (std::pair<int, std::string>{100, "Test complete!"}));
}

TEST(PageFetch, StopEndsThePageAtOnce) {
    Site site;
    ts::LoopbackServer silent(ts::never_answer());
    site.route("/", typed("text/html", "<img src=\"" + silent.base_url() + "/s.png\">"));
    ts::AcceptOnlyListener probes;
    SpeedTester tester(site_options(probes));
    std::stop_source stop;
    // Waits until the page has connected to the silent server and is stuck there, then asks to
    // stop.
    std::thread stopper([&] {
        silent.wait_for_accepted(1, 10s);
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // run_test must throw TestCancelled rather than waiting for the silent request to time out.
    EXPECT_THROW(tester.run_test(site.origin() + "/", {}, stop.get_token()), TestCancelled);
    stopper.join();
    // Ten seconds matches the stopper's own guard on wait_for_accepted.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace quorvane::page_tests
