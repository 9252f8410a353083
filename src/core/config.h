#pragma once

#include <array>
#include <string_view>

#include "core/version.h"

namespace quorvane {

struct PaletteEntry {
    std::string_view key;
    std::string_view colour;
};

// Fixed identity and palette of the program; never instantiated.
struct Config {
    Config() = delete;

    static constexpr std::string_view APP_NAME = "Quorvane";
    static constexpr std::string_view APP_VERSION = PROJECT_VERSION_TEXT;

    static constexpr std::array<PaletteEntry, 14> COLORS{{
        {"bg_primary", "#FFFFFF"},
        {"bg_secondary", "#F8F9FA"},
        {"bg_card", "#FFFFFF"},
        {"accent_primary", "#2563EB"},
        {"accent_secondary", "#3B82F6"},
        {"accent_success", "#10B981"},
        {"accent_warning", "#F59E0B"},
        {"accent_error", "#EF4444"},
        {"accent_info", "#6366F1"},
        {"text_primary", "#111827"},
        {"text_secondary", "#6B7280"},
        {"text_light", "#9CA3AF"},
        {"border", "#E5E7EB"},
        {"shadow", "#00000010"},
    }};

    // Palette look-up. consteval, so a misspelt key fails to compile instead of
    // drawing in a wrong colour at run time.
    static consteval std::string_view color(std::string_view key) {
        for (const auto& entry : COLORS) {
            if (entry.key == key) return entry.colour;
        }
        throw "unknown palette key";  // not a constant expression: compile error
    }
};

}  // namespace quorvane
