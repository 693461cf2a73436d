// The WebSocket client of the owning thread. Its link (websocket_session.h) dials on a thread of its own; once
// open, every poll drives it here, on the owner's thread, so that it needs no Beast.

#include "engine/net/websocket_client.h"
#include "engine/net/websocket_link.h"

namespace engine {

namespace {

// Gives the owner one client that can dial again and again by holding one link at a time.
// connect() makes the link and starts its dial, and poll() takes the link over once the dial ends,
// runs it and copies its report into the fields here. Messages are not copied: they stay in the
// link's report until take_message() moves them out.
class PolledWebSocketClient final : public WebSocketClient {
public:
    explicit PolledWebSocketClient(WebSocketOptions options)
        : m_options(options)
    {
    }

    ~PolledWebSocketClient() override { let_go(); }

    WebSocketStart connect(std::string_view url) override
    {
        // Closing counts as busy too: after close() on an open link the owner must keep polling
        // until Closed before it can dial again.
        if (m_state != WebSocketState::Closed)
            return WebSocketStart::Busy;
        auto parsed = parse_websocket_url(url);
        if (!parsed)
            return WebSocketStart::BadAddress;
        auto link = parsed->secure ? detail::make_tls_link(std::move(*parsed), m_options)
                                   : detail::make_plain_link(std::move(*parsed), m_options);
        if (!link)
            return WebSocketStart::NoTls;

        // Only now is the earlier link dropped, and with it any messages not yet taken. A
        // connect() refused above leaves them, and the old result, in place.
        let_go();
        m_link = std::move(link);
        m_state = WebSocketState::Connecting;
        m_close_code = NO_CLOSE_CODE;
        m_close_reason.clear();
        m_loss.clear();
        m_loss_detail.clear();
        m_was_open = false;
        m_link->start();
        return WebSocketStart::Started;
    }

    void poll() override
    {
        // While the dial runs this returns at once, since its thread may still be writing the
        // report.
        if (!m_link || !m_link->take_over())
            return;
        m_link->poll();
        detail::LinkReport const& report = m_link->report();
        // A link can open and end before one poll looks at it; the state then jumps from
        // Connecting to Closed, and this flag alone tells that it was open.
        m_was_open = report.was_open;
        // States only move forward: a close() of ours is not undone by the link's older word.
        if (static_cast<int>(report.state) > static_cast<int>(m_state))
            m_state = report.state;
        if (report.state != WebSocketState::Closed)
            return;
        m_close_code = report.close_code;
        m_close_reason = report.close_reason;
        m_loss = report.loss;
        m_loss_detail = report.loss_detail;
    }

    WebSocketState state() const override { return m_state; }

    bool send_text(std::string_view text) override { return send(Bytes(text.begin(), text.end()), true); }

    bool send_binary(std::span<std::uint8_t const> bytes) override
    {
        return send(Bytes(bytes.begin(), bytes.end()), false);
    }

    std::size_t waiting_messages() const override { return arrived() ? arrived()->arrived.size() : 0; }

    std::optional<WebSocketMessage> take_message() override
    {
        detail::LinkReport* const report = arrived();
        if (!report || report->arrived.empty())
            return std::nullopt;
        auto message = std::move(report->arrived.front());
        report->arrived.pop_front();
        // The link counts these bytes to decide whether it may read on. With a limit of 100, two
        // messages of 60 make 120 and pause it; taking one leaves 60, so the next poll reads
        // again.
        report->arrived_bytes -= message.data.size();
        return message;
    }

    void close(int code, std::string_view reason) override
    {
        if (!m_link || m_state == WebSocketState::Closing || m_state == WebSocketState::Closed)
            return;
        // With the link gone no report will ever come, so the outcome is written here by hand.
        if (m_state == WebSocketState::Connecting) {
            let_go();
            m_state = WebSocketState::Closed;
            m_loss = "abandoned";
            m_loss_detail = "closed while dialling";
            return;
        }
        m_state = WebSocketState::Closing;
        // A code a close frame may not carry becomes the plain "normal".
        if (code < 1000 || code > 4999 || code == 1004 || code == 1005 || code == 1006 || code == 1015)
            code = 1000;
        m_link->close(code, std::string(reason));
    }

    int close_code() const override { return m_close_code; }
    std::string const& close_reason() const override { return m_close_reason; }
    std::string const& loss() const override { return m_loss; }
    std::string const& loss_detail() const override { return m_loss_detail; }
    bool was_open() const override { return m_was_open; }

private:
    // True means the link was handed the message, not that the peer received it.
    bool send(Bytes data, bool text)
    {
        if (m_state != WebSocketState::Open || !m_link)
            return false;
        m_link->send(std::move(data), text);
        return true;
    }

    // The messages of a link the owner drives; none before.
    detail::LinkReport* arrived() const
    {
        // Closed passes on purpose, so messages that came before the end can still be taken.
        return m_link && m_state != WebSocketState::Connecting ? &m_link->report() : nullptr;
    }

    // Leaves m_state alone; callers that need a new state set it themselves.
    void let_go()
    {
        if (!m_link)
            return;
        m_link->let_go();
        m_link.reset();
    }

    WebSocketOptions const m_options;
    // Kept after Closed for its untaken messages; null before the first dial and after an
    // abandoned one.
    std::unique_ptr<detail::Link> m_link;
    // poll() compares this by number, so the enumerators must stay in the order of a link's life:
    // Connecting 0, Open 1, Closing 2, Closed 3. Only connect() takes it back.
    WebSocketState m_state { WebSocketState::Closed };
    int m_close_code { NO_CLOSE_CODE };
    std::string m_close_reason;
    std::string m_loss;
    std::string m_loss_detail;
    bool m_was_open { false };
};

}

std::string_view word_of(WebSocketState state)
{
    switch (state) {
    case WebSocketState::Connecting:
        return "connecting";
    case WebSocketState::Open:
        return "open";
    case WebSocketState::Closing:
        return "closing";
    case WebSocketState::Closed:
        return "closed";
    }
    // Reached only by a value outside the enumerators.
    return "closed";
}

std::string_view word_of(WebSocketStart start)
{
    switch (start) {
    case WebSocketStart::Started:
        return "started";
    case WebSocketStart::BadAddress:
        return "bad_address";
    case WebSocketStart::Busy:
        return "busy";
    case WebSocketStart::NoTls:
        return "no_tls";
    }
    return "bad_address";
}

std::unique_ptr<WebSocketClient> make_websocket_client(WebSocketOptions options)
{
    return std::make_unique<PolledWebSocketClient>(options);
}

}
