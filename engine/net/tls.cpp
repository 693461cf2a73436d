/*
 * Keeps the process-wide list of test authorities and applies the TLS settings the clients share.
 * Certificates are parsed from PEM into g_authorities, and add_test_authorities() copies
 * references to them into a context's store, so a change to the list reaches only contexts
 * prepared later. g_mutex guards the list; expect_peer() and last_tls_error() do not use it.
 */
#include "engine/net/tls.h"
#include "engine/net/test_authority.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>
#include <mutex>
#include <vector>

namespace engine {

namespace {

struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Cert = std::unique_ptr<X509, CertFree>;

std::mutex g_mutex;
std::vector<Cert> g_authorities;

bool is_ip_address(std::string const& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}

bool trust_test_authority(std::string const& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return false;
    std::vector<Cert> read;
    // Reads one certificate after another until none is left or one cannot be parsed; those read
    // before that are kept.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        read.emplace_back(cert);
    ERR_clear_error(); // the read that ended the loop leaves "no start line" behind
    if (read.empty())
        return false;
    std::lock_guard lock(g_mutex);
    for (auto& cert : read)
        g_authorities.push_back(std::move(cert));
    return true;
}

void forget_test_authorities()
{
    std::lock_guard lock(g_mutex);
    g_authorities.clear();
}

namespace detail {

bool add_test_authorities(ssl_ctx_st* context)
{
    std::lock_guard lock(g_mutex);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (auto const& cert : g_authorities) {
        // The store takes its own reference, so forgetting the authorities later does not pull
        // them out of contexts already set up.
        if (X509_STORE_add_cert(store, cert.get()) != 1) {
            // The same authority added twice is no failure.
            auto const error = ERR_peek_last_error();
            ERR_clear_error();
            if (ERR_GET_REASON(error) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
                return false;
        }
    }
    return true;
}

// Must run before the handshake. An address gets no server name, since that TLS extension carries
// DNS names only.
bool expect_peer(ssl_st* ssl, std::string const& host)
{
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (is_ip_address(host))
        return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    // "*.example.com" still matches, but a wildcard inside a label, as in "w*.example.com", does
    // not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1
        && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::string last_tls_error()
{
    // Takes the oldest queued error and drops the rest, so they are not mistaken for the cause of
    // a later failure.
    auto const error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return {};
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

}

}
