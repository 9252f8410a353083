#pragma once

// Every line the audits judge by, in one table, each with the public guidance
// it follows. The audits read these names only; the README's table of audits
// quotes the same figures.

#include <cstdint>

namespace quorvane::audit_thresholds {

// --- Text compression ---------------------------------------------------------
// Lighthouse's uses-text-compression audit: responses under 1.4 KB are left
// alone, and a coding must save at least 10 % to be worth asking for.
inline constexpr std::uint64_t COMPRESSION_MIN_BYTES = 1400;
inline constexpr double COMPRESSION_MIN_SAVING_SHARE = 0.10;
// The measured estimate: zlib's default level, which servers use on the fly,
// and brotli's highest quality, which suits files compressed ahead of time.
inline constexpr int GZIP_LEVEL = 6;
inline constexpr int BROTLI_QUALITY = 11;

// --- Savings: how an opportunity is rated -------------------------------------
// Lighthouse's byte-efficiency audits: an estimated saving under 300 ms still
// passes there, from 750 ms it is poor. We show any saving as "to improve" and
// call it failed from the poor line.
inline constexpr double SAVING_FAILED_MS = 750.0;
// A saving's time is its bytes at their origin's throughput, read only from
// downloads as large and as long as the engine times its own download by:
// below that, a reading is mostly round trips and slow start, not the link.
inline constexpr std::uint64_t THROUGHPUT_MIN_BYTES = 64 * 1024;
inline constexpr double THROUGHPUT_MIN_MS = 10.0;

// --- Caching ---------------------------------------------------------------
// PageSpeed's "Leverage browser caching" rule: static files should stay fresh
// for at least a week (Lighthouse's uses-long-cache-ttl reads the same
// Cache-Control max-age and Expires, RFC 9111 section 4.2.1).
inline constexpr double CACHE_MIN_FRESHNESS_S = 7.0 * 24 * 3600;

// --- Redirects ---------------------------------------------------------------
// Lighthouse's redirects audit, "Avoid multiple page redirects": one hop (often
// http to https) is worth removing, a chain of two or more is the fault.
inline constexpr int REDIRECT_CHAIN_FAILED_HOPS = 2;

// --- Server response time ------------------------------------------------------
// Lighthouse's server-response-time audit: the document's server wait (request
// sent to first byte) should stay under 600 ms.
inline constexpr double SERVER_WAIT_MAX_MS = 600.0;

// --- Protocol ------------------------------------------------------------------
// Lighthouse's uses-http2 audit: an origin serving 6 or more requests over
// HTTP/1.x would gain from HTTP/2's multiplexing (6 is also the browsers'
// connection limit per host for HTTP/1.1).
inline constexpr int HTTP1_MIN_RESOURCES_PER_ORIGIN = 6;

// --- TLS -----------------------------------------------------------------------
// RFC 8996 deprecates TLS 1.0 and 1.1: anything older than TLS 1.2 fails.
inline constexpr int TLS_MIN_MINOR_VERSION = 2;  // TLSv1.2
// Let's Encrypt's integration guide: renew when 30 days are left; its expiry
// notices go out from 20 days. Under 14 days, automatic renewal has already
// failed more than once.
inline constexpr double CERTIFICATE_IMPROVE_DAYS = 30.0;
inline constexpr double CERTIFICATE_FAILED_DAYS = 14.0;

// --- Page weight and requests ------------------------------------------------------
// web.dev's performance budgets start from about 1.6 MB for a page that must
// load in 5 s on a mobile link; Lighthouse's total-byte-weight audit scores a
// 4 MB page at its median, the point it calls enormous.
// Sizes are binary, as the program shows them (1 MB = 1 048 576 bytes).
inline constexpr std::uint64_t PAGE_IMPROVE_BYTES = 1'677'722;  // 1.6 MB
inline constexpr std::uint64_t PAGE_FAILED_BYTES = 4 * 1'048'576;
// web.dev's image guidance: an image over 100 KB is a candidate for a modern
// format or a smaller size.
inline constexpr std::uint64_t LARGE_IMAGE_BYTES = 100 * 1024;
// The HTTP Archive's Web Almanac puts the median page near 70 requests; over
// 100 is well into its heavy end.
inline constexpr int PAGE_MAX_REQUESTS = 100;

// --- Name lookups ------------------------------------------------------------------
// Yahoo's "Best Practices for Speeding Up Your Web Site" (Reduce DNS lookups):
// a lookup typically takes 20-120 ms, and a page should spread itself over no
// more than four hosts.
inline constexpr double LOOKUP_SLOW_MS = 120.0;
inline constexpr int MAX_DISTINCT_HOSTS = 4;

}  // namespace quorvane::audit_thresholds
