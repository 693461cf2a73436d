#pragma once

// Internal to engine/net: the TLS settings both clients share, on OpenSSL's own types.

#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

namespace engine::detail {

// Puts the test authorities (engine/net/test_authority.h) into the context's store beside what it trusts.
// False when OpenSSL refused one.
bool add_test_authorities(ssl_ctx_st* context);

// Makes the handshake check the peer's certificate against the host dialled: the IP address when `host` is one
// (without brackets), else the DNS name, which is also sent as the server name. False when OpenSSL refused.
bool expect_peer(ssl_st* ssl, std::string const& host);

// The reason OpenSSL gave for the last failure on this thread, for detail sentences; empty when none.
std::string last_tls_error();

}
