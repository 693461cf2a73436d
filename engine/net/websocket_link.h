#pragma once

// Internal to engine/net: one WebSocket link behind the client, and the threads that dial and end links. Nothing
// here includes Beast; websocket_session.h holds the link itself.
//
// A link is driven by one thread at a time, never two:
// - its dial (name lookup, TCP, TLS, the upgrade) on a thread of its own, so the owner never waits for it;
// - once the dial is over, the owner's thread: each poll() reads, writes and runs the link's timers without
//   waiting, so a message costs no hand-off between threads;
// - when the owner lets go of a link still open or closing, a thread of its own again, which ends it politely
//   within the close time.

#include "engine/net/websocket_client.h"
#include "engine/net/websocket_url.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace engine::detail {

// What the link tells its owner. Written by the thread that drives the link; the owner reads it only once it
// drives the link itself (Link::take_over).
struct LinkReport {
    WebSocketState state { WebSocketState::Connecting };
    // Messages received and not yet taken, and their bytes: the owner takes them from here.
    std::deque<WebSocketMessage> arrived;
    std::size_t arrived_bytes { 0 };
    int close_code { WebSocketClient::NO_CLOSE_CODE };
    std::string close_reason;
    std::string loss;
    std::string loss_detail;
    bool was_open { false };
};

// Made and called on the owner's thread.
class Link {
public:
    virtual ~Link() = default;

    // Starts the dial on a thread of its own.
    virtual void start() = 0;
    // True once the dial is over and the owner drives the link; only then may report() be read.
    virtual bool take_over() = 0;
    // Once taken over: runs what is ready (reads, writes, timers) and returns without waiting.
    virtual void poll() = 0;
    virtual LinkReport& report() = 0;
    virtual void send(Bytes data, bool text) = 0;
    virtual void close(int code, std::string reason) = 0;
    // The owner lets go, and destroys the link right after: a dial stops, an open link is closed politely on a
    // thread of its own. Nothing waits.
    virtual void let_go() = 0;
};

std::unique_ptr<Link> make_plain_link(WebSocketUrl url, WebSocketOptions const& options);
// nullptr when the TLS settings cannot be made.
std::unique_ptr<Link> make_tls_link(WebSocketUrl url, WebSocketOptions const& options);

// Runs `run` on a thread of its own. The threads are joined as they end, and at exit, where `stop` is called
// first on those still running, so that they end at once.
void in_background(std::function<void()> run, std::function<void()> stop);

}
