/*
 * Serves many client connections over one UDP socket from a single thread. Serve owns the
 * connections and is the only one to touch them; the owner's calls leave commands, credit and stop
 * flags in the shared State and signal the wake-up. Each turn of the loop obeys those requests,
 * publishes events, waits for a datagram, a wake-up or a timer, then reads and runs due timers.
 * Datagrams find their connection through the connection IDs in m_routes, and unknown ones may
 * start a new link. Events gather on the thread and reach the owner in one batch, through take().
 */
#include "native/link/quic_listener.h"

#include "native/link/connection.h"
#include "native/link/framing.h"
#include "native/link/udp.h"

#include <gnutls/crypto.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>

namespace native {

namespace {

constexpr int READS_PER_WAKE = 64;
constexpr std::size_t DATAGRAM_BYTES = 65'536;
// Clients turned away (ignored or refused) that are remembered, so that their repeated Initial packets are met
// alike without asking again; past this many the memory starts over.
constexpr std::size_t MOST_TURNED_AWAY = 4'096;

struct Command {
    // Send and Close act on the connection; Drop removes the link without closing it first.
    enum class Kind { Send, Close, Drop } kind;
    int link;
    engine::Bytes frame; // Send: the frame; Close: the reason phrase
};

}

// Of the two flags, stop closes the links and gives them time to finish, while halt makes the
// thread return at its next turn with no closing at all.
struct QuicListener::State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Event> events;
    std::vector<Command> commands;
    // Summed per link, so several calls of take() between two turns become one entry.
    std::map<int, std::uint64_t> credit;
    bool stop { false };
    bool halt { false };
    int open_links { 0 };
    quic::Wake wake;
    // Called on the listener's thread.
    std::function<void()> notify;

    void ask(Command command)
    {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake.signal();
    }
};

namespace {

// The listener's thread: every connection, routed by the connection IDs it answers to.
class Serve {
public:
    Serve(std::shared_ptr<QuicListener::State> state, quic::Fd socket, quic::Address local,
        std::shared_ptr<quic::ServerCredentials> credentials, QuicTimeouts timeouts, bool silent,
        std::function<QuicAdmission()> admit)
        : m_state(std::move(state))
        , m_socket(std::move(socket))
        , m_local(local)
        , m_credentials(std::move(credentials))
        , m_timeouts(timeouts)
        , m_silent(silent)
        , m_admit(std::move(admit))
        , m_datagram(DATAGRAM_BYTES)
    {
    }

    void run()
    {
        for (;;) {
            if (!obey())
                return;
            publish();
            // Tested after publish(), which has just removed the links that ended; otherwise a
            // finished link would cost another wait.
            if (m_stopping && (m_links.empty() || quic::now() >= m_stop_by))
                return;
            quic::Timestamp due = quic::NEVER;
            for (auto const& [id, link] : m_links)
                due = std::min(due, link.connection->expiry());
            quic::Timestamp const at = quic::now();
            if (quic::wait_for(m_socket.get(), m_state->wake, std::chrono::nanoseconds(due > at ? due - at : 0)))
                read();
            quic::Timestamp const later = quic::now();
            // Nothing is erased from the map here: a link that ends in expire() is removed by
            // publish() on the next turn.
            for (auto& [id, link] : m_links) {
                if (later >= link.connection->expiry())
                    link.connection->expire(later);
            }
        }
    }

private:
    // The connection can still be empty while accept() runs, because a reported connection ID may
    // create the entry first.
    struct Link {
        std::unique_ptr<quic::Connection> connection;
        bool opened { false };
        std::vector<std::string> cids;
    };

    static std::string key(std::uint8_t const* data, std::size_t size)
    {
        // The size is passed along because an ID is raw bytes and may contain zeros.
        return std::string(reinterpret_cast<char const*>(data), size);
    }

    // The owner's requests; false when the listener must end.
    bool obey()
    {
        std::vector<Command> commands;
        std::map<int, std::uint64_t> credit;
        {
            std::lock_guard lock(m_state->mutex);
            // Comes before everything else, so commands still waiting are left undone.
            if (m_state->halt)
                return false;
            if (m_state->stop && !m_stopping) {
                // Every link ends in order; the listener waits a little for the acknowledgements.
                m_stopping = true;
                m_stop_by = quic::now() + quic::CLOSE_LINGER_NS;
                for (auto& [id, link] : m_links)
                    link.connection->close(quic::now());
            }
            commands.swap(m_state->commands);
            credit.swap(m_state->credit);
        }
        quic::Timestamp const at = quic::now();
        for (auto& command : commands) {
            auto found = m_links.find(command.link);
            // The link may have ended before its command was reached; the command is then dropped
            // without a word to the owner.
            if (found == m_links.end())
                continue;
            quic::Connection& connection = *found->second.connection;
            switch (command.kind) {
            case Command::Kind::Send:
                connection.queue(command.frame);
                connection.write(at);
                break;
            case Command::Kind::Close:
                connection.close(at, std::string(command.frame.begin(), command.frame.end()));
                break;
            case Command::Kind::Drop:
                // Destroys the connection that the reference above names, so nothing may use it
                // after this call.
                forget(command.link, "dropped by this end");
                break;
            }
        }
        // Links dropped by the commands just carried out are gone by now, hence the second lookup.
        // The write lets the client hear of its new allowance without waiting for other traffic.
        for (auto const& [id, bytes] : credit) {
            auto found = m_links.find(id);
            if (found == m_links.end())
                continue;
            found->second.connection->consumed(bytes);
            found->second.connection->write(at);
        }
        return true;
    }

    // Events for the owner: openings, frames, ends.
    void publish()
    {
        // Ended links are noted first and removed after the loop, since forget() erases from the
        // map being walked.
        std::vector<int> ended;
        for (auto& [id, link] : m_links) {
            quic::Connection& connection = *link.connection;
            // The order within a link is what the owner relies on: the opening first, then frames,
            // and the end last, from forget().
            if (connection.is_open() && !link.opened) {
                link.opened = true;
                add({ QuicListener::EventKind::Opened, id, {}, {} });
            }
            for (auto& frame : connection.take_frames())
                add({ QuicListener::EventKind::Frame, id, std::move(frame), {} });
            if (connection.ending() != quic::Ending::None)
                ended.push_back(id);
        }
        // The reason is passed by value, so it outlasts the connection it came from.
        for (int id : ended)
            forget(id, m_links.at(id).connection->reason());
        flush();
    }

    void add(QuicListener::Event event)
    {
        if (event.kind == QuicListener::EventKind::Opened)
            ++m_opened_delta;
        m_pending.push_back(std::move(event));
    }

    // Events and the count of open links change under one lock, so the two agree. A link that
    // opened and ended in the same turn adds 1 and takes 1 away: both events are delivered and the
    // count stays the same.
    void flush()
    {
        if (m_pending.empty())
            return;
        {
            std::lock_guard lock(m_state->mutex);
            for (auto& event : m_pending)
                m_state->events.push_back(std::move(event));
            m_state->open_links += m_opened_delta;
        }
        m_pending.clear();
        m_opened_delta = 0;
        m_state->arrived.notify_all();
        // Runs after the lock is released, so the callback can call take() or links() without
        // blocking on the mutex.
        if (m_state->notify)
            m_state->notify();
    }

    // A link that never opened vanishes without an event: the owner was not told of it, so it gets
    // no Gone for it either.
    void forget(int id, std::string reason)
    {
        auto found = m_links.find(id);
        if (found == m_links.end())
            return;
        // Routes must go along with the link, because route() looks the link up with at(), which
        // throws for a missing one.
        for (auto const& cid : found->second.cids)
            m_routes.erase(cid);
        if (found->second.opened) {
            --m_opened_delta;
            m_pending.push_back({ QuicListener::EventKind::Gone, id, {}, std::move(reason) });
        }
        m_links.erase(found);
    }

    void read()
    {
        for (int i = 0; i < READS_PER_WAKE; ++i) {
            quic::Address from;
            // recvfrom() overwrites the size with the length of the sender's address, so it is set
            // to the full room again before each call.
            from.size = sizeof from.storage;
            ssize_t const got
                = ::recvfrom(m_socket.get(), m_datagram.data(), m_datagram.size(), 0, from.get(), &from.size);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // A silent listener still empties its socket but answers nothing.
            if (!m_silent)
                route(from, { m_datagram.data(), static_cast<std::size_t>(got) });
        }
    }

    void route(quic::Address const& from, std::span<std::uint8_t const> datagram)
    {
        quic::Timestamp const at = quic::now();
        ngtcp2_version_cid ids {};
        // A packet with a short header does not carry the length of its connection ID, so the
        // decoder must be told the length this end uses.
        int const decoded
            = ngtcp2_pkt_decode_version_cid(&ids, datagram.data(), datagram.size(), quic::SERVER_CID_BYTES);
        if (decoded == NGTCP2_ERR_VERSION_NEGOTIATION) {
            negotiate(from, ids);
            return;
        }
        if (decoded != 0)
            return;
        // Known IDs go first: traffic of existing links passes neither the limit on links nor the
        // admission, and goes on while the listener is stopping.
        if (auto route = m_routes.find(key(ids.dcid, ids.dcidlen)); route != m_routes.end()) {
            quic::Connection& connection = *m_links.at(route->second).connection;
            connection.read(from, datagram, at);
            connection.write(at);
            return;
        }
        ngtcp2_pkt_hd initial {};
        // These tests precede the admission, so the owner's callback is asked only about packets
        // that could really begin a connection. Beyond MOST_LINKS a new client gets no answer.
        if (m_stopping || static_cast<int>(m_links.size()) >= QuicListener::MOST_LINKS
            || ngtcp2_accept(&initial, datagram.data(), datagram.size()) != 0)
            return;
        if (m_admit && admitted(from, initial) != QuicAdmission::Answer)
            return;
        // Numbers start at 1 and count up, even when accept() fails, so a late command for a link
        // that is gone does not hit a newer one.
        int const id = m_next++;
        int const socket = m_socket.get();
        // One unconnected socket serves all clients, so the address goes with each datagram.
        auto sender = [socket](quic::Address const& to, std::span<std::uint8_t const> bytes) {
            quic::send_datagram(socket, &to, bytes);
        };
        auto cids = [this, id](ngtcp2_cid const& cid, bool added) {
            std::string const name = key(cid.data, cid.datalen);
            if (added) {
                m_routes[name] = id;
                m_links[id].cids.push_back(name);
            } else {
                // Only the route goes; the name stays in the link's list, and erasing it once more
                // in forget() does no harm.
                m_routes.erase(name);
            }
        };
        auto made = quic::Connection::accept({ m_local, from, &initial, m_credentials, m_timeouts, cids }, sender);
        if (!made.ok()) {
            // Clears away IDs that may have been registered before the failure.
            forget(id, {});
            return;
        }
        Link& link = m_links[id];
        link.connection = std::move(made.value());
        // accept() was given only the parsed header, so the same datagram is now read in full.
        link.connection->read(from, datagram, at);
        link.connection->write(at);
    }

    // How the client of this Initial packet is met; a refused one is told so.
    QuicAdmission admitted(quic::Address const& from, ngtcp2_pkt_hd const& initial)
    {
        // The client picks this ID itself and repeats it in its Initial packets until it hears
        // from the server, so it identifies a client that has no connection here.
        std::string const client = key(initial.dcid.data, initial.dcid.datalen);
        QuicAdmission admission = QuicAdmission::Answer;
        if (auto met = m_turned_away.find(client); met != m_turned_away.end()) {
            admission = met->second;
        } else {
            admission = m_admit();
            if (admission != QuicAdmission::Answer) {
                // With 4,096 clients remembered, the next one empties the map and becomes its
                // first entry. A client forgotten this way is put to m_admit again if it comes
                // back.
                if (m_turned_away.size() >= MOST_TURNED_AWAY)
                    m_turned_away.clear();
                m_turned_away[client] = admission;
            }
        }
        // Written straight from the header, with no connection set up, and sent again for each
        // repeated packet. An ignored client gets nothing.
        if (admission == QuicAdmission::Refuse) {
            std::uint8_t packet[NGTCP2_MAX_UDP_PAYLOAD_SIZE];
            auto const size = ngtcp2_crypto_write_connection_close(packet, sizeof packet, initial.version,
                &initial.scid, &initial.dcid, NGTCP2_CONNECTION_REFUSED, nullptr, 0);
            if (size > 0)
                quic::send_datagram(m_socket.get(), &from, { packet, static_cast<std::size_t>(size) });
        }
        return admission;
    }

    // A client that offered a version we do not speak is told the one we do.
    void negotiate(quic::Address const& from, ngtcp2_version_cid const& ids)
    {
        std::uint32_t const versions[] = { NGTCP2_PROTO_VER_V1 };
        std::uint8_t unused = 0;
        // Fills the bits of the first byte that the protocol leaves unused, so that clients do not
        // come to depend on a fixed value.
        gnutls_rnd(GNUTLS_RND_NONCE, &unused, 1);
        std::uint8_t packet[NGTCP2_MAX_UDP_PAYLOAD_SIZE];
        // The client's source ID becomes the destination and the other way round, which lets the
        // client match the answer to its attempt.
        auto const size = ngtcp2_pkt_write_version_negotiation(
            packet, sizeof packet, unused, ids.scid, ids.scidlen, ids.dcid, ids.dcidlen, versions, 1);
        if (size > 0)
            quic::send_datagram(m_socket.get(), &from, { packet, static_cast<std::size_t>(size) });
    }

    std::shared_ptr<QuicListener::State> m_state;
    quic::Fd m_socket;
    quic::Address m_local;
    std::shared_ptr<quic::ServerCredentials> m_credentials;
    QuicTimeouts m_timeouts;
    bool m_silent;
    std::function<QuicAdmission()> m_admit;
    std::unordered_map<std::string, QuicAdmission> m_turned_away; // by the client's first destination ID
    std::vector<std::uint8_t> m_datagram;
    std::map<int, Link> m_links;
    // Several IDs can lead to the same link.
    std::unordered_map<std::string, int> m_routes;
    int m_next { 1 };
    bool m_stopping { false };
    quic::Timestamp m_stop_by { quic::NEVER };
    std::vector<QuicListener::Event> m_pending;
    // Change in the number of open links since the last flush; negative when more ended than
    // opened.
    int m_opened_delta { 0 };
};

}

// All that can fail is done on the caller's thread before the listener's own thread starts, so the
// caller gets the error directly. The name lookup may therefore block the caller.
engine::Result<std::unique_ptr<QuicListener>> QuicListener::start(QuicListenerOptions options)
{
    using R = engine::Result<std::unique_ptr<QuicListener>>;
    CertificatePair pair = options.certificate;
    // No certificate and no key means a self-signed pair is made; only one of the two is an error.
    if (pair.certificate.empty() && pair.key.empty()) {
        auto made = make_self_signed();
        if (!made.ok())
            return R::failure(made.why(), made.detail());
        pair = std::move(made.value());
    } else if (pair.certificate.empty() || pair.key.empty()) {
        return R::failure("bad_certificate", "a certificate needs its key, and a key its certificate");
    }
    auto pin = pem_pin(pair.certificate);
    if (!pin.ok())
        return R::failure(pin.why(), pin.detail());
    auto credentials = quic::ServerCredentials::load(pair.certificate, pair.key);
    if (!credentials.ok())
        return R::failure(credentials.why(), credentials.detail());

    auto addresses = quic::resolve(options.host, options.port);
    if (!addresses.ok())
        return R::failure("cannot_listen", addresses.detail());
    quic::Address local = addresses->front();
    auto socket = quic::bind_udp(local);
    if (!socket.ok())
        return R::failure("cannot_listen", socket.detail());

    std::unique_ptr<QuicListener> listener(new QuicListener);
    listener->m_state = std::make_shared<State>();
    if (!listener->m_state->wake.valid())
        return R::failure("cannot_listen", "cannot make the listener's wake-up");
    listener->m_state->notify = std::move(options.notify);
    listener->m_port = local.port();
    listener->m_pin = std::move(pin.value());
    auto serve = std::make_shared<Serve>(
        listener->m_state, std::move(socket.value()), local, credentials.value(), options.timeouts, options.silent,
        std::move(options.admit));
    // The lambda shares ownership of Serve, so the socket and the connections last as long as the
    // thread needs them.
    listener->m_thread = std::thread([serve] { serve->run(); });
    return listener;
}

QuicListener::~QuicListener()
{
    // A listener whose start failed may have no state, or a state without a thread; both cases
    // pass through here.
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.signal();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<QuicListener::Event> QuicListener::take()
{
    std::vector<Event> events;
    bool credit = false;
    {
        std::lock_guard lock(m_state->mutex);
        events.swap(m_state->events);
        for (auto const& event : events) {
            if (event.kind == EventKind::Frame) {
                // Frames of 10 and 20 bytes on one link give it 14 + 24 = 38 bytes of credit.
                // Until the owner takes frames, this credit is not granted.
                m_state->credit[event.link] += FRAME_HEADER_BYTES + event.frame.size();
                credit = true;
            }
        }
    }
    if (credit)
        m_state->wake.signal();
    return events;
}

bool QuicListener::wait(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    // True at once when events already wait, false when the limit passes without any. The events
    // stay in place for take().
    return m_state->arrived.wait_for(lock, limit, [&] { return !m_state->events.empty(); });
}

void QuicListener::send(int link, std::span<std::uint8_t const> frame)
{
    m_state->ask({ Command::Kind::Send, link, engine::Bytes(frame.begin(), frame.end()) });
}

void QuicListener::send(int link, std::string_view text)
{
    m_state->ask({ Command::Kind::Send, link, engine::Bytes(text.begin(), text.end()) });
}

void QuicListener::close(int link, std::string_view reason)
{
    m_state->ask({ Command::Kind::Close, link, engine::Bytes(reason.begin(), reason.end()) });
}

// An opened link still yields a Gone event, with the reason "dropped by this end".
void QuicListener::drop(int link)
{
    m_state->ask({ Command::Kind::Drop, link, {} });
}

// The thread returns before it publishes again, so no Gone events follow and links() keeps its
// last count.
void QuicListener::halt()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->halt = true;
    }
    m_state->wake.signal();
}

int QuicListener::links() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts links whose opening has been published and whose end has not, whether or not take()
    // has fetched those events.
    return m_state->open_links;
}

}
