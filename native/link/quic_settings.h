#pragma once

// What both ends of a QUIC link agree on beyond QUIC itself (written down in docs/wire.md).

#include <chrono>
#include <string_view>

namespace native {

// The protocol word both ends name in the TLS handshake; a peer that names another is turned away.
inline constexpr std::string_view ALPN = "tavik/1";

struct QuicTimeouts {
    // From open() to an open link: the name lookup, the handshake and the pin check.
    std::chrono::milliseconds handshake { 5'000 };
    // A link that hears nothing from its peer this long is over (QUIC's max_idle_timeout, both ends).
    std::chrono::milliseconds idle { 30'000 };
    // A client that has sent nothing this long sends a PING, so the idle timeout and NAT bindings do not end a
    // quiet link; 0: never.
    std::chrono::milliseconds keep_alive { 10'000 };
};

}
