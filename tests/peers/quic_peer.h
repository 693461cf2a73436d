#pragma once

// A QUIC server on 127.0.0.1 for tests and benchmarks: the listener of native/link with an echo behind it,
// answering on the listener's own thread, from construction until destruction.
//
// Every frame is sent back as it came, except a frame that begins with "!", a command:
// - "!close": the link is ended in order (the frames before it are echoed first);
// - "!burst <count> <bytes>": `count` frames of `bytes` bytes each (byte i holds i % 251), then "burst done";
// - "!drop": the link is forgotten without a word;
// - "!oversize": one frame a byte over native::MAX_FRAME_BYTES.

#include "native/link/quic_listener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavik::test {

struct QuicPeerOptions {
    bool silent { false };
    native::QuicTimeouts timeouts;
};

// A UDP port of 127.0.0.1 that nothing listens on (taken and let go).
std::uint16_t free_udp_port();

class QuicPeer {
public:
    explicit QuicPeer(QuicPeerOptions options = {});
    ~QuicPeer();
    QuicPeer(QuicPeer const&) = delete;
    QuicPeer& operator=(QuicPeer const&) = delete;

    std::uint16_t port() const { return m_listener->port(); }
    std::string const& pin() const { return m_listener->pin(); }
    native::QuicListener& listener() { return *m_listener; }

    // Links opened so far, and the reasons of those gone.
    int opened() const { return m_opened.load(); }
    std::vector<std::string> gone() const;

private:
    void answer();

    std::unique_ptr<native::QuicListener> m_listener;
    // What the listener's thread answers with; set once the listener is made.
    std::atomic<native::QuicListener*> m_answering { nullptr };
    std::atomic<int> m_opened { 0 };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_gone;
};

}
