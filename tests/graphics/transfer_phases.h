#pragma once

// Transfer records with only their phases set, for the timeline's tests and
// the picture renderer.
#include "core/records.h"

namespace quorvane::test {

// Arguments in the order the phases happen, redirects first.
inline TransferDetails transfer_phases(int redirects, double redirect_ms, double dns, double connect, double tls,
                                       double wait, double download) {
    TransferDetails d;
    d.redirect_count = redirects;
    d.redirect_ms = redirect_ms;
    d.dns_ms = dns;
    d.connect_ms = connect;
    d.tls_ms = tls;
    d.wait_ms = wait;
    d.download_ms = download;
    return d;
}

}  // namespace quorvane::test
