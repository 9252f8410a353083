#include "page/page_fetcher.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/document_row.h"
#include "core/page_figures.h"
#include "core/site.h"
#include "core/url_mask.h"
#include "page/content_coding.h"
#include "page/discovery.h"

namespace quorvane {

namespace {

// Stylesheets imported by stylesheets imported by ... the document's own: a
// hostile page must not chain them without end.
constexpr int MAX_IMPORT_DEPTH = 4;
// Font faces declared but not (yet) used, kept in case a later stylesheet
// uses them. A page declares tens, a large font library some hundreds; a
// hostile stylesheet can declare a hundred thousand in a few MiB, each of
// them kept for the rest of the page.
constexpr std::size_t MAX_WAITING_FONT_FACES = 2000;
// A body is kept (to scan a stylesheet, decode a coding, measure what a coding
// would save) up to this size; the bytes past it are still counted.
// 8 MiB holds any real document or stylesheet many times over, and keeps a
// body that inflates from a few KiB to that, then parsed, within tens of MiB.
constexpr std::size_t KEPT_BODY_LIMIT = 8u * 1024 * 1024;
constexpr int MAX_POLL_MS = 1000;

// "100 MB", or the exact byte count for a bound that is no whole number of MB.
std::string bytes_bound_text(std::uint64_t bytes) {
    constexpr std::uint64_t MB = 1024 * 1024;
    if (bytes % MB == 0) return std::to_string(bytes / MB) + " MB";
    return std::to_string(bytes) + " bytes";
}

double ms_of_us(curl_off_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

double ms_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string host_of(const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return {};
    std::string text(host);
    curl_free(host);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool connection_closes(CURL* easy, const std::string& http_version) {
    curl_header* header = nullptr;
    const auto value = [&](const char* name) -> std::string_view {
        if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
        return header->value;
    };
    const std::string connection(value("Connection"));
    const bool has_length = !value("Content-Length").empty();
    const std::string transfer_encoding(value("Transfer-Encoding"));
    return closes_connection(http_version, connection, has_length, transfer_encoding,
                             long_info(easy, CURLINFO_RESPONSE_CODE));
}

std::string header_value(CURL* easy, const char* name) {
    std::string joined;
    curl_header* header = nullptr;
    std::size_t amount = 1;
    for (std::size_t index = 0;
         index < amount && curl_easy_header(easy, name, index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
        amount = header->amount;
        if (!joined.empty()) joined += ", ";
        joined += header->value;
    }
    return joined;
}

// Fills what the audits measure: the sizes a coding would give a text body
// sent without one.
void measure_compression(PageResource& row, const std::string& text, bool with_brotli) {
    if (!worth_sizing(row.content_type, row.content_encoding, text.size())) return;
    // Only the whole body: the saving is claimed on every byte sent.
    if (text.size() != row.network_bytes) return;
    row.gzip_bytes = gzip_size(text);
    if (with_brotli) row.brotli_bytes = brotli_size(text);
}

class PageLoad;

// One resource's transfer: its handle, attached to the session's multi
// handle for as long as it lives, and what libcurl's callbacks saw.
struct ResourceFetch {
    ResourceFetch(PageLoad& owner_, CURLM* multi_, std::size_t row_, int depth_)
        : owner(owner_), multi(multi_), easy(curl_easy_init()), row(row_), import_depth(depth_) {}
    ~ResourceFetch() {
        if (attached) curl_multi_remove_handle(multi, easy.get());
    }
    ResourceFetch(const ResourceFetch&) = delete;
    ResourceFetch& operator=(const ResourceFetch&) = delete;

    PageLoad& owner;
    CURLM* multi;
    EasyPtr easy;
    std::string origin;     // of its URL: the host whose connections it waits for
    bool attached = false;  // to the multi handle; until then it waits in our queue
    char error[CURL_ERROR_SIZE] = {};
    std::size_t row;
    int import_depth;
    // A stylesheet's standing (blocking, priority, whether it applies) passes to what it loads.
    DiscoveredResource found;

    Clock::time_point added_at;
    std::optional<Clock::time_point> request_sent;
    std::optional<Clock::time_point> first_byte_at;  // of the final hop
    Clock::time_point last_data;
    bool headers_in = false;
    bool redirect_pending = false;
    HopTimes before_final_hop;
    bool keep = false;
    std::string body;
    std::uint64_t bytes = 0;
    std::string tls_version;
    std::optional<std::int64_t> certificate_expiry_unix_s;
    bool stopped_by_bound = false;

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
};

class PageLoad {
public:
    PageLoad(HttpSession& session, const EngineOptions& options, const ProgressCallback& progress,
             int first_percentage, int end_percentage, std::stop_token stop)
        : session_(session),
          options_(options),
          progress_(progress),
          first_percentage_(first_percentage),
          end_percentage_(end_percentage),
          stop_(std::move(stop)) {}

    PageResult run(PageDocument document);

    // From the body callback: false once the page's bound on bodies is reached.
    bool count_body(std::size_t length) {
        body_bytes_ += length;
        return body_bytes_ <= options_.page_max_body_bytes;
    }

private:
    void discover_document(const std::string& html);
    void take_css(const CssDiscovery& found, int depth);
    void request(const DiscoveredResource& found, int depth);
    void queue(std::size_t row, int depth, const DiscoveredResource& found);
    void admit_waiting();
    bool host_limited(const std::string& origin) const;
    void learn_protocol(const PageResource& row);
    void configure(ResourceFetch& fetch, const std::string& url);
    void finish(ResourceFetch& fetch, CURLcode code);
    void record_transfer(ResourceFetch& fetch);
    void fail(ResourceFetch& fetch, std::string error);
    void wait_for_activity(Clock::time_point deadline);
    void check_silences();
    void cut_all(const std::string& error);
    void report();
    std::string body_bound_error() const {
        return "Stopped at the page's bound of " + bytes_bound_text(options_.page_max_body_bytes) + " of bodies";
    }

    HttpSession& session_;
    const EngineOptions& options_;
    const ProgressCallback& progress_;
    int first_percentage_;
    int end_percentage_;
    int last_percentage_ = -1;
    std::stop_token stop_;

    PageResult page_;
    Clock::time_point document_start_;
    std::string page_site_;
    DocumentContext context_;
    std::set<std::string> seen_;
    // In the order found; those not attached wait for a connection of their host.
    std::list<std::unique_ptr<ResourceFetch>> active_;
    // Origins whose protocol a response told: true where requests multiplex.
    std::map<std::string, bool> multiplexes_;
    std::size_t finished_ = 0;
    // Fonts declared by @font-face but not (yet) used by any applied rule.
    std::vector<std::pair<DiscoveredResource, int>> declared_fonts_;
    int fonts_not_kept_ = 0;
    std::set<std::string> families_used_;
    // Text bodies to measure once the network is quiet: compressing while
    // transfers run would delay reading their sockets and skew their timings.
    std::vector<std::pair<std::size_t, std::string>> to_measure_;

    std::uint64_t body_bytes_ = 0;
    int over_resource_bound_ = 0;
    int over_import_depth_ = 0;
    bool body_bound_reached_ = false;
    int cut_by_body_bound_ = 0;
    int not_started_for_body_bound_ = 0;
    Clock::time_point last_byte_;
};

std::size_t ResourceFetch::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* fetch = static_cast<ResourceFetch*>(self);
    const std::size_t length = size * count;
    fetch->last_data = Clock::now();
    const std::string_view line(data, length);
    if (fetch->headers_in) return length;  // trailers
    if (line.starts_with("HTTP/")) {
        // The status line of a hop's first response; an interim 1xx keeps the first.
        if (!fetch->first_byte_at || fetch->redirect_pending) fetch->first_byte_at = fetch->last_data;
        fetch->redirect_pending = false;
        return length;
    }
    if (line != "\r\n" && line != "\n") return length;
    CURL* easy = fetch->easy.get();
    const long code = long_info(easy, CURLINFO_RESPONSE_CODE);
    if (code >= 100 && code < 200) return length;
    if (code >= 300 && code < 400) {
        curl_header* location = nullptr;
        if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK &&
            *location->value != '\0') {
            fetch->redirect_pending = true;
            fetch->before_final_hop = read_hop_times(easy);
            // The next hop waits for a connection of where it goes; this
            // host's connection is free again.
            if (const auto next = resolve_url(text_info(easy, CURLINFO_EFFECTIVE_URL), location->value)) {
                fetch->origin = origin_of(*next);
            }
            return length;
        }
    }
    fetch->headers_in = true;
    // Images and fonts are not read, except an image that is text (SVG),
    // whose size a coding would change.
    if (!fetch->keep) fetch->keep = is_text_content_type(header_value(easy, "Content-Type"));
    const TlsFacts tls = tls_facts(easy);
    fetch->tls_version = tls.version;
    fetch->certificate_expiry_unix_s = tls.certificate_expiry_unix_s;
    return length;
}

std::size_t ResourceFetch::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* fetch = static_cast<ResourceFetch*>(self);
    const std::size_t length = size * count;
    fetch->last_data = Clock::now();
    if (fetch->redirect_pending) return length;  // a redirect's own body
    fetch->headers_in = true;
    fetch->bytes += length;
    if (!fetch->owner.count_body(length)) {
        fetch->stopped_by_bound = true;
        return 0;
    }
    if (fetch->keep && fetch->body.size() < KEPT_BODY_LIMIT) {
        fetch->body.append(data, std::min(length, KEPT_BODY_LIMIT - fetch->body.size()));
    }
    return length;
}

PageResult PageLoad::run(PageDocument document) {
    document_start_ = document.started;
    last_byte_ = Clock::now();
    const std::string document_url =
        document.row.final_url.empty() ? document.row.url : document.row.final_url;
    page_site_ = site_of(host_of(document_url));

    const auto decoded = decode_content(document.body, document.row.content_encoding, KEPT_BODY_LIMIT, DECODE_BOUND);
    std::string html;
    document.row.decoded_bytes = document.row.network_bytes;
    if (decoded) {
        if (!document.row.content_encoding.empty()) document.row.decoded_bytes = decoded->decoded_bytes;
        html = std::move(decoded->text);
    }
    page_.resources.push_back(std::move(document.row));
    page_.connections = page_.resources[0].reused_connection ? 0 : 1;
    seen_.insert(document_url);
    seen_.insert(page_.resources[0].url);
    learn_protocol(page_.resources[0]);
    if (!html.empty()) to_measure_.emplace_back(0, html);

    // libcurl queues what goes past a browser's per-host limit until a
    // connection of that host is free; restored for the next document.
    session_.limit_host_connections(options_.page_connections_per_host);
    struct Restore {
        HttpSession& session;
        long limit;
        ~Restore() {
            try {
                session.limit_host_connections(limit);
            } catch (...) {
            }
        }
    } restore{session_, options_.pool_connections_per_host};
    CURLM* multi = session_.multi();
    std::stop_callback wake(stop_, [multi] { curl_multi_wakeup(multi); });

    discover_document(html);
    admit_waiting();
    const Clock::time_point deadline = Clock::now() + options_.page_timeout;
    report();
    while (!active_.empty()) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) throw TestFailed(curl_multi_strerror(code));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto it = std::find_if(active_.begin(), active_.end(),
                                         [&](const auto& fetch) { return fetch->easy.get() == message->easy_handle; });
            if (it == active_.end()) continue;
            const CURLcode result = message->data.result;
            std::unique_ptr<ResourceFetch> done = std::move(*it);
            active_.erase(it);
            finish(*done, result);
        }
        if (stop_.stop_requested()) throw TestCancelled();
        if (body_bound_reached_ && !active_.empty()) {
            cut_by_body_bound_ += static_cast<int>(active_.size());
            cut_all(body_bound_error());
        }
        if (Clock::now() >= deadline && !active_.empty()) {
            page_.cut_off.push_back(duration_text(options_.page_timeout) + " for the page: " +
                                    std::to_string(active_.size()) + " resources not finished");
            cut_all("Stopped at the page's limit of " + duration_text(options_.page_timeout));
        }
        check_silences();
        admit_waiting();
        if (!active_.empty()) wait_for_activity(deadline);
    }
    if (over_resource_bound_ > 0) {
        page_.cut_off.push_back(std::to_string(options_.page_max_resources) + " resources: " +
                                std::to_string(over_resource_bound_) + " more not fetched");
    }
    if (body_bound_reached_) {
        page_.cut_off.push_back(bytes_bound_text(options_.page_max_body_bytes) + " of bodies: " +
                                std::to_string(cut_by_body_bound_) + " resources cut short, " +
                                std::to_string(not_started_for_body_bound_) + " not fetched");
    }
    if (over_import_depth_ > 0) {
        page_.cut_off.push_back("@import depth " + std::to_string(MAX_IMPORT_DEPTH) + ": " +
                                std::to_string(over_import_depth_) + " stylesheets not fetched");
    }
    if (fonts_not_kept_ > 0) {
        page_.cut_off.push_back(std::to_string(MAX_WAITING_FONT_FACES) + " font faces waiting for a use: " +
                                std::to_string(fonts_not_kept_) + " more not kept");
    }
    // After the page's last byte, so no timing waits for it. Past the budget
    // a row has gzip's size alone, which is what the audits' savings rest
    // on; brotli's only adds a figure, and the page itself is all measured.
    const Clock::time_point brotli_until = Clock::now() + options_.page_brotli_budget;
    for (auto& [row, text] : to_measure_) {
        if (stop_.stop_requested()) throw TestCancelled();
        measure_compression(page_.resources[row], text, Clock::now() < brotli_until);
    }
    page_.network_load_ms = std::max(0.0, ms_between(document_start_, last_byte_));
    for (PageResource& resource : page_.resources) {
        page_.network_load_ms = std::max(page_.network_load_ms, resource.start_ms + resource_duration_ms(resource));
        // Requests carried the passwords the page wrote; nothing kept does.
        resource.url = mask_url_password(resource.url);
        resource.initiator = mask_url_password(resource.initiator);
        if (!resource.final_url.empty()) resource.final_url = mask_url_password(resource.final_url);
        resource.error = mask_url_passwords_in(resource.error);
    }
    return std::move(page_);
}

void PageLoad::discover_document(const std::string& html) {
    if (html.empty()) return;
    const PageResource& document = page_.resources[0];
    const std::string document_url = document.final_url.empty() ? document.url : document.final_url;
    const HtmlDiscovery found = discover_in_html(html, document_url);
    context_ = found.context;
    // The head's stylesheets and scripts first, as a browser's preload
    // scanner asks for them; print stylesheets and the like last.
    for (int pass = 0; pass < 3; ++pass) {
        for (const DiscoveredResource& resource : found.resources) {
            const int rank = resource.render_blocking ? 0 : resource.low_priority ? 2 : 1;
            if (rank == pass) request(resource, 0);
        }
    }
    take_css(discover_in_inline_styles(found, document_url), 0);
}

void PageLoad::take_css(const CssDiscovery& found, int depth) {
    for (const DiscoveredResource& import : found.imports) {
        if (depth + 1 > MAX_IMPORT_DEPTH) {
            if (!seen_.contains(import.url)) ++over_import_depth_;
            continue;
        }
        request(import, depth + 1);
    }
    for (const DiscoveredResource& image : found.images) request(image, depth);
    families_used_.insert(found.font_families_used.begin(), found.font_families_used.end());
    for (const DiscoveredResource& font : found.fonts) declared_fonts_.emplace_back(font, depth);
    // A font declared in one stylesheet may be used only by another.
    std::vector<std::pair<DiscoveredResource, int>> waiting;
    for (auto& [font, font_depth] : declared_fonts_) {
        if (font_is_used(font, families_used_)) {
            request(font, font_depth);
        } else if (waiting.size() < MAX_WAITING_FONT_FACES) {
            waiting.emplace_back(std::move(font), font_depth);
        } else {
            ++fonts_not_kept_;
        }
    }
    declared_fonts_ = std::move(waiting);
}

void PageLoad::request(const DiscoveredResource& found, int depth) {
    if (seen_.contains(found.url)) return;
    seen_.insert(found.url);
    if (static_cast<int>(page_.resources.size()) - 1 >= options_.page_max_resources) {
        ++over_resource_bound_;
        return;
    }
    if (body_bound_reached_) {
        ++not_started_for_body_bound_;
        return;
    }
    PageResource row;
    row.url = found.url;
    row.type = found.type;
    row.initiator = found.initiator;
    row.render_blocking = found.render_blocking;
    row.third_party = site_of(host_of(found.url)) != page_site_;
    page_.resources.push_back(std::move(row));
    queue(page_.resources.size() - 1, depth, found);
}

// The request is asked for now; it goes out once admitted. Its time in our
// queue counts as queued, as libcurl's own would.
void PageLoad::queue(std::size_t row, int depth, const DiscoveredResource& found) {
    auto fetch = std::make_unique<ResourceFetch>(*this, session_.multi(), row, depth);
    if (!fetch->easy) throw std::bad_alloc();
    fetch->found = found;
    fetch->origin = origin_of(page_.resources[row].url);
    configure(*fetch, page_.resources[row].url);
    fetch->added_at = Clock::now();
    page_.resources[row].start_ms = ms_between(document_start_, fetch->added_at);
    active_.push_back(std::move(fetch));
}

// An HTTP/1.1 host takes one request per connection, so its requests queue
// for the page's per-host limit. libcurl's own queue is first come, first
// served: a stylesheet an earlier one imports would wait behind every image
// found before it. Requests are let out here instead, render-blocking ones
// first, so the connection that frees goes to what holds up the first paint.
// Hosts not yet heard from, and those that multiplex, take every request at once.
void PageLoad::admit_waiting() {
    std::map<std::string, long> busy;
    std::vector<std::list<std::unique_ptr<ResourceFetch>>::iterator> waiting;
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if ((*it)->attached) {
            ++busy[(*it)->origin];
        } else {
            waiting.push_back(it);
        }
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto& a, const auto& b) { return (*a)->found.render_blocking && !(*b)->found.render_blocking; });
    for (const auto& it : waiting) {
        ResourceFetch& fetch = **it;
        const bool limited = host_limited(fetch.origin);
        if (limited && busy[fetch.origin] >= options_.page_connections_per_host) continue;
        // Until a host is known, waiting to learn whether a connection being set
        // up multiplexes spares an HTTP/2 server one connection per request. A
        // host known to speak HTTP/1.x has nothing to wait for: libcurl would
        // still hold each request for the one connection in progress, and a
        // server that closes after each answer would get them one at a time.
        set_option(fetch.easy.get(), CURLOPT_PIPEWAIT, limited ? 0L : 1L);
        if (curl_multi_add_handle(session_.multi(), fetch.easy.get()) != CURLM_OK) {
            page_.resources[fetch.row].error = "could not start the request";
            ++finished_;
            active_.erase(it);
            continue;
        }
        fetch.attached = true;
        ++busy[fetch.origin];
    }
}

bool PageLoad::host_limited(const std::string& origin) const {
    if (options_.page_connections_per_host <= 0) return false;  // libcurl's "no limit"
    const auto known = multiplexes_.find(origin);
    return known != multiplexes_.end() && !known->second;
}

void PageLoad::learn_protocol(const PageResource& row) {
    if (row.status_code == 0 || row.http_version.empty()) return;
    const std::string origin = origin_of(row.final_url.empty() ? row.url : row.final_url);
    if (origin.empty()) return;
    multiplexes_[origin] = row.http_version == "HTTP/2" || row.http_version == "HTTP/3";
}

void PageLoad::configure(ResourceFetch& fetch, const std::string& url) {
    CURL* h = fetch.easy.get();
    configure_get(h, url, options_, session_);
    set_option(h, CURLOPT_ERRORBUFFER, fetch.error);
    set_option(h, CURLOPT_HEADERFUNCTION, &ResourceFetch::on_header);
    set_option(h, CURLOPT_HEADERDATA, static_cast<void*>(&fetch));
    set_option(h, CURLOPT_WRITEFUNCTION, &ResourceFetch::on_body);
    set_option(h, CURLOPT_WRITEDATA, static_cast<void*>(&fetch));
    const ResourceType type = page_.resources[fetch.row].type;
    // Bodies are kept only to read them: a stylesheet's references, a
    // coding's decoded size, a text's compressed sizes.
    fetch.keep = type != ResourceType::image && type != ResourceType::font;
}

void PageLoad::record_transfer(ResourceFetch& fetch) {
    CURL* easy = fetch.easy.get();
    PageResource& row = page_.resources[fetch.row];
    const Clock::time_point done = Clock::now();
    const HopPhases phases = final_hop_phases(easy, fetch.before_final_hop);
    row.redirect_ms = ms_of_us(time_info(easy, CURLINFO_REDIRECT_TIME_T));
    row.dns_ms = ms_of_us(phases.dns_us);
    row.connect_ms = ms_of_us(phases.connect_us);
    row.tls_ms = ms_of_us(phases.tls_us);
    row.wait_ms = ms_of_us(phases.wait_us);
    // libcurl's phase timers restart when a request waited in its queue for a
    // free connection of the host, while its total does not: the download is
    // read on our own clock, and what is left of the resource's time is the queue.
    row.download_ms = fetch.first_byte_at ? ms_between(*fetch.first_byte_at, done) : ms_of_us(phases.download_us);
    if (!fetch.first_byte_at) {
        // No answer came, so nothing was downloaded: the time libcurl's
        // timers leave after their last mark went on the step under way.
        const HopTimes reached = read_hop_times(easy);
        const double rest = row.download_ms;
        row.download_ms = 0.0;
        if (reached.pretransfer_us > fetch.before_final_hop.pretransfer_us) {
            row.wait_ms += rest;
        } else if (tcp_connected(easy)) {
            row.tls_ms += rest;  // connected, the request never sent: the handshake
        } else {
            row.connect_ms += rest;
        }
    }
    const double timed = row.redirect_ms + row.dns_ms + row.connect_ms + row.tls_ms + row.wait_ms + row.download_ms;
    row.queued_ms = std::max(0.0, ms_between(fetch.added_at, done) - timed);
    row.redirect_count = static_cast<int>(long_info(easy, CURLINFO_REDIRECT_COUNT));
    if (row.redirect_count > 0) row.final_url = text_info(easy, CURLINFO_EFFECTIVE_URL);
    row.status_code = static_cast<int>(long_info(easy, CURLINFO_RESPONSE_CODE));
    row.http_version = http_version_text(long_info(easy, CURLINFO_HTTP_VERSION));
    row.remote_ip = text_info(easy, CURLINFO_PRIMARY_IP);
    row.remote_port = static_cast<int>(long_info(easy, CURLINFO_PRIMARY_PORT));
    row.local_port = static_cast<int>(long_info(easy, CURLINFO_LOCAL_PORT));
    const long connects = long_info(easy, CURLINFO_NUM_CONNECTS);
    row.reused_connection = connects == 0 && !row.remote_ip.empty();
    page_.connections += static_cast<int>(connects);
    row.tls_version = fetch.tls_version;
    row.certificate_expiry_unix_s = fetch.certificate_expiry_unix_s;
    row.network_bytes = fetch.bytes;
    row.decoded_bytes = fetch.bytes;
    if (row.status_code != 0) {
        row.connection_closed = connection_closes(easy, row.http_version);
        row.content_type = header_value(easy, "Content-Type");
        row.content_encoding = header_value(easy, "Content-Encoding");
        row.cache_control = header_value(easy, "Cache-Control");
        row.expires = header_value(easy, "Expires");
        row.etag = header_value(easy, "ETag");
        row.last_modified = header_value(easy, "Last-Modified");
    }
    if (fetch.bytes > 0) last_byte_ = std::max(last_byte_, fetch.last_data);
}

void PageLoad::finish(ResourceFetch& fetch, CURLcode code) {
    ++finished_;
    record_transfer(fetch);
    PageResource& row = page_.resources[fetch.row];
    learn_protocol(row);
    if (fetch.stopped_by_bound) {
        body_bound_reached_ = true;
        ++cut_by_body_bound_;
        row.error = body_bound_error();
    } else if (code != CURLE_OK) {
        row.error = failure_from(code, fetch.error, fetch.easy.get(), options_.request_timeout).detail();
    }
    if (fetch.keep && !fetch.body.empty()) {
        const auto decoded = decode_content(fetch.body, row.content_encoding, KEPT_BODY_LIMIT, DECODE_BOUND);
        if (decoded) {
            if (!row.content_encoding.empty()) row.decoded_bytes = decoded->decoded_bytes;
            else if (fetch.bytes > fetch.body.size()) row.decoded_bytes = fetch.bytes;
            if (code == CURLE_OK && row.status_code < 400 && decoded->complete) {
                // Read before take_css: the rows it adds may move `row`.
                const bool measurable = row.content_encoding.empty() && fetch.bytes == fetch.body.size();
                if (row.type == ResourceType::stylesheet) {
                    // Relative references resolve against where the sheet finally came from.
                    DiscoveredResource sheet = fetch.found;
                    if (!row.final_url.empty()) sheet.url = row.final_url;
                    take_css(discover_in_stylesheet(decoded->text, sheet, context_), fetch.import_depth);
                }
                if (measurable) {
                    to_measure_.emplace_back(fetch.row, std::move(decoded->text));
                }
            }
        }
    }
    report();
}

void PageLoad::fail(ResourceFetch& fetch, std::string error) {
    ++finished_;
    record_transfer(fetch);
    page_.resources[fetch.row].error = std::move(error);
}

void PageLoad::cut_all(const std::string& error) {
    while (!active_.empty()) {
        std::unique_ptr<ResourceFetch> fetch = std::move(active_.front());
        active_.pop_front();
        fail(*fetch, error);
    }
    report();
}

// Until the request is out, libcurl's connect time-out bounds the wait; from
// then on every silence is ours to bound, as for the document.
void PageLoad::check_silences() {
    const auto now = Clock::now();
    for (auto it = active_.begin(); it != active_.end();) {
        ResourceFetch& fetch = **it;
        if (!fetch.request_sent && time_info(fetch.easy.get(), CURLINFO_PRETRANSFER_TIME_T) > 0) {
            fetch.request_sent = now;
        }
        if (fetch.request_sent) {
            const auto since = std::max(fetch.last_data, *fetch.request_sent);
            if (now - since >= options_.request_timeout) {
                std::unique_ptr<ResourceFetch> silent = std::move(*it);
                it = active_.erase(it);
                fail(*silent, "No data received from the server for " + duration_text(options_.request_timeout));
                report();
                continue;
            }
        }
        ++it;
    }
}

void PageLoad::wait_for_activity(Clock::time_point deadline) {
    const auto now = Clock::now();
    auto until = std::min(deadline, now + std::chrono::milliseconds(MAX_POLL_MS));
    for (const auto& fetch : active_) {
        if (fetch->request_sent) {
            until = std::min(until, std::max(fetch->last_data, *fetch->request_sent) + options_.request_timeout);
        }
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, MAX_POLL_MS));
    curl_multi_poll(session_.multi(), nullptr, 0, wait_ms, nullptr);
}

void PageLoad::report() {
    const std::size_t total = page_.resources.size();
    // A document that loads nothing has no page to tell of.
    if (!progress_ || total < 2) return;
    const std::size_t done = std::min(total, finished_ + 1);  // the document is loaded already
    const double share = static_cast<double>(done) / static_cast<double>(total);
    const int percentage =
        first_percentage_ + static_cast<int>(std::floor((end_percentage_ - first_percentage_) * share));
    // More resources found lowers the fraction; the bar does not go back.
    last_percentage_ = std::max(last_percentage_, std::min(percentage, end_percentage_ - 1));
    progress_(last_percentage_, "Loading page resources (" + std::to_string(done) + " of " + std::to_string(total) +
                                    ")...");
}

}  // namespace

bool is_third_party(const std::string& page_host, const std::string& resource_host) {
    return site_of(page_host) != site_of(resource_host);
}

PageResult fetch_page(HttpSession& session, const EngineOptions& options, PageDocument document,
                      const ProgressCallback& progress, int first_percentage, int end_percentage,
                      std::stop_token stop) {
    PageLoad load(session, options, progress, first_percentage, end_percentage, std::move(stop));
    return load.run(std::move(document));
}

PageDocument page_document(const Transfer& transfer, const TransferDetails& details, const std::string& url,
                           int status_code, Clock::time_point started) {
    PageDocument document;
    PageResource& row = document.row;
    row = document_row(url, status_code, details);
    // What the details do not keep, read from the transfer itself.
    row.local_port = static_cast<int>(long_info(transfer.easy(), CURLINFO_LOCAL_PORT));
    row.queued_ms = std::max(0.0, ms_between(started, transfer.done_at()) -
                                      ms_of_us(time_info(transfer.easy(), CURLINFO_TOTAL_TIME_T)));
    row.cache_control = transfer.final_header("Cache-Control");
    row.expires = transfer.final_header("Expires");
    row.etag = transfer.final_header("ETag");
    row.last_modified = transfer.final_header("Last-Modified");
    document.body = transfer.kept_body();
    document.started = started;
    return document;
}

}  // namespace quorvane
