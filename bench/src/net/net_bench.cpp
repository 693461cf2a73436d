// The round trip of a 1 KiB match command through the Net node's home link (the engine's WebSocket client
// under it) and a loopback echo server, against a plain synchronous Beast client doing the same to the same
// server in the same run. The node's figure carries "vs_raw": its time per round trip over the raw client's.

#include "src/net/net.h"

#include "bench/raw_round_trip.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr std::size_t FRAME = 1024;

tavik::test::WebSocketPeer& peer()
{
    static tavik::test::WebSocketPeer peer;
    return peer;
}

// A match command of exactly FRAME bytes: commands skip the node's switch check, as in a match.
std::string command()
{
    std::string const head = R"({"type":"command","pad":")";
    std::string const tail = R"("})";
    return head + std::string(FRAME - head.size() - tail.size(), 'f') + tail;
}

double g_raw_ns = 0; // per round trip, from the raw benchmark that runs first

void BM_RawBeastRoundTrip(benchmark::State& state)
{
    g_raw_ns = tavik::bench::raw_round_trips(state, peer().port(), command());
}

void BM_NetRoundTrip(benchmark::State& state)
{
    engine::ClassRegistry none;
    tavik::net::Net net(none);
    net.address = peer().url();
    net.open();
    auto const dial_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!net.is_open() && std::chrono::steady_clock::now() < dial_end)
        net.poll();
    if (!net.is_open())
        return state.SkipWithError("the home link did not open");

    auto const payload = command();
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        net.send(payload);
        // Polled until the echo is in; a frame loop would poll once a frame instead.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        tavik::net::Net::Frames frames;
        while (frames.empty() && std::chrono::steady_clock::now() < end) {
            net.poll();
            frames = net.drain();
        }
        if (frames.empty())
            return state.SkipWithError("no echo within 5 s");
        benchmark::DoNotOptimize(frames.front().size());
    }
    auto const spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME * 2));
    if (g_raw_ns > 0)
        state.counters["vs_raw"] = spent / static_cast<double>(state.iterations()) / g_raw_ns;
    net.close();
}

}

// Registered in this order so the raw figure is there when the node's is taken.
BENCHMARK(BM_RawBeastRoundTrip)->MinTime(1.0);
BENCHMARK(BM_NetRoundTrip)->MinTime(1.0);

BENCHMARK_MAIN();
