// The round trip of a 1 KiB match command through the Net node's home link and a loopback echo server,
// against, in the same run, a plain synchronous Beast client doing the same to the same server and the
// engine's WebSocket client alone (the node's transport). The node's figure carries "vs_raw" and "vs_client":
// its time per round trip over each of theirs.

#include "src/net/net.h"

#include "bench/round_trips.h"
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

// Per round trip, from the benchmarks that run first.
double g_raw_ns = 0;
double g_client_ns = 0;

void BM_RawBeastRoundTrip(benchmark::State& state)
{
    g_raw_ns = tavik::bench::raw_round_trips(state, peer().port(), command());
}

void BM_EngineClientRoundTrip(benchmark::State& state)
{
    g_client_ns = tavik::bench::engine_round_trips(state, peer().url(), command());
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

    std::string const payload = command();
    double const ns = tavik::bench::polled_round_trips(
        state, payload.size(), [&] { net.send(payload); },
        [&] {
            net.poll();
            auto frames = net.drain();
            benchmark::DoNotOptimize(frames.data());
            return !frames.empty();
        });
    if (ns > 0 && g_raw_ns > 0)
        state.counters["vs_raw"] = ns / g_raw_ns;
    if (ns > 0 && g_client_ns > 0)
        state.counters["vs_client"] = ns / g_client_ns;
    net.close();
}

}

// Registered in this order so the baselines are there when the node's figure is taken.
BENCHMARK(BM_RawBeastRoundTrip)->MinTime(1.0);
BENCHMARK(BM_EngineClientRoundTrip)->MinTime(1.0);
BENCHMARK(BM_NetRoundTrip)->MinTime(1.0);

BENCHMARK_MAIN();
