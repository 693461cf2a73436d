// One frame of the storm's record in a ten-unit match: the gap and the core time noted, the effects counted.
// The storm measures frame time, so its own share of a frame must stay small: `of_frame` is that time as a share
// of one frame at 60 Hz (16.7 ms), `of_frame_read` as a share of reading the frame it is handed through the
// Frame view, measured in the same run.

#include "bench/timed.h"
#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/harness/launch_words.h"
#include "src/harness/storm.h"
#include "src/harness/storm_words.h"
#include "views/contract/frame.h"
#include "views/contract/unit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using engine::Array;
using engine::Dict;

Dict ten_unit_frame()
{
    Array units;
    for (int i = 0; i < 10; ++i) {
        units.push_back(Dict { { "id", i + 1 }, { "team", i % 2 + 1 }, { "owner", i + 1 }, { "character", "a" },
            { "x", 1200 + 150 * i }, { "y", -400 + 90 * i }, { "alive", true } });
    }
    return Dict { { "screen", "match" }, { "page", "" }, { "t", 52000 }, { "me", 1 }, { "units", units },
        { "roster", Array { Dict { { "hero", "a" } }, Dict { { "hero", "b" } } } } };
}

// A storm of an hour past its settle, recording, on a manual clock that moves one 60 Hz frame a step.
struct Rig {
    Rig()
        : tree(clock)
    {
        engine::set_arguments(engine::Arguments::parse("tavik", { "--storm", "--storm_secs=3600" }).value());
        tavik::harness::LaunchWords::forget();
        tavik::harness::StormWords::forget();
        tavik::harness::StormWords::picks = [] {
            return Array { Dict { { "id", "a" } }, Dict { { "id", "b" } } };
        };
        tree.set_headless(true);
        auto made = std::make_unique<tavik::harness::Storm>();
        storm = made.get();
        storm->frame_of = [this] { return frame; };
        storm->core_of = [this] { return core_us += 120; };
        storm->say = [](std::string const&) {};
        storm->flow = [](Dict const&) {};
        tree.root().add_child(std::move(made));
        while (storm->step() != tavik::harness::Storm::Step::Record)
            step();
    }

    void step()
    {
        clock.advance_us(16'667);
        tree.step();
    }

    Dict frame = ten_unit_frame();
    std::int64_t core_us { 0 };
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree;
    tavik::harness::Storm* storm { nullptr };
};

double g_read_ns = 0.0;

void BM_FrameRead(benchmark::State& state)
{
    Dict const frame = ten_unit_frame();
    g_read_ns = tavik::bench::timed(state, [&] {
        tavik::contract::Frame const view(frame);
        benchmark::DoNotOptimize(view.units().size());
    });
}

void BM_StormRecordFrameInATenUnitMatch(benchmark::State& state)
{
    Rig rig;
    double const ns = tavik::bench::timed(state, [&] { rig.step(); });
    state.counters["of_frame"] = ns / (1e9 / 60.0);
    if (g_read_ns > 0.0)
        state.counters["of_frame_read"] = ns / g_read_ns;
}

BENCHMARK(BM_FrameRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StormRecordFrameInATenUnitMatch)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
