// The whole per-frame cost of the app's loop in a match of ten units: the Core node's drain of the links (two
// home frames and one match frame), the main scene's tick flow, the frame asked of the core, and its routing to
// the match scene stand-in and the reconnecting overlay, as one tree frame (nothing is drawn). `of_frame` is
// that time as a share of one frame at 60 Hz (16.7 ms).
//
// The native core is the scripted test core answering a ten-unit match frame it keeps ready, so the figure is
// the app's own cost, not the cost of a core building its frame.

#include "engine/io/resource_loader.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "src/app/main_scene.h"
#include "src/app/native_bridge.h"
#include "src/core/core.h"
#include "tests/fakes/scripted_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
            { "health", 620 }, { "max_health", 800 }, { "alive", true }, { "walking", i % 3 == 0 },
            { "doing", Dict { { "what", "walk" }, { "since", 1000 } } } });
    }
    return Dict { { "screen", "match" }, { "page", "" }, { "t", 52000 }, { "me", 1 }, { "units", units },
        { "net", Dict { { "pending", 0 }, { "rtt_ms", 48 } } },
        { "casts", Array { Dict { { "unit", 3 }, { "slot", "q" } } } },
        { "slots", Array { Dict { { "slot", "q" }, { "state", "ready" } } } } };
}

struct BenchLink : tavik::core::NetContract {
    BenchLink()
    {
        port.drain = [] { return std::vector<engine::Bytes>(2, engine::Bytes(180, std::uint8_t { '{' })); };
        port.match_drain = [] { return std::vector<engine::Bytes>(1, engine::Bytes(180, std::uint8_t { '{' })); };
        port.send = [](std::string const&) {};
        port.open = [](std::string const&) {};
        port.close = [] {};
    }
    tavik::core::NetPort const& net_port() const override { return port; }
    tavik::core::NetPort port;
};

void BM_LoopFrameInATenUnitMatch(benchmark::State& state)
{
    // The loop's own 600-frame lines would be timed too.
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());
    BenchLink link;
    engine::SceneTree tree;
    tree.set_headless(true);
    auto scripted = std::make_unique<tavik::test::ScriptedCore>();
    scripted->keep_calls = false;
    scripted->answer("frame", ten_unit_frame());
    scripted->answer("hear", Array { Dict { { "kind", "unit_walked" } } });
    scripted->answer("hear_match", Array { Dict { { "kind", "unit_walked" } } });
    auto& core = tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
    core.net = &link;
    tree.root().add_child(std::make_unique<tavik::app::NativeBridge>());
    auto& main = tree.root().add_child(std::make_unique<tavik::app::MainScene>());
    if (!main.match()) {
        state.SkipWithError("the match scene stand-in was not made");
        return;
    }
    tree.step();

    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        tree.step();
    engine::set_log_sink({});
    double const ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.counters["of_frame"] = ns / (1e9 / 60.0);
}

BENCHMARK(BM_LoopFrameInATenUnitMatch)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
