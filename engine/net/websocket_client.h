#pragma once

// A WebSocket client (ws:// and wss://), dialled and polled from the owner's thread.
//
// The dial (name lookup, TCP, TLS and the upgrade) runs on a thread of its own. Once it is over, the link is
// the owner's: every `poll()` reads what has come, writes what waits and runs the link's timers, on the owner's
// thread and without ever waiting for the network, and `send_*()` starts its write at once. So a message costs
// no hand-off between threads, and within one frame the state changes only in poll() and by the owner's own
// close(). A closed state is published only with every message received before the close, so a poll that sees
// Closed can still take them.
//
// Limits: one message may not exceed `inbound_buffer_bytes`; a bigger one closes the link (the peer gets close
// code 1009) and the owner sees Closed with loss() "message_too_big". A message of exactly that size is taken
// in whatever else waits. Once the messages waiting for the owner reach `inbound_buffer_bytes` together or
// `max_queued_messages` in number, the link reads no more until the owner has taken some: a poll that finds
// them still there closes the link (code 1008) with loss() "queue_full". A burst is never dropped in silence,
// and the messages taken in before it stay to be taken.
//
// A quiet link is watched: after `ping_after` without a frame from the peer a ping goes out, and after
// `silent_after` without one the link is cut, with loss() "silent". A close, ours or the peer's, has the link
// down within `close_timeout`, answered or not.
//
// wss:// checks the server's certificate chain against the system's store (and any test authority, see
// engine/net/test_authority.h) and its name against the host dialled (a DNS name or an IP address).
//
// Every member is called from the owning thread only. Destroying a client that is open closes it politely on a
// thread of its own, within the close time; destroying one that is dialling abandons the dial. Neither waits.
// Those threads are joined at exit.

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
    // From a close (ours or the peer's) until the link is down, answered or not.
    std::chrono::milliseconds close_timeout { std::chrono::seconds(5) };
    // Without a frame from the peer for this long, the link pings it.
    std::chrono::milliseconds ping_after { std::chrono::seconds(10) };
    // Without a frame from the peer for this long, the link is cut ("silent").
    std::chrono::milliseconds silent_after { std::chrono::seconds(30) };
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

    // Reads, writes and runs the timers of the open link, without waiting. Cheap: call it once a frame.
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
    // "unresolved", "refused" (no listener), "unreachable", "timeout" (the dial, or a close never answered), "tls"
    // (handshake or certificate), "declined" (the server answered the upgrade with another status),
    // "message_too_big", "queue_full", "silent" (nothing heard for `silent_after`), "broken" (the connection failed
    // mid-way), "abandoned" (closed by us while dialling).
    virtual std::string const& loss() const = 0;
    // A sentence for people: what failed and the system's reason.
    virtual std::string const& loss_detail() const = 0;
    // Whether the link was ever open.
    virtual bool was_open() const = 0;
};

// The client on Boost.Beast.
std::unique_ptr<WebSocketClient> make_websocket_client(WebSocketOptions options = {});

}
