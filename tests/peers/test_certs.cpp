/*
 * Builds a two-step certificate chain in memory: a self-signed authority, then a server
 * certificate signed with the authority's key. Both come from the same helpers for keys,
 * certificates and extensions, and pem_of() turns the results into text. Order matters, because
 * extensions may refer to the issuer and a signature covers what was set before it. An OpenSSL
 * failure that is checked ends the program through broken(), so callers get no error value.
 */
#include "tests/peers/test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tavik::test {

namespace {

[[noreturn]] void broken(char const* what)
{
    std::fprintf(stderr, "test certificates: OpenSSL failed in %s\n", what);
    std::abort();
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        broken("key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, char const* value)
{
    // The context tells OpenSSL which certificates to take key identifiers from: "hash" uses the
    // subject's public key, "keyid" the issuer's identifier. The subject's key must therefore be
    // set already.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(cert, extension, -1) != 1)
        broken("extension");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

Cert new_cert(EVP_PKEY* key, char const* common_name, long serial)
{
    Cert cert(X509_new(), X509_free);
    if (!cert)
        broken("certificate");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a slightly slow clock still accepts it, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>(common_name), -1, -1, 0);
    return cert;
}

std::string pem_of(X509* cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        broken("writing a certificate");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, so they are copied out before it is freed on return.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pem_of(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // With no cipher given the key is written unencrypted, and a reader needs no password.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        broken("writing a key");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

bool is_ip(std::string const& name)
{
    // Sixteen bytes hold an IPv6 address, the longer of the two kinds.
    unsigned char address[16];
    return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

}

TestCertificates make_test_certificates(std::string_view name_view)
{
    std::string const name(name_view);

    Key ca_key = new_key();
    // Both certificates carry this authority as issuer, so their serials, 1 and 2, must differ.
    Cert ca = new_cert(ca_key.get(), "Tavik test authority", 1);
    // Issuer and subject are the same name, which makes this the root of the chain.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be in place before the server certificate asks for "keyid", which is read from here.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0)
        broken("signing the authority");

    Key key = new_key();
    Cert cert = new_cert(key.get(), name.c_str(), 2);
    // A verifier finds the authority by this name, so it must equal the authority's subject.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    add_extension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    add_extension(cert.get(), ca.get(), NID_subject_alt_name, ((is_ip(name) ? "IP:" : "DNS:") + name).c_str());
    // Signed with the authority's key, not its own, and last, since a later change would break the
    // signature.
    if (X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0)
        broken("signing the server's certificate");

    return { pem_of(ca.get()), pem_of(cert.get()), pem_of(key.get()) };
}

}
