/*
 * Generates a throwaway PKI with OpenSSL when constructed: a self-signed CA and five server
 * identities, each with its own fresh P-256 key, written as PEM certificate files and unencrypted
 * key files into a new temporary directory. make_cert fills one X.509 v3 certificate from a
 * CertRequest and signs it with the CA key or with its own key, and add_extension derives key
 * identifiers from the certificate and its signer. An OpenSSL failure throws through fail; the
 * constructor then deletes the directory before rethrowing, and the destructor deletes it too.
 */
#include "support/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvane::test_support {

namespace {

constexpr long DAY = 24L * 60 * 60;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Takes the earliest error queued by OpenSSL, so it has to be called right after the call that
// failed.
[[noreturn]] void fail(const std::string& what) {
    char buffer[256] = "";
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    throw std::runtime_error("test certificates: " + what + ": " + buffer);
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) fail("EVP_EC_gen");
    return key;
}

// Both certificates go into the context because hash and keyid:always are derived from them: the
// subject key identifier from this certificate's key, the authority one from the issuer's.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("extension " + value);
}

struct CertRequest {
    std::string common_name;
    std::string alt_names;  // empty: none
    bool is_ca = false;
    // By default a certificate is valid from a day ago until ninety days ahead.
    long not_before = -DAY;  // seconds from now
    long not_after = 90 * DAY;
};

// Signs with `issuer_key` under `issuer`; both null means self-signed.
Cert make_cert(const CertRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    if (!cert) fail("X509_new");
    X509_set_version(cert.get(), 2);

    unsigned char serial_bytes[16];
    RAND_bytes(serial_bytes, sizeof serial_bytes);
    // Clearing the top bit keeps the random 128-bit serial positive without a DER padding byte, so
    // it needs at most 16 octets.
    serial_bytes[0] &= 0x7f;
    BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);

    // Each time is now plus its offset; the expired identity, for example, gets now minus 30 days
    // to now minus 1 day.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.not_before);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.not_after);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvane tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.common_name.c_str()), -1, -1, 0);
    // This must follow the subject entries: a self-signed certificate copies its own, now
    // complete, subject as its issuer.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    if (request.is_ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // keyid:always reads the CA's subject key identifier, which the CA received from the line
    // above when it was made.
    if (issuer) add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!request.alt_names.empty()) add_extension(cert.get(), signer, NID_subject_alt_name, request.alt_names);

    // Without an issuer key, the certificate is signed with its own key.
    if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) fail("X509_sign");
    return cert;
}

void write_cert(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + path);
    // The file is closed before the check, so a failed write still releases it.
    bool ok = PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    if (!ok) fail("PEM_write_X509");
}

void write_key(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + path);
    bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    if (!ok) fail("PEM_write_PrivateKey");
}

// These alternative names cover both ways the tests reach the server: by host name and by loopback
// address.
const std::string LOCAL_NAMES = "DNS:localhost,IP:127.0.0.1";

}  // namespace

TestCertificates::TestCertificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-certs-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the writable buffer is passed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    auto file = [&](const char* name) { return (std::filesystem::path(directory_) / name).string(); };

    try {
        Key ca_key = new_key();
        Cert ca = make_cert({"Quorvane Test CA", "", true}, ca_key.get(), nullptr, nullptr);
        ca_file_ = file("ca.pem");
        write_cert(ca_file_, ca.get());

        // Each call makes a new key and two files named after the stem; ca and ca_key are borrowed
        // by reference.
        auto issue = [&](const char* stem, const CertRequest& request, bool self_signed) {
            Key key = new_key();
            Cert cert = self_signed ? make_cert(request, key.get(), nullptr, nullptr)
                                    : make_cert(request, key.get(), ca.get(), ca_key.get());
            TlsIdentity identity{file((std::string(stem) + ".pem").c_str()),
                                 file((std::string(stem) + "-key.pem").c_str())};
            write_cert(identity.cert_file, cert.get());
            write_key(identity.key_file, key.get());
            return identity;
        };
        server_ = issue("server", {"localhost", LOCAL_NAMES}, false);
        wrong_name_ = issue("wrong-name", {OTHER_NAME, std::string("DNS:") + OTHER_NAME}, false);
        expired_ = issue("expired", {"localhost", LOCAL_NAMES, false, -30 * DAY, -DAY}, false);
        self_signed_ = issue("self-signed", {"localhost", LOCAL_NAMES}, true);
        expiring_soon_ = issue("expiring-soon", {"localhost", LOCAL_NAMES, false, -DAY, EXPIRING_SOON_DAYS * DAY}, false);
    } catch (...) {
        // Deletes whatever was written before the failure; errors are ignored so that the original
        // exception is the one rethrown.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

const TestCertificates& TestCertificates::shared() {
    // Made on the first call, using the thread-safe initialization of a local static; its
    // destructor runs at exit and removes the files.
    static const TestCertificates certificates;
    return certificates;
}

}  // namespace quorvane::test_support
