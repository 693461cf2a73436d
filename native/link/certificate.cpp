/*
 * Makes a self-signed certificate with its key, and works out the pin of a PEM certificate, both
 * through GnuTLS. Handles go into owning pointers as soon as they exist, so an early return frees
 * them, and memory the library hands out is copied into strings and released. Failures come back
 * as a Result whose detail carries GnuTLS's own error text.
 */
#include "native/link/certificate.h"

#include "native/link/pin.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <ctime>
#include <memory>

namespace native {

namespace {

struct KeyFree {
    void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
struct CertificateFree {
    void operator()(gnutls_x509_crt_int* certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using Key = std::unique_ptr<gnutls_x509_privkey_int, KeyFree>;
using Certificate = std::unique_ptr<gnutls_x509_crt_int, CertificateFree>;

// Copies the bytes out, then frees the library's buffer. The datum's pointer is dead afterwards,
// so call this once for each datum.
std::string taken(gnutls_datum_t& datum)
{
    std::string text(reinterpret_cast<char const*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

constexpr std::time_t YEAR_SECONDS = 365 * 24 * 3600;
// The start lies a little back, so a peer whose clock is behind still takes it.
constexpr std::time_t BACKDATE_SECONDS = 3600;

}

engine::Result<CertificatePair> make_self_signed(std::string_view common_name)
{
    using R = engine::Result<CertificatePair>;
    // The failure detail reads as the step that failed, a colon and GnuTLS's words for the code.
    auto fail
        = [](char const* what, int rv) { return R::failure("tls", std::string(what) + ": " + gnutls_strerror(rv)); };

    gnutls_x509_privkey_t raw_key = nullptr;
    if (int rv = gnutls_x509_privkey_init(&raw_key); rv < 0)
        return fail("cannot make a key", rv);
    Key key(raw_key);
    if (int rv
        = gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
        rv < 0)
        return fail("cannot make a key", rv);

    gnutls_x509_crt_t raw_certificate = nullptr;
    if (int rv = gnutls_x509_crt_init(&raw_certificate); rv < 0)
        return fail("cannot make a certificate", rv);
    Certificate certificate(raw_certificate);
    unsigned char serial[16];
    gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial);
    serial[0] &= 0x7f; // a positive number
    // Made at 12:00, the certificate is valid from 11:00 and runs out 365 days after that 11:00,
    // an hour short of a full year from now.
    std::time_t const start = std::time(nullptr) - BACKDATE_SECONDS;
    std::string const name(common_name);
    // The setters run as a chain: the first negative code skips all that follow, and the one check
    // at the end reports it.
    int rv = gnutls_x509_crt_set_version(certificate.get(), 3);
    if (rv >= 0)
        rv = gnutls_x509_crt_set_serial(certificate.get(), serial, sizeof serial);
    if (rv >= 0)
        rv = gnutls_x509_crt_set_activation_time(certificate.get(), start);
    if (rv >= 0)
        rv = gnutls_x509_crt_set_expiration_time(certificate.get(), start + YEAR_SECONDS);
    if (rv >= 0)
        rv = gnutls_x509_crt_set_dn_by_oid(
            certificate.get(), GNUTLS_OID_X520_COMMON_NAME, 0, name.data(), static_cast<unsigned>(name.size()));
    if (rv >= 0)
        rv = gnutls_x509_crt_set_key(certificate.get(), key.get());
    if (rv >= 0)
        rv = gnutls_x509_crt_set_key_usage(certificate.get(), GNUTLS_KEY_DIGITAL_SIGNATURE);
    // Signing comes last because the signature covers the fields set above. The certificate is
    // passed as its own issuer, which makes it self-signed.
    if (rv >= 0)
        rv = gnutls_x509_crt_sign2(certificate.get(), certificate.get(), key.get(), GNUTLS_DIG_SHA256, 0);
    if (rv < 0)
        return fail("cannot make a certificate", rv);

    gnutls_datum_t certificate_pem {};
    if (int rv = gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_PEM, &certificate_pem); rv < 0)
        return fail("cannot write the certificate", rv);
    CertificatePair pair;
    pair.certificate = taken(certificate_pem);
    gnutls_datum_t key_pem {};
    if (int rv = gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, &key_pem); rv < 0)
        return fail("cannot write the key", rv);
    pair.key = taken(key_pem);
    return pair;
}

engine::Result<std::string> pem_pin(std::string_view certificate_pem)
{
    // The bytes as the PEM holds them: a certificate read and written again need not keep every byte.
    gnutls_datum_t const pem { reinterpret_cast<unsigned char*>(const_cast<char*>(certificate_pem.data())),
        static_cast<unsigned>(certificate_pem.size()) };
    // The decoder allocates this buffer; taken() copies and frees it. Since the pin is taken over
    // the decoded bytes, the PEM's line breaks do not affect it.
    gnutls_datum_t der {};
    if (int rv = gnutls_pem_base64_decode2("CERTIFICATE", &pem, &der); rv < 0)
        return engine::Result<std::string>::failure(
            "bad_certificate", std::string("not a PEM certificate: ") + gnutls_strerror(rv));
    std::string const bytes = taken(der);
    return certificate_pin({ reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size() });
}

}
