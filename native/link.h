#pragma once

// The QUIC client: one link to the game server over QUIC, the server's certificate checked against a SHA-256
// pin instead of a chain. The app makes it by class name through the class registry (CLASS_NAME) where it
// exists; without the class the server link goes over WebSocket.
//
// A link dials once. Its handshake, pin check, congestion control and round-trip measure are its own; the
// server link polls it once a frame and relies on exactly these calls. Every method is called from the main
// thread.

#include "engine/os/class_registry.h"
#include "engine/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native {

class Link : public engine::Object {
public:
    static constexpr std::string_view CLASS_NAME = "Link";

    // The words state() gives; any other word means the link is still dialling.
    static constexpr std::string_view OPEN = "open";
    static constexpr std::string_view CLOSED = "closed";
    static constexpr std::string_view FAILED = "failed";
    // The server's certificate does not match the pin.
    static constexpr std::string_view REFUSED = "refused";

    // Starts the dial; false when it could not start (and the link is of no further use).
    virtual bool open(std::string const& host, std::int64_t port, std::string const& pin) = 0;
    virtual std::string state() = 0;
    // A short text for logs: why the link failed, was refused or closed.
    virtual std::string reason() = 0;
    // One frame (a JSON text); dropped while the link is not open.
    virtual void send(std::string const& text) = 0;
    // The frames received since the last poll, in order, each one frame's bytes.
    virtual std::vector<engine::Bytes> poll() = 0;
    virtual void close() = 0;
    // The round-trip time the link measures, in milliseconds.
    virtual double rtt_ms() = 0;
};

}
