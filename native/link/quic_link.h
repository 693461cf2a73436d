#pragma once

// The QUIC client behind native::Link (native/link.h): one link to the game server, on ngtcp2 with GnuTLS.
//
// open() checks its words and starts the link's own thread, which looks the host up, dials over UDP and runs
// the handshake; the main thread never waits on the network. The server's certificate is accepted only when
// the SHA-256 of its whole DER equals the pin: no authority and no host name take part. A mismatch gives
// "refused"; no open link within the handshake timeout gives "failed"; an orderly end by either side gives
// "closed"; any other end (the server gone quiet, a protocol fault) gives "failed". While dialling, state()
// says "dialling".
//
// Frames travel on one bidirectional stream (framing.h), whole and in order. Frames received wait for poll();
// the server may send more only as poll() takes them (QUIC flow control), so a slow owner slows the server
// instead of losing frames. A state of "open" is always shown once before the end that follows it, and frames
// received before an end are still handed out by poll() after it.
//
// Every member is called from the owning thread. Destroying the link closes it first, without waiting for the
// server's acknowledgements.

#include "native/link.h"
#include "native/link/quic_settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace native {

class QuicLink final : public Link {
public:
    // The word state() gives while the link dials.
    static constexpr std::string_view DIALLING = "dialling";

    explicit QuicLink(QuicTimeouts timeouts = {});
    ~QuicLink() override;
    QuicLink(QuicLink const&) = delete;
    QuicLink& operator=(QuicLink const&) = delete;

    // False, and the state "failed" with a reason, when the link dialled already, the host is empty, the port
    // is not within 1..65535 or the pin is not 64 hexadecimal digits (colons and any case allowed): a link
    // without a well-formed pin never dials.
    bool open(std::string const& host, std::int64_t port, std::string const& pin) override;
    std::string state() override;
    std::string reason() override;
    // Dropped while the link is not open, and (with a line on the error channel) when longer than
    // MAX_FRAME_BYTES.
    void send(std::string const& text) override;
    std::vector<engine::Bytes> poll() override;
    // An orderly end: the state is "closed" at once; frames already sent still go out, and the server is told
    // once it acknowledged them (or after a second).
    void close() override;
    // The smoothed round-trip time of the connection; 0 until the link is open.
    double rtt_ms() override;

    struct Shared;

private:
    QuicTimeouts m_timeouts;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_dialled { false };
    bool m_shown_open { false };
};

}
