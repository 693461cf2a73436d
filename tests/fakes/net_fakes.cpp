#include "tests/fakes/net_fakes.h"

#include "engine/os/arguments.h"
#include "engine/os/environment.h"

#include <utility>

namespace tavik::test {

namespace {

engine::Bytes bytes(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

}

std::string text_of(engine::Bytes const& frame)
{
    return std::string(frame.begin(), frame.end());
}

ScopedRun::ScopedRun(std::vector<std::string> user_args)
{
    auto args = engine::Arguments::parse("tavik", std::move(user_args));
    // Arguments that fail to parse leave the run with none, without an error.
    engine::set_arguments(args.ok() ? args.value() : engine::Arguments {});
}

ScopedRun::~ScopedRun()
{
    // Sets empty arguments rather than the earlier ones, so an enclosing scope doesn't get its own
    // back.
    engine::set_arguments({});
    engine::reset_env();
}

// ---- WebSocket

engine::WebSocketStart FakeSocket::connect(std::string_view url)
{
    m_state->url = std::string(url);
    // A refused start leaves the state as it was, though the URL is recorded either way.
    if (m_state->start == engine::WebSocketStart::Started)
        m_state->state = engine::WebSocketState::Connecting;
    return m_state->start;
}

void FakeSocket::poll()
{
    // Once the owner has closed the socket, `next` can't reopen it and arriving messages stay
    // unpublished.
    if (m_state->closed_by_owner)
        return;
    m_state->state = m_state->next;
    if (m_state->state == engine::WebSocketState::Open)
        m_was_open = true;
    // Messages move over in order whatever the new state is, so a test can publish some in the
    // same poll that closes the socket.
    while (!m_state->arriving.empty()) {
        m_state->waiting.push_back(std::move(m_state->arriving.front()));
        m_state->arriving.pop_front();
    }
}

bool FakeSocket::send_text(std::string_view text)
{
    if (m_state->state != engine::WebSocketState::Open)
        return false;
    m_state->sent.emplace_back(text);
    return true;
}

bool FakeSocket::send_binary(std::span<std::uint8_t const> data)
{
    // Binary data lands in the same `sent` list as text and is refused under the same condition.
    return send_text(std::string_view(reinterpret_cast<char const*>(data.data()), data.size()));
}

std::optional<engine::WebSocketMessage> FakeSocket::take_message()
{
    if (m_state->waiting.empty())
        return std::nullopt;
    engine::WebSocketMessage message { bytes(m_state->waiting.front()), true };
    m_state->waiting.pop_front();
    return message;
}

void FakeSocket::close(int, std::string_view)
{
    m_state->closed_by_owner = true;
    m_state->state = engine::WebSocketState::Closed;
}

std::function<std::unique_ptr<engine::WebSocketClient>()> SocketMaker::factory()
{
    // The lambda holds a pointer to the maker, which must outlive it and stay in place. `start` is
    // read at each call, so changing it affects later sockets only.
    return [this] {
        auto state = std::make_shared<SocketState>();
        state->start = start;
        made.push_back(state);
        return std::unique_ptr<engine::WebSocketClient>(std::make_unique<FakeSocket>(state));
    };
}

// ---- QUIC

bool FakeQuic::open(std::string const& host, std::int64_t port, std::string const& pin)
{
    m_state->host = host;
    m_state->port = port;
    m_state->pin = pin;
    return m_state->open_result;
}

std::vector<engine::Bytes> FakeQuic::poll()
{
    // One call empties the queue, whether or not the link was opened.
    std::vector<engine::Bytes> frames;
    while (!m_state->arriving.empty()) {
        frames.push_back(bytes(m_state->arriving.front()));
        m_state->arriving.pop_front();
    }
    return frames;
}

std::function<std::unique_ptr<native::Link>()> QuicMaker::factory()
{
    return [this] {
        auto state = std::make_shared<QuicState>();
        state->open_result = open_result;
        state->reason = reason;
        made.push_back(state);
        return std::unique_ptr<native::Link>(std::make_unique<FakeQuic>(state));
    };
}

// ---- On-device match server

native::LocalHouse::Frames FakeHouse::open(std::string const& options)
{
    m_state->calls.push_back("open");
    m_state->options = options;
    // An empty open answer stands for a house that failed to open, and ticks are then refused.
    m_state->open = !m_state->open_answer.empty();
    return m_state->open_answer;
}

void FakeHouse::close()
{
    m_state->calls.push_back("close");
    m_state->open = false;
}

bool FakeHouse::tick_later()
{
    // With `tick_room` at 2, two ticks are taken and the third is refused. A negative value is
    // never counted down, so it doesn't run out.
    if (!m_state->open || m_state->tick_room == 0)
        return false;
    if (m_state->tick_room > 0)
        --m_state->tick_room;
    ++m_state->ticks;
    m_state->calls.push_back("tick_later");
    return true;
}

native::LocalHouse::Frames FakeHouse::take()
{
    // Each call uses up one scripted batch, not all of them, and leaves no entry in `calls`.
    if (m_state->takes.empty())
        return {};
    Frames frames = std::move(m_state->takes.front());
    m_state->takes.pop_front();
    return frames;
}

native::LocalHouse::Frames FakeHouse::wait()
{
    m_state->calls.push_back("wait");
    // The answer is given once; a second wait returns nothing.
    return std::exchange(m_state->wait_answer, {});
}

void FakeHouse::say_later(std::string const& text)
{
    m_state->said.push_back(text);
}

void FakeHouse::own(std::vector<std::string> const& goods)
{
    m_state->owned = goods;
}

std::vector<std::string> FakeHouse::tick_costs()
{
    return std::exchange(m_state->costs, {});
}

// ---- The core

net::CorePort CoreLog::port()
{
    net::CorePort port;
    port.flow = [this](engine::Dict const& input) {
        std::string line(input.get("kind").string_or());
        // An input with a `why` becomes one line, such as "socket_failed: timeout".
        if (engine::Value const* why = input.find("why"))
            line += ": " + std::string(why->string_or());
        // Logged before `on_flow` runs, so lines caused by the reaction follow the input that
        // caused them.
        lines.push_back(std::move(line));
        if (on_flow)
            on_flow(input);
    };
    port.set_transport = [this](std::string const& word) { lines.push_back("transport " + word); };
    port.set_quic_why = [this](std::string const& word) { lines.push_back("why " + word); };
    // `hears` is read when the port is made. When false, both hear callbacks stay unset, and
    // changing it later doesn't alter this port.
    if (hears) {
        port.hear = [this](engine::Bytes const& frame, double) { lines.push_back("hear " + text_of(frame)); };
        port.hear_match
            = [this](engine::Bytes const& frame, double) { lines.push_back("hear_match " + text_of(frame)); };
    }
    // Read at each call, unlike `hears`, so a test can change the wire version after handing out
    // the port.
    port.wire = [this] { return wire; };
    return port;
}

std::vector<std::string> CoreLog::take()
{
    return std::exchange(lines, {});
}

}
