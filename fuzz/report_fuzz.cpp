// Whatever text a result holds (a server's header, a typed URL), the report
// must be pure ASCII JSON that reads back to the same strings and numbers.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "report/report_writer.h"

namespace {

// Uses the library's own check: dump throws on text that is not valid UTF-8.
bool is_valid_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

void check_string(const nlohmann::json& value, const std::string& original) {
    if (!value.is_string()) std::abort();
    // Only text that is valid UTF-8 must read back unchanged; any other text need only come back
    // as some string.
    if (is_valid_utf8(original) && value.get<std::string>() != original) std::abort();
}

void check_number(const nlohmann::json& value, double original) {
    // JSON has no form for NaN or infinity, so these must come back as null. Every finite number
    // must read back exactly equal.
    if (std::isnan(original) || std::isinf(original)) {
        if (!value.is_null()) std::abort();
        return;
    }
    if (!value.is_number() || value.get<double>() != original) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 32 bytes give four doubles; the rest, split at NUL bytes, the texts.
    double numbers[4] = {};
    // Input shorter than 32 bytes fills only the leading doubles; the rest stay 0.
    const std::size_t number_bytes = std::min(size, sizeof numbers);
    std::memcpy(numbers, data, number_bytes);
    std::vector<std::string> texts;
    std::string current;
    for (std::size_t i = number_bytes; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // The last piece is kept even when empty, so N NUL bytes give N+1 texts: "a\0b" gives "a" and
    // "b".
    texts.push_back(current);
    while (texts.size() < 3) texts.emplace_back();

    quorvane::SpeedMetrics metrics;
    metrics.download_speed_mbps = numbers[0];
    metrics.latency_ms = numbers[1];
    metrics.ttfb_ms = numbers[2];
    metrics.page_size_mb = numbers[3];
    // Texts past the first three become the recommendations, which may be none.
    const std::vector<std::string> recommendations(texts.begin() + 3, texts.end());
    const quorvane::TestResult result(texts[0], texts[1], std::nullopt, 200, metrics, texts[2], "#FFFFFF", "",
                                      recommendations);

    const std::string report = quorvane::report_json(result);
    // Only printable ASCII and newlines may appear, so every other byte must have been escaped.
    for (unsigned char c : report) {
        if (c > 0x7E || (c < 0x20 && c != '\n')) std::abort();
    }
    const auto parsed = nlohmann::json::parse(report);  // throws (and so crashes) on invalid JSON
    // Eight members, exactly the eight read below, so the writer may add none.
    if (!parsed.is_object() || parsed.size() != 8) std::abort();
    check_string(parsed["url"], texts[0]);
    check_string(parsed["timestamp"], texts[1]);
    check_string(parsed["grade"], texts[2]);
    check_number(parsed["download_speed_mbps"], numbers[0]);
    check_number(parsed["latency_ms"], numbers[1]);
    check_number(parsed["ttfb_ms"], numbers[2]);
    check_number(parsed["page_size_mb"], numbers[3]);
    const auto& lines = parsed["recommendations"];
    if (!lines.is_array() || lines.size() != recommendations.size()) std::abort();
    for (std::size_t i = 0; i < recommendations.size(); ++i) check_string(lines[i], recommendations[i]);
    return 0;
}
