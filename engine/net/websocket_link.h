#pragma once

// Internal to engine/net: how a WebSocket client hands its link to the I/O thread and hears back. Nothing here
// includes Beast; websocket_session.h holds the link itself.

#include "engine/net/websocket_client.h"
#include "engine/net/websocket_url.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace engine::detail {

// What the I/O thread tells the owner, under the lock; the owner copies it out at each poll.
struct LinkReport {
    std::mutex mutex;
    WebSocketState state { WebSocketState::Connecting };
    std::deque<WebSocketMessage> arrived;
    int close_code { WebSocketClient::NO_CLOSE_CODE };
    std::string close_reason;
    std::string loss;
    std::string loss_detail;
    bool was_open { false };

    // Messages received and not yet taken by the owner, and their bytes: the queue limits count these.
    std::atomic<std::size_t> unread_count { 0 };
    std::atomic<std::size_t> unread_bytes { 0 };
};

// One dial and what follows it, living on the I/O thread. The owner calls these; each posts its work there.
class Link {
public:
    virtual ~Link() = default;
    virtual void start() = 0;
    virtual void send(Bytes data, bool text) = 0;
    virtual void close(int code, std::string reason) = 0;
    // The owner let go: a dial stops, an open link closes politely.
    virtual void abandon() = 0;
};

std::shared_ptr<Link> make_plain_link(
    WebSocketUrl url, WebSocketOptions const& options, std::shared_ptr<LinkReport> report);
// nullptr when the TLS settings cannot be made.
std::shared_ptr<Link> make_tls_link(
    WebSocketUrl url, WebSocketOptions const& options, std::shared_ptr<LinkReport> report);

}
