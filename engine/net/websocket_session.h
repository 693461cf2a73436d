#pragma once

// Internal to engine/net, and heavy: the WebSocket link on Boost.Beast, one template for ws:// and wss://.
// Only websocket_plain.cpp and websocket_tls.cpp include it, one instance each, so the two build side by side.
//
// Each link has an I/O context of its own, driven by one thread at a time (websocket_link.h): the dial's thread
// runs it until the dial is over and then lets go of it for good; from then on the owner polls it, or, once the
// owner let go of a link not yet closed, a background thread runs it until the link is down. Handlers hold a
// plain pointer to the session: the context is the session's first member, so it goes last, and a handler
// that never ran is destroyed with it, never called.

#include "engine/net/tls.h"
#include "engine/net/websocket_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <type_traits>

namespace engine::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// A peer that floods control frames, which complete no message, cannot hold one poll for ever.
inline constexpr int MOST_HANDLERS_A_POLL = 1 << 16;

template<bool Secure>
class Session final : public std::enable_shared_from_this<Session<Secure>> {
public:
    using Next = std::conditional_t<Secure, ssl::stream<tcp::socket>, tcp::socket>;
    using Clock = std::chrono::steady_clock;

    Session(WebSocketUrl url, WebSocketOptions const& options, std::unique_ptr<ssl::context> tls)
        : m_url(std::move(url))
        , m_options(options)
        , m_tls(std::move(tls))
        , m_ws(make_stream(m_context, m_tls.get()))
        , m_dial_timer(m_context)
        , m_idle_timer(m_context)
        , m_close_timer(m_context)
    {
    }

    // ---- The dial's thread

    void dial()
    {
        auto const deadline = Clock::now() + m_options.dial_timeout;
        m_dial_timer.expires_at(deadline);
        m_dial_timer.async_wait([this](error_code ec) {
            if (!ec)
                dial_timed_out();
        });
        // The name lookup blocks this thread alone.
        error_code ec;
        tcp::resolver resolver(m_context);
        auto results = resolver.resolve(m_url.host, std::to_string(m_url.port), tcp::resolver::numeric_service, ec);
        if (m_phase.load() == ABANDONED)
            finish("abandoned", "closed while dialling");
        else if (ec)
            finish("unresolved", "name lookup of " + m_url.host + ": " + ec.message());
        else if (Clock::now() >= deadline)
            finish("timeout", "no answer within the dial time (name lookup of " + m_url.host + ")");
        else
            asio::async_connect(beast::get_lowest_layer(m_ws), results,
                [this](error_code ec, tcp::endpoint const&) { on_connect(ec); });
        while (!m_dial_over && m_context.run_one() > 0) { }

        int dialling = DIALLING;
        if (m_phase.compare_exchange_strong(dialling, DIALLED))
            return; // the owner drives the link from its next poll
        // Abandoned meanwhile: a link that opened all the same is closed politely.
        if (m_open && !m_finished) {
            ask_close(1000, {}, {});
            run_to_end();
        }
    }

    // ---- The owner's thread

    bool dial_over() const { return m_phase.load(std::memory_order_acquire) == DIALLED; }

    // The owner drives the link from now on.
    void taken_over()
    {
        if (!m_open || m_finished)
            return;
        heard();
        arm_idle(m_heard_at + m_options.ping_after);
        read_next();
    }

    // True when the dial's thread ends the link; false when the dial was over, and the owner drives it now.
    bool abandon()
    {
        int dialling = DIALLING;
        if (!m_phase.compare_exchange_strong(dialling, ABANDONED))
            return false;
        asio::post(m_context, [this] {
            if (!m_dial_over)
                finish("abandoned", "closed while dialling");
        });
        return true;
    }

    void poll()
    {
        if (m_paused && !m_finished && !m_closing && !m_close_wanted) {
            if (queue_full())
                ask_close(static_cast<int>(websocket::close_code::policy_error), "too many messages waiting",
                    "queue_full");
            else
                read_next();
        }
        if (m_context.stopped())
            m_context.restart();
        for (int i = 0; i < MOST_HANDLERS_A_POLL && m_context.poll_one() > 0; ++i) { }
    }

    LinkReport& report() { return m_report; }
    bool finished() const { return m_finished; }

    void write(Bytes data, bool text)
    {
        if (!m_open || m_finished || m_closing || m_close_wanted)
            return;
        m_outbox.push_back({ std::move(data), text });
        if (!m_writing)
            write_next();
    }

    void close(int code, std::string reason) { ask_close(code, std::move(reason), {}); }

    // ---- A background thread, once the owner let go

    void run_to_end()
    {
        m_context.restart();
        while (!m_finished && m_context.run_one() > 0) { }
    }

    // At exit: whatever runs the context returns at once.
    void stop() { m_context.stop(); }

private:
    enum Phase : int { DIALLING, DIALLED, ABANDONED };

    static websocket::stream<Next> make_stream(asio::io_context& context, ssl::context* tls)
    {
        if constexpr (Secure)
            return websocket::stream<Next>(context, *tls);
        else
            return websocket::stream<Next>(context);
    }

    void dial_timed_out()
    {
        if (m_open || m_finished)
            return;
        m_timed_out = true;
        error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
    }

    // A dial step failed: the word for it, unless the dial ran out of time first.
    void dial_failed(std::string_view word, std::string_view step, error_code ec)
    {
        if (m_timed_out)
            finish("timeout", "no answer within the dial time (" + std::string(step) + ")");
        else
            finish(word, std::string(step) + ": " + ec.message());
    }

    void on_connect(error_code ec)
    {
        if (m_finished)
            return;
        if (ec) {
            auto const word = ec == asio::error::connection_refused ? "refused" : "unreachable";
            return dial_failed(word, "connecting to " + m_url.host_header(), ec);
        }
        error_code ignored;
        beast::get_lowest_layer(m_ws).set_option(tcp::no_delay(true), ignored);
        if constexpr (Secure) {
            if (!detail::expect_peer(m_ws.next_layer().native_handle(), m_url.host))
                return finish("tls", "cannot check the name " + m_url.host + ": " + detail::last_tls_error());
            m_ws.next_layer().async_handshake(ssl::stream_base::client, [this](error_code ec) { on_tls(ec); });
        } else {
            upgrade();
        }
    }

    void on_tls(error_code ec)
    {
        if (m_finished)
            return;
        if (ec)
            return dial_failed("tls", "TLS with " + m_url.host_header(), ec);
        upgrade();
    }

    void upgrade()
    {
        // Beast's own timeouts stay off: the dial timer bounds the dial, and our timers the open link and its end.
        m_ws.read_message_max(m_options.inbound_buffer_bytes);
        m_ws.auto_fragment(false);
        m_ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            heard();
            if (kind == websocket::frame_type::close) {
                m_close_heard = true;
                arm_close_deadline();
            }
        });
        m_ws.async_handshake(m_response, m_url.host_header(), m_url.target, [this](error_code ec) { on_upgrade(ec); });
    }

    void on_upgrade(error_code ec)
    {
        if (m_finished)
            return;
        if (ec == websocket::error::upgrade_declined)
            return finish(
                "declined", "the server answered the upgrade with " + std::to_string(m_response.result_int()));
        if (ec)
            return dial_failed("broken", "the upgrade", ec);
        m_dial_timer.cancel();
        m_open = true;
        m_dial_over = true;
        m_report.state = WebSocketState::Open;
        m_report.was_open = true;
    }

    // ---- Open

    void heard()
    {
        m_heard_at = Clock::now();
        m_pinged = false;
    }

    void arm_idle(Clock::time_point at)
    {
        m_idle_timer.expires_at(at);
        m_idle_timer.async_wait([this](error_code ec) {
            if (!ec)
                idle_check();
        });
    }

    // A quiet peer gets a ping; one that stays quiet, answering nothing, is cut.
    void idle_check()
    {
        if (m_finished || m_closing || m_close_wanted || m_close_heard)
            return;
        auto const quiet = Clock::now() - m_heard_at;
        if (quiet >= m_options.silent_after) {
            auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_options.silent_after).count();
            return finish("silent", "nothing heard from the server for " + std::to_string(ms) + " ms");
        }
        if (quiet >= m_options.ping_after && !m_pinged) {
            m_pinged = true;
            m_ws.async_ping({}, [](error_code) {
                // A ping that cannot go out fails the read too, which tells.
            });
        }
        arm_idle(m_heard_at + (m_pinged ? m_options.silent_after : m_options.ping_after));
    }

    void read_next()
    {
        m_paused = false;
        m_ws.async_read(m_buffer, [this](error_code ec, std::size_t) { on_read(ec); });
    }

    bool queue_full() const
    {
        return m_report.arrived.size() >= m_options.max_queued_messages
            || m_report.arrived_bytes >= m_options.inbound_buffer_bytes;
    }

    void on_read(error_code ec)
    {
        if (m_finished)
            return;
        if (ec == websocket::error::closed)
            return finish(m_close_loss, {});
        if (ec == websocket::error::message_too_big)
            return finish("message_too_big",
                "a message over " + std::to_string(m_options.inbound_buffer_bytes)
                    + " bytes came; the link was closed");
        if (ec) {
            if (m_closing && m_close_loss.empty())
                return; // our close is under way; its own handler tells how it went
            return finish(m_close_loss.empty() ? "broken" : m_close_loss, "reading: " + ec.message());
        }
        heard();
        auto const size = m_buffer.size();
        WebSocketMessage message;
        message.text = m_ws.got_text();
        message.data.resize(size);
        asio::buffer_copy(asio::buffer(message.data), m_buffer.data());
        m_buffer.consume(size);
        m_report.arrived.push_back(std::move(message));
        m_report.arrived_bytes += size;
        // Full: no more reads until the owner has taken some; the next poll tells which.
        if (queue_full()) {
            m_paused = true;
            return;
        }
        read_next();
    }

    void write_next()
    {
        auto& front = m_outbox.front();
        m_writing = true;
        m_ws.text(front.text);
        m_ws.async_write(asio::buffer(front.data), [this](error_code ec, std::size_t) { on_write(ec); });
    }

    void on_write(error_code ec)
    {
        m_writing = false;
        if (m_finished)
            return;
        if (ec) {
            // The read side sees the same failure and tells it; only a close waiting on this write goes on.
            m_outbox.clear();
        } else {
            m_outbox.pop_front();
        }
        if (!m_outbox.empty() && !m_close_wanted)
            return write_next();
        if (m_close_wanted)
            start_close();
    }

    // ---- The end

    // Closes once the writes queued before are out. `loss` is what the owner will be told ("" for a close the
    // owner asked for).
    void ask_close(int code, std::string reason, std::string loss)
    {
        if (m_finished || m_closing || m_close_wanted)
            return;
        m_close_wanted = true;
        m_close_loss = std::move(loss);
        if (reason.size() > 123) // what a close frame holds
            reason.resize(123);
        m_close_frame = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        m_report.state = WebSocketState::Closing;
        arm_close_deadline();
        if (!m_writing) {
            m_outbox.clear();
            start_close();
        }
    }

    void start_close()
    {
        m_outbox.clear();
        m_close_wanted = false;
        m_closing = true;
        m_ws.async_close(m_close_frame, [this](error_code ec) { on_closed(ec); });
    }

    // A close, ours or the peer's, has the link down within the close time, answered or not.
    void arm_close_deadline()
    {
        if (m_close_armed)
            return;
        m_close_armed = true;
        m_idle_timer.cancel();
        m_close_timer.expires_after(m_options.close_timeout);
        m_close_timer.async_wait([this](error_code ec) {
            if (!ec)
                close_timed_out();
        });
    }

    void close_timed_out()
    {
        if (m_finished)
            return;
        // Both close frames went: the close is done, whatever the peer does with the connection.
        if (m_close_heard)
            return finish(m_close_loss, {});
        auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_options.close_timeout).count();
        finish(m_close_loss.empty() ? std::string_view("timeout") : std::string_view(m_close_loss),
            "the close was not answered within " + std::to_string(ms) + " ms");
    }

    void on_closed(error_code ec)
    {
        if (m_finished)
            return;
        if (ec && m_close_loss.empty())
            return finish("broken", "closing: " + ec.message());
        finish(m_close_loss, m_close_loss.empty() ? std::string {} : "too many messages waiting; the link was closed");
    }

    void finish(std::string_view loss, std::string detail)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_dial_over = true;
        m_dial_timer.cancel();
        m_idle_timer.cancel();
        m_close_timer.cancel();
        auto const& reason = m_ws.reason();
        m_report.state = WebSocketState::Closed;
        if (reason.code != websocket::close_code::none) {
            m_report.close_code = reason.code;
            m_report.close_reason = std::string(reason.reason.data(), reason.reason.size());
        }
        m_report.loss = std::string(loss);
        m_report.loss_detail = std::move(detail);
        // A write under way still reads its message until its handler runs: only those behind it go.
        if (m_writing)
            m_outbox.erase(m_outbox.begin() + 1, m_outbox.end());
        else
            m_outbox.clear();
        error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
    }

    struct Outgoing {
        Bytes data;
        bool text;
    };

    asio::io_context m_context { 1 }; // first: it goes last
    WebSocketUrl const m_url;
    WebSocketOptions const m_options;
    std::unique_ptr<ssl::context> const m_tls; // before the stream, which refers to it
    websocket::stream<Next> m_ws;
    asio::steady_timer m_dial_timer;
    asio::steady_timer m_idle_timer;
    asio::steady_timer m_close_timer;
    beast::flat_buffer m_buffer;
    websocket::response_type m_response;
    std::deque<Outgoing> m_outbox;
    websocket::close_reason m_close_frame;
    std::string m_close_loss;
    LinkReport m_report;
    std::atomic<int> m_phase { DIALLING };
    Clock::time_point m_heard_at {};
    bool m_dial_over { false };
    bool m_open { false };
    bool m_paused { false };
    bool m_pinged { false };
    bool m_writing { false };
    bool m_close_wanted { false };
    bool m_closing { false };
    bool m_close_heard { false };
    bool m_close_armed { false };
    bool m_timed_out { false };
    bool m_finished { false };
};

// The owner's handle on a session.
template<bool Secure>
class SessionLink final : public Link {
public:
    explicit SessionLink(std::shared_ptr<Session<Secure>> session)
        : m_session(std::move(session))
    {
    }

    void start() override
    {
        std::weak_ptr<Session<Secure>> weak = m_session;
        in_background([session = m_session] { session->dial(); }, stopper(weak));
    }

    bool take_over() override
    {
        if (!m_owned && m_session->dial_over()) {
            m_owned = true;
            m_session->taken_over();
        }
        return m_owned;
    }

    void poll() override { m_session->poll(); }
    LinkReport& report() override { return m_session->report(); }
    void send(Bytes data, bool text) override { m_session->write(std::move(data), text); }
    void close(int code, std::string reason) override { m_session->close(code, std::move(reason)); }

    void let_go() override
    {
        if (!m_owned && m_session->abandon())
            return; // the dial's thread ends it
        take_over();
        if (m_session->finished())
            return;
        m_session->close(1000, {});
        std::weak_ptr<Session<Secure>> weak = m_session;
        in_background([session = m_session] { session->run_to_end(); }, stopper(weak));
    }

private:
    static std::function<void()> stopper(std::weak_ptr<Session<Secure>> weak)
    {
        return [weak = std::move(weak)] {
            if (auto session = weak.lock())
                session->stop();
        };
    }

    std::shared_ptr<Session<Secure>> m_session;
    bool m_owned { false };
};

}
