#pragma once

#include <string>

namespace quorvane {

// The registrable domain of a host, by the Public Suffix List
// ("cdn.example.co.uk" -> "example.co.uk"); the host itself when it has none:
// an IP address (with or without brackets), "localhost", a bare suffix.
std::string site_of(const std::string& host);

}  // namespace quorvane
