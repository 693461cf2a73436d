// The round trip of a 1 KiB frame through the Net node's home link and tavik-server on 127.0.0.1, against, in
// the same run and to the same server, a plain synchronous Beast client and the engine's WebSocket client alone
// (the node's transport). The frame is a hello whose name fills it to 1 KiB: the server answers it at once
// with a welcome that carries the name back. The node's figure carries "vs_raw" and "vs_client": its time per
// round trip over each of theirs.

#include "src/net/net.h"

#include "bench/round_trips.h"
#include "tests/fakes/tavik_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr std::size_t FRAME = 1024;

// Started at the first use and ended (SIGTERM) when the program ends.
tavik::test::TavikServer& server()
{
    static tavik::test::TavikServer server;
    return server;
}

std::string hello()
{
    std::string const head = R"({"type":"hello","name":")";
    std::string const tail = R"("})";
    return head + std::string(FRAME - head.size() - tail.size(), 'f') + tail;
}

// Per round trip, from the benchmarks that run first.
double g_raw_ns = 0;
double g_client_ns = 0;

bool server_up(benchmark::State& state)
{
    if (server().port() != 0)
        return true;
    state.SkipWithError("tavik-server did not start");
    return false;
}

void BM_RawBeastRoundTrip(benchmark::State& state)
{
    if (server_up(state))
        g_raw_ns = tavik::bench::raw_round_trips(state, static_cast<std::uint16_t>(server().port()), hello());
}

void BM_EngineClientRoundTrip(benchmark::State& state)
{
    if (server_up(state))
        g_client_ns = tavik::bench::engine_round_trips(state, server().url(), hello());
}

void BM_NetRoundTrip(benchmark::State& state)
{
    if (!server_up(state))
        return;
    engine::ClassRegistry none;
    tavik::net::Net net(none);
    net.address = server().url();
    net.open();
    auto const dial_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!net.is_open() && std::chrono::steady_clock::now() < dial_end)
        net.poll();
    if (!net.is_open())
        return state.SkipWithError("the home link did not open");

    std::string const payload = hello();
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
BENCHMARK(BM_RawBeastRoundTrip)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_EngineClientRoundTrip)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_NetRoundTrip)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
