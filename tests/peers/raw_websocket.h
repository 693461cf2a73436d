#pragma once

// A plain synchronous Beast WebSocket client for benchmarks: the baseline that our own clients are measured
// against in the same run. Beast stays in the source file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tavik::test {

class RawWebSocket {
public:
    // Dials ws://127.0.0.1:<port><path> (TCP_NODELAY, binary messages); throws when it cannot.
    RawWebSocket(std::uint16_t port, std::string_view path = "/ws");
    ~RawWebSocket();
    RawWebSocket(RawWebSocket const&) = delete;
    RawWebSocket& operator=(RawWebSocket const&) = delete;

    // Sends one message and reads the next; gives the size of what was read.
    std::size_t round_trip(std::string_view payload);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
