// The wss:// link: the chain checked against the system's store, the name against the host dialled.

#include "engine/net/websocket_session.h"

#include <openssl/ssl.h>

namespace engine::detail {

namespace {

// Gives null on any failure, returned or thrown, so the caller never receives a half-configured
// context.
std::unique_ptr<ssl::context> make_tls_context()
{
    try {
        auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
        context->set_default_verify_paths();
        context->set_verify_mode(ssl::verify_peer);
        // tls_client fixes no single version; this floor keeps TLS 1.0 and 1.1 out of the
        // handshake.
        SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
        if (!add_test_authorities(context->native_handle()))
            return nullptr;
        return context;
    } catch (...) {
        return nullptr;
    }
}

}

// Null stands for both a context that could not be built and a session whose construction threw.
std::unique_ptr<Link> make_tls_link(WebSocketUrl url, WebSocketOptions const& options)
{
    auto tls = make_tls_context();
    if (!tls)
        return nullptr;
    try {
        return std::make_unique<SessionLink<true>>(
            std::make_shared<Session<true>>(std::move(url), options, std::move(tls)));
    } catch (...) {
        return nullptr;
    }
}

}
