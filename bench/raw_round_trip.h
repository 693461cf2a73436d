#pragma once

// The baseline of the WebSocket benchmarks: round trips of one message through a plain synchronous Beast
// client (tests/peers/raw_websocket.h) to an echo peer, measured in the same run as the figure compared to it.

#include "tests/peers/raw_websocket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tavik::bench {

// Runs the benchmark's iterations and gives the nanoseconds per round trip.
inline double raw_round_trips(benchmark::State& state, std::uint16_t port, std::string const& payload)
{
    tavik::test::RawWebSocket raw(port);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.round_trip(payload));
    auto const spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size() * 2));
    return spent / static_cast<double>(state.iterations());
}

}
