#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/describe.h"

namespace quorvane {

// Knobs of the engine. The defaults are the program's own constants and the
// application never changes them; tests use them to run the whole road
// (lookup, probes, TLS, GET) against servers on loopback ports.
struct EngineOptions {
    // TCP connect probes. 0: the port the GET uses (the URL's own, else 443
    // for https and 80 for http); tests point the probes elsewhere.
    int probe_port = 0;
    std::chrono::milliseconds probe_timeout{3000};
    std::chrono::milliseconds probe_pause{100};

    // Bound on the stand-alone name lookup; the resolver normally gives up sooner.
    std::chrono::milliseconds lookup_timeout{30000};

    // The GET: connection set-up and every wait for data (not the whole transfer).
    std::chrono::milliseconds request_timeout{30000};
    int connect_retries = 2;
    // Open a new connection for every test and keep none for the next
    // (the command line's repeated runs each measure a cold connection).
    bool fresh_connection = false;
    long max_redirects = 10;
    // A bound on the whole test, lookup to last byte; none by default (the
    // window has its Cancel, the command line its --max-time).
    std::optional<std::chrono::milliseconds> max_test_time;

    // Empty: the system's CA store.
    std::string ca_file;
    // libcurl CURLOPT_CONNECT_TO entries ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT").
    std::vector<std::string> connect_to;
    // libcurl CURLOPT_RESOLVE entries ("HOST:PORT:ADDRESS").
    std::vector<std::string> resolve;

    // Connection pool: distinct hosts kept, and connections per host.
    long pool_hosts = 20;
    long pool_connections_per_host = 50;

    // The page an HTML document loads, fetched after it. Each bound, when
    // reached, is named in the page's cut_off.
    bool document_only = false;
    int page_max_resources = 300;  // besides the document
    std::uint64_t page_max_body_bytes = 100ull * 1024 * 1024;
    std::chrono::milliseconds page_timeout{60000};
    // A browser's limit for HTTP/1.1; HTTP/2 multiplexes on one connection.
    long page_connections_per_host = 6;
    // Brotli's best quality takes about half a second for 300 KiB of script:
    // past this much of it, the page's uncompressed text is sized with gzip alone.
    std::chrono::milliseconds page_brotli_budget{2000};

    friend bool operator==(const EngineOptions&, const EngineOptions&) = default;
};

QUORVANE_DESCRIBE(EngineOptions) {
    QUORVANE_FIELD(probe_port);
    QUORVANE_FIELD(probe_timeout);
    QUORVANE_FIELD(probe_pause);
    QUORVANE_FIELD(lookup_timeout);
    QUORVANE_FIELD(request_timeout);
    QUORVANE_FIELD(connect_retries);
    QUORVANE_FIELD(fresh_connection);
    QUORVANE_FIELD(max_redirects);
    QUORVANE_FIELD(max_test_time);
    QUORVANE_FIELD(ca_file);
    QUORVANE_FIELD(connect_to, URL_TEXT);
    QUORVANE_FIELD(resolve, URL_TEXT);
    QUORVANE_FIELD(pool_hosts);
    QUORVANE_FIELD(pool_connections_per_host);
    QUORVANE_FIELD(document_only);
    QUORVANE_FIELD(page_max_resources);
    QUORVANE_FIELD(page_max_body_bytes);
    QUORVANE_FIELD(page_timeout);
    QUORVANE_FIELD(page_connections_per_host);
    QUORVANE_FIELD(page_brotli_budget);
}

}  // namespace quorvane
