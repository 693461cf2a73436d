// The round trip of a 1 KiB message through the engine's WebSocket client and a loopback echo peer, against a
// plain synchronous Beast client doing the same to the same peer in the same run. The engine's figure carries
// "vs_raw": its time per round trip over the raw client's.

#include "engine/net/websocket_client.h"

#include "bench/round_trips.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t FRAME = 1024;

tavik::test::WebSocketPeer& peer()
{
    static tavik::test::WebSocketPeer peer;
    return peer;
}

std::string frame()
{
    return std::string(FRAME, 'f');
}

double g_raw_ns = 0; // per round trip, from the raw benchmark that runs first

void BM_RawBeastRoundTrip(benchmark::State& state)
{
    g_raw_ns = tavik::bench::raw_round_trips(state, peer().port(), frame());
}

void BM_EngineClientRoundTrip(benchmark::State& state)
{
    double const ns = tavik::bench::engine_round_trips(state, peer().url(), frame());
    if (ns > 0 && g_raw_ns > 0)
        state.counters["vs_raw"] = ns / g_raw_ns;
}

}

// Registered in this order so the raw figure is there when the engine's is taken.
BENCHMARK(BM_RawBeastRoundTrip)->MinTime(1.0);
BENCHMARK(BM_EngineClientRoundTrip)->MinTime(1.0);

BENCHMARK_MAIN();
