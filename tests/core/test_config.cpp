#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/config.h"

namespace quorvane {
namespace {

// Every drawing parses these texts as colours: a typo would paint black.
TEST(Config, EveryPaletteColourIsANumberSignAndUpperCaseHexDigits) {
    const std::regex rgb("#[0-9A-F]{6}");
    const std::regex rgba("#[0-9A-F]{8}");
    for (const auto& entry : Config::COLORS) {
        SCOPED_TRACE(std::string(entry.key));
        const std::string colour(entry.colour);
        EXPECT_TRUE(std::regex_match(colour, entry.key == "shadow" ? rgba : rgb)) << colour;
    }
}

TEST(Config, PaletteKeysAreUnique) {
    for (std::size_t i = 0; i < Config::COLORS.size(); ++i) {
        for (std::size_t j = i + 1; j < Config::COLORS.size(); ++j) {
            EXPECT_NE(Config::COLORS[i].key, Config::COLORS[j].key);
        }
    }
}

}  // namespace
}  // namespace quorvane
