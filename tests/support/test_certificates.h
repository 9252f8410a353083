#pragma once

// Certificates made at test time, so no key material lives in the tree.
// One CA signs the good server certificate (127.0.0.1 and localhost), one for
// another name, an expired one and one that expires in 10 days; another names
// the right hosts but signs itself. All keys are EC P-256, which keeps
// generation quick.

#include <string>

#include "support/loopback_server.h"

namespace quorvane::test_support {

class TestCertificates {
public:
    // Generates everything into a fresh temporary directory.
    TestCertificates();
    // Removes that directory.
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // One set per test process, made on first use.
    static const TestCertificates& shared();

    // The CA certificate's PEM file (for EngineOptions::ca_file).
    const std::string& ca_file() const { return ca_file_; }
    // CA-signed, for 127.0.0.1 and localhost, valid now and for 90 days.
    const TlsIdentity& server() const { return server_; }
    // CA-signed and valid, but for OTHER_NAME only.
    const TlsIdentity& wrong_name() const { return wrong_name_; }
    // CA-signed, for 127.0.0.1 and localhost, expired a day ago.
    const TlsIdentity& expired() const { return expired_; }
    // For 127.0.0.1 and localhost, signed by its own key.
    const TlsIdentity& self_signed() const { return self_signed_; }
    // CA-signed, for 127.0.0.1 and localhost, valid now and for EXPIRING_SOON_DAYS more.
    const TlsIdentity& expiring_soon() const { return expiring_soon_; }
    static constexpr long EXPIRING_SOON_DAYS = 10;

    static constexpr const char* OTHER_NAME = "elsewhere.invalid";

private:
    std::string directory_;
    std::string ca_file_;
    TlsIdentity server_;
    TlsIdentity wrong_name_;
    TlsIdentity expired_;
    TlsIdentity self_signed_;
    TlsIdentity expiring_soon_;
};

}  // namespace quorvane::test_support
