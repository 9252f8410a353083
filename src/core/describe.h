#pragma once

// How a record names its fields, once, beside the record. A description is a
// function that hands each field with its name to a visitor:
//
//     QUORVANE_DESCRIBE(SpeedMetrics) {
//         QUORVANE_FIELD(download_speed_mbps);
//         QUORVANE_FIELD(url, URL_TEXT);  // with the bound a reader holds it to
//     }
//
// Every serialisation (core/record_json.h) walks the description, so a field
// added to a record and its description travels everywhere at once. This
// header needs no JSON library, so the records stay light to include.

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvane {

// The most a reader accepts for one field. A writer is the engine of the same
// build; the bounds are what it can produce, so anything beyond is garbage
// (a broken helper, a damaged file) and is refused before it reaches a view.
struct Bound {
    std::size_t text_bytes;
    std::size_t items;
};

// libcurl keeps a response's headers to 300 KiB in all, so no header value
// (nor a reason phrase) is longer.
inline constexpr std::size_t HEADER_TEXT_BYTES = 300 * 1024;
// libcurl refuses a URL (and any string option) longer than this.
inline constexpr std::size_t URL_TEXT_BYTES = 8'000'000;
// A list of the engine's own making: a handful of entries.
inline constexpr std::size_t LIST_ITEMS = 64;

inline constexpr Bound HEADER_TEXT{HEADER_TEXT_BYTES, LIST_ITEMS};
inline constexpr Bound URL_TEXT{URL_TEXT_BYTES, LIST_ITEMS};

// A name for each value of an enumeration, written where the enumeration is:
//     QUORVANE_ENUM_NAMES(ResourceType, {ResourceType::document, "document"}, ...);
template <typename Enum>
struct EnumName {
    Enum value;
    std::string_view name;
};

}  // namespace quorvane

// Opens the description of `Type`. Inside, `record` is the record (const or
// not) and `field(name, member[, bound])` the visitor.
#define QUORVANE_DESCRIBE(Type)                                                     \
    constexpr bool is_described(const Type*) { return true; }                       \
    template <typename Self_, typename Visit_>                                      \
        requires std::same_as<std::remove_const_t<Self_>, Type>                     \
    constexpr void describe(Self_& record, Visit_&& field)

#define QUORVANE_FIELD(name, ...) field(#name, record.name __VA_OPT__(, ) __VA_ARGS__)

#define QUORVANE_ENUM_NAMES(Enum, ...)                                              \
    constexpr auto enum_names(const Enum*) {                                        \
        return std::to_array<::quorvane::EnumName<Enum>>({__VA_ARGS__});            \
    }
