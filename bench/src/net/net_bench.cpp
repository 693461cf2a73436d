// The round trip of a 1 KiB frame through the Net node's home link and tavik-server on 127.0.0.1, against a
// plain synchronous Beast client and the engine's WebSocket client alone (the node's transport), to the same
// server, taking turns within every iteration. The frame is a hello whose name fills it to 1 KiB: the server
// answers it at once with a welcome that carries the name back. "vs_raw" and "vs_client" are the node's median
// round trip over each of theirs.

#include "src/net/net.h"

#include "bench/round_trips.h"
#include "tests/fakes/tavik_server.h"

#include <benchmark/benchmark.h>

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

void BM_NetRoundTrip(benchmark::State& state)
{
    if (server().port() == 0)
        return state.SkipWithError("tavik-server did not start");
    std::string const payload = hello();

    auto client = engine::make_websocket_client();
    if (!tavik::bench::dialled(state, *client, server().url()))
        return;

    engine::ClassRegistry none;
    tavik::net::Net net(none);
    net.address = server().url();
    net.open();
    auto const dial_end = tavik::bench::Clock::now() + tavik::bench::PATIENCE;
    while (!net.is_open() && tavik::bench::Clock::now() < dial_end)
        net.poll();
    if (!net.is_open())
        return state.SkipWithError("the home link did not open");

    std::vector<tavik::bench::Turn> turns;
    turns.push_back(tavik::bench::raw_turn(static_cast<std::uint16_t>(server().port()), payload));
    turns.push_back(tavik::bench::client_turn(*client, payload));
    turns.push_back({ "net", [&] {
                         return tavik::bench::polled_round_trip([&] { net.send(payload); },
                             [&] {
                                 net.poll();
                                 auto frames = net.drain();
                                 benchmark::DoNotOptimize(frames.data());
                                 return !frames.empty();
                             });
                     } });
    if (!tavik::bench::take_turns(state, turns, payload.size()))
        return;
    tavik::bench::ratio(state, "vs_raw", turns[2], turns[0]);
    tavik::bench::ratio(state, "vs_client", turns[2], turns[1]);
    net.close();
    client->close();
}

}

BENCHMARK(BM_NetRoundTrip)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
