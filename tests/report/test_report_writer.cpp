#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using nlohmann::ordered_json;

// Every result shares the same timestamp, grade and other fixed fields; only url, metrics and
// recommendations vary per call.
TestResult make_result(std::string url = "https://example.com/", SpeedMetrics metrics = {},
                       std::vector<std::string> recommendations = {}) {
    return TestResult(std::move(url), "2024-03-15 14:30:05", "93.184.216.34", 200, metrics, "B",
                      "#6366F1", "nginx", std::move(recommendations));
}

// The value text of the member written on the line "  \"key\": value[,]".
std::string member_value(const std::string& json, const std::string& key) {
    // The prefix needs a newline and exactly two spaces, so only top-level members match and
    // recommendation lines, at four spaces, never do; e.g. the line   "ttfb_ms": 4.0, gives 4.0.
    // Callers pass "\n" endings, since with "\r\n" the \r would stay in the value.
    const std::string prefix = "\n  \"" + key + "\": ";
    const auto start = json.find(prefix);
    // A readable placeholder rather than an empty string, so a missing member fails the comparison
    // with its name shown.
    if (start == std::string::npos) return "<missing " + key + ">";
    const auto value_start = start + prefix.size();
    auto end = json.find('\n', value_start);
    std::string value = json.substr(value_start, end - value_start);
    if (!value.empty() && value.back() == ',') value.pop_back();
    return value;
}

bool is_pure_ascii(const std::string& s) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Only printable ASCII plus \n and \r pass; tab, DEL (0x7F) and every byte from 0x80 up
        // fail, so any gap in the writer's escaping shows.
        if (b > 0x7E || (b < 0x20 && b != '\n' && b != '\r')) return false;
    }
    return true;
}

// True when nlohmann accepts the bytes as UTF-8 (its strict dump refuses anything else).
bool is_valid_utf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// --- Whole documents -------------------------------------------------------

TEST(ReportLayout, FullResultIsWrittenExactly) {
    SpeedMetrics m;
    m.download_speed_mbps = 3.25;
    m.upload_speed_mbps = 7.0;
    m.latency_ms = 45.5;
    m.jitter_ms = 2.0;
    m.dns_time_ms = 11.0;
    m.connect_time_ms = 80.0;
    m.ttfb_ms = 120.0;
    m.total_time_ms = 300.0;
    m.page_size_mb = 100.0 / 1048576.0;
    const TestResult result = make_result(
        "https://example.com/", m,
        {"\u26a1 Consider upgrading hosting or using a CDN", "\U0001F30D Use a CDN to reduce global latency"});

    // Upload, jitter, DNS, connect and total times are set but absent from the output: only the
    // four metrics shown are written. 100 / 1048576 = 9.5367431640625e-05 is below 0.0001, hence
    // the exponent form, and the code point above U+FFFF is written as a surrogate pair.
    const std::string expected = R"json({
  "url": "https://example.com/",
  "timestamp": "2024-03-15 14:30:05",
  "download_speed_mbps": 3.25,
  "latency_ms": 45.5,
  "ttfb_ms": 120.0,
  "page_size_mb": 9.5367431640625e-05,
  "grade": "B",
  "recommendations": [
    "\u26a1 Consider upgrading hosting or using a CDN",
    "\ud83c\udf0d Use a CDN to reduce global latency"
  ]
})json";
    EXPECT_EQ(report_json(result, "\n"), expected);
}

TEST(ReportLayout, EmptyRecommendationsStayOnOneLine) {
    SpeedMetrics m;
    m.download_speed_mbps = 0.5;
    m.latency_ms = 12.0;
    m.ttfb_ms = 1000.0;
    m.page_size_mb = 1.0;
    const std::string expected = R"json({
  "url": "http://a.b/",
  "timestamp": "2024-03-15 14:30:05",
  "download_speed_mbps": 0.5,
  "latency_ms": 12.0,
  "ttfb_ms": 1000.0,
  "page_size_mb": 1.0,
  "grade": "B",
  "recommendations": []
})json";
    EXPECT_EQ(report_json(make_result("http://a.b/", m), "\n"), expected);
}

TEST(ReportLayout, CrLfEndsEveryLineButTheLast) {
    SpeedMetrics m;
    m.download_speed_mbps = 2.0;
    m.latency_ms = 30.25;
    m.ttfb_ms = 4.0;
    m.page_size_mb = 0.25;
    const TestResult one = make_result("https://x.org/", m, {"first", "second"});
    EXPECT_EQ(report_json(one, "\r\n"),
              "{\r\n"
              "  \"url\": \"https://x.org/\",\r\n"
              "  \"timestamp\": \"2024-03-15 14:30:05\",\r\n"
              "  \"download_speed_mbps\": 2.0,\r\n"
              "  \"latency_ms\": 30.25,\r\n"
              "  \"ttfb_ms\": 4.0,\r\n"
              "  \"page_size_mb\": 0.25,\r\n"
              "  \"grade\": \"B\",\r\n"
              "  \"recommendations\": [\r\n"
              "    \"first\",\r\n"
              "    \"second\"\r\n"
              "  ]\r\n"
              "}");

    const std::string empty = report_json(make_result("https://x.org/", m), "\r\n");
    EXPECT_NE(empty.find("  \"recommendations\": []\r\n}"), std::string::npos) << empty;
    // The last character is the brace itself, with no line ending after it.
    EXPECT_EQ(empty.back(), '}');
}

TEST(ReportLayout, DefaultLineEndingIsThePlatforms) {
    const TestResult r = make_result("https://x.org/", {}, {"a"});
    EXPECT_EQ(report_json(r), report_json(r, PLATFORM_LINE_ENDING));
#ifdef _WIN32
    EXPECT_EQ(PLATFORM_LINE_ENDING, "\r\n");
#else
    EXPECT_EQ(PLATFORM_LINE_ENDING, "\n");
#endif
}

TEST(ReportLayout, SingleRecommendationHasNoTrailingComma) {
    const std::string json = report_json(make_result("u", {}, {"only"}), "\n");
    EXPECT_NE(json.find("  \"recommendations\": [\n    \"only\"\n  ]\n}"), std::string::npos) << json;
}

// --- Numbers -----------------------------------------------------------------

struct NumberCase {
    double value;
    const char* text;
};

class NumberForm : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberForm, EveryNumberMemberUsesTheShortestLayout) {
    const NumberCase& c = GetParam();
    SpeedMetrics m;
    m.download_speed_mbps = c.value;
    m.ttfb_ms = c.value;
    m.page_size_mb = c.value;
    // A latency of 0 is written as the integer 0, so the zero case sets latency to 1.0 and skips
    // checking it.
    m.latency_ms = c.value == 0.0 ? 1.0 : c.value;  // 0 has its own rule
    const std::string json = report_json(make_result("u", m), "\n");
    EXPECT_EQ(member_value(json, "download_speed_mbps"), c.text);
    EXPECT_EQ(member_value(json, "ttfb_ms"), c.text);
    EXPECT_EQ(member_value(json, "page_size_mb"), c.text);
    if (c.value != 0.0) {
        EXPECT_EQ(member_value(json, "latency_ms"), c.text);
    }
}

// Plain form holds from 0.0001 up to just below 1e16 and always keeps a fraction (1e15 is written
// 1000000000000000.0). Smaller or larger magnitudes use an exponent of at least two digits (1e-05,
// 1e+16), and -0.0 keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberForm,
    ::testing::Values(NumberCase{0.0, "0.0"}, NumberCase{-0.0, "-0.0"}, NumberCase{12.0, "12.0"},
                      NumberCase{3.25, "3.25"}, NumberCase{0.5, "0.5"}, NumberCase{-1.5, "-1.5"},
                      NumberCase{100.0, "100.0"}, NumberCase{0.0001, "0.0001"},
                      NumberCase{0.00012345, "0.00012345"},
                      NumberCase{9.5367431640625e-05, "9.5367431640625e-05"},
                      NumberCase{1e-5, "1e-05"}, NumberCase{-2.5e-7, "-2.5e-07"},
                      NumberCase{1e15, "1000000000000000.0"},
                      NumberCase{9999999999999998.0, "9999999999999998.0"},
                      NumberCase{1e16, "1e+16"}, NumberCase{1.23e20, "1.23e+20"},
                      NumberCase{1.5e300, "1.5e+300"}, NumberCase{5e-324, "5e-324"},
                      NumberCase{2.2250738585072014e-308, "2.2250738585072014e-308"},
                      NumberCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                      NumberCase{0.1 + 0.2, "0.30000000000000004"},
                      NumberCase{123456789.123, "123456789.123"},
                      NumberCase{1234.5, "1234.5"}));

TEST(NumberForm, NonFiniteValuesBecomeNull) {
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        SpeedMetrics m;
        m.download_speed_mbps = v;
        m.latency_ms = v;
        m.ttfb_ms = v;
        m.page_size_mb = v;
        const std::string json = report_json(make_result("u", m), "\n");
        for (const char* key : {"download_speed_mbps", "latency_ms", "ttfb_ms", "page_size_mb"}) {
            EXPECT_EQ(member_value(json, key), "null") << key << " for " << v;
        }
        // Each null must leave the document valid JSON, which NaN or Infinity text would not be.
        EXPECT_TRUE(ordered_json::accept(json)) << json;
    }
}

// Checks, against printf and strtod, that the text reads back to the same double,
// that no shorter digit string would, and that the layout follows the exponent rules.
void expect_shortest_layout(double v) {
    SpeedMetrics m;
    m.ttfb_ms = v;
    const std::string text = member_value(report_json(make_result("u", m), "\n"), "ttfb_ms");

    // Plain form: an optional minus, an integer part without leading zeros, a point, and a
    // fraction that is either 0 or ends in a nonzero digit. Exponent form: one nonzero leading
    // digit, an optional fraction ending in a nonzero digit, and a signed exponent of two or three
    // digits with no needless leading zero.
    static const std::regex plain(R"(-?(0|[1-9][0-9]*)\.(0|[0-9]*[1-9]))");
    static const std::regex exponent(R"(-?[1-9](\.[0-9]*[1-9])?e[+-](0[1-9]|[1-9][0-9]{1,2}))");
    const double magnitude = std::fabs(v);
    // Zero counts as plain, and so does any magnitude in [0.0001, 1e16), the same border the table
    // shows.
    const bool wants_plain = magnitude == 0.0 || (magnitude >= 0.0001 && magnitude < 1e16);
    ASSERT_TRUE(std::regex_match(text, wants_plain ? plain : exponent)) << text << " for " << v;

    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    ASSERT_EQ(*end, '\0') << text;
    // Comparing bit patterns, not values, also tells -0.0 from 0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;

    std::string digits;
    // Gathers the mantissa's digits, leaving out sign, point and exponent; the significant count
    // drops leading and trailing zeros and counts 1 when all digits are zero.
    for (const char ch : text.substr(0, text.find('e'))) {
        if (ch >= '0' && ch <= '9') digits += ch;
    }
    const auto first = digits.find_first_not_of('0');
    const auto last = digits.find_last_not_of('0');
    const int significant = first == std::string::npos ? 1 : static_cast<int>(last - first + 1);
    if (significant > 1) {
        char shorter[64];
        // %.*e with precision significant - 2 prints one digit fewer; if that still read back to
        // v, the written text was longer than needed. E.g. 0.30000000000000004 has 17 significant
        // digits, and the 16-digit 3.000000000000000e-01 reads back as 0.3, not v.
        std::snprintf(shorter, sizeof shorter, "%.*e", significant - 2, v);
        EXPECT_NE(std::strtod(shorter, nullptr), v) << text << " is not the shortest; " << shorter << " is";
    }
}

TEST(NumberForm, RandomDoublesReadBackExactlyInTheShortestLayout) {
    // A fixed seed keeps any failure reproducible.
    std::mt19937_64 rng(20240315);
    std::uniform_real_distribution<double> log_magnitude(-8.0, 20.0);
    for (int i = 0; i < 20000; ++i) {
        // Random 64-bit patterns reach every exponent, subnormals included; NaN and infinities are
        // skipped, as they have their own test.
        const double from_bits = std::bit_cast<double>(rng());
        if (std::isfinite(from_bits)) expect_shortest_layout(from_bits);
        // Values near the plain/exponent borders, where the layout switches.
        expect_shortest_layout(std::pow(10.0, log_magnitude(rng)));
        // Stops after the first fatal failure instead of repeating it across all 20000 rounds.
        if (HasFatalFailure()) return;
    }
}

TEST(ReportValues, LatencyZeroMeansNoProbeAndIsWrittenWhole) {
    SpeedMetrics m;
    const std::string none = report_json(make_result("u", m), "\n");
    EXPECT_EQ(member_value(none, "latency_ms"), "0");
    // The other zeros are plain measured values and keep their fraction.
    EXPECT_EQ(member_value(none, "download_speed_mbps"), "0.0");
    EXPECT_EQ(member_value(none, "ttfb_ms"), "0.0");
    EXPECT_EQ(member_value(none, "page_size_mb"), "0.0");

    // The smallest subnormal is not zero, so latency follows the shortest-layout rule again.
    m.latency_ms = 5e-324;
    EXPECT_EQ(member_value(report_json(make_result("u", m), "\n"), "latency_ms"), "5e-324");
    m.latency_ms = 1.0;
    EXPECT_EQ(member_value(report_json(make_result("u", m), "\n"), "latency_ms"), "1.0");
}

// --- Strings -----------------------------------------------------------------

struct EscapeCase {
    const char* name;
    std::string input;
    const char* written;  // between the quotes
};

class StringEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscape, IsWrittenAsPureAsciiJson) {
    const EscapeCase& c = GetParam();
    // The input goes in both as the url and as the only recommendation, so top-level and array
    // strings are both checked; the array line must sit at four spaces between newlines.
    const TestResult r = make_result(c.input, {}, {c.input});
    const std::string json = report_json(r, "\n");
    const std::string quoted = std::string("\"") + c.written + "\"";
    EXPECT_EQ(member_value(json, "url"), quoted);
    EXPECT_NE(json.find("\n    " + quoted + "\n  ]"), std::string::npos) << json;
    EXPECT_TRUE(is_pure_ascii(json)) << json;
    EXPECT_TRUE(ordered_json::accept(json)) << json;
}

const EscapeCase kEscapes[] = {
    {"plain", "https://example.com/a?b=c&d=e#f", "https://example.com/a?b=c&d=e#f"},
    {"space_and_tilde", " ~", " ~"},
    {"empty", "", ""},
    {"quote", "say \"hi\"", R"(say \"hi\")"},
    {"backslash", "C:\\dir\\", R"(C:\\dir\\)"},
    {"slash_unescaped", "a/b/", "a/b/"},
    {"newline", "a\nb", R"(a\nb)"},
    {"carriage_return", "a\rb", R"(a\rb)"},
    {"tab", "a\tb", R"(a\tb)"},
    {"backspace", "a\bb", R"(a\bb)"},
    {"form_feed", "a\fb", R"(a\fb)"},
    {"nul", std::string("a\0b", 3), R"(a\u0000b)"},
    {"ctrl_01", "\x01", R"(\u0001)"},
    {"ctrl_0b", "\x0b", R"(\u000b)"},
    {"ctrl_1f", "\x1f", R"(\u001f)"},
    {"del_7f", "\x7f", R"(\u007f)"},
    {"e_acute", "caf\xc3\xa9", R"(caf\u00e9)"},
    {"u0080", "\xc2\x80", R"(\u0080)"},
    {"u07ff", "\xdf\xbf", R"(\u07ff)"},
    {"u0800", "\xe0\xa0\x80", R"(\u0800)"},
    {"high_voltage", "\xe2\x9a\xa1 fast", R"(\u26a1 fast)"},
    {"replacement_char_itself", "\xef\xbf\xbd", R"(\ufffd)"},
    {"uffff", "\xef\xbf\xbf", R"(\uffff)"},
    {"globe", "\xf0\x9f\x8c\x8d", R"(\ud83c\udf0d)"},
    {"u10000", "\xf0\x90\x80\x80", R"(\ud800\udc00)"},
    {"u10ffff", "\xf4\x8f\xbf\xbf", R"(\udbff\udfff)"},
    {"lone_continuation", "a\x80z", R"(a\ufffdz)"},
    {"byte_ff", "\xff", R"(\ufffd)"},
    {"byte_fe_fe", "\xfe\xfe", R"(\ufffd\ufffd)"},
    {"lead_then_ascii", "\xc3" "A", R"(\ufffdA)"},
    {"truncated_3_byte", "\xe2\x9a" "x", R"(\ufffd\ufffdx)"},
    {"truncated_4_byte_at_end", "\xf0\x9f\x8c", R"(\ufffd\ufffd\ufffd)"},
    {"lead_at_end", "ok\xe2", R"(ok\ufffd)"},
    {"overlong_slash_2", "\xc0\xaf", R"(\ufffd\ufffd)"},
    {"overlong_c1", "\xc1\xbf", R"(\ufffd\ufffd)"},
    {"overlong_slash_3", "\xe0\x80\xaf", R"(\ufffd\ufffd\ufffd)"},
    {"overlong_slash_4", "\xf0\x80\x80\xaf", R"(\ufffd\ufffd\ufffd\ufffd)"},
    {"surrogate_d800", "\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
    {"surrogate_dfff", "\xed\xbf\xbf", R"(\ufffd\ufffd\ufffd)"},
    {"above_10ffff", "\xf4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
    {"lead_f5", "\xf5\x80\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
    {"valid_after_invalid", "a\xc3\xa9\xff" "b\xe2\x9a\xa1", R"(a\u00e9\ufffdb\u26a1)"},
};

INSTANTIATE_TEST_SUITE_P(Table, StringEscape, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds byte strings from a mix of ASCII, well-formed sequences of any length,
// and stray, cut-off or out-of-range bytes.
std::string random_text(std::mt19937& rng) {
    // Up to 8 pieces. Kind 0 (one in five) adds an ASCII byte, controls and DEL included, and kind
    // 1 adds a well-formed sequence. Kinds 2 to 4 add a byte with the top bit set, which may be a
    // stray continuation, a lead without its tail, or a byte never valid in UTF-8.
    std::uniform_int_distribution<int> pieces(0, 8);
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::uint32_t> code_point(0x80, 0x10FFFF);
    std::string s;
    for (int n = pieces(rng); n > 0; --n) {
        switch (kind(rng)) {
            case 0: s += static_cast<char>(byte(rng) & 0x7F); break;
            case 1: {
                std::uint32_t cp = code_point(rng);
                // Surrogates cannot be encoded in valid UTF-8, so they are moved to the next valid
                // code point, U+E000.
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE000;
                // Lead byte by sequence length, then continuation bytes of six bits each, the last
                // one added below for every length; e.g. U+00E9 gives C3 A9 and U+10000 gives F0
                // 90 80 80.
                if (cp < 0x800) {
                    s += static_cast<char>(0xC0 | (cp >> 6));
                } else if (cp < 0x10000) {
                    s += static_cast<char>(0xE0 | (cp >> 12));
                    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                } else {
                    s += static_cast<char>(0xF0 | (cp >> 18));
                    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                }
                s += static_cast<char>(0x80 | (cp & 0x3F));
                break;
            }
            default: s += static_cast<char>(byte(rng) | 0x80); break;
        }
    }
    return s;
}

TEST(StringEscape, AnyBytesGiveParsableAsciiAndValidTextSurvivesUnchanged) {
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        const std::string input = random_text(rng);
        const std::string json = report_json(make_result(input), "\n");
        ASSERT_TRUE(is_pure_ascii(json)) << json;
        ordered_json parsed;
        ASSERT_NO_THROW(parsed = ordered_json::parse(json)) << json;
        const auto url = parsed["url"].get<std::string>();
        ASSERT_TRUE(is_valid_utf8(url));
        // Valid input must decode back unchanged, and input with any bad byte must show at least
        // one replacement escape.
        if (is_valid_utf8(input)) {
            ASSERT_EQ(url, input) << json;
        } else {
            ASSERT_NE(json.find("\\ufffd"), std::string::npos) << json;
        }
    }
}

// --- Read back by a JSON parser -------------------------------------------------

TEST(ReportRoundTrip, ParserReadsBackTheSameValuesInOrder) {
    struct Case {
        std::string url;
        SpeedMetrics metrics;
        std::string grade;
        std::vector<std::string> recommendations;
    };
    SpeedMetrics fast;
    fast.download_speed_mbps = 487.31234567891234;
    fast.latency_ms = 3.0000000000000004;
    fast.ttfb_ms = 15.625;
    fast.page_size_mb = 2.384185791015625;
    SpeedMetrics slow;
    slow.download_speed_mbps = 0.0012;
    slow.latency_ms = 0.0;
    slow.ttfb_ms = 30000.5;
    slow.page_size_mb = 9.5367431640625e-05;
    SpeedMetrics odd;
    odd.download_speed_mbps = 1e300;
    odd.latency_ms = 5e-324;
    odd.ttfb_ms = 0.1 + 0.2;
    odd.page_size_mb = 1e15;

    // Three cases cover fast and slow values, odd doubles (1e300, the smallest subnormal, 0.1 +
    // 0.2) and strings with non-ASCII, quotes, backslashes, controls and an empty recommendation;
    // each is written with both line endings.
    const std::vector<Case> cases = {
        {"https://example.com/", fast, "A+", {}},
        {"http://\xc3\xbc" "ber.example/p\xc3\xa4th?q=\"1\"&r=\\2", slow, "F",
         {"\u26a1 Consider upgrading hosting or using a CDN",
          "\U0001F30D Use a CDN to reduce global latency", "tab\there\nnewline", "", "\x01\x7f/"}},
        {"https://x.test/", odd, "C", {"\U0001F4E6 one"}},
    };

    for (const Case& c : cases) {
        for (const std::string_view ending : {"\n", "\r\n"}) {
            const TestResult r(c.url, "2024-03-15 14:30:05", "Unknown", 404, c.metrics, c.grade,
                               "#EF4444", "Apache", c.recommendations);
            const std::string json = report_json(r, ending);
            ASSERT_TRUE(is_pure_ascii(json)) << json;
            const ordered_json parsed = ordered_json::parse(json);

            std::vector<std::string> keys;
            for (const auto& item : parsed.items()) keys.push_back(item.key());
            // Member order is part of the format, and ordered_json keeps the order it read.
            EXPECT_EQ(keys, (std::vector<std::string>{"url", "timestamp", "download_speed_mbps", "latency_ms",
                                                      "ttfb_ms", "page_size_mb", "grade", "recommendations"}));

            EXPECT_EQ(parsed["url"].get<std::string>(), c.url);
            EXPECT_EQ(parsed["timestamp"].get<std::string>(), "2024-03-15 14:30:05");
            // Exact equality: the shortest text must still parse back to the identical double.
            EXPECT_EQ(parsed["download_speed_mbps"].get<double>(), c.metrics.download_speed_mbps);
            EXPECT_EQ(parsed["latency_ms"].get<double>(), c.metrics.latency_ms);
            EXPECT_EQ(parsed["ttfb_ms"].get<double>(), c.metrics.ttfb_ms);
            EXPECT_EQ(parsed["page_size_mb"].get<double>(), c.metrics.page_size_mb);
            EXPECT_EQ(parsed["grade"].get<std::string>(), c.grade);
            EXPECT_EQ(parsed["recommendations"].get<std::vector<std::string>>(), c.recommendations);
            EXPECT_TRUE(parsed["download_speed_mbps"].is_number_float());
            // Only a zero latency is written as an integer, matching the earlier "0" rule;
            // download is always a float.
            EXPECT_EQ(parsed["latency_ms"].is_number_integer(), c.metrics.latency_ms == 0.0);
        }
    }
}

}  // namespace
}  // namespace quorvane
