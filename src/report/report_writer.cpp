/*
 * Writes the test report as JSON by hand, so its bytes are fixed: members in a set order, one per
 * line with the caller's line ending, and strings escaped to pure ASCII. report_json drives the
 * output. append_string decodes UTF-8 with decode_utf8 and passes each code point to
 * append_code_point, which escapes it. append_double formats every number except an exact zero
 * latency, which is written as a bare 0.
 */
#include "report/report_writer.h"

#include "core/utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace quorvane {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

void append_u_escape(std::string& out, unsigned unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

void append_code_point(std::string& out, char32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        default: break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
        out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
        append_u_escape(out, static_cast<unsigned>(cp));
    } else {
        const auto v = static_cast<unsigned>(cp - 0x10000);
        append_u_escape(out, 0xD800 + (v >> 10));
        append_u_escape(out, 0xDC00 + (v & 0x3FF));
    }
}

// A decode length of 0 marks a byte that starts no valid UTF-8 sequence.
void append_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Sequence d = decode_utf8(s, i);
        if (d.length == 0) {
            // One replacement per bad byte; resynchronise at the next byte.
            append_code_point(out, REPLACEMENT_CHARACTER);
            ++i;
        } else {
            append_code_point(out, d.code_point);
            i += d.length;
        }
    }
    out += '"';
}

// Shortest round-trip digits, laid out the way Python's repr(float) does:
// plain decimals for exponents -4..15 (always with a fraction part), exponent
// form with a signed, at least two-digit exponent otherwise.
void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity.
        out += "null";
        return;
    }
    std::array<char, 64> buf{};
    // Scientific format without a precision gives the shortest digits that read back to the same
    // double.
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                         std::chars_format::scientific);
    if (ec != std::errc{}) {
        out += "null";  // cannot happen with this buffer size
        return;
    }
    const std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));

    // sci looks like "-d.ddde+XX" or "de-XX".
    std::size_t pos = 0;
    const bool negative = sci[0] == '-';
    if (negative) ++pos;
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    // digits keeps only the significant digits, with sign and point removed: "-1.25e+02" gives
    // "125" and exponent 2.
    for (std::size_t k = pos; k < e_pos; ++k) {
        if (sci[k] != '.') digits += sci[k];
    }
    int exponent = 0;
    {
        const char* first = sci.data() + e_pos + 1;
        if (*first == '+') ++first;
        std::from_chars(first, sci.data() + sci.size(), exponent);
    }

    if (negative) out += '-';
    // Example: 1e16 prints as "1e+16" and 0.00001 as "1e-05", while 123456.0 stays "123456.0".
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        // Example: 0.0025 has digits "25" and exponent -3, so two zeros follow "0." and the result
        // is "0.0025".
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // Example: 150 has digits "15" and int_len 3, so it is padded to "150" and given ".0".
        // 3.14 has digits "314" and int_len 1, so it splits to "3.14".
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    }
}

}  // namespace

// recommendations is the last member, so it ends with a bare line ending rather than next(). An
// empty list stays on one line as [].
std::string report_json(const TestResult& result, std::string_view line_ending) {
    const SpeedMetrics& m = result.metrics;
    std::string out;
    out.reserve(512);

    const auto member = [&](std::string_view key) {
        out += "  ";
        append_string(out, key);
        out += ": ";
    };
    const auto next = [&] {
        out += ',';
        out += line_ending;
    };

    out += '{';
    out += line_ending;

    member("url");
    append_string(out, result.url);
    next();

    member("timestamp");
    append_string(out, result.timestamp);
    next();

    member("download_speed_mbps");
    append_double(out, m.download_speed_mbps);
    next();

    member("latency_ms");
    // An exact 0 means no probe connected (a measured mean never is), and the
    // report says so with a whole 0 rather than a measured-looking 0.0.
    if (m.latency_ms == 0.0) {
        out += '0';
    } else {
        append_double(out, m.latency_ms);
    }
    next();

    member("ttfb_ms");
    append_double(out, m.ttfb_ms);
    next();

    member("page_size_mb");
    append_double(out, m.page_size_mb);
    next();

    member("grade");
    append_string(out, result.grade);
    next();

    member("recommendations");
    if (result.recommendations.empty()) {
        out += "[]";
    } else {
        out += '[';
        out += line_ending;
        for (std::size_t i = 0; i < result.recommendations.size(); ++i) {
            out += "    ";
            append_string(out, result.recommendations[i]);
            // Every item but the last is followed by a comma.
            if (i + 1 < result.recommendations.size()) out += ',';
            out += line_ending;
        }
        out += "  ]";
    }
    out += line_ending;

    out += '}';
    return out;
}

}  // namespace quorvane
