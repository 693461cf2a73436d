// The Net node's match link: a match's own link beside the home link, on QUIC or a WebSocket.

#include "src/net/net.h"

#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/text/ascii.h"
#include "src/net/net_inputs.h"
#include "src/net/server_address.h"
#include "views/contract/flow_input.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace tavik::net {

namespace {

using contract::FlowInput;
using detail::append;
using detail::move_messages;

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = engine::ascii::to_lower(c);
    return out;
}

}

// The old link is closed first, then the reasons against QUIC are tried in order and the first
// that holds sends the dial to the WebSocket. A QUIC link that refuses to start is different: it
// ends in match_failed, with no fallback.
void Net::match_connect(std::string const& ws, std::string const& host, std::int64_t port, std::string const& pin)
{
    match_close();
    m_match_ws = ws;
    m_match_dial_ms = now_ms();
    if (!has_link || !has_link())
        match_quic_why = engine::platform().web ? "web" : "no_link";
    else if (host.empty() || port <= 0 || pin.empty())
        match_quic_why = "no_pin";
    else if (match_quic_spent)
        match_quic_why = "spent";
    else
        match_quic_why.clear();
    if (!match_quic_why.empty()) {
        match_dial_websocket();
        return;
    }
    std::unique_ptr<native::Link> link = make_link ? make_link() : nullptr;
    // A true result only means the dial has begun; poll_match() finds out how it ends. The link
    // stays local until then, so a failed start leaves no half-made member behind when the core is
    // told.
    if (link && link->open(host, port, pin)) {
        m_match_quic = std::move(link);
        return;
    }
    engine::say(fmt::format("net: the match link's QUIC would not dial {}:{} ({}); nothing else is dialled", host, port,
        link ? link->reason() : std::string("no link")));
    hand(FlowInput::match_failed("pin"));
}

// Used both for a first dial and for the fallback after QUIC got no answer. Each refusal hands its
// input as the last step, because the core may dial again from inside hand().
void Net::match_dial_websocket()
{
    if (m_match_ws.empty()) {
        engine::say(fmt::format(
            "net: the match link has no WebSocket to fall back to ({}); nothing else is dialled", match_quic_why));
        hand(FlowInput::match_failed("quic only"));
        return;
    }
    if (plain_to_public(m_match_ws)) {
        engine::say(
            fmt::format("net: the match link's {} is plain text to a public host; nothing is dialled", m_match_ws));
        hand(FlowInput::match_failed("plain"));
        return;
    }
    std::unique_ptr<engine::WebSocketClient> client = make_socket();
    // A missing client is given the NoTls start value, so it takes the same failure branch as a
    // client that would not start.
    engine::WebSocketStart const start = client ? client->connect(m_match_ws) : engine::WebSocketStart::NoTls;
    if (start != engine::WebSocketStart::Started) {
        engine::say(fmt::format("net: the match link cannot open {} ({})", m_match_ws, static_cast<int>(start)));
        hand(FlowInput::match_failed("cannot open"));
        return;
    }
    m_match_socket = std::move(client);
}

void Net::match_send(std::string const& text)
{
    if (!match_is_open())
        return;
    if (m_match_quic)
        m_match_quic->send(text);
    else if (m_match_socket)
        (void)m_match_socket->send_text(text);
}

// Hands no flow input, but end_match() may still tell the core that the home link's transport word
// is back. Frames already in the inbox stay there for match_drain().
void Net::match_close()
{
    // Tells a poll_match() step further up the stack that the link it holds a raw pointer to is
    // gone.
    ++m_match_epoch;
    bool const had_opened = m_match_opened;
    if (m_match_quic) {
        m_match_quic->close();
        m_match_quic.reset();
    }
    if (m_match_socket) {
        m_match_socket->close();
        m_match_socket.reset();
    }
    end_match(had_opened);
}

Net::Frames Net::match_drain()
{
    return std::exchange(m_match_inbox, {});
}

bool Net::match_is_open() const
{
    // A socket can leave the Open state before the next poll notices, so its live state is checked
    // as well as the flag. For QUIC the flag alone decides.
    if (m_match_socket)
        return m_match_socket->state() == engine::WebSocketState::Open && m_match_opened;
    return m_match_quic && m_match_opened;
}

// Handles QUIC or the socket, never both in one call. Reasons are logged before the transport is
// destroyed, since they are read from it, and the core is told only after the members are up to
// date.
void Net::poll_match()
{
    if (m_match_quic) {
        native::Link* const link = m_match_quic.get();
        std::string const state = link->state();
        if (state == native::Link::OPEN) {
            // record_match_opening() calls into the core, which may close or redial the match link
            // and so destroy link. The epoch is compared before the pointer is used again.
            std::uint64_t const epoch = m_match_epoch;
            if (!m_match_opened)
                record_match_opening(QUIC);
            if (epoch == m_match_epoch)
                append(link->poll(), m_match_inbox);
        } else if (state == native::Link::REFUSED) {
            engine::say(
                fmt::format("net: the match link's QUIC refused ({}); nothing else is dialled", link->reason()));
            match_close();
            hand(FlowInput::match_failed("pin"));
        } else if (state == native::Link::FAILED && !m_match_opened) {
            // No answer before opening spends QUIC for later match links too. The address and dial
            // time survive match_close(), so the logged opening time of the fallback socket also
            // counts the wait for QUIC.
            engine::say(fmt::format(
                "net: the match link's QUIC got no answer ({}); its WebSocket instead, for this run", link->reason()));
            match_close();
            match_quic_spent = true;
            match_quic_why = "dial_failed";
            match_dial_websocket();
        } else if (state == native::Link::CLOSED || state == native::Link::FAILED) {
            // The last frames are collected before the link is destroyed; report_match_loss() then
            // passes them on.
            append(link->poll(), m_match_inbox);
            bool const had_opened = m_match_opened;
            ++m_match_epoch;
            m_match_quic->close();
            m_match_quic.reset();
            report_match_loss(had_opened);
        }
        return;
    }
    if (!m_match_socket)
        return;
    engine::WebSocketClient* const client = m_match_socket.get();
    client->poll();
    switch (client->state()) {
    case engine::WebSocketState::Open: {
        std::uint64_t const epoch = m_match_epoch;
        if (!m_match_opened)
            record_match_opening(WEBSOCKET);
        if (epoch == m_match_epoch) {
            move_messages(*client, m_match_inbox);
        }
        break;
    }
    // Frames can still arrive while the socket is closing, so they are gathered here; the loss
    // itself is reported once the state is Closed.
    case engine::WebSocketState::Closing:
        move_messages(*client, m_match_inbox);
        break;
    case engine::WebSocketState::Closed: {
        move_messages(*client, m_match_inbox);
        if (std::string const& loss = client->loss(); loss == "message_too_big" || loss == "queue_full")
            engine::say(fmt::format(
                "net: the match server sent more than the link holds ({}); the match link is closed", loss));
        else if (!loss.empty())
            engine::say(detail::loss_line(m_match_opened ? "the match link to {} was lost ({})"
                                                         : "the match link's WebSocket to {} did not open ({})",
                m_match_ws, *client));
        // Saved now because end_match() clears the flag, and it decides between match_closed and
        // match_failed.
        bool const had_opened = m_match_opened;
        ++m_match_epoch;
        m_match_socket.reset();
        report_match_loss(had_opened);
        break;
    }
    case engine::WebSocketState::Connecting:
        break;
    }
}

// All fields are set before the core hears anything, and match_opened goes last: by the time it
// returns, the core may have closed this link.
void Net::record_match_opening(std::string_view word)
{
    m_match_opened = true;
    match_transport = std::string(word);
    if (word == QUIC)
        match_quic_why.clear();
    engine::say(fmt::format("net: the match link opened on {} after {} ms", word, now_ms() - m_match_dial_ms));
    tell_transport(match_transport, match_quic_why);
    hand(FlowInput::match_opened());
}

// Gives the transport word back to the home link. That is needed only if the match link had opened
// and so replaced the word, and it is skipped when the home link has never opened or runs on the
// device.
void Net::end_match(bool had_opened)
{
    m_match_opened = false;
    match_transport.clear();
    if (had_opened && connected && transport != LOCAL)
        tell_transport(transport, quic_why);
}

// Waiting frames reach the core before the loss input, so a match's final messages are heard ahead
// of its end. Without hear_match they stay in the inbox for match_drain().
void Net::report_match_loss(bool had_opened)
{
    end_match(had_opened);
    if (auto port = core_port(); port && port->hear_match) {
        // Taken out of the inbox first, so the next drain cannot hand them to the core again.
        Frames const frames = std::exchange(m_match_inbox, {});
        double const now = wall_ms();
        for (engine::Bytes const& frame : frames)
            port->hear_match(frame, now);
    }
    hand(had_opened ? FlowInput::match_closed() : FlowInput::match_failed("no answer"));
}

bool Net::plain_to_public(std::string_view url)
{
    std::string const address = lower(engine::ascii::trim(url));
    if (!address.starts_with("ws://"))
        return false;
    std::string host = ServerAddress::host_of(address);
    // near_host() compares bare addresses, so "[::1]" must become "::1" to match.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return !near_host(host);
}

// Names other than "localhost" are not looked up; they count as not near.
bool Net::near_host(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    if (!ServerAddress::is_ip(host))
        return false;
    std::string const text(host);
    unsigned char bytes[16] {};
    if (text.find(':') != std::string::npos) {
        if (::inet_pton(AF_INET6, text.c_str(), bytes) != 1)
            return false;
        // The first two bytes form one 16-bit number, and the mask keeps its top ten bits, the
        // fe80::/10 link-local prefix. For example, 0xFE9A masks to 0xFE80 and passes, while
        // 0xFEC0 stays 0xFEC0 and fails.
        unsigned const first = (unsigned { bytes[0] } << 8) | bytes[1];
        return (first & 0xFFC0u) == 0xFE80u;
    }
    if (::inet_pton(AF_INET, text.c_str(), bytes) != 1)
        return false;
    unsigned const a = bytes[0];
    unsigned const b = bytes[1];
    // The 172 range covers second bytes 16 to 31 only: 172.20 is near, 172.32 is not.
    return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254);
}

}
