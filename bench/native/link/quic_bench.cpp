// The round trip of a 1 KiB frame over the QUIC link and an echoing listener on 127.0.0.1, against the same
// over the engine's WebSocket client and an echoing Beast peer, in the same run. The QUIC figure carries
// "vs_websocket": its time per round trip over the WebSocket's.

#include "engine/net/websocket_client.h"
#include "native/link/quic_link.h"

#include "tests/peers/quic_peer.h"
#include "tests/peers/websocket_peer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

constexpr std::size_t FRAME = 1024;
constexpr auto PATIENCE = std::chrono::seconds(5);

double g_websocket_ns = 0; // per round trip, from the WebSocket benchmark that runs first

template<typename Step>
double per_round_trip(benchmark::State& state, Step step)
{
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!step())
            return 0;
    }
    auto const spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME * 2));
    return spent / static_cast<double>(state.iterations());
}

void BM_WebSocketRoundTrip(benchmark::State& state)
{
    tavik::test::WebSocketPeer peer;
    auto client = engine::make_websocket_client();
    if (client->connect(peer.url()) != engine::WebSocketStart::Started)
        return state.SkipWithError("the client did not start");
    auto const dial_end = std::chrono::steady_clock::now() + PATIENCE;
    while (client->state() == engine::WebSocketState::Connecting && std::chrono::steady_clock::now() < dial_end)
        client->poll();
    if (client->state() != engine::WebSocketState::Open)
        return state.SkipWithError("the client did not open");

    std::string const payload(FRAME, 'f');
    g_websocket_ns = per_round_trip(state, [&] {
        client->send_text(payload);
        // The owner polls until the echo is in; a frame loop would poll once a frame instead.
        auto const end = std::chrono::steady_clock::now() + PATIENCE;
        std::optional<engine::WebSocketMessage> echo;
        while (!echo && std::chrono::steady_clock::now() < end) {
            client->poll();
            echo = client->take_message();
        }
        if (!echo) {
            state.SkipWithError("no echo within 5 s");
            return false;
        }
        benchmark::DoNotOptimize(echo->data.size());
        return true;
    });
    client->close();
}

void BM_QuicRoundTrip(benchmark::State& state)
{
    tavik::test::QuicPeer peer;
    native::QuicLink link;
    if (!link.open("127.0.0.1", peer.port(), peer.pin()))
        return state.SkipWithError("the link did not start");
    auto const dial_end = std::chrono::steady_clock::now() + PATIENCE;
    while (link.state() == native::QuicLink::DIALLING && std::chrono::steady_clock::now() < dial_end) { }
    if (link.state() != native::Link::OPEN)
        return state.SkipWithError("the link did not open");

    std::string const payload(FRAME, 'f');
    double const ns = per_round_trip(state, [&] {
        link.send(payload);
        auto const end = std::chrono::steady_clock::now() + PATIENCE;
        std::vector<engine::Bytes> echo;
        while (echo.empty() && std::chrono::steady_clock::now() < end)
            echo = link.poll();
        if (echo.empty()) {
            state.SkipWithError("no echo within 5 s");
            return false;
        }
        benchmark::DoNotOptimize(echo.front().size());
        return true;
    });
    if (ns > 0 && g_websocket_ns > 0)
        state.counters["vs_websocket"] = ns / g_websocket_ns;
    state.counters["rtt_ms"] = link.rtt_ms();
    link.close();
}

}

// Registered in this order so the WebSocket figure is there when the QUIC one is taken.
BENCHMARK(BM_WebSocketRoundTrip)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_QuicRoundTrip)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
