#pragma once

// Fakes for tests of the server link: a WebSocket client, a QUIC link and an on-device match server, each
// steered through a shared state the test keeps (the node owns and drops the object itself), and a core that
// logs what the node hands it.

#include "engine/net/websocket_client.h"
#include "native/link.h"
#include "native/local_house.h"
#include "src/net/net.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::test {

// ---- WebSocket

struct SocketState {
    engine::WebSocketStart start { engine::WebSocketStart::Started };
    // The state the next poll publishes.
    engine::WebSocketState next { engine::WebSocketState::Connecting };
    engine::WebSocketState state { engine::WebSocketState::Closed };
    // Messages the next poll publishes, then those published.
    std::deque<std::string> arriving;
    std::deque<std::string> waiting;
    std::string url;
    std::vector<std::string> sent;
    std::string loss;
    bool closed_by_owner { false };
    bool destroyed { false };
};

class FakeSocket final : public engine::WebSocketClient {
public:
    explicit FakeSocket(std::shared_ptr<SocketState> state)
        : m_state(std::move(state))
    {
    }
    ~FakeSocket() override { m_state->destroyed = true; }

    engine::WebSocketStart connect(std::string_view url) override;
    void poll() override;
    engine::WebSocketState state() const override { return m_state->state; }
    bool send_text(std::string_view text) override;
    bool send_binary(std::span<std::uint8_t const> bytes) override;
    std::size_t waiting_messages() const override { return m_state->waiting.size(); }
    std::optional<engine::WebSocketMessage> take_message() override;
    void close(int code, std::string_view reason) override;
    int close_code() const override { return NO_CLOSE_CODE; }
    std::string const& close_reason() const override { return m_empty; }
    std::string const& loss() const override { return m_state->loss; }
    std::string const& loss_detail() const override { return m_state->loss; }
    bool was_open() const override { return m_was_open; }

private:
    std::shared_ptr<SocketState> m_state;
    std::string m_empty;
    bool m_was_open { false };
};

// Hands out fake sockets and keeps the state of each, in the order made.
struct SocketMaker {
    std::vector<std::shared_ptr<SocketState>> made;
    // The start result of the sockets made from now on.
    engine::WebSocketStart start { engine::WebSocketStart::Started };

    std::function<std::unique_ptr<engine::WebSocketClient>()> factory();
    SocketState& last() { return *made.back(); }
};

// ---- QUIC

struct QuicState {
    bool open_result { true };
    std::string state { "dialling" };
    std::string reason;
    std::string host;
    std::int64_t port { 0 };
    std::string pin;
    std::vector<std::string> sent;
    std::deque<std::string> arriving;
    double rtt { 12.5 };
    bool closed { false };
    bool destroyed { false };
};

class FakeQuic final : public native::Link {
public:
    explicit FakeQuic(std::shared_ptr<QuicState> state)
        : m_state(std::move(state))
    {
    }
    ~FakeQuic() override { m_state->destroyed = true; }

    bool open(std::string const& host, std::int64_t port, std::string const& pin) override;
    std::string state() override { return m_state->state; }
    std::string reason() override { return m_state->reason; }
    void send(std::string const& text) override { m_state->sent.push_back(text); }
    std::vector<engine::Bytes> poll() override;
    void close() override { m_state->closed = true; }
    double rtt_ms() override { return m_state->rtt; }

private:
    std::shared_ptr<QuicState> m_state;
};

struct QuicMaker {
    std::vector<std::shared_ptr<QuicState>> made;
    // What open() answers for the links made from now on.
    bool open_result { true };
    std::string reason;

    std::function<std::unique_ptr<native::Link>()> factory();
    QuicState& last() { return *made.back(); }
};

// ---- On-device match server

struct HouseState {
    std::vector<std::string> calls;
    std::string options;
    native::LocalHouse::Frames open_answer { R"({"type":"match_found"})" };
    std::string error;
    bool open { false };
    // How many more ticks tick_later() takes; -1: any.
    int tick_room { -1 };
    int ticks { 0 };
    std::deque<native::LocalHouse::Frames> takes;
    native::LocalHouse::Frames wait_answer;
    std::vector<std::string> said;
    std::string fault;
    std::vector<std::string> owned;
    bool measuring { false };
    std::vector<std::string> costs;
    bool destroyed { false };
};

class FakeHouse final : public native::LocalHouse {
public:
    explicit FakeHouse(std::shared_ptr<HouseState> state)
        : m_state(std::move(state))
    {
    }
    ~FakeHouse() override { m_state->destroyed = true; }

    Frames open(std::string const& options) override;
    std::string error() override { return m_state->error; }
    void close() override;
    bool is_open() override { return m_state->open; }
    bool tick_later() override;
    Frames take() override;
    Frames wait() override;
    void say_later(std::string const& text) override;
    std::string fault() override { return m_state->fault; }
    void own(std::vector<std::string> const& goods) override;
    void measure_ticks() override { m_state->measuring = true; }
    std::vector<std::string> tick_costs() override;

private:
    std::shared_ptr<HouseState> m_state;
};

// ---- The core

// Logs everything the node hands the core, one line each: "socket_opened", "socket_failed: <why>",
// "transport <word>", "why <word>", "hear <frame>", "hear_match <frame>".
struct CoreLog {
    std::vector<std::string> lines;
    std::int64_t wire { 40 };
    // Runs after each flow input was logged (the core answering with effects).
    std::function<void(engine::Dict const& input)> on_flow;
    bool hears { true };

    net::CorePort port();
    // The lines since the last call.
    std::vector<std::string> take();
};

std::string text_of(engine::Bytes const& bytes);

// This run's user arguments for one scope (engine::arguments()), and the environment values set through
// engine::set_env forgotten at its end.
class ScopedRun {
public:
    explicit ScopedRun(std::vector<std::string> user_args = {});
    ~ScopedRun();
    ScopedRun(ScopedRun const&) = delete;
    ScopedRun& operator=(ScopedRun const&) = delete;
};

}
