#pragma once

// A WebSocket client (ws:// and wss://), dialled and polled from the main thread.
//
// The engine keeps one I/O thread for every WebSocket. It dials, reads and writes; the messages it receives
// wait in a locked queue until the owner polls. `poll()` publishes what the I/O thread saw since the last poll:
// the state, the close code and reason, the messages. So within one frame the state does not change under the
// owner, except by its own close(). A closed state is published only with every message received before the
// close, so a poll that sees Closed can still take them.
//
// Limits: one message may not exceed `inbound_buffer_bytes`, and the messages waiting for the owner may not
// exceed `inbound_buffer_bytes` together nor `max_queued_messages` in number. Going over either closes the
// link (the peer gets close code 1009 or 1008) and the owner sees Closed with loss() "message_too_big" or
// "queue_full": a burst is never dropped in silence. The messages taken in before it stay to be taken.
//
// wss:// checks the server's certificate chain against the system's store (and any test authority, see
// engine/net/test_authority.h) and its name against the host dialled (a DNS name or an IP address).
//
// Every member is called from the owning thread only. Destroying a client that is open closes it politely
// in the background; destroying one that is dialling abandons the dial. A client does not outlive main(): the
// I/O thread ends with the static objects.

#include "engine/value/value.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

enum class WebSocketState { Connecting, Open, Closing, Closed };

// "connecting", "open", "closing", "closed".
std::string_view word_of(WebSocketState state);

// Why connect() refused to start; the number is what logs show ("cannot open <address> (<n>)").
enum class WebSocketStart : int {
    Started = 0,
    BadAddress = 1, // not a ws:// or wss:// address we can dial
    Busy = 2, // the client is not closed: a client dials once at a time
    NoTls = 3, // the TLS settings could not be made
};

// "started", "bad_address", "busy", "no_tls".
std::string_view word_of(WebSocketStart start);

struct WebSocketOptions {
    // The largest message, and the most bytes of messages waiting for the owner.
    std::size_t inbound_buffer_bytes { std::size_t { 1 } << 22 };
    // The most messages waiting for the owner.
    std::size_t max_queued_messages { 4096 };
    // From connect() until open: name lookup, TCP, TLS and the upgrade.
    std::chrono::milliseconds dial_timeout { std::chrono::seconds(30) };
    // From close() (ours or the peer's) until the link is down, answered or not.
    std::chrono::milliseconds close_timeout { std::chrono::seconds(5) };
};

struct WebSocketMessage {
    Bytes data;
    bool text { false };

    std::string_view view() const { return { reinterpret_cast<char const*>(data.data()), data.size() }; }
};

class WebSocketClient {
public:
    // No close code came: the link ended without a close frame.
    static constexpr int NO_CLOSE_CODE = -1;

    virtual ~WebSocketClient() = default;

    // Starts a dial. When it returns Started the state is Connecting until a poll shows Open or Closed.
    [[nodiscard]] virtual WebSocketStart connect(std::string_view url) = 0;

    // Publishes what the I/O thread saw since the last poll. Cheap: call it once a frame.
    virtual void poll() = 0;

    // The state at the last poll, or Closing/Closed at once after close().
    virtual WebSocketState state() const = 0;

    // Sends one message; false (and nothing sent) when the link is not open.
    virtual bool send_text(std::string_view text) = 0;
    virtual bool send_binary(std::span<std::uint8_t const> bytes) = 0;

    // Messages taken in and published by the polls, oldest first.
    virtual std::size_t waiting_messages() const = 0;
    virtual std::optional<WebSocketMessage> take_message() = 0;

    // Starts the closing handshake. A dial still under way is abandoned (the state is Closed at once); an open
    // link goes to Closing and a later poll shows Closed. Nothing happens on a link already closing or closed.
    virtual void close(int code = 1000, std::string_view reason = {}) = 0;

    // Once Closed: the code and reason of the peer's close frame (NO_CLOSE_CODE and "" when none came).
    virtual int close_code() const = 0;
    virtual std::string const& close_reason() const = 0;

    // Once Closed: empty when the link closed by a close handshake (either side's); else a short word:
    // "unresolved", "refused" (no listener), "unreachable", "timeout", "tls" (handshake or certificate), "declined"
    // (the server answered the upgrade with another status), "message_too_big", "queue_full", "broken" (the connection
    // failed mid-way), "abandoned" (closed by us while dialling).
    virtual std::string const& loss() const = 0;
    // A sentence for people: what failed and the system's reason.
    virtual std::string const& loss_detail() const = 0;
    // Whether the link was ever open.
    virtual bool was_open() const = 0;
};

// The client on the engine's I/O thread (Boost.Beast).
std::unique_ptr<WebSocketClient> make_websocket_client(WebSocketOptions options = {});

}
