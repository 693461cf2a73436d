#pragma once

// The server end of QUIC links, for tools/tavik-server and for tests: one UDP socket, any number of links, on a
// thread of its own. Each link is one client's connection with its one stream of frames (framing.h).
//
// The owner hears what happens as events (a link opened, a frame arrived, a link is gone), taken with take()
// from any thread; `notify` says when there are new ones. A client may send more only as the owner takes its
// frames (QUIC flow control), so a slow owner slows its clients instead of losing frames.
//
// Every member may be called from any thread. Destroying the listener ends every link in order and joins.

#include "engine/value/result.h"
#include "engine/value/value.h"
#include "native/link/certificate.h"
#include "native/link/quic_settings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace native {

// How the listener meets a new client: answered, ignored (every datagram read and none answered, as if UDP did not
// reach it: its dial times out), or refused at once (CONNECTION_CLOSE with CONNECTION_REFUSED in an Initial
// packet, keeping no state).
enum class QuicAdmission { Answer, Ignore, Refuse };

struct QuicListenerOptions {
    std::string host { "127.0.0.1" };
    std::uint16_t port { 0 }; // 0: a free port, told by port()
    // Both empty: a self-signed pair made at start.
    CertificatePair certificate;
    QuicTimeouts timeouts;
    // Reads every datagram and answers none, as a server that UDP does not reach: dials time out.
    bool silent { false };
    // Asked on the listener's thread for each new client before its first packet is answered; a client's
    // repeated Initial packets get the answer its first got. Unset: every client is answered.
    std::function<QuicAdmission()> admit;
    // Runs on the listener's thread whenever events were added. It must not call back into the listener's
    // waiting members (wait()); take() is fine.
    std::function<void()> notify;
};

class QuicListener {
public:
    enum class EventKind { Opened, Frame, Gone };
    struct Event {
        EventKind kind;
        int link { 0 };
        engine::Bytes frame; // Frame
        std::string reason; // Gone: how the link ended
    };

    // The most links at once; further clients are not answered.
    static constexpr int MOST_LINKS = 256;

    // Why: "bad_certificate" (the given pair is unusable), "tls" (no pair could be made), "cannot_listen".
    static engine::Result<std::unique_ptr<QuicListener>> start(QuicListenerOptions options);
    ~QuicListener();
    QuicListener(QuicListener const&) = delete;
    QuicListener& operator=(QuicListener const&) = delete;

    std::uint16_t port() const { return m_port; }
    // The pin of the listener's certificate.
    std::string const& pin() const { return m_pin; }

    std::vector<Event> take();
    // Waits until an event is waiting; false when `limit` passed first.
    bool wait(std::chrono::milliseconds limit);

    // One frame to the link; nothing when the link is gone. A frame sent before the client's first frame
    // waits for it: the client opens the stream.
    void send(int link, std::span<std::uint8_t const> frame);
    void send(int link, std::string_view text);
    // An orderly end: queued frames go out, then the client is told, with `reason` as the reason phrase.
    void close(int link, std::string_view reason = {});
    // The link is forgotten without a word, as if the server lost it; the client finds out by its own timers.
    void drop(int link);
    // Every link stops at once and the socket closes: an abrupt stop of the whole server.
    void halt();

    // Links open now.
    int links() const;

    struct State;

private:
    QuicListener() = default;

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::uint16_t m_port { 0 };
    std::string m_pin;
};

}
