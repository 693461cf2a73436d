#pragma once

// Round trips of one message to a peer on 127.0.0.1, for the link benchmarks: through a plain synchronous Beast
// client (the baseline, tests/peers/raw_websocket.h), through the engine's client, and through any owner polled
// from the benchmark's thread.
//
// The subjects of one benchmark take turns: every iteration makes one round trip of each, each timed alone, and
// the figures are the medians of those times. A machine that slows down meanwhile slows them all alike, so the
// ratio of two medians holds still where the ratio of two runs one after the other would not.

#include "engine/net/websocket_client.h"
#include "tests/peers/raw_websocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavik::bench {

using Clock = std::chrono::steady_clock;

// A round trip over 5 s fails the benchmark.
inline constexpr auto PATIENCE = std::chrono::seconds(5);

// One subject: a round trip (false when it failed) and the nanoseconds each took.
struct Turn {
    std::string name;
    std::function<bool()> round_trip;
    std::vector<double> ns {};

    double median_ns() const
    {
        if (ns.empty())
            return 0;
        std::vector<double> sorted = ns;
        auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        return *middle;
    }
};

// Every iteration makes one round trip of each turn, forwards in even iterations and backwards in odd ones, so
// no subject always follows the same one. Sets the counter "<name>_us", the median, of each turn; false (the
// benchmark skipped with an error) when a round trip failed.
inline bool take_turns(benchmark::State& state, std::vector<Turn>& turns, std::size_t bytes)
{
    bool forwards = true;
    for (auto _ : state) {
        for (std::size_t i = 0; i < turns.size(); ++i) {
            Turn& turn = turns[forwards ? i : turns.size() - 1 - i];
            auto const start = Clock::now();
            if (!turn.round_trip()) {
                state.SkipWithError((turn.name + ": no answer within 5 s").c_str());
                return false;
            }
            turn.ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        forwards = !forwards;
    }
    for (Turn const& turn : turns)
        state.counters[turn.name + "_us"] = turn.median_ns() / 1000.0;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * bytes * 2 * static_cast<std::int64_t>(turns.size())));
    return true;
}

// The subject's median over the baseline's.
inline void ratio(benchmark::State& state, std::string const& counter, Turn const& subject, Turn const& baseline)
{
    if (double const base = baseline.median_ns(); base > 0)
        state.counters[counter] = subject.median_ns() / base;
}

// `send` sends the message; `echoed` polls once and says whether the answer is in. The owner is polled until
// it is, as a frame loop would poll it once a frame.
template<typename Send, typename Echoed>
bool polled_round_trip(Send&& send, Echoed&& echoed)
{
    send();
    auto const end = Clock::now() + PATIENCE;
    while (!echoed()) {
        if (Clock::now() > end)
            return false;
    }
    return true;
}

// A plain synchronous Beast client's turn, dialled now.
inline Turn raw_turn(std::uint16_t port, std::string const& payload)
{
    auto raw = std::make_shared<tavik::test::RawWebSocket>(port);
    return { "raw", [raw, &payload] {
                benchmark::DoNotOptimize(raw->round_trip(payload));
                return true;
            } };
}

// Polls `client` until its dial ended; false (the benchmark skipped) unless it opened.
inline bool dialled(benchmark::State& state, engine::WebSocketClient& client, std::string const& url)
{
    if (client.connect(url) != engine::WebSocketStart::Started) {
        state.SkipWithError("the client did not start");
        return false;
    }
    auto const dial_end = Clock::now() + PATIENCE;
    while (client.state() == engine::WebSocketState::Connecting && Clock::now() < dial_end)
        client.poll();
    if (client.state() != engine::WebSocketState::Open) {
        state.SkipWithError("the client did not open");
        return false;
    }
    return true;
}

// The engine's client's turn on a client already open.
inline Turn client_turn(engine::WebSocketClient& client, std::string const& payload)
{
    return { "client", [&client, &payload] {
                std::span<std::uint8_t const> const bytes(
                    reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size());
                return polled_round_trip([&] { client.send_binary(bytes); },
                    [&] {
                        client.poll();
                        auto echo = client.take_message();
                        if (echo)
                            benchmark::DoNotOptimize(echo->data.size());
                        return echo.has_value();
                    });
            } };
}

}
