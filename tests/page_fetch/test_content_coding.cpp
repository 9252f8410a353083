// Codings decoded here (libcurl's decoding stays off) and the sizes a coding
// would give a text sent without one.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "page/content_coding.h"
#include "support/http_responses.h"

namespace quorvane {
namespace {

namespace ts = quorvane::test_support;

// A window_bits of -15 makes a raw deflate stream with no zlib header, and 15 + 16 makes a gzip
// wrapper. The output is sized by deflateBound, so one deflate call with Z_FINISH ends the stream.
std::string zlib_stream(const std::string& text, int window_bits, int level) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the length actually written; the rest of the deflateBound allowance is cut off.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Both limits are 1 GiB, far above the 300000-byte text, so every case must come back whole and
// complete. The cases show that coding names ignore case and spaces, that x-gzip is an alias, that
// raw deflate is accepted as "deflate", and that two gzip members decode as one text.
TEST(DecodeContent, EveryCodingABrowserOffersComesBackWhole) {
    const std::string text = ts::filler(300000);
    struct Case {
        const char* coding;
        std::string body;
    };
    std::vector<Case> cases = {
        {"", text},
        {"identity", text},
        {"gzip", ts::gzip_encode(text)},
        {"x-gzip", ts::gzip_encode(text)},
        {" GZIP ", ts::gzip_encode(text)},
        {"deflate", ts::deflate_encode(text)},
        {"deflate", zlib_stream(text, -15, 6)},  // what some servers send as "deflate"
        {"gzip", ts::gzip_encode(text.substr(0, 1000)) + ts::gzip_encode(text.substr(1000))},  // two members
    };
    // The brotli case runs only when the test support library can encode brotli.
    if (ts::brotli_available()) cases.push_back({"br", ts::brotli_encode(text)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coding);
        // The third argument bounds the bytes kept in text. The fourth bounds the bytes decoded
        // before decoding stops, as the tests below show.
        const auto decoded = decode_content(c.body, c.coding, 1u << 30, 1u << 30);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(decoded->complete);
        EXPECT_EQ(decoded->decoded_bytes, text.size());
        EXPECT_EQ(decoded->text, text);
    }
}

// An unknown coding, or a list of codings, gives nullopt instead of the bytes passed through
// undecoded.
TEST(DecodeContent, UnknownCodingIsNotGuessed) {
    EXPECT_FALSE(decode_content("abc", "zstd", 100, 100).has_value());
    EXPECT_FALSE(decode_content("abc", "gzip, br", 100, 100).has_value());
}

// Only the first 1000 bytes are kept, yet all 100000 are decoded and counted, and complete stays
// true because the stream ended normally.
TEST(DecodeContent, KeepsOnlyTheLimitButCountsAll) {
    const std::string text = ts::filler(100000);
    const auto decoded = decode_content(ts::gzip_encode(text), "gzip", 1000, 1u << 30);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->text, text.substr(0, 1000));
    EXPECT_EQ(decoded->decoded_bytes, text.size());
    EXPECT_TRUE(decoded->complete);
}

// Every case still returns a value, with complete false. Bombs stop near the 1 MiB decode bound,
// and truncated or undecodable bodies stop where their data fails.
TEST(DecodeContent, BadOrEndlessBodiesEndBounded) {
    const std::string zeros(8u * 1024 * 1024, '\0');  // inflates a thousandfold, past the bound
    const std::string bomb = ts::gzip_encode(zeros);
    const std::string gzip_text = ts::gzip_encode(ts::filler(50000));
    struct Case {
        const char* name;
        std::string body;
        const char* coding;
    };
    std::vector<Case> cases = {
        {"bomb", bomb, "gzip"},
        {"cut short", gzip_text.substr(0, gzip_text.size() / 2), "gzip"},
        {"not gzip", "plain text, no header", "gzip"},
        {"not deflate", "plain text, no stream", "deflate"},
    };
    if (ts::brotli_available()) {
        const std::string brotli_text = ts::brotli_encode(ts::filler(50000));
        cases.push_back({"brotli cut short", brotli_text.substr(0, brotli_text.size() / 2), "br"});
        cases.push_back({"brotli bomb", ts::brotli_encode(zeros), "br"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_content(c.body, c.coding, 4096, 1024 * 1024);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_FALSE(decoded->complete);
        EXPECT_LE(decoded->text.size(), 4096u);
        // One chunk past the bound at most.
        EXPECT_LE(decoded->decoded_bytes, 1024u * 1024 + 64 * 1024);
    }
}

// gzip_size must equal the length of a real level-6 gzip stream of the same text, not an estimate.
TEST(CompressedSizes, AreTheSizesOfRealStreamsOfThatText) {
    const std::string text = ts::filler(200000);
    const std::uint64_t gzip = gzip_size(text);
    EXPECT_EQ(gzip, zlib_stream(text, 15 + 16, 6).size());  // zlib's level 6, as servers use
    const std::uint64_t brotli = brotli_size(text);
    EXPECT_GT(brotli, 0u);
    // Quality 11 beats gzip on text.
    EXPECT_LT(brotli, gzip);
    EXPECT_GT(gzip_size(""), 0u);  // a gzip stream has a header even when empty
}

// Matching ignores case and parameters. Types with +xml or +json suffixes count as text, while
// binary types and an empty type do not.
TEST(TextContentType, TheTypesACodingHelps) {
    struct Case {
        const char* type;
        bool text;
    };
    const Case cases[] = {
        {"text/html; charset=utf-8", true}, {"TEXT/CSS", true},           {"application/javascript", true},
        {"text/javascript", true},          {"application/json", true},   {"application/ld+json", true},
        {"image/svg+xml", true},            {"application/xml", true},    {"application/atom+xml", true},
        {"image/png", false},               {"font/woff2", false},        {"application/octet-stream", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(is_text_content_type(c.type), c.text);
    }
}

}  // namespace
}  // namespace quorvane
