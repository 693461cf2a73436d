// One match frame of 40 units drawn by the match stand-in at 1280 x 720: the frame read into its picture, then
// the map, bases, units with their health bars and names, casts and flights on the raster canvas, through the
// renderer as the app draws it. The figure is the frame's share of a 16.7 ms frame.

#include "bench/timed.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "tests/fakes/match_frames.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double FRAME_BUDGET_S = 1.0 / 60.0;
constexpr int UNITS = 40;

template<typename MakeCanvas>
void draw_match(benchmark::State& state, MakeCanvas make)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, make());
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    // Two frames handed in turn, so each is read again as a new frame would be.
    engine::Dict const frames[] = { tavik::test::match_frame(UNITS), tavik::test::match_frame(UNITS) };
    match.show_frame(frames[0], 0.0);
    tree.step();
    std::size_t n = 0;
    double const per_frame = tavik::bench::timed(state, [&] {
        ++n;
        match.show_frame(frames[n % 2], static_cast<double>(n) * 16.0);
        renderer.draw_frame();
    }) / 1e9;
    state.counters["frame_ms"] = per_frame * 1e3;
    state.counters["budget_share"] = per_frame / FRAME_BUDGET_S;
    state.counters["draw_calls"] = static_cast<double>(renderer.last_stats().draw_calls);
}

void BM_MatchStandInFrame1280x720(benchmark::State& state)
{
    draw_match(state, [] { return std::make_unique<engine::RasterCanvas>(1280, 720); });
}

// The same frame recorded, not drawn: reading the frame and laying out the view.
void BM_MatchStandInFrameRecorded(benchmark::State& state)
{
    draw_match(state, [] { return std::make_unique<engine::RecordingCanvas>(1280, 720); });
}

}

BENCHMARK(BM_MatchStandInFrame1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchStandInFrameRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
