// The `Core` node's own cost per frame, against the scripted test core it wraps, in the same run:
// - a tick flow that answers 20 facts (two of them link effects) and one page reply, heard by one listener;
// - the per-frame drain of three frames (two home, one match), each answering two facts and one page reply;
// - the drain of an idle link, against the 60 Hz frame budget.
// `vs_core` is the node's time over the scripted core's alone on the same calls (lower is better).

#include "engine/scene/scene_tree.h"
#include "src/core/core.h"
#include "tests/fakes/scripted_core.h"

#include "bench/timed.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Array;
using engine::Dict;
using tavik::test::ScriptedCore;

Array tick_facts()
{
    Array facts;
    for (int i = 0; i < 20; ++i) {
        if (i % 10 == 5) {
            facts.push_back(Dict { { "kind", "effect" }, { "effect", "send" }, { "frame", "{\"type\":\"ping\"}" } });
            continue;
        }
        facts.push_back(Dict { { "kind", "unit_walked" }, { "unit", i }, { "from_x", 1200 }, { "from_y", -400 },
            { "to_x", 1800 }, { "to_y", -380 }, { "start", 1000 + i }, { "arrive", 1600 + i } });
    }
    return facts;
}

Array frame_facts()
{
    return Array { Dict { { "kind", "gold_changed" }, { "gold", 950 }, { "delta", 25 }, { "why", "kill" } },
        Dict { { "kind", "effect" }, { "effect", "match_send" }, { "frame", "{\"type\":\"command\"}" } } };
}

std::vector<engine::Bytes> frames(std::size_t n)
{
    return std::vector<engine::Bytes>(n, engine::Bytes(180, std::uint8_t { '{' }));
}

// A link that counts its calls and hands out the same frames at every drain.
struct BenchLink : tavik::core::NetContract {
    BenchLink(std::size_t home_frames, std::size_t match_frames)
        : home(frames(home_frames))
        , match(frames(match_frames))
    {
        port.drain = [this] { return home; };
        port.match_drain = [this] { return match; };
        port.send = [this](std::string const&) { ++sent; };
        port.match_send = [this](std::string const&) { ++sent; };
        port.open = [](std::string const&) {};
        port.close = [] {};
        port.match_connect = [](std::string const&, std::string const&, std::int64_t, std::string const&) {};
        port.match_close = [] {};
    }
    tavik::core::NetPort const& net_port() const override { return port; }

    tavik::core::NetPort port;
    std::vector<engine::Bytes> home;
    std::vector<engine::Bytes> match;
    std::size_t sent { 0 };
};

// A tree with a core over a scripted native core and one fact listener, as the shell host listens.
struct Rig {
    explicit Rig(BenchLink& link)
    {
        auto scripted = std::make_unique<ScriptedCore>();
        native = scripted.get();
        native->keep_calls = false;
        native->answer("flow", tick_facts());
        native->answer("hear", frame_facts());
        native->answer("hear_match", frame_facts());
        native->answer("match_link", true);
        native->answer("page_replies", Array { "{\"type\":\"packs\"}" });
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
        core->net = &link;
        listening = core->fact.connect([this](std::string const& kind, Dict const&) { heard += kind.size(); });
    }

    engine::SceneTree tree;
    ScriptedCore* native { nullptr };
    tavik::core::Core* core { nullptr };
    engine::Connection listening;
    std::size_t heard { 0 };
};

using tavik::bench::timed;

double g_scripted_flow_ns = 0;
double g_scripted_drain_ns = 0;

void compare(benchmark::State& state, double ns, double baseline_ns)
{
    if (baseline_ns > 0)
        state.counters["vs_core"] = ns / baseline_ns;
}

Dict const TICK { { "kind", "tick" } };

void BM_ScriptedTickFlow(benchmark::State& state)
{
    BenchLink link(0, 0);
    Rig rig(link);
    double wall = 0;
    g_scripted_flow_ns = timed(state, [&] {
        benchmark::DoNotOptimize(rig.native->flow(TICK, wall += 16.0));
        benchmark::DoNotOptimize(rig.native->page_replies());
    });
}

void BM_CoreTickFlow(benchmark::State& state)
{
    BenchLink link(0, 0);
    Rig rig(link);
    double wall = 0;
    compare(
        state, timed(state, [&] { benchmark::DoNotOptimize(rig.core->flow(TICK, wall += 16.0)); }), g_scripted_flow_ns);
    state.counters["sent"] = benchmark::Counter(static_cast<double>(link.sent), benchmark::Counter::kAvgIterations);
}

void BM_ScriptedDrain(benchmark::State& state)
{
    BenchLink link(2, 1);
    Rig rig(link);
    double wall = 0;
    g_scripted_drain_ns = timed(state, [&] {
        for (engine::Bytes const& bytes : link.port.drain()) {
            benchmark::DoNotOptimize(rig.native->hear(bytes, wall += 1.0));
            benchmark::DoNotOptimize(rig.native->page_replies());
        }
        for (engine::Bytes const& bytes : link.port.match_drain()) {
            benchmark::DoNotOptimize(rig.native->hear_match(bytes, wall += 1.0));
            benchmark::DoNotOptimize(rig.native->page_replies());
        }
    });
}

void BM_CoreDrain(benchmark::State& state)
{
    BenchLink link(2, 1);
    Rig rig(link);
    compare(state, timed(state, [&] { rig.core->drain_links(); }), g_scripted_drain_ns);
}

void BM_CoreDrainIdle(benchmark::State& state)
{
    BenchLink link(0, 0);
    Rig rig(link);
    // A share of one frame at 60 Hz.
    state.counters["of_frame"] = timed(state, [&] { rig.core->drain_links(); }) / (1e9 / 60.0);
}

// Each baseline runs just before the benchmark it is compared with.
BENCHMARK(BM_ScriptedTickFlow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreTickFlow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptedDrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreDrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreDrainIdle)->Unit(benchmark::kNanosecond);

}

BENCHMARK_MAIN();
