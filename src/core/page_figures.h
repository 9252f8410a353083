#pragma once

// The page's figures, derived from its resource records alone, so the window's
// card, the command line, the HAR and the audits all count the same way.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/page_records.h"

namespace quorvane {

inline constexpr std::array<ResourceType, 7> ALL_RESOURCE_TYPES = {
    ResourceType::document, ResourceType::stylesheet, ResourceType::script, ResourceType::image,
    ResourceType::font,     ResourceType::icon,       ResourceType::other};

// "document", "stylesheet", ...: the type's name wherever it is written out.
std::string_view resource_type_name(ResourceType type);

struct TypeFigures {
    int requests = 0;
    std::uint64_t network_bytes = 0;
    std::uint64_t decoded_bytes = 0;

    friend bool operator==(const TypeFigures&, const TypeFigures&) = default;
};

struct PageFigures {
    int requests = 0;  // the document included
    std::uint64_t network_bytes = 0;
    std::uint64_t decoded_bytes = 0;
    // Indexed by ResourceType, in the order of ALL_RESOURCE_TYPES.
    std::array<TypeFigures, ALL_RESOURCE_TYPES.size()> by_type{};
    int origins = 0;      // distinct scheme://host:port requested
    int connections = 0;  // distinct connections opened, the document's included
    int failed_requests = 0;  // no response, or a status of 400 or more
    int third_party_requests = 0;
    double network_load_ms = 0.0;

    const TypeFigures& of(ResourceType type) const { return by_type[static_cast<std::size_t>(type)]; }

    friend bool operator==(const PageFigures&, const PageFigures&) = default;
};

PageFigures page_figures(const PageResult& page);

// A resource did not arrive as asked: no response, or a status of 400 or more.
bool resource_failed(const PageResource& resource);
// Its whole time from its start, redirects included.
double resource_duration_ms(const PageResource& resource);
// "https://example.com:443" of a URL, the scheme and host lower-cased and the
// default port written out, so http://A and http://a:80 are one origin.
std::string origin_of(std::string_view url);

}  // namespace quorvane
