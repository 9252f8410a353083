// Any text must either split into an authority that is a slice of the URL
// free of path delimiters, or be refused with UrlSplitError; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/host_part.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    try {
        const std::string host = quorvane::host_part(url);
        if (host.find_first_of("/?#") != std::string::npos) std::abort();
        if (!host.empty() && url.find(host) == std::string_view::npos) std::abort();
        const bool open = host.find('[') != std::string::npos;
        const bool close = host.find(']') != std::string::npos;
        if (open != close) std::abort();
    } catch (const quorvane::UrlSplitError&) {
    }
    return 0;
}
