/*
 * Joins a Core to real WebSockets through a port of callbacks. The core dials, sends and drains
 * through the port, while poll() moves arriving frames into each side's inbox and reports openings
 * and losses with flow(). Those reports can call back into the port, so a side's state is settled
 * before each one.
 */
#include "tests/fakes/socket_link.h"

#include "views/contract/flow_input.h"

#include <utility>

namespace tavik::test {

using tavik::contract::FlowInput;

SocketLink::SocketLink(core::Core& core, std::string home_url)
    : m_core(core)
    , m_home_url(std::move(home_url))
{
    // The callbacks hold this object's address, so it must stay in place and outlive any use of
    // the port.
    m_port.drain = [this] { return std::exchange(m_home.inbox, {}); };
    m_port.send = [this](std::string const& line) {
        // Lines sent before poll() has seen the socket open are dropped, not queued.
        if (m_home.socket && m_home.opened)
            (void)m_home.socket->send_text(line);
    };
    m_port.open = [this](std::string const&) { dial(m_home, m_home_url, false); };
    m_port.close = [this] { m_home.socket.reset(); };
    m_port.match_drain = [this] { return std::exchange(m_match.inbox, {}); };
    m_port.match_connect = [this](std::string const& ws, std::string const&, std::int64_t, std::string const&) {
        dial(m_match, ws, true);
    };
    m_port.match_send = [this](std::string const& line) {
        if (m_match.socket && m_match.opened)
            (void)m_match.socket->send_text(line);
    };
    m_port.match_close = [this] {
        m_match.socket.reset();
        m_core.set_transport("websocket");
    };
}

void SocketLink::dial(Side& side, std::string const& url, bool match)
{
    side.socket = engine::make_websocket_client();
    side.opened = false;
    auto started = side.socket->connect(url);
    if (started != engine::WebSocketStart::Started) {
        // Cleared before the report, so a dial made in answer to it is not wiped out.
        side.socket.reset();
        std::string code = std::to_string(static_cast<int>(started));
        m_core.flow(match ? FlowInput::match_failed("cannot open")
                          : FlowInput::socket_failed("cannot open " + url + " (" + code + ")"));
    }
}

void SocketLink::poll()
{
    poll(m_home, false);
    poll(m_match, true);
}

void SocketLink::take(Side& side)
{
    while (auto message = side.socket->take_message())
        side.inbox.push_back(std::move(message->data));
}

void SocketLink::poll(Side& side, bool match)
{
    if (!side.socket)
        return;
    side.socket->poll();
    auto* socket = side.socket.get();
    switch (socket->state()) {
    case engine::WebSocketState::Connecting:
        return;
    case engine::WebSocketState::Open:
        if (!side.opened) {
            // Set before the report, so lines the core sends in answer already go out.
            side.opened = true;
            m_core.set_transport("websocket");
            m_core.flow(match ? FlowInput::match_opened() : FlowInput::socket_opened());
        }
        // The report may have closed or replaced the socket; the old pointer is only compared,
        // never followed.
        if (side.socket.get() == socket)
            take(side);
        return;
    case engine::WebSocketState::Closing:
        take(side);
        return;
    case engine::WebSocketState::Closed: {
        take(side);
        bool opened = side.opened;
        // Undrained frames are heard directly, before the loss is told.
        auto lost = std::exchange(side.inbox, {});
        side.socket.reset();
        side.opened = false;
        for (auto const& frame : lost)
            match ? m_core.hear_match(frame, m_core.now_ms()) : m_core.hear(frame, m_core.now_ms());
        if (opened)
            m_core.flow(match ? FlowInput::match_closed() : FlowInput::socket_closed());
        else
            m_core.flow(match ? FlowInput::match_failed("no answer") : FlowInput::socket_failed("no answer"));
        return;
    }
    }
}

}
