#pragma once

// The phases of a transfer in the order they happen, with the name and the
// palette colour every picture of them uses (the window's timeline and the
// command line's bar), so the two always agree.

#include <array>
#include <string_view>

#include "core/config.h"
#include "core/records.h"

namespace quorvane {

struct TransferPhase {
    std::string_view name;
    std::string_view colour;
    double TransferDetails::*ms;
};

inline constexpr std::array<TransferPhase, 6> TRANSFER_PHASES{{
    // Whichever phases are left out (no TLS over http, no lookup or connect
    // on a reused connection), any two that end up side by side differ
    // clearly in hue or in lightness.
    {"Redirects", Config::color("text_primary"), &TransferDetails::redirect_ms},
    {"Lookup", Config::color("accent_info"), &TransferDetails::dns_ms},
    {"Connect", Config::color("accent_warning"), &TransferDetails::connect_ms},
    {"TLS", Config::color("accent_success"), &TransferDetails::tls_ms},
    {"Server wait", Config::color("text_secondary"), &TransferDetails::wait_ms},
    {"Download", Config::color("accent_primary"), &TransferDetails::download_ms},
}};

}  // namespace quorvane
