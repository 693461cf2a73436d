#pragma once

// Internal to native/link: one QUIC connection of a link, at either end, on ngtcp2 with GnuTLS, carrying the
// link's one bidirectional stream of frames (framing.h).
//
// Everything here runs on the one I/O thread that owns the connection: the owner hands in the datagrams that
// arrive and calls write() and expire() when due; datagrams leave through the sender given at the making.
// Received frames wait in the connection until the owner takes them, and the peer may send more only as the
// owner says they were consumed: QUIC's flow control is the link's backpressure, so nothing is dropped and
// memory stays bounded by the receive window.

#include "engine/value/result.h"
#include "engine/value/value.h"
#include "native/link/framing.h"
#include "native/link/quic_settings.h"
#include "native/link/udp.h"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native::quic {

// Nanoseconds of the monotonic clock, as ngtcp2 counts.
using Timestamp = std::uint64_t;
inline constexpr Timestamp NEVER = UINT64_MAX;
Timestamp now();

enum class Ending { None, Closed, Failed, Refused };

// The application's error codes in CONNECTION_CLOSE (docs/wire.md).
enum class CloseCode : std::uint64_t {
    Done = 0, // an orderly end
    FrameTooBig = 1, // a frame header announced more than MAX_FRAME_BYTES
    Stream = 2, // the link's stream was reset, ended inside a frame, or a second stream was used
};

// The length of every connection ID a listener hands out, so short headers can be routed.
inline constexpr std::size_t SERVER_CID_BYTES = 18;
// Each end lets the peer have this many unconsumed bytes in flight: more than the largest frame and its header.
inline constexpr std::uint64_t RECEIVE_WINDOW = 2 * MAX_FRAME_BYTES;
// How long an orderly end waits for the peer to acknowledge the frames sent before it.
inline constexpr Timestamp CLOSE_LINGER_NS = 1'000'000'000;

using Sender = std::function<void(Address const& to, std::span<std::uint8_t const> datagram)>;
// A connection ID the connection answers to came or went (server side).
using CidChange = std::function<void(ngtcp2_cid const& cid, bool added)>;

// The listener's certificate and key, shared by every connection it accepts.
class ServerCredentials {
public:
    // Why: "bad_certificate".
    static engine::Result<std::shared_ptr<ServerCredentials>> load(
        std::string const& certificate_pem, std::string const& key_pem);
    ~ServerCredentials();
    ServerCredentials(ServerCredentials const&) = delete;
    ServerCredentials& operator=(ServerCredentials const&) = delete;

    gnutls_certificate_credentials_t get() const { return m_credentials; }

private:
    ServerCredentials() = default;
    gnutls_certificate_credentials_t m_credentials { nullptr };
};

// Stream bytes queued to send, kept until the peer acknowledged them (ngtcp2 resends from them).
class SendBuffer {
public:
    void push(engine::Bytes bytes);
    // Up to `most` pieces of the bytes not yet handed to ngtcp2.
    std::size_t unsent(ngtcp2_vec* out, std::size_t most) const;
    void sent(std::uint64_t bytes) { m_sent += bytes; }
    void acked_to(std::uint64_t offset);
    std::uint64_t unsent_bytes() const { return m_end - m_sent; }
    // Everything pushed was acknowledged.
    bool all_acked() const { return m_chunks.empty(); }

private:
    std::deque<engine::Bytes> m_chunks;
    std::uint64_t m_front { 0 }; // stream offset of the first chunk's first byte
    std::uint64_t m_sent { 0 };
    std::uint64_t m_end { 0 };
};

class Connection {
public:
    struct Dial {
        Address local;
        Address remote;
        std::string pin; // normalised (pin.h)
        QuicTimeouts timeouts;
        Timestamp deadline { NEVER }; // the handshake's end
    };
    struct Accept {
        Address local;
        Address remote;
        ngtcp2_pkt_hd const* initial { nullptr }; // the client's first Initial
        std::shared_ptr<ServerCredentials> credentials;
        QuicTimeouts timeouts;
        CidChange cids;
    };

    // Why: "bad_pin", "quic", "tls".
    static engine::Result<std::unique_ptr<Connection>> dial(Dial const& dial, Sender sender);
    static engine::Result<std::unique_ptr<Connection>> accept(Accept const& accept, Sender sender);
    ~Connection();
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    void read(Address const& from, std::span<std::uint8_t const> datagram, Timestamp now);
    // Sends what is due: handshake, acknowledgements, queued frames as far as flow and congestion allow.
    void write(Timestamp now);
    // Runs the timers that are due, then writes.
    void expire(Timestamp now);
    // When expire() is next due.
    Timestamp expiry() const;

    // One frame to send (the header is added here).
    void queue(std::span<std::uint8_t const> payload);
    // The frames that arrived whole since the last take, in order.
    std::vector<engine::Bytes> take_frames();
    // The owner is done with this many bytes of taken frames (headers included): the peer may send as many more.
    void consumed(std::uint64_t wire_bytes);

    // An orderly end: what is queued goes out, and once the peer acknowledged it (or CLOSE_LINGER_NS passed),
    // CONNECTION_CLOSE, with `reason` as its reason phrase. The connection has ended when ending() says so.
    void close(Timestamp now, std::string reason = {});
    bool closing() const { return m_close_by != NEVER; }

    bool is_open() const { return m_open; }
    Ending ending() const { return m_ending; }
    std::string const& reason() const { return m_reason; }
    // The smoothed round-trip time; 0 before the first sample.
    double rtt_ms() const;

private:
    enum class Role { Client, Server };
    struct Pending {
        CloseCode code;
        Ending ending;
        std::string reason;
    };

    Connection(Role role, Address local, Address remote, QuicTimeouts timeouts, Sender sender);
    engine::Result<void> start_tls(gnutls_certificate_credentials_t credentials);

    void end(Ending ending, std::string reason);
    void send_close(ngtcp2_connection_close_error const& error, Timestamp now);
    void fail_with(int liberr, Timestamp now);
    void tls_failed(Timestamp now);
    void peer_closed();
    void apply_pending(Timestamp now);
    void finish_closing(Timestamp now);
    std::string peer() const { return m_role == Role::Client ? "the server" : "the client"; }

    static int on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream_id, std::uint64_t offset,
        std::uint8_t const* data, std::size_t size, void* self, void* stream_data);
    static int on_acked(
        ngtcp2_conn*, std::int64_t stream_id, std::uint64_t offset, std::uint64_t size, void* self, void* stream_data);
    static int on_stream_reset(ngtcp2_conn*, std::int64_t stream_id, std::uint64_t final_size, std::uint64_t code,
        void* self, void* stream_data);
    static int on_handshake_completed(ngtcp2_conn*, void* self);
    static int on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t size, void* self);
    static int on_retire_cid(ngtcp2_conn*, ngtcp2_cid const* cid, void* self);
    static int on_verify(gnutls_session_t session);
    static ngtcp2_callbacks callbacks(Role role);

    Role m_role;
    Address m_local;
    Address m_remote;
    QuicTimeouts m_timeouts;
    Sender m_sender;
    CidChange m_cids;
    Timestamp m_deadline { NEVER };

    ngtcp2_conn* m_conn { nullptr };
    gnutls_session_t m_session { nullptr };
    gnutls_certificate_credentials_t m_own_credentials { nullptr };
    std::shared_ptr<ServerCredentials> m_server_credentials;
    ngtcp2_crypto_conn_ref m_ref {};

    std::string m_pin;
    std::string m_peer_pin;
    bool m_pin_mismatch { false };

    std::int64_t m_stream_id { -1 };
    FrameReader m_reader;
    std::vector<engine::Bytes> m_arrived;
    SendBuffer m_send;
    std::vector<std::uint8_t> m_packet;
    Timestamp m_write_again { NEVER }; // set when a write stopped at the send quantum with more to send
    Timestamp m_close_by { NEVER }; // set by close()
    std::string m_close_reason; // said by close()

    bool m_open { false };
    Ending m_ending { Ending::None };
    std::string m_reason;
    std::optional<Pending> m_pending;
};

}
