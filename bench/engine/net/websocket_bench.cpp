// The round trip of a 1 KiB message through the engine's WebSocket client and a loopback echo peer, against a
// plain synchronous Beast client doing the same to the same peer, taking turns within every iteration.
// "vs_raw" is the engine's median round trip over the raw client's.

#include "engine/net/websocket_client.h"

#include "bench/round_trips.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t FRAME = 1024;

void BM_EngineClientRoundTrip(benchmark::State& state)
{
    tavik::test::WebSocketPeer peer;
    std::string const payload(FRAME, 'f');
    auto client = engine::make_websocket_client();
    if (!tavik::bench::dialled(state, *client, peer.url()))
        return;
    std::vector<tavik::bench::Turn> turns;
    turns.push_back(tavik::bench::raw_turn(peer.port(), payload));
    turns.push_back(tavik::bench::client_turn(*client, payload));
    if (!tavik::bench::take_turns(state, turns, payload.size()))
        return;
    tavik::bench::ratio(state, "vs_raw", turns[1], turns[0]);
    client->close();
}

}

BENCHMARK(BM_EngineClientRoundTrip)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
