#pragma once

// A WebSocket server on 127.0.0.1 for tests and benchmarks, on threads of its own (one per connection). It
// listens on a free port from construction until destruction, which closes every connection and joins.
//
// Paths:
// - "/refuse": the upgrade is answered with 403.
// - "/silent": the request is read and never answered.
// - "/mute": the upgrade is answered, and then nothing is read or sent (no pong either).
// - any other: every message is echoed as it came (text or binary), except a text message that begins with
//   "!", a command:
//   - "!close <code> <reason>": a close frame with that code and reason (the rest of the line);
//   - "!close-open <code> <reason>": the same close frame, and then nothing: the answer is not read and the
//     connection is kept open;
//   - "!burst <count> <bytes>": `count` binary messages of `bytes` bytes each (byte i holds i % 251);
//   - "!freeze": nothing more is read or sent, and the connection is kept open;
//   - "!drop": the connection is cut without a close frame.
// A connection kept open is let go after 30 s, or when the peer ends.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavik::test {

struct WebSocketPeerOptions {
    // PEM; both empty for ws://, both set for wss://.
    std::string certificate;
    std::string key;
};

class WebSocketPeer {
public:
    explicit WebSocketPeer(WebSocketPeerOptions options = {});
    ~WebSocketPeer();
    WebSocketPeer(WebSocketPeer const&) = delete;
    WebSocketPeer& operator=(WebSocketPeer const&) = delete;

    std::uint16_t port() const;
    // "ws://127.0.0.1:<port><path>", or wss:// with a certificate; `host` replaces 127.0.0.1 in the address.
    std::string url(std::string_view path = "/ws", std::string_view host = "127.0.0.1") const;
    // Connections accepted so far.
    int connections() const;
    // Close frames heard from clients so far (a client that cut its connection sent none).
    int closes_heard() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
