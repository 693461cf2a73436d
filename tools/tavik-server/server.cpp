/*
 * Carries the desk's links over the network: WebSocket links, plain or over TLS, and QUIC links
 * from a listener with a thread of its own. A Session takes one WebSocket link from handshake to
 * close and lives through the handlers it has pending. QUIC events are posted to the I/O thread,
 * where both kinds become the same desk calls: opened, heard, gone. The desk's frames come back
 * through Server::send(), where a fault whose frame count is reached strikes before the next
 * frame. A timer drives the desk, and a signal starts a stop with a time limit.
 */
#include "tools/tavik-server/server.h"

#include "engine/io/file.h"
#include "engine/os/log.h"
#include "engine/value/json.h"
#include "native/link/quic_listener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace native::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// A person's frames are small; a bigger one is a fault of the peer.
constexpr std::size_t MOST_HEARD_BYTES = std::size_t { 1 } << 20;
// Covers the TLS handshake and the reading of the request together; upgrade() lifts it for links
// that go on.
constexpr auto UPGRADE_TIME = std::chrono::seconds(30);
// How long a stop waits for the links to close before the loop is ended anyway.
constexpr auto STOP_TIME = std::chrono::seconds(2);

// What the server needs of a WebSocket link, whichever stream type the Session behind it is built
// on.
class Link {
public:
    virtual ~Link() = default;
    virtual void send(std::string frame) = 0;
    // Closes with "going away" (the server stops), or cuts a link that never upgraded.
    virtual void stop() = 0;
};

// Owns the I/O loop, the desk and the table of links. Apart from admit_quic() and the count of
// faulted links it uses, its state is touched from the I/O thread only, so it has no locks.
class Server {
public:
    Server(ServerOptions const& options, DeskOptions desk_options)
        : m_options(options)
        , m_desk(std::move(desk_options), [this](int link, std::string const& frame) { send(link, frame); })
    {
    }

    int run();

    asio::io_context& io() { return m_io; }
    ssl::context* tls() { return m_tls ? &*m_tls : nullptr; }
    Desk& desk() { return m_desk; }
    bool stopping() const { return m_stopping; }

    std::int64_t now_ms() const
    {
        // A steady clock counted from the server's start: a change of the system's time moves
        // nothing, and the values never go below 0, which the desk relies on for its negative "not
        // yet" marks.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_began)
            .count();
    }

    // Whether a new link on the road gets the faults; counts it when it does.
    std::optional<Faults> faults_for(Road road)
    {
        Faults const& f = m_options.faults;
        bool on_road = road == Road::Home ? f.on_home : f.on_match;
        // count_faulted() comes last because asking it uses up one of the --faults-for= places; a
        // link on the wrong road must not reach it.
        if (!f.any() || !on_road || !count_faulted())
            return std::nullopt;
        return f;
    }

    // How a new QUIC client is met, asked on the listener's thread: the faults of the dial, while they are on
    // the home road (the road is not told yet).
    QuicAdmission admit_quic()
    {
        Faults const& f = m_options.faults;
        if (!f.on_dial() || !f.on_home || !count_faulted())
            return QuicAdmission::Answer;
        return f.hang_connect ? QuicAdmission::Ignore : QuicAdmission::Refuse;
    }

    // What the QUIC listener told, taken on the I/O thread.
    void quic_events();

    int add(std::shared_ptr<Link> const& link)
    {
        // WebSocket and QUIC links draw ids from the same counter, so an id names one link across
        // both tables. Ids start at 1, which leaves 0 for "none yet".
        int id = m_next_id++;
        m_links[id] = link;
        return id;
    }
    void drop(int id)
    {
        m_links.erase(id);
        // Stopping ends as soon as the last link is down.
        if (m_stopping && m_links.empty())
            m_stop_timer.cancel();
    }

private:
    // The desk-side record of one QUIC link. The seat exists from the listener's Opened event, but
    // the desk hears of it with the first frame.
    struct QuicSeat {
        int link { 0 };
        bool told { false }; // the desk knows the link: its first frame said which road it is
        std::optional<Faults> faults;
        int sent { 0 };
        bool faulted_out { false };
    };

    // One more link takes the faults, unless --faults-for= links took them already. Called from the I/O thread
    // and the QUIC listener's.
    bool count_faulted()
    {
        int const most = m_options.faults.for_links;
        // With a limit of 2, counts 0 and 1 pass and 2 is turned away. When the other thread gets
        // in between, the exchange fails and puts the newer count in n, so the limit is tested
        // again before the next try. A limit of 0 means no limit.
        int n = m_faulted.load();
        do {
            if (most > 0 && n >= most)
                return false;
        } while (!m_faulted.compare_exchange_weak(n, n + 1));
        return true;
    }

    void send(int id, std::string const& frame)
    {
        // Looked up among the QUIC links first, then among the WebSocket ones. An id in neither is
        // a link already ended, and its frame is dropped.
        if (auto quic = m_quic_links.find(id); quic != m_quic_links.end()) {
            QuicSeat& seat = quic->second;
            if (seat.faulted_out || quic_fault_due(seat))
                return;
            ++seat.sent;
            m_quic->send(seat.link, frame);
            return;
        }
        auto found = m_links.find(id);
        if (found == m_links.end())
            return;
        if (auto link = found->second.lock())
            link->send(frame);
    }

    // Applies the fault whose turn has come to a QUIC link, as Session::fault_due does to a WebSocket; true when
    // the link is done with (its end comes as the listener's Gone event).
    bool quic_fault_due(QuicSeat& seat)
    {
        if (!seat.faults)
            return false;
        // The link's own copy, so putting out a fault here leaves it armed for the other links.
        Faults& f = *seat.faults;
        // A QUIC link that hears and says nothing more is one forgotten: the client's idle timeout ends it.
        bool const dropped = f.drop_after >= 0 && seat.sent >= f.drop_after;
        // QUIC has no separate freeze: both faults make the listener forget the link, after which
        // faulted_out stops frames in both directions.
        if (dropped || (f.freeze_after >= 0 && seat.sent >= f.freeze_after)) {
            seat.faulted_out = true;
            m_quic->drop(seat.link);
            return true;
        }
        if (f.close_after >= 0 && seat.sent >= f.close_after) {
            f.close_after = -1;
            seat.faulted_out = true;
            m_quic->close(seat.link, f.close_reason);
            return true;
        }
        if (f.oversize_after >= 0 && seat.sent >= f.oversize_after) {
            // Put out before sending, so the big frame goes once. It counts as a frame itself, and
            // the false below lets the caller's own frame follow it.
            f.oversize_after = -1;
            ++seat.sent;
            m_quic->send(seat.link, std::string(f.oversize_bytes, 'x'));
        }
        return false;
    }

    void accept();
    void tick();
    void stop();

    ServerOptions m_options;
    // Declared ahead of the acceptor, the timers and the signal set, which are built on it and
    // have to be destroyed before it.
    asio::io_context m_io { 1 };
    tcp::acceptor m_acceptor { m_io };
    std::optional<ssl::context> m_tls;
    asio::steady_timer m_ticker { m_io };
    asio::steady_timer m_stop_timer { m_io };
    asio::signal_set m_signals { m_io, SIGTERM, SIGINT };
    Desk m_desk;
    // Weak, so that being listed does not keep a finished Session alive.
    std::map<int, std::weak_ptr<Link>> m_links;
    std::unique_ptr<QuicListener> m_quic;
    std::map<int, QuicSeat> m_quic_links; // by the desk's link id
    // The listener numbers its links itself; events arrive under its number and are turned into
    // the desk's here.
    std::map<int, int> m_quic_ids; // the listener's link -> the desk's
    int m_next_id { 1 };
    std::atomic<int> m_faulted { 0 };
    bool m_stopping { false };
    std::chrono::steady_clock::time_point m_began { std::chrono::steady_clock::now() };
};

// One WebSocket link, over a plain or a TLS stream. It goes through start(), read_request(),
// upgrade() and opened(), then reads frame by frame. Its handlers each hold a shared pointer to
// it, so a step that fails before the link is open just returns, and the Session goes away with
// its socket.
template<typename Stream>
class Session final : public Link, public std::enable_shared_from_this<Session<Stream>> {
public:
    template<typename... Args>
    Session(Server& server, Args&&... args)
        : m_server(server)
        , m_ws(std::forward<Args>(args)...)
    {
    }

    void start()
    {
        beast::get_lowest_layer(m_ws).expires_after(UPGRADE_TIME);
        // Only the TLS stream has a handshake to do first; the test is made at compile time
        // because the plain stream has no such call.
        if constexpr (std::is_same_v<Stream, ssl::stream<beast::tcp_stream>>) {
            m_ws.next_layer().async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (!ec)
                        self->read_request();
                });
        } else {
            read_request();
        }
    }

    void send(std::string frame) override
    {
        if (!m_open || m_faulted_out)
            return;
        // The fault is looked at before the frame is counted: with drop_after at 3, three frames
        // are taken and the fourth call cuts the link instead.
        if (fault_due())
            return;
        ++m_sent;
        m_queue.push_back(std::move(frame));
        write_next();
    }

    void stop() override
    {
        // A frozen link has given up on orderly closing, so the socket is shut directly.
        if (m_frozen) {
            cut();
            return;
        }
        if (m_open && !m_closing) {
            m_queue.clear();
            m_close_reason = websocket::close_reason(websocket::close_code::going_away, "the server stops");
            m_closing = true;
            // If a write is under way, its handler calls close_now() once the queue is empty.
            if (!m_writing)
                close_now();
            return;
        }
        // The listed links that are not open are those held by hang_connect, which never finished
        // their upgrade.
        if (!m_open)
            cut();
    }

private:
    void read_request()
    {
        http::async_read(m_ws.next_layer(), m_buffer, m_request,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (!ec)
                    self->upgrade();
            });
    }

    void upgrade()
    {
        std::string_view target(m_request.target().data(), m_request.target().size());
        // The query is left out of the comparison: "/match?x=1" is taken as "/match".
        target = target.substr(0, target.find('?'));
        bool home = target == HOME_PATH;
        bool match = target == MATCH_PATH;
        if ((!home && !match) || !websocket::is_upgrade(m_request)) {
            // A known path without an upgrade gets 426, and an unknown path gets 404 even if it
            // asks for one.
            answer(home || match ? http::status::upgrade_required : http::status::not_found);
            return;
        }
        m_road = home ? Road::Home : Road::Match;
        // Asked here, before the upgrade is answered, so a link that is then hung or refused has
        // already taken its place in the count.
        m_faults = m_server.faults_for(m_road);
        if (m_faults && m_faults->hang_connect) {
            // Held by the server's list of links until the dialler gives up or the server stops.
            beast::get_lowest_layer(m_ws).expires_never();
            m_id = m_server.add(this->shared_from_this());
            // No handler is pending from here on, so without this pointer to itself the Session
            // would be destroyed and the connection closed.
            m_hanging = this->shared_from_this();
            return;
        }
        if (m_faults && m_faults->refuse_upgrade) {
            answer(http::status::forbidden);
            return;
        }
        // The WebSocket layer brings its own timeouts, set on the next line. The stream's timer
        // has to be off, or it would end a healthy link 30 seconds after its start.
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(MOST_HEARD_BYTES);
        m_ws.text(true);
        m_ws.async_accept(m_request, [self = this->shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->opened();
        });
    }

    void answer(http::status status)
    {
        // Shared with the handler, because the response has to outlive this call until the write
        // is done.
        auto response = std::make_shared<http::response<http::string_body>>(status, m_request.version());
        response->set(http::field::content_type, "text/plain");
        response->body() = std::string(http::obsolete_reason(status));
        response->prepare_payload();
        http::async_write(m_ws.next_layer(), *response,
            [self = this->shared_from_this(), response](beast::error_code, std::size_t) { self->cut(); });
    }

    void opened()
    {
        m_open = true;
        // Listed before the desk hears of the link, so that a frame the desk sends to this id can
        // find it.
        m_id = m_server.add(this->shared_from_this());
        m_server.desk().opened(m_id, m_road);
        // Faults set to 0 frames strike here, before anything is read or sent.
        if (fault_due())
            return;
        read();
    }

    void read()
    {
        m_ws.async_read(m_buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            // freeze() cancels the pending read, which lands here. Returning without gone() leaves
            // the desk believing that the link still stands.
            if (self->m_frozen)
                return;
            if (ec) {
                self->gone();
                return;
            }
            std::string frame = beast::buffers_to_string(self->m_buffer.data());
            // Emptied before the next read, which would otherwise append its frame to this one.
            self->m_buffer.consume(self->m_buffer.size());
            self->m_server.desk().heard(self->m_id, frame, self->m_server.now_ms());
            // Answering the frame may have set off a fault; then the link reads no more.
            if (!self->m_faulted_out)
                self->read();
        });
    }

    // Applies the fault whose turn has come; true when the link is done with.
    bool fault_due()
    {
        // Checked in a fixed order, so when several faults are due at once, a drop wins over a
        // freeze, a freeze over a close and a close over the big frame.
        if (!m_faults)
            return false;
        Faults& f = *m_faults;
        if (f.drop_after >= 0 && m_sent >= f.drop_after) {
            m_faulted_out = true;
            cut();
            return true;
        }
        if (f.freeze_after >= 0 && m_sent >= f.freeze_after) {
            m_faulted_out = true;
            m_queue.clear();
            freeze();
            return true;
        }
        if (f.close_after >= 0 && m_sent >= f.close_after) {
            f.close_after = -1;
            m_faulted_out = true;
            m_queue.clear();
            m_closing = true;
            m_close_keeps_open = f.close_keeps_open;
            m_close_reason.code = static_cast<std::uint16_t>(f.close_code);
            m_close_reason.reason = f.close_reason;
            if (!m_writing)
                close_now();
            return true;
        }
        if (f.oversize_after >= 0 && m_sent >= f.oversize_after) {
            f.oversize_after = -1;
            // Counts like any other frame. With oversize_after at 2 and drop_after at 4, the third
            // call sends the big frame and its own, which makes 4, and the fourth call cuts the
            // link.
            ++m_sent;
            m_queue.push_back(std::string(f.oversize_bytes, 'x'));
            write_next();
        }
        return false;
    }

    void write_next()
    {
        // One write at a time, so frames go out whole and in order; the handler starts the next.
        if (m_writing || m_queue.empty())
            return;
        m_writing = true;
        m_ws.async_write(
            asio::buffer(m_queue.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                self->m_writing = false;
                if (ec)
                    return; // the read side sees the loss
                if (!self->m_queue.empty())
                    self->m_queue.pop_front();
                if (self->m_closing && self->m_queue.empty())
                    self->close_now();
                else
                    self->write_next();
            });
    }

    void close_now()
    {
        if (!m_close_keeps_open) {
            // Beast sends the close frame and waits for the peer's; gone() follows whether that
            // works or not.
            m_ws.async_close(m_close_reason, [self = this->shared_from_this()](beast::error_code) { self->gone(); });
            return;
        }
        // The close frame written past Beast, which would read the answer and end the connection: a server's
        // frame is not masked, so it is FIN and the close opcode, the length, the code and the reason.
        freeze();
        std::string const reason(m_close_reason.reason.data(), m_close_reason.reason.size());
        // Code 1000 is 0x03e8, so with the reason "bye" the bytes are 88 05 03 e8 62 79 65. A
        // reason of at most 123 bytes keeps the length within 125, the most that fits the single
        // length byte.
        auto frame = std::make_shared<std::string>(std::string { '\x88', static_cast<char>(2 + reason.size()),
            static_cast<char>(m_close_reason.code >> 8), static_cast<char>(m_close_reason.code & 0xff) });
        *frame += reason;
        asio::async_write(
            m_ws.next_layer(), asio::buffer(*frame), [frame](beast::error_code, std::size_t) { });
    }

    // Reads and sends nothing more, not even a pong, and keeps the connection open until the server stops.
    void freeze()
    {
        m_frozen = true;
        // With its operations cancelled, nothing else holds the Session; cut() lets go of it
        // again.
        m_hanging = this->shared_from_this();
        beast::get_lowest_layer(m_ws).cancel();
    }

    // Shuts the socket without a close frame. A caller has to hold a shared pointer of its own,
    // because the reset below may give up the last other one.
    void cut()
    {
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(m_ws).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        m_hanging.reset();
        // A link that hung before its upgrade was never told to the desk, so it only leaves the
        // server's list.
        if (m_id > 0 && !m_open)
            m_server.drop(m_id);
        // Later, not now: the desk may be the caller.
        if (m_open && m_faulted_out)
            asio::post(m_ws.get_executor(), [self = this->shared_from_this()] { self->gone(); });
    }

    void gone()
    {
        // A failed read, a finished close and the call posted by cut() can all come here for one
        // link; the flag lets the desk hear of its end once.
        if (m_gone)
            return;
        m_gone = true;
        m_open = false;
        m_server.desk().gone(m_id, m_server.now_ms());
        m_server.drop(m_id);
    }

    Server& m_server;
    websocket::stream<Stream> m_ws;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    Road m_road { Road::Home };
    std::optional<Faults> m_faults;
    // Points to this same Session while it is hung or frozen, and is empty otherwise.
    std::shared_ptr<Link> m_hanging;
    int m_id { 0 };
    int m_sent { 0 };
    std::deque<std::string> m_queue;
    websocket::close_reason m_close_reason;
    bool m_open { false };
    bool m_writing { false };
    bool m_closing { false };
    bool m_faulted_out { false };
    bool m_close_keeps_open { false };
    bool m_frozen { false };
    bool m_gone { false };
};

void Server::accept()
{
    m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; accepting again after
        // that would fail over and over.
        if (m_stopping)
            return;
        if (!ec) {
            if (m_tls) {
                // Nobody keeps the pointer: start() sets up a handler that holds the Session from
                // then on.
                std::make_shared<Session<ssl::stream<beast::tcp_stream>>>(*this, std::move(socket), *m_tls)->start();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->start();
            }
        }
        accept();
    });
}

void Server::tick()
{
    m_ticker.async_wait([this](beast::error_code ec) {
        if (ec || m_stopping)
            return;
        m_desk.advance(now_ms());
        // Counted from the last expiry, not from now, so a late handler does not push later ticks
        // back. After a delay the timer fires at once until it has caught up.
        m_ticker.expires_at(m_ticker.expiry() + std::chrono::milliseconds(house::TICK_MS));
        tick();
    });
}

void Server::stop()
{
    m_stopping = true;
    beast::error_code ignored;
    m_acceptor.close(ignored);
    m_ticker.cancel();
    // A copy, because stopping a hung link erases it from m_links at once.
    auto links = m_links;
    for (auto& [id, weak] : links) {
        if (auto link = weak.lock())
            link->stop();
    }
    m_stop_timer.expires_after(STOP_TIME);
    // The error code is ignored on purpose: the loop ends both when the time runs out and when
    // drop() cancels the wait because the last link is down.
    m_stop_timer.async_wait([this](beast::error_code) { m_io.stop(); });
    // Needed for a server with no links, and for links that went down during the loop above,
    // before there was a wait to cancel.
    if (m_links.empty())
        m_stop_timer.cancel();
}

void Server::quic_events()
{
    if (!m_quic || m_stopping)
        return;
    for (auto& event : m_quic->take()) {
        // Gives the link its id, but tells the desk nothing yet, as the road is still unknown.
        if (event.kind == QuicListener::EventKind::Opened) {
            int id = m_next_id++;
            m_quic_ids[event.link] = id;
            m_quic_links[id].link = event.link;
            continue;
        }
        auto found = m_quic_ids.find(event.link);
        if (found == m_quic_ids.end())
            continue;
        int id = found->second;
        QuicSeat& seat = m_quic_links[id];
        if (event.kind == QuicListener::EventKind::Frame) {
            // Frames that came in before the listener dropped or closed the link are ignored.
            if (seat.faulted_out)
                continue;
            std::string frame(event.frame.begin(), event.frame.end());
            if (!seat.told) {
                // One endpoint for both roads: a link that opens with "join_match" is a match link.
                auto first = engine::json::parse_dict(frame, { .max_bytes = MOST_HEARD_BYTES });
                // A first frame that does not parse makes it a home link.
                bool match = first.ok() && first->get("type").string_or() == "join_match";
                Road road = match ? Road::Match : Road::Home;
                seat.told = true;
                // faults_for() counts the link, so it is asked only when there are faults that
                // wait for frames.
                if (m_options.faults.after_frames())
                    seat.faults = faults_for(road);
                m_desk.opened(id, road);
                // A fault set to 0 frames ends the link before its first frame reaches the desk.
                if (quic_fault_due(seat))
                    continue;
            }
            // The first frame is passed on as well: "join_match" both told the road and has to be
            // acted on.
            m_desk.heard(id, frame, now_ms());
        } else {
            engine::say(fmt::format("tavik-server: QUIC link {} ended: {}", id, event.reason));
            // A link that ended before its first frame was never opened at the desk, so there is
            // nothing to take back.
            if (seat.told)
                m_desk.gone(id, now_ms());
            m_quic_links.erase(id);
            m_quic_ids.erase(found);
        }
    }
}

// Sets up TLS, the TCP listener and QUIC, in that order, then runs the loop until stop(). It
// returns 1 when an address cannot be listened on, 2 when the certificate or another part of the
// QUIC start fails, and 0 after a stop.
int Server::run()
{
    if (!m_options.certificate_file.empty() || !m_options.key_file.empty()) {
        try {
            m_tls.emplace(ssl::context::tls_server);
            m_tls->use_certificate_chain_file(m_options.certificate_file);
            m_tls->use_private_key_file(m_options.key_file, ssl::context::pem);
        } catch (std::exception const& e) {
            engine::fault(fmt::format("tavik-server: cannot use the certificate {} with the key {} ({})",
                m_options.certificate_file, m_options.key_file, e.what()));
            return 2;
        }
    }
    beast::error_code ec;
    // From here each step runs only if the ones before it worked, so ec still holds the first
    // failure when it is reported.
    auto address = asio::ip::make_address(m_options.host, ec);
    tcp::endpoint endpoint { address, m_options.port };
    if (!ec)
        m_acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server take its port again while connections of the last run are still
    // winding down.
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        engine::fault(
            fmt::format("tavik-server: cannot listen on {}:{} ({})", m_options.host, m_options.port, ec.message()));
        return 1;
    }
    std::string quic_said;
    // Tests whether a port was given at all; 0 is a given port and asks for a free one.
    if (m_options.quic_port) {
        QuicListenerOptions quic;
        quic.host = m_options.host;
        quic.port = *m_options.quic_port;
        if (!m_options.certificate_file.empty()) {
            auto certificate = engine::read_text(m_options.certificate_file, 1 << 20);
            auto key = engine::read_text(m_options.key_file, 1 << 20);
            quic.certificate = { certificate.value_or({}), key.value_or({}) };
        }
        // Called by the listener, so it only posts. The posts wait until the loop runs at the end
        // of this method, and by then m_quic is set.
        quic.notify = [this] { asio::post(m_io, [this] { quic_events(); }); };
        if (m_options.faults.on_dial())
            quic.admit = [this] { return admit_quic(); };
        auto started = QuicListener::start(std::move(quic));
        if (!started.ok()) {
            engine::fault(fmt::format(
                "tavik-server: no QUIC on {}:{} ({})", m_options.host, *m_options.quic_port, started.detail()));
            return started.why() == "cannot_listen" ? 1 : 2;
        }
        m_quic = std::move(started.value());
        // Port and pin are read back from the running listener, which knows the port really taken.
        // This happens before the first link is accepted, so "match_found" tells the right ones.
        m_desk.options().quic = { m_options.host, m_quic->port(), m_quic->pin() };
        quic_said = fmt::format(", QUIC on {}:{} pin {}", m_options.host, m_quic->port(), m_quic->pin());
    }
    // Asked of the socket, because with --port=0 the system has chosen the port.
    std::uint16_t port = m_acceptor.local_endpoint().port();
    std::string scheme = m_tls ? "wss" : "ws";
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    std::string host = address.is_v6() ? fmt::format("[{}]", m_options.host) : m_options.host;
    std::string base = fmt::format("{}://{}:{}", scheme, host, port);
    m_desk.options().match_url = base + std::string(MATCH_PATH);
    // Waits for one signal; a second one does not start stop() again.
    m_signals.async_wait([this](beast::error_code error, int) {
        if (!error)
            stop();
    });
    accept();
    m_ticker.expires_after(std::chrono::milliseconds(house::TICK_MS));
    tick();
    std::string matches = m_desk.options().match_links ? "match links on " + m_desk.options().match_url
                                                       : std::string("matches on the home link");
    engine::say(fmt::format("tavik-server: listening on {}{}, {}{}", base, HOME_PATH, matches, quic_said));
    m_io.run();
    // Its thread may still post: it ends before the I/O loop's context does.
    m_quic.reset();
    engine::say("tavik-server: stopped");
    return 0;
}

}

// Blocks until the server has stopped, and gives the exit code of the process.
int serve(ServerOptions const& options, DeskOptions desk_options)
{
    Server server(options, std::move(desk_options));
    return server.run();
}

}
