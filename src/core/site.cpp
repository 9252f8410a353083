#include "core/site.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace quorvane {

namespace {

const psl_ctx_t* suffix_list() {
    // The system's copy of the list when it has one, else libpsl's built-in.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

// The list knows names only: it reads 127.0.0.1 and 10.0.0.1 as names under
// the "1" suffix, both in the site "0.1".
bool is_address(std::string host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

std::string site_of(const std::string& host) {
    const psl_ctx_t* list = suffix_list();
    if (host.empty() || list == nullptr || is_address(host)) return host;
    const char* domain = psl_registrable_domain(list, host.c_str());
    return domain != nullptr ? std::string(domain) : host;
}

}  // namespace quorvane
