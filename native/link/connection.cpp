/*
 * Runs one QUIC connection, as client or server, that carries frames over a single bidirectional
 * stream, using ngtcp2 for the transport and GnuTLS for the handshake. The owner drives it:
 * datagrams go into read(), write() packs queued bytes into packets for the sender callback, and
 * expiry() tells when expire() is due. Callbacks run inside ngtcp2 calls, where no packet may be
 * written, so they leave a pending ending that read() carries out afterwards. The first ending
 * recorded is final: from then on reading, writing and expiring do nothing.
 */
#include "native/link/connection.h"

#include "native/link/pin.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <gnutls/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace native::quic {

namespace {

// TLS 1.3 only, with the ciphers QUIC allows; no middlebox compatibility dance (QUIC has no middleboxes to fool).
constexpr char const* PRIORITY = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
                                 "+CHACHA20-POLY1305:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:"
                                 "%DISABLE_TLS13_COMPAT_MODE";
// QUIC version 1 wants the client's first destination id to be 8 to 20 bytes long.
constexpr std::size_t CLIENT_CID_BYTES = 18;
// The most queued chunks offered to ngtcp2 in one call; further chunks are offered on later turns
// of the write loop.
constexpr std::size_t STREAM_PIECES = 16;
// The largest datagram written; ngtcp2 says how much of it a path takes.
constexpr std::size_t PACKET_BYTES = 65'527;
// When a write stops at the send quantum, the rest goes out this soon (or at the pacing timer, if sooner).
constexpr Timestamp WRITE_AGAIN_NS = 1'000'000;
// Caps how much of a peer's text can reach a reason string.
constexpr std::size_t REASON_SHOWN = 200;

ngtcp2_duration ns(std::chrono::milliseconds ms)
{
    return static_cast<ngtcp2_duration>(ms.count()) * NGTCP2_MILLISECONDS;
}

void random_bytes(std::uint8_t* out, std::size_t size)
{
    gnutls_rnd(GNUTLS_RND_RANDOM, out, size);
}

void random_bytes(std::uint8_t* out, std::size_t size, ngtcp2_rand_ctx const*)
{
    random_bytes(out, size);
}

ngtcp2_cid random_cid(std::size_t size)
{
    ngtcp2_cid cid {};
    cid.datalen = size;
    random_bytes(cid.data, size);
    return cid;
}

// The result only points into the two addresses, so both must outlive its use.
ngtcp2_path path_of(Address const& local, Address const& remote)
{
    return { { const_cast<sockaddr*>(local.get()), local.size }, { const_cast<sockaddr*>(remote.get()), remote.size },
        nullptr };
}

// A peer's reason phrase, safe for a log line.
std::string shown(std::uint8_t const* text, std::size_t size)
{
    // Each byte gives one character, and anything outside printable ASCII becomes '?'. A reason of
    // "a", a newline and "b" shows as "a?b" and stays on one log line.
    std::string out;
    for (std::size_t i = 0; i < size && out.size() < REASON_SHOWN; ++i)
        out.push_back(text[i] >= 0x20 && text[i] < 0x7f ? static_cast<char>(text[i]) : '?');
    return out;
}

std::string alert_name(std::uint8_t alert)
{
    char const* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
    return name ? name : "alert " + std::to_string(alert);
}

std::string hex_code(std::uint64_t code)
{
    // The longest text is "0x", 16 digits and the closing zero: 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(code));
    return text;
}

// Fills the settings both roles share. Each default call overwrites its whole struct, so it must
// come before the fields set here, and the callers set their own fields after this returns.
void set_windows(ngtcp2_settings& settings, ngtcp2_transport_params& params, QuicTimeouts const& timeouts)
{
    ngtcp2_settings_default(&settings);
    // Must come from the same clock as the timestamps later passed to read(), write() and
    // expire().
    settings.initial_ts = now();
    settings.cc_algo = NGTCP2_CC_ALGO_CUBIC;
    // The windows are returned as the owner consumes frames; they never grow past the one given.
    settings.max_window = RECEIVE_WINDOW;
    settings.max_stream_window = RECEIVE_WINDOW;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = RECEIVE_WINDOW;
    params.initial_max_stream_data_bidi_remote = RECEIVE_WINDOW;
    params.initial_max_data = RECEIVE_WINDOW;
    // The peer may open no one-way streams, as the link needs just its one bidirectional stream.
    params.initial_max_streams_uni = 0;
    params.max_idle_timeout = ns(timeouts.idle);
}

}

// A steady clock, so a change of the system's wall time moves no timer.
Timestamp now()
{
    return static_cast<Timestamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ----- ServerCredentials -----

engine::Result<std::shared_ptr<ServerCredentials>> ServerCredentials::load(
    std::string const& certificate_pem, std::string const& key_pem)
{
    using R = engine::Result<std::shared_ptr<ServerCredentials>>;
    // Owned from the start, so the destructor frees the credentials when a later step fails.
    std::shared_ptr<ServerCredentials> made(new ServerCredentials);
    if (gnutls_certificate_allocate_credentials(&made->m_credentials) != GNUTLS_E_SUCCESS)
        return R::failure("bad_certificate", "cannot make TLS credentials");
    gnutls_datum_t certificate { reinterpret_cast<unsigned char*>(const_cast<char*>(certificate_pem.data())),
        static_cast<unsigned>(certificate_pem.size()) };
    gnutls_datum_t key { reinterpret_cast<unsigned char*>(const_cast<char*>(key_pem.data())),
        static_cast<unsigned>(key_pem.size()) };
    // Success can be any value from zero up, so only a negative code counts as failure.
    int const rv = gnutls_certificate_set_x509_key_mem2(
        made->m_credentials, &certificate, &key, GNUTLS_X509_FMT_PEM, nullptr, 0);
    if (rv < 0)
        return R::failure("bad_certificate", std::string("the certificate or key is unusable: ") + gnutls_strerror(rv));
    return made;
}

ServerCredentials::~ServerCredentials()
{
    if (m_credentials)
        gnutls_certificate_free_credentials(m_credentials);
}

// ----- SendBuffer -----

void SendBuffer::push(engine::Bytes bytes)
{
    m_end += bytes.size();
    m_chunks.push_back(std::move(bytes));
}

// Lists the queued bytes not yet handed to ngtcp2, without copying. With m_front 0, chunks of 10
// and 20 bytes and m_sent 15, the first chunk ends at 10 and is passed over; the second gives its
// last 15 bytes, after a skip of 5. The limit is tested after a piece is stored, so `most` must be
// at least 1.
std::size_t SendBuffer::unsent(ngtcp2_vec* out, std::size_t most) const
{
    std::size_t count = 0;
    std::uint64_t offset = m_front;
    for (auto const& chunk : m_chunks) {
        std::uint64_t const end = offset + chunk.size();
        if (end > m_sent) {
            std::size_t const skip = m_sent > offset ? static_cast<std::size_t>(m_sent - offset) : 0;
            out[count++] = { const_cast<std::uint8_t*>(chunk.data()) + skip, chunk.size() - skip };
            if (count == most)
                break;
        }
        offset = end;
    }
    return count;
}

// ngtcp2 keeps pointers to sent data for retransmission, so a chunk may go only when all of it is
// acknowledged. With chunks of 10 and 20 bytes, an acknowledgement up to 15 drops the first and
// moves m_front to 10; the second stays whole until 30.
void SendBuffer::acked_to(std::uint64_t offset)
{
    while (!m_chunks.empty() && m_front + m_chunks.front().size() <= offset) {
        m_front += m_chunks.front().size();
        m_chunks.pop_front();
    }
}

// ----- Connection -----

Connection::Connection(Role role, Address local, Address remote, QuicTimeouts timeouts, Sender sender)
    : m_role(role)
    , m_local(local)
    , m_remote(remote)
    , m_timeouts(timeouts)
    , m_sender(std::move(sender))
    , m_packet(PACKET_BYTES)
{
    // The lambda reads m_conn when it is called, so the reference can be set up before the
    // connection exists. It holds this object's address, so the object must stay where it is.
    m_ref.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<Connection*>(ref->user_data)->m_conn; };
    m_ref.user_data = this;
}

// Also cleans up after a dial or accept that failed halfway, hence the null checks. The session
// goes before the credentials it uses. Only the client's own credentials are freed here; a
// server's are shared and held by m_server_credentials.
Connection::~Connection()
{
    if (m_conn)
        ngtcp2_conn_del(m_conn);
    if (m_session)
        gnutls_deinit(m_session);
    if (m_own_credentials)
        gnutls_certificate_free_credentials(m_own_credentials);
}

// The cryptographic work goes to ngtcp2's ready-made helpers, and the on_ functions get this
// object back through the user data. Only the first-packet callbacks differ by role: a client
// derives its initial keys itself and may meet a Retry, a server derives them from the client's
// first packet.
ngtcp2_callbacks Connection::callbacks(Role role)
{
    ngtcp2_callbacks c {};
    if (role == Role::Client) {
        c.client_initial = ngtcp2_crypto_client_initial_cb;
        c.recv_retry = ngtcp2_crypto_recv_retry_cb;
    } else {
        c.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    }
    c.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    c.encrypt = ngtcp2_crypto_encrypt_cb;
    c.decrypt = ngtcp2_crypto_decrypt_cb;
    c.hp_mask = ngtcp2_crypto_hp_mask_cb;
    c.update_key = ngtcp2_crypto_update_key_cb;
    c.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    c.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    c.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    c.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    c.rand = random_bytes;
    c.get_new_connection_id = on_new_cid;
    c.remove_connection_id = on_retire_cid;
    c.recv_stream_data = on_stream_data;
    c.acked_stream_data_offset = on_acked;
    c.stream_reset = on_stream_reset;
    c.handshake_completed = on_handshake_completed;
    return c;
}

// Sets a client up without sending anything; the first write() sends the opening packet. The QUIC
// connection must exist before start_tls(), which ties the TLS session to it.
engine::Result<std::unique_ptr<Connection>> Connection::dial(Dial const& dial, Sender sender)
{
    using R = engine::Result<std::unique_ptr<Connection>>;
    // The pin is the trust anchor: without a well-formed one nothing is dialled.
    auto pin = normal_pin(dial.pin);
    if (!pin)
        return R::failure("bad_pin", "the pin is not 64 hexadecimal digits");
    std::unique_ptr<Connection> self(
        new Connection(Role::Client, dial.local, dial.remote, dial.timeouts, std::move(sender)));
    self->m_pin = *pin;
    self->m_deadline = dial.deadline;

    ngtcp2_settings settings;
    ngtcp2_transport_params params;
    set_windows(settings, params, dial.timeouts);
    // The deadline is a point in time, while ngtcp2 wants a duration from the start: a deadline at
    // 5 s with a start at 2 s gives 3 s. A deadline already reached gives 1 ns instead of a
    // difference that is not positive.
    if (dial.deadline != NEVER)
        settings.handshake_timeout = dial.deadline > settings.initial_ts ? dial.deadline - settings.initial_ts : 1;
    // The server opens no streams of its own.
    params.initial_max_streams_bidi = 0;

    ngtcp2_cid const dcid = random_cid(CLIENT_CID_BYTES);
    ngtcp2_cid const scid = random_cid(CLIENT_CID_BYTES);
    ngtcp2_path const path = path_of(self->m_local, self->m_remote);
    ngtcp2_callbacks const calls = callbacks(Role::Client);
    int const rv = ngtcp2_conn_client_new(
        &self->m_conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &calls, &settings, &params, nullptr, self.get());
    if (rv != 0)
        return R::failure("quic", std::string("cannot make the QUIC connection: ") + ngtcp2_strerror(rv));

    if (gnutls_certificate_allocate_credentials(&self->m_own_credentials) != GNUTLS_E_SUCCESS)
        return R::failure("tls", "cannot make TLS credentials");
    auto tls = self->start_tls(self->m_own_credentials);
    if (!tls.ok())
        return R::failure(tls.why(), tls.detail());
    // No authority and no host name: on_verify holds the certificate to the pin, and nothing else.
    gnutls_session_set_verify_function(self->m_session, on_verify);
    return self;
}

// Builds the server's side from the header of a client's first packet. The client's source id
// becomes the id this end sends to, and a fresh random id becomes this end's own.
engine::Result<std::unique_ptr<Connection>> Connection::accept(Accept const& accept, Sender sender)
{
    using R = engine::Result<std::unique_ptr<Connection>>;
    ngtcp2_pkt_hd const& hd = *accept.initial;
    std::unique_ptr<Connection> self(
        new Connection(Role::Server, accept.local, accept.remote, accept.timeouts, std::move(sender)));
    self->m_cids = accept.cids;
    self->m_server_credentials = accept.credentials;

    ngtcp2_settings settings;
    ngtcp2_transport_params params;
    set_windows(settings, params, accept.timeouts);
    settings.handshake_timeout = ns(accept.timeouts.handshake);
    settings.token = { const_cast<std::uint8_t*>(hd.token.base), hd.token.len };
    // The client's one stream, and nothing else.
    params.initial_max_streams_bidi = 1;
    // The client compares this with the id it first sent to, and gives up the handshake when they
    // differ.
    params.original_dcid = hd.dcid;
    // Asks the client not to move to another address; packets here go to m_remote, which is fixed
    // at construction.
    params.disable_active_migration = 1;

    ngtcp2_cid const scid = random_cid(SERVER_CID_BYTES);
    ngtcp2_path const path = path_of(self->m_local, self->m_remote);
    ngtcp2_callbacks const calls = callbacks(Role::Server);
    int const rv = ngtcp2_conn_server_new(
        &self->m_conn, &hd.scid, &scid, &path, hd.version, &calls, &settings, &params, nullptr, self.get());
    if (rv != 0)
        return R::failure("quic", std::string("cannot make the QUIC connection: ") + ngtcp2_strerror(rv));
    auto tls = self->start_tls(accept.credentials->get());
    if (!tls.ok())
        return R::failure(tls.why(), tls.detail());
    // Both ids are announced, because the client keeps using the one it made up until it has
    // learned the server's. This comes last, so a setup that fails above announces neither.
    if (self->m_cids) {
        self->m_cids(hd.dcid, true);
        self->m_cids(scid, true);
    }
    return self;
}

// Makes the TLS session and joins it to the existing QUIC connection. The caller keeps ownership
// of the credentials, which must outlive the session.
engine::Result<void> Connection::start_tls(gnutls_certificate_credentials_t credentials)
{
    bool const client = m_role == Role::Client;
    // The client takes no session tickets: a resumed handshake would bring no certificate to
    // compare with the pin. QUIC does not use TLS's end-of-early-data message, so it is switched
    // off.
    unsigned const flags = (client ? GNUTLS_CLIENT | GNUTLS_NO_TICKETS : GNUTLS_SERVER) | GNUTLS_NO_END_OF_EARLY_DATA;
    if (gnutls_init(&m_session, flags) != GNUTLS_E_SUCCESS)
        return engine::Result<void>::failure("tls", "cannot make a TLS session");
    if (gnutls_priority_set_direct(m_session, PRIORITY, nullptr) != GNUTLS_E_SUCCESS)
        return engine::Result<void>::failure("tls", "the TLS priorities are refused");
    int const configured = client ? ngtcp2_crypto_gnutls_configure_client_session(m_session)
                                  : ngtcp2_crypto_gnutls_configure_server_session(m_session);
    if (configured != 0)
        return engine::Result<void>::failure("tls", "cannot set the TLS session up for QUIC");
    // ngtcp2's GnuTLS helpers expect exactly this reference as the session pointer, and
    // on_verify() finds its Connection through it too.
    gnutls_session_set_ptr(m_session, &m_ref);
    if (gnutls_credentials_set(m_session, GNUTLS_CRD_CERTIFICATE, credentials) != GNUTLS_E_SUCCESS)
        return engine::Result<void>::failure("tls", "cannot set the TLS credentials");
    gnutls_datum_t alpn { reinterpret_cast<unsigned char*>(const_cast<char*>(ALPN.data())),
        static_cast<unsigned>(ALPN.size()) };
    // Mandatory: the handshake fails when the two ends do not agree on the protocol word.
    if (gnutls_alpn_set_protocols(m_session, &alpn, 1, GNUTLS_ALPN_MANDATORY) != GNUTLS_E_SUCCESS)
        return engine::Result<void>::failure("tls", "cannot set the protocol word");
    ngtcp2_conn_set_tls_native_handle(m_conn, m_session);
    return {};
}

// GnuTLS calls this during the client's handshake, and a nonzero return aborts it. The mismatch
// flag is what later lets tls_failed() report Refused rather than a plain failure, and the pin
// seen is kept for that message.
int Connection::on_verify(gnutls_session_t session)
{
    auto* self
        = static_cast<Connection*>(static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session))->user_data);
    unsigned count = 0;
    gnutls_datum_t const* chain = gnutls_certificate_type_get(session) == GNUTLS_CRT_X509
        ? gnutls_certificate_get_peers(session, &count)
        : nullptr;
    // With no X.509 certificate there is nothing to compare, so this counts as a mismatch and the
    // message shows "none" as the pin.
    if (!chain || count == 0) {
        self->m_pin_mismatch = true;
        self->m_peer_pin = "none";
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    // The whole DER of the server's own certificate; whatever else it sends plays no part.
    self->m_peer_pin = certificate_pin({ chain[0].data, chain[0].size });
    if (self->m_peer_pin != self->m_pin) {
        self->m_pin_mismatch = true;
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    return 0;
}

// The first ending wins, so a later error cannot replace the reason already given.
void Connection::end(Ending ending, std::string reason)
{
    if (m_ending != Ending::None)
        return;
    m_ending = ending;
    m_reason = std::move(reason);
}

// One attempt, built in the shared packet buffer. When ngtcp2 writes nothing or reports an error,
// no packet goes out and the caller still records its ending.
void Connection::send_close(ngtcp2_connection_close_error const& error, Timestamp now)
{
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi {};
    auto const size = ngtcp2_conn_write_connection_close(
        m_conn, &ps.path, &pi, m_packet.data(), ngtcp2_conn_get_max_tx_udp_payload_size(m_conn), &error, now);
    if (size > 0)
        m_sender(m_remote, { m_packet.data(), static_cast<std::size_t>(size) });
}

// Turns a library error into the matching transport error for the peer, and into readable words
// for this side.
void Connection::fail_with(int liberr, Timestamp now)
{
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_set_transport_error_liberr(&error, liberr, nullptr, 0);
    send_close(error, now);
    end(Ending::Failed, std::string("QUIC: ") + ngtcp2_strerror(liberr));
}

void Connection::tls_failed(Timestamp now)
{
    std::uint8_t const alert = ngtcp2_conn_get_tls_alert(m_conn);
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, alert, nullptr, 0);
    send_close(error, now);
    // A wrong pin also arrives here as a TLS failure; the flag from on_verify() tells the two
    // apart. An alert of 0 is taken as none and left out of the text.
    if (m_pin_mismatch)
        end(Ending::Refused, "the server's certificate is not the pinned one (its pin is " + m_peer_pin + ")");
    else
        end(Ending::Failed, "the TLS handshake failed" + (alert ? ": " + alert_name(alert) : std::string()));
}

// Sorts the peer's close into an ending. Code 0 is an orderly close, whether it came from the
// transport or the application; other codes are failures.
void Connection::peer_closed()
{
    ngtcp2_connection_close_error error;
    ngtcp2_conn_get_connection_close_error(m_conn, &error);
    std::string const text = shown(error.reason, error.reasonlen);
    std::string const said = text.empty() ? std::string() : " (" + text + ")";
    bool const transport = error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT;
    if (error.error_code == 0 && (transport || error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION))
        end(Ending::Closed, peer() + " ended the link" + said);
    else if (transport && (error.error_code & ~std::uint64_t { 0xff }) == NGTCP2_CRYPTO_ERROR)
        end(Ending::Failed, peer() + " turned the handshake down: " + alert_name(error.error_code & 0xff) + said);
    else
        end(Ending::Failed,
            peer() + " closed the link with " + (transport ? "QUIC error " : "error ") + hex_code(error.error_code)
                + said);
}

// Sends the close a callback asked for, then records the ending. The error struct points into the
// reason text, so the text may be moved away only after the packet is written.
void Connection::apply_pending(Timestamp now)
{
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_set_application_error(&error, static_cast<std::uint64_t>(pending.code),
        reinterpret_cast<std::uint8_t const*>(pending.reason.data()), pending.reason.size());
    send_close(error, now);
    end(pending.ending, std::move(pending.reason));
}

void Connection::read(Address const& from, std::span<std::uint8_t const> datagram, Timestamp now)
{
    if (m_ending != Ending::None)
        return;
    ngtcp2_path const path = path_of(m_local, from);
    ngtcp2_pkt_info const pi {};
    int const rv = ngtcp2_conn_read_pkt(m_conn, &path, &pi, datagram.data(), datagram.size(), now);
    // Looked at before the return code: after a failed callback the code says only that a callback
    // failed, and after an ended stream it can be 0. Frames that arrived before the ending stay in
    // m_arrived for take_frames().
    if (m_pending) {
        apply_pending(now);
        return;
    }
    switch (rv) {
    case 0:
        // This datagram may have acknowledged the last queued bytes, which a waiting close()
        // needs.
        finish_closing(now);
        return;
    // The peer has closed, so no close packet is sent back.
    case NGTCP2_ERR_DRAINING:
        peer_closed();
        return;
    // ngtcp2 asks for the connection to be dropped without a word to the peer.
    case NGTCP2_ERR_DROP_CONN:
        end(Ending::Failed, peer() + "'s packet ended the connection");
        return;
    case NGTCP2_ERR_CRYPTO:
        tls_failed(now);
        return;
    default:
        fail_with(rv, now);
    }
}

// Sends what is due, stream data and control frames alike, until ngtcp2 has nothing more or the
// burst limit is reached. Bytes are marked as sent only by the count ngtcp2 says it took.
void Connection::write(Timestamp now)
{
    if (m_ending != Ending::None)
        return;
    // The client opens the link's stream once the handshake is done and the server's limit allows
    // it. Until then the id is negative and queued bytes wait in m_send.
    if (m_role == Role::Client && m_open && m_stream_id < 0 && ngtcp2_conn_get_streams_bidi_left(m_conn) > 0)
        ngtcp2_conn_open_bidi_stream(m_conn, &m_stream_id, nullptr);

    std::size_t const payload = std::min(ngtcp2_conn_get_max_tx_udp_payload_size(m_conn), m_packet.size());
    // The send quantum bounds a burst: 14,400 bytes at 1,440 a packet gives 10 packets. A quantum
    // smaller than one packet still allows 1, so the connection cannot stall here.
    std::size_t const most = std::max<std::size_t>(1, ngtcp2_conn_get_send_quantum(m_conn) / payload);
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi {};
    bool blocked = false;
    std::size_t packets = 0;
    m_write_again = NEVER;
    while (packets < most) {
        ngtcp2_vec pieces[STREAM_PIECES];
        std::size_t count = 0;
        std::int64_t stream = -1;
        // With no stream data to offer, the id stays -1 and ngtcp2 still writes acknowledgements,
        // handshake data and retransmissions.
        if (!blocked && m_stream_id >= 0) {
            count = m_send.unsent(pieces, STREAM_PIECES);
            if (count > 0)
                stream = m_stream_id;
        }
        ngtcp2_ssize taken = -1;
        ngtcp2_ssize const size = ngtcp2_conn_writev_stream(m_conn, &ps.path, &pi, m_packet.data(), payload, &taken,
            NGTCP2_WRITE_STREAM_FLAG_MORE, stream, pieces, count, now);
        if (size < 0) {
            // The data went into a packet that still has room. The loop must go on to finish that
            // packet: the next turn offers the bytes that follow, or no stream at all, which
            // completes it.
            if (size == NGTCP2_ERR_WRITE_MORE) {
                m_send.sent(static_cast<std::uint64_t>(taken));
                continue;
            }
            // Flow control or a shut stream stops stream data only, so the loop goes on with other
            // frames and offers no more of the stream during this call.
            if (size == NGTCP2_ERR_STREAM_DATA_BLOCKED || size == NGTCP2_ERR_STREAM_SHUT_WR) {
                blocked = true;
                continue;
            }
            fail_with(static_cast<int>(size), now);
            return;
        }
        if (taken > 0)
            m_send.sent(static_cast<std::uint64_t>(taken));
        // Nothing is left to send, or congestion control allows no more now.
        if (size == 0)
            break;
        m_sender(m_remote, { m_packet.data(), static_cast<std::size_t>(size) });
        ++packets;
    }
    // The burst limit ended the loop, so more may be waiting; expiry() will bring the owner back
    // soon.
    if (packets == most)
        m_write_again = now + WRITE_AGAIN_NS;
    // Called once after the whole burst, so that ngtcp2 can set its pacing timer, which expiry()
    // then reports.
    ngtcp2_conn_update_pkt_tx_time(m_conn, now);
    finish_closing(now);
}

// Checks the dial deadline first, then runs ngtcp2's timers. Those timers only mark what is due,
// such as a retransmission or a late acknowledgement, so a write has to follow.
void Connection::expire(Timestamp now)
{
    if (m_ending != Ending::None)
        return;
    if (!m_open && now >= m_deadline) {
        end(Ending::Failed, "no answer within " + std::to_string(m_timeouts.handshake.count()) + " ms");
        return;
    }
    int const rv = ngtcp2_conn_handle_expiry(m_conn, now);
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        // Nobody to tell: the peer has been silent for the whole idle timeout.
        end(Ending::Failed, "nothing heard from " + peer() + " for " + std::to_string(m_timeouts.idle.count()) + " ms");
        return;
    }
    if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
        end(Ending::Failed, "no answer within " + std::to_string(m_timeouts.handshake.count()) + " ms");
        return;
    }
    if (rv != 0) {
        fail_with(rv, now);
        return;
    }
    write(now);
    finish_closing(now);
}

// The earliest moment at which expire() has work: ngtcp2's own timers, the rest of a burst, the
// end of a lingering close or, before the handshake is done, the dial deadline. An ended
// connection asks for no wake-up.
Timestamp Connection::expiry() const
{
    if (m_ending != Ending::None)
        return NEVER;
    Timestamp at = std::min({ ngtcp2_conn_get_expiry(m_conn), m_write_again, m_close_by });
    if (!m_open)
        at = std::min(at, m_deadline);
    return at;
}

// Only buffers the frame; it leaves with a later write(), and a frame queued during the handshake
// waits for the stream.
void Connection::queue(std::span<std::uint8_t const> payload)
{
    m_send.push(encode_frame(payload));
}

// Hands over the whole frames received so far and leaves the list empty. This alone gives the peer
// no new window; consumed() does that.
std::vector<engine::Bytes> Connection::take_frames()
{
    return std::exchange(m_arrived, {});
}

// Flow control counts every stream byte, framing included, at two levels, so both the stream's and
// the connection's window are extended. Without this the peer stalls once it has sent
// RECEIVE_WINDOW bytes.
void Connection::consumed(std::uint64_t wire_bytes)
{
    if (m_ending != Ending::None || wire_bytes == 0 || m_stream_id < 0)
        return;
    ngtcp2_conn_extend_max_stream_offset(m_conn, m_stream_id, wire_bytes);
    ngtcp2_conn_extend_max_offset(m_conn, wire_bytes);
}

// Starts an orderly close: queued frames are still sent, and finish_closing() ends the link once
// they are acknowledged or the linger time is over. That can happen within this very call. A
// second call changes neither the time limit nor the reason.
void Connection::close(Timestamp now, std::string reason)
{
    if (m_ending != Ending::None || closing())
        return;
    m_close_by = now + CLOSE_LINGER_NS;
    m_close_reason = std::move(reason);
    write(now);
}

// Does nothing unless a close is under way and either all sent data is acknowledged or m_close_by
// has come. The caller's reason goes to the peer; this side records its own fixed text.
void Connection::finish_closing(Timestamp now)
{
    if (!closing() || m_ending != Ending::None || (!m_send.all_acked() && now < m_close_by))
        return;
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_set_application_error(&error, static_cast<std::uint64_t>(CloseCode::Done),
        reinterpret_cast<std::uint8_t const*>(m_close_reason.data()), m_close_reason.size());
    send_close(error, now);
    end(Ending::Closed, "closed by this end");
}

// Gives 0 until the handshake is done. The smoothed time is in nanoseconds, so 25,000,000 becomes
// 25.0.
double Connection::rtt_ms() const
{
    if (!m_open)
        return 0.0;
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(m_conn, &stat);
    return static_cast<double>(stat.smoothed_rtt) / static_cast<double>(NGTCP2_MILLISECONDS);
}

// ----- callbacks -----

int Connection::on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream_id, std::uint64_t,
    std::uint8_t const* data, std::size_t size, void* user_data, void*)
{
    auto* self = static_cast<Connection*>(user_data);
    // A server adopts the first bidirectional stream that brings data. A client already has its id
    // from write(), so any other stream is an error there, as a second one is on the server.
    if (stream_id != self->m_stream_id) {
        if (self->m_role == Role::Client || self->m_stream_id >= 0 || !ngtcp2_is_bidi_stream(stream_id)) {
            self->m_pending = Pending { CloseCode::Stream, Ending::Failed, self->peer() + " used a second stream" };
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        self->m_stream_id = stream_id;
    }
    // Data arrives in arbitrary cuts: the reader adds each completed frame to m_arrived and keeps
    // a partial one for the next call. It refuses a frame over the size limit.
    if (!self->m_reader.feed({ data, size }, self->m_arrived)) {
        self->m_pending = Pending { CloseCode::FrameTooBig, Ending::Failed,
            self->peer() + " sent a frame of " + std::to_string(self->m_reader.over_limit())
                + " bytes, over the limit of " + std::to_string(MAX_FRAME_BYTES) };
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) {
        // The peer will say no more: the link is over once its last frames are taken.
        self->m_pending = self->m_reader.mid_frame()
            ? Pending { CloseCode::Stream, Ending::Failed, self->peer() + " ended its stream inside a frame" }
            : Pending { CloseCode::Done, Ending::Closed, self->peer() + " ended its stream" };
    }
    return 0;
}

// ngtcp2 reports acknowledged ranges in order and without gaps, so the end of this one is the new
// mark: offset 10 with size 5 means everything up to 15 has arrived.
int Connection::on_acked(
    ngtcp2_conn*, std::int64_t stream_id, std::uint64_t offset, std::uint64_t size, void* user_data, void*)
{
    auto* self = static_cast<Connection*>(user_data);
    if (stream_id == self->m_stream_id)
        self->m_send.acked_to(offset + size);
    return 0;
}

int Connection::on_stream_reset(
    ngtcp2_conn*, std::int64_t stream_id, std::uint64_t, std::uint64_t code, void* user_data, void*)
{
    auto* self = static_cast<Connection*>(user_data);
    // Returns success all the same; read() finds the pending ending once ngtcp2 is done with the
    // datagram.
    if (stream_id == self->m_stream_id)
        self->m_pending = Pending { CloseCode::Stream, Ending::Failed,
            self->peer() + " reset the stream (error " + hex_code(code) + ")" };
    return 0;
}

int Connection::on_handshake_completed(ngtcp2_conn* conn, void* user_data)
{
    auto* self = static_cast<Connection*>(user_data);
    // From here on the client may open its stream, rtt_ms() gives a measure and the dial deadline
    // no longer counts. Only the client sends keep-alives, and a setting of 0 leaves them off.
    self->m_open = true;
    if (self->m_role == Role::Client && self->m_timeouts.keep_alive.count() > 0)
        ngtcp2_conn_set_keep_alive_timeout(conn, ns(self->m_timeouts.keep_alive));
    return 0;
}

int Connection::on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t size, void* user_data)
{
    auto* self = static_cast<Connection*>(user_data);
    *cid = random_cid(size);
    // The reset token must be unpredictable, since whoever knows it can end the connection.
    random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    // Tells the owner about the new id, so that datagrams carrying it can be matched to this
    // connection. accept() sets this hook; dial() does not.
    if (self->m_cids)
        self->m_cids(*cid, true);
    return 0;
}

int Connection::on_retire_cid(ngtcp2_conn*, ngtcp2_cid const* cid, void* user_data)
{
    auto* self = static_cast<Connection*>(user_data);
    // The counterpart of on_new_cid(): false withdraws an id that is no longer in use.
    if (self->m_cids)
        self->m_cids(*cid, false);
    return 0;
}

}
