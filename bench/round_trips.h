#pragma once

// The WebSocket benchmarks' round trips of one message to an echo peer on 127.0.0.1: through a plain
// synchronous Beast client (the baseline, tests/peers/raw_websocket.h), through the engine's client, and
// through any owner polled from the benchmark's thread. Each gives the nanoseconds per round trip, measured in
// the same run as the figures compared with it.

#include "bench/timed.h"
#include "engine/net/websocket_client.h"
#include "tests/peers/raw_websocket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace tavik::bench {

inline double nanoseconds_since(std::chrono::steady_clock::time_point start, benchmark::State const& state)
{
    auto const spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return spent / static_cast<double>(state.iterations());
}

inline double raw_round_trips(benchmark::State& state, std::uint16_t port, std::string const& payload)
{
    tavik::test::RawWebSocket raw(port);
    double const ns = timed(state, [&] { benchmark::DoNotOptimize(raw.round_trip(payload)); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size() * 2));
    return ns;
}

// `send` sends the payload; `echoed` polls once and says whether the echo is in. The owner is polled until it
// is, as a frame loop would poll it once a frame. A round trip over 5 s fails the benchmark (-1).
template<typename Send, typename Echoed>
double polled_round_trips(benchmark::State& state, std::size_t bytes, Send send, Echoed echoed)
{
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        send();
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool in = false;
        while (!in && std::chrono::steady_clock::now() < end)
            in = echoed();
        if (!in) {
            state.SkipWithError("no echo within 5 s");
            return -1;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
    return nanoseconds_since(start, state);
}

// The engine's client, opened and then polled round trip after round trip; -1 when it did not open.
inline double engine_round_trips(benchmark::State& state, std::string const& url, std::string const& payload)
{
    auto client = engine::make_websocket_client();
    if (client->connect(url) != engine::WebSocketStart::Started) {
        state.SkipWithError("the client did not start");
        return -1;
    }
    auto const dial_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->state() == engine::WebSocketState::Connecting && std::chrono::steady_clock::now() < dial_end)
        client->poll();
    if (client->state() != engine::WebSocketState::Open) {
        state.SkipWithError("the client did not open");
        return -1;
    }
    std::span<std::uint8_t const> const bytes(reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size());
    double const ns = polled_round_trips(
        state, payload.size(), [&] { client->send_binary(bytes); },
        [&] {
            client->poll();
            auto echo = client->take_message();
            if (echo)
                benchmark::DoNotOptimize(echo->data.size());
            return echo.has_value();
        });
    client->close();
    return ns;
}

}
