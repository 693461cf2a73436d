#pragma once

// The parts of a ws:// or wss:// address that a dial needs. Pure and strict: what we cannot dial exactly as
// written is refused, never guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct WebSocketUrl {
    bool secure { false }; // wss://
    std::string host; // a DNS name or an IP address, IPv6 without its brackets
    bool ipv6 { false };
    std::uint16_t port { 0 }; // the explicit port, else 80 or 443
    bool explicit_port { false };
    std::string target; // path and query, at least "/"

    // The Host header: the host (bracketed for IPv6) and ":port" when the port was written.
    std::string host_header() const;
};

// Refused: another scheme, a user part ("@"), a fragment, an empty or malformed host, a port outside 1..65535,
// a blank, a control character or a byte above 0x7e anywhere.
std::optional<WebSocketUrl> parse_websocket_url(std::string_view url);

}
