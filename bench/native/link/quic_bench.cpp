// The round trip of a 1 KiB frame over the QUIC link and an echoing listener on 127.0.0.1, against the same
// over the engine's WebSocket client and an echoing Beast peer, taking turns within every iteration.
// "vs_websocket" is the QUIC link's median round trip over the WebSocket's.

#include "engine/net/websocket_client.h"
#include "native/link/quic_link.h"

#include "bench/round_trips.h"
#include "tests/peers/quic_peer.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t FRAME = 1024;

void BM_QuicRoundTrip(benchmark::State& state)
{
    std::string const payload(FRAME, 'f');
    tavik::test::WebSocketPeer websocket_peer;
    auto client = engine::make_websocket_client();
    if (!tavik::bench::dialled(state, *client, websocket_peer.url()))
        return;

    tavik::test::QuicPeer quic_peer;
    native::QuicLink link;
    if (!link.open("127.0.0.1", quic_peer.port(), quic_peer.pin()))
        return state.SkipWithError("the link did not start");
    auto const dial_end = tavik::bench::Clock::now() + tavik::bench::PATIENCE;
    while (link.state() == native::QuicLink::DIALLING && tavik::bench::Clock::now() < dial_end) { }
    if (link.state() != native::Link::OPEN)
        return state.SkipWithError("the link did not open");

    std::vector<tavik::bench::Turn> turns;
    turns.push_back(tavik::bench::client_turn(*client, payload));
    turns.back().name = "websocket";
    turns.push_back({ "quic", [&] {
                         return tavik::bench::polled_round_trip([&] { link.send(payload); },
                             [&] {
                                 auto echo = link.poll();
                                 if (!echo.empty())
                                     benchmark::DoNotOptimize(echo.front().size());
                                 return !echo.empty();
                             });
                     } });
    if (!tavik::bench::take_turns(state, turns, payload.size()))
        return;
    tavik::bench::ratio(state, "vs_websocket", turns[1], turns[0]);
    state.counters["rtt_ms"] = link.rtt_ms();
    link.close();
    client->close();
}

}

BENCHMARK(BM_QuicRoundTrip)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
