// The round trip of a 1 KiB message through the engine's WebSocket client and a loopback echo peer, against a
// plain synchronous Beast client doing the same to the same peer in the same run. The engine's figure carries
// "vs_raw": its time per round trip over the raw client's.

#include "engine/net/websocket_client.h"

#include "bench/raw_round_trip.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

#include <chrono>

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
    auto client = engine::make_websocket_client();
    if (client->connect(peer().url()) != engine::WebSocketStart::Started)
        return state.SkipWithError("the client did not start");
    auto const dial_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->state() == engine::WebSocketState::Connecting && std::chrono::steady_clock::now() < dial_end)
        client->poll();
    if (client->state() != engine::WebSocketState::Open)
        return state.SkipWithError("the client did not open");

    auto const payload = frame();
    std::span<std::uint8_t const> const bytes(reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size());
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client->send_binary(bytes);
        // The owner polls until the echo is in; a frame loop would poll once a frame instead.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<engine::WebSocketMessage> echo;
        while (!echo && std::chrono::steady_clock::now() < end) {
            client->poll();
            echo = client->take_message();
        }
        if (!echo)
            return state.SkipWithError("no echo within 5 s");
        benchmark::DoNotOptimize(echo->data.size());
    }
    auto const spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME * 2));
    if (g_raw_ns > 0)
        state.counters["vs_raw"] = spent / static_cast<double>(state.iterations()) / g_raw_ns;
    client->close();
}

}

// Registered in this order so the raw figure is there when the engine's is taken.
BENCHMARK(BM_RawBeastRoundTrip)->MinTime(1.0);
BENCHMARK(BM_EngineClientRoundTrip)->MinTime(1.0);

BENCHMARK_MAIN();
