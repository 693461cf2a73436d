#pragma once

// Internal to engine/net, and heavy: the WebSocket link on Boost.Beast, one template for ws:// and wss://.
// Only websocket_plain.cpp and websocket_tls.cpp include it, one instance each, so the two build side by side.

#include "engine/net/tls.h"
#include "engine/net/websocket_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <type_traits>

namespace engine::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// The engine's one I/O thread for every WebSocket, started at the first dial (websocket_plain.cpp).
asio::io_context& io_context();

template<bool Secure>
class Session final : public Link, public std::enable_shared_from_this<Session<Secure>> {
public:
    using Next = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    Session(WebSocketUrl url, WebSocketOptions const& options, std::shared_ptr<LinkReport> report,
        std::unique_ptr<ssl::context> tls)
        : m_url(std::move(url))
        , m_options(options)
        , m_report(std::move(report))
        , m_tls(std::move(tls))
        , m_ws(make_stream(m_tls.get()))
        , m_resolver(io_context())
        , m_dial_timer(io_context())
    {
    }

    void start() override
    {
        asio::post(io_context(), [self = this->shared_from_this()] { self->begin(); });
    }

    void send(Bytes data, bool text) override
    {
        asio::post(io_context(), [self = this->shared_from_this(), data = std::move(data), text]() mutable {
            self->write(std::move(data), text);
        });
    }

    void close(int code, std::string reason) override
    {
        asio::post(io_context(), [self = this->shared_from_this(), code, reason = std::move(reason)]() mutable {
            self->end(code, std::move(reason));
        });
    }

    void abandon() override
    {
        asio::post(io_context(), [self = this->shared_from_this()] { self->end(1000, {}); });
    }

private:
    void begin()
    {
        m_dial_timer.expires_after(m_options.dial_timeout);
        m_dial_timer.async_wait([self = this->shared_from_this()](error_code ec) {
            if (!ec)
                self->dial_timed_out();
        });
        m_resolver.async_resolve(m_url.host, std::to_string(m_url.port), tcp::resolver::numeric_service,
            [self = this->shared_from_this()](
                error_code ec, tcp::resolver::results_type results) { self->on_resolve(ec, std::move(results)); });
    }

    void write(Bytes data, bool text)
    {
        if (!m_open || m_finished || m_closing || m_close_wanted)
            return;
        m_outbox.push_back({ std::move(data), text });
        if (!m_writing)
            write_next();
    }

    void end(int code, std::string reason)
    {
        if (m_finished)
            return;
        if (!m_open) {
            finish("abandoned", "closed while dialling");
            return;
        }
        ask_close(code, std::move(reason), {});
    }

    static websocket::stream<Next> make_stream(ssl::context* tls)
    {
        if constexpr (Secure)
            return websocket::stream<Next>(io_context(), *tls);
        else
            return websocket::stream<Next>(io_context());
    }

    void dial_timed_out()
    {
        if (m_open || m_finished)
            return;
        m_timed_out = true;
        m_resolver.cancel();
        error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

    // A dial step failed: the word for it, unless the dial ran out of time first.
    void dial_failed(std::string_view word, std::string_view step, error_code ec)
    {
        if (m_timed_out)
            finish("timeout", "no answer within the dial time (" + std::string(step) + ")");
        else
            finish(word, std::string(step) + ": " + ec.message());
    }

    void on_resolve(error_code ec, tcp::resolver::results_type results)
    {
        if (m_finished)
            return;
        if (ec)
            return dial_failed("unresolved", "name lookup of " + m_url.host, ec);
        beast::get_lowest_layer(m_ws).async_connect(
            results, [self = this->shared_from_this()](error_code ec, tcp::endpoint const&) { self->on_connect(ec); });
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
        beast::get_lowest_layer(m_ws).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (Secure) {
            if (!detail::expect_peer(m_ws.next_layer().native_handle(), m_url.host))
                return finish("tls", "cannot check the name " + m_url.host + ": " + detail::last_tls_error());
            m_ws.next_layer().async_handshake(
                ssl::stream_base::client, [self = this->shared_from_this()](error_code ec) { self->on_tls(ec); });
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
        // Our own timer bounds the dial; Beast's covers the closing handshake once open.
        websocket::stream_base::timeout timeouts {};
        timeouts.handshake_timeout = m_options.dial_timeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        m_ws.set_option(timeouts);
        m_ws.read_message_max(m_options.inbound_buffer_bytes);
        m_ws.auto_fragment(false);
        m_ws.async_handshake(m_response, m_url.host_header(), m_url.target,
            [self = this->shared_from_this()](error_code ec) { self->on_upgrade(ec); });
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
        websocket::stream_base::timeout timeouts {};
        timeouts.handshake_timeout = m_options.close_timeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        m_ws.set_option(timeouts);
        m_open = true;
        {
            std::lock_guard lock(m_report->mutex);
            m_report->state = WebSocketState::Open;
            m_report->was_open = true;
        }
        read_next();
    }

    void read_next()
    {
        m_ws.async_read(m_buffer, [self = this->shared_from_this()](error_code ec, std::size_t) { self->on_read(ec); });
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

        auto const size = m_buffer.size();
        auto const count = m_report->unread_count.load() + 1;
        auto const bytes = m_report->unread_bytes.load() + size;
        if (count > m_options.max_queued_messages || bytes > m_options.inbound_buffer_bytes) {
            m_buffer.consume(size);
            // No more reads: the close handshake reads the peer's answer itself.
            ask_close(static_cast<int>(websocket::close_code::policy_error), "too many messages waiting", "queue_full");
            return;
        }

        WebSocketMessage message;
        message.text = m_ws.got_text();
        message.data.resize(size);
        asio::buffer_copy(asio::buffer(message.data), m_buffer.data());
        m_buffer.consume(size);
        {
            std::lock_guard lock(m_report->mutex);
            m_report->unread_count.fetch_add(1);
            m_report->unread_bytes.fetch_add(size);
            m_report->arrived.push_back(std::move(message));
        }
        read_next();
    }

    void write_next()
    {
        auto& front = m_outbox.front();
        m_writing = true;
        m_ws.text(front.text);
        m_ws.async_write(asio::buffer(front.data),
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->on_write(ec); });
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

    // Closes once the writes queued before are out. `loss` is what the owner will be told ("" for a close
    // the owner asked for).
    void ask_close(int code, std::string reason, std::string loss)
    {
        if (m_closing || m_close_wanted)
            return;
        m_close_wanted = true;
        m_close_loss = std::move(loss);
        if (reason.size() > 123) // what a close frame holds
            reason.resize(123);
        m_close_frame = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        {
            std::lock_guard lock(m_report->mutex);
            m_report->state = WebSocketState::Closing;
        }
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
        m_ws.async_close(m_close_frame, [self = this->shared_from_this()](error_code ec) { self->on_closed(ec); });
    }

    void on_closed(error_code ec)
    {
        if (m_finished)
            return;
        if (ec && m_close_loss.empty()) {
            auto const word = ec == beast::error::timeout ? "timeout" : "broken";
            return finish(word, "closing: " + ec.message());
        }
        finish(m_close_loss, m_close_loss.empty() ? std::string {} : "too many messages waiting; the link was closed");
    }

    void finish(std::string_view loss, std::string detail)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_dial_timer.cancel();
        m_resolver.cancel();
        auto const& reason = m_ws.reason();
        {
            std::lock_guard lock(m_report->mutex);
            m_report->state = WebSocketState::Closed;
            if (reason.code != websocket::close_code::none) {
                m_report->close_code = reason.code;
                m_report->close_reason = std::string(reason.reason.data(), reason.reason.size());
            }
            m_report->loss = std::string(loss);
            m_report->loss_detail = std::move(detail);
        }
        m_outbox.clear();
        error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

    struct Outgoing {
        Bytes data;
        bool text;
    };

    WebSocketUrl const m_url;
    WebSocketOptions const m_options;
    std::shared_ptr<LinkReport> const m_report;
    std::unique_ptr<ssl::context> const m_tls; // before the stream, which refers to it
    websocket::stream<Next> m_ws;
    tcp::resolver m_resolver;
    asio::steady_timer m_dial_timer;
    beast::flat_buffer m_buffer;
    websocket::response_type m_response;
    std::deque<Outgoing> m_outbox;
    websocket::close_reason m_close_frame;
    std::string m_close_loss;
    bool m_open { false };
    bool m_writing { false };
    bool m_close_wanted { false };
    bool m_closing { false };
    bool m_timed_out { false };
    bool m_finished { false };
};

}
