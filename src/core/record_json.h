#pragma once

// Records to JSON values and back, derived from their descriptions
// (core/describe.h): one member per described field, named as the field;
// enumerations as their names, durations as whole milliseconds, an empty
// optional as null. `nlohmann::json j = result;` and `j.get<TestResult>()`
// work for every described record (an enumeration on its own is written by
// name_of, since nlohmann would write its number).
//
// Reading is strict about what it takes and lenient about what is missing:
// a member of the wrong kind, a number out of the field's range, a text or
// list beyond the field's bound, or an unknown enumeration name is refused
// with DescriptionError; a member that is absent (written before the field
// existed) leaves the field at its default; members it does not know are
// ignored. Writing refuses a number that is not finite, since JSON has none.

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/describe.h"
#include "core/engine_options.h"
#include "core/page_records.h"
#include "core/records.h"

namespace quorvane {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
concept Described = requires(const T* record) {
    { is_described(record) } -> std::same_as<bool>;
};

template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires(const T* value) { enum_names(value); };

template <typename Json>
concept JsonValue = nlohmann::detail::is_basic_json<Json>::value;

// A record to fill when reading: its default, or for a record without one
// (TestResult) a value whose every field reading overwrites.
template <typename T>
struct BlankRecord {
    static T make() { return T{}; }
};
template <>
struct BlankRecord<TestResult> {
    static TestResult make() { return TestResult("", "", "", 0, {}, "", ""); }
};

namespace record_json_detail {

[[noreturn]] inline void refuse(std::string_view name, const std::string& why) {
    throw DescriptionError(std::string(name) + ": " + why);
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsDuration : std::false_type {};
template <typename Rep, typename Period>
struct IsDuration<std::chrono::duration<Rep, Period>> : std::true_type {};

template <typename Json, typename T>
Json write(const T& value, std::string_view name);

template <typename Json, Described T>
Json write_record(const T& record) {
    Json out = Json::object();
    describe(record, [&out](std::string_view name, const auto& member, Bound = HEADER_TEXT) {
        out[std::string(name)] = write<Json>(member, name);
    });
    return out;
}

template <typename Json, typename T>
Json write(const T& value, std::string_view name) {
    if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value)) refuse(name, "not a finite number");
        return Json(value);
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_integral_v<T>) {
        return Json(value);
    } else if constexpr (IsDuration<T>::value) {
        return Json(std::chrono::duration_cast<std::chrono::milliseconds>(value).count());
    } else if constexpr (IsOptional<T>::value) {
        return value ? write<Json>(*value, name) : Json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Json items = Json::array();
        for (const auto& item : value) items.push_back(write<Json>(item, name));
        return items;
    } else if constexpr (NamedEnum<T>) {
        for (const auto& entry : enum_names(static_cast<const T*>(nullptr)))
            if (entry.value == value) return Json(std::string(entry.name));
        refuse(name, "a value without a name");
    } else {
        static_assert(Described<T>, "a field of a type the descriptions do not know");
        return write_record<Json>(value);
    }
}

template <typename Integer, typename Json>
Integer read_integer(const Json& in, std::string_view name) {
    if (!in.is_number_integer()) refuse(name, "not a whole number");
    if (in.is_number_unsigned()) {
        const auto value = in.template get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) refuse(name, "out of range");
        return static_cast<Integer>(value);
    }
    const auto value = in.template get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Integer>) {
        if (value < 0) refuse(name, "out of range");
    } else {
        if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
            refuse(name, "out of range");
    }
    return static_cast<Integer>(value);
}

template <typename Json, typename T>
void read(const Json& in, T& out, Bound bound, std::string_view name);

template <typename Json, Described T>
void read_record(const Json& in, T& record, std::string_view name) {
    if (!in.is_object()) refuse(name, "not an object");
    describe(record, [&in](std::string_view member_name, auto& member, Bound bound = HEADER_TEXT) {
        const auto found = in.find(std::string(member_name));
        if (found != in.end()) read(*found, member, bound, member_name);
    });
}

template <typename Json, typename T>
void read(const Json& in, T& out, Bound bound, std::string_view name) {
    if constexpr (std::is_same_v<T, double>) {
        if (!in.is_number()) refuse(name, "not a number");
        out = in.template get<double>();
        if (!std::isfinite(out)) refuse(name, "not a finite number");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!in.is_boolean()) refuse(name, "not true or false");
        out = in.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        out = read_integer<T>(in, name);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!in.is_string()) refuse(name, "not a text");
        const auto& text = in.template get_ref<const typename Json::string_t&>();
        if (text.size() > bound.text_bytes) refuse(name, "longer than " + std::to_string(bound.text_bytes) + " bytes");
        out = text;
    } else if constexpr (IsDuration<T>::value) {
        out = std::chrono::duration_cast<T>(std::chrono::milliseconds(read_integer<std::int64_t>(in, name)));
    } else if constexpr (IsOptional<T>::value) {
        if (in.is_null()) {
            out.reset();
        } else {
            typename T::value_type value = BlankRecord<typename T::value_type>::make();
            read(in, value, bound, name);
            out = std::move(value);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!in.is_array()) refuse(name, "not a list");
        if (in.size() > bound.items) refuse(name, "more than " + std::to_string(bound.items) + " entries");
        T items;
        items.reserve(in.size());
        for (const auto& entry : in) {
            items.push_back(BlankRecord<typename T::value_type>::make());
            read(entry, items.back(), bound, name);
        }
        out = std::move(items);
    } else if constexpr (NamedEnum<T>) {
        if (!in.is_string()) refuse(name, "not a name");
        const auto& text = in.template get_ref<const typename Json::string_t&>();
        for (const auto& entry : enum_names(static_cast<const T*>(nullptr))) {
            if (entry.name == text) {
                out = entry.value;
                return;
            }
        }
        refuse(name, "no such value");
    } else {
        static_assert(Described<T>, "a field of a type the descriptions do not know");
        read_record(in, out, name);
    }
}

}  // namespace record_json_detail

// A described record as a JSON value; members in description order for an
// ordered_json. Throws DescriptionError for a number that is not finite.
template <JsonValue Json = nlohmann::json, Described T>
Json record_to_json(const T& record) {
    return record_json_detail::write_record<Json>(record);
}

// A JSON value back into a described record; DescriptionError when it is not one.
template <Described T, JsonValue Json>
T record_from_json(const Json& json) {
    T record = BlankRecord<T>::make();
    record_json_detail::read_record(json, record, "record");
    return record;
}

// An enumeration's name (empty for a value without one), and back.
template <NamedEnum T>
std::string_view name_of(T value) {
    for (const auto& entry : enum_names(static_cast<const T*>(nullptr)))
        if (entry.value == value) return entry.name;
    return {};
}
template <NamedEnum T>
std::optional<T> value_named(std::string_view name) {
    for (const auto& entry : enum_names(static_cast<const T*>(nullptr)))
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

// nlohmann's hooks, found by argument-dependent lookup.
template <JsonValue Json, Described T>
void to_json(Json& json, const T& record) {
    json = record_to_json<Json>(record);
}
template <JsonValue Json, Described T>
void from_json(const Json& json, T& record) {
    record_json_detail::read_record(json, record, "record");
}
}  // namespace quorvane

// `json.get<TestResult>()`: a TestResult has no default to start from.
template <>
struct nlohmann::adl_serializer<quorvane::TestResult> {
    template <typename Json>
    static quorvane::TestResult from_json(const Json& json) {
        return quorvane::record_from_json<quorvane::TestResult>(json);
    }
    template <typename Json>
    static void to_json(Json& json, const quorvane::TestResult& result) {
        json = quorvane::record_to_json<Json>(result);
    }
};
