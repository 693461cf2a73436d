// One frame of the smoke run's scripted loop in a ten-unit match: the core's frame read through the Frame view,
// the player's unit and the foe found, and the stick pushed toward the foe (its lines go to a link that drops
// them). `of_frame` is that time as a share of one frame at 60 Hz (16.7 ms); `of_core_frame` is the same time
// against the bare `Core.frame()` call the step begins with, measured in the same run.
//
// The native core is the scripted test core answering a frame it keeps ready, so the figures are the smoke run's
// own cost.

#include "bench/timed.h"
#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/core/core.h"
#include "src/harness/smoke.h"
#include "src/harness/touch_loop.h"
#include "tests/fakes/scripted_core.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using engine::Array;
using engine::Dict;

Dict ten_unit_frame()
{
    Array units;
    for (int i = 0; i < 10; ++i) {
        units.push_back(Dict { { "id", i + 1 }, { "team", i % 2 }, { "owner", i + 1 }, { "name", "hero" },
            { "character", i % 2 ? "ayla" : "bors" }, { "x", 1200 + 150 * i }, { "y", -400 + 90 * i },
            { "health", 620 }, { "max_health", 800 }, { "alive", true }, { "walking", i % 3 == 0 } });
    }
    return Dict { { "screen", "match" }, { "page", "" }, { "t", 52000 }, { "me", 1 }, { "units", units },
        { "net", Dict { { "pending", 0 }, { "rtt_ms", 48 } } } };
}

struct DroppingLink : tavik::core::NetContract {
    DroppingLink()
    {
        port.drain = [] { return std::vector<engine::Bytes>(); };
        port.send = [](std::string const&) {};
        port.open = [](std::string const&) {};
        port.close = [] {};
    }
    tavik::core::NetPort const& net_port() const override { return port; }
    tavik::core::NetPort port;
};

// The tree of one smoke run in a match, stepped once so the run is past its start.
struct Rig {
    Rig()
    {
        // A loop of an hour: every timed frame falls in the scripted loop's play, not its end.
        engine::set_arguments(engine::Arguments::parse("tavik", { "--smoke", "--smoke-loop=3600" }).value());
        tree.set_headless(true);
        auto scripted = std::make_unique<tavik::test::ScriptedCore>();
        scripted->keep_calls = false;
        scripted->answer("frame", ten_unit_frame());
        scripted->answer("stick", Array { "{\"type\":\"command\"}" });
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
        core->net = &link;
        // A touch loop with nowhere to post: the run only needs it there.
        auto loop = std::make_unique<tavik::harness::TouchLoop>();
        loop->make_http = [] { return std::unique_ptr<engine::HttpClient>(); };
        loop->core = core;
        core->add_child(std::move(loop));
        tree.root().add_child(std::make_unique<tavik::harness::Smoke>());
        tree.step();
    }

    DroppingLink link;
    engine::SceneTree tree;
    tavik::core::Core* core { nullptr };
};

double g_core_frame_ns = 0.0;

void BM_CoreFrame(benchmark::State& state)
{
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    Rig rig;
    g_core_frame_ns = tavik::bench::timed(state, [&] { benchmark::DoNotOptimize(rig.core->frame()); });
    engine::set_log_sink({});
}

void BM_SmokeLoopFrameInATenUnitMatch(benchmark::State& state)
{
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    Rig rig;
    double const ns = tavik::bench::timed(state, [&] { rig.tree.step(); });
    engine::set_log_sink({});
    state.counters["of_frame"] = ns / (1e9 / 60.0);
    if (g_core_frame_ns > 0.0)
        state.counters["of_core_frame"] = ns / g_core_frame_ns;
}

BENCHMARK(BM_CoreFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmokeLoopFrameInATenUnitMatch)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
