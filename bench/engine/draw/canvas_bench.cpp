// One match frame drawn at 1280 x 720 on the raster canvas: 40 units as discs with their health bars and name
// labels, over the map's ground, bounds and bases. The figure is the frame's share of a 16.7 ms frame.

#include "engine/draw/canvas_item.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Fills a scene tree once, then times only the renderer drawing it. The canvas factory passed to
// draw_match is the one difference between the two benchmarks, so both walk the same nodes. The
// tree is built and stepped before the loop, and the loop body only draws it. Seconds are summed
// by hand around each draw_frame call and turned into the counters once the loop ends.
constexpr double FRAME_BUDGET_S = 1.0 / 60.0;
constexpr int UNITS = 40;

using engine::Color;
using engine::Vec2;

void build_match(engine::SceneTree& tree)
{
    auto& ground = tree.root().add_child(std::make_unique<engine::ColorRect>("ground", Color::rgb8(34, 52, 38)));
    ground.set_fills_canvas(true);
    tree.root().add_child(std::make_unique<engine::Painter>("map", [](engine::Canvas& canvas, engine::Painter&) {
        // The first corner comes again at the end to close the outline, 40 pixels inside each
        // canvas edge.
        std::vector<Vec2> bounds { { 40, 40 }, { 1240, 40 }, { 1240, 680 }, { 40, 680 }, { 40, 40 } };
        canvas.draw_polyline(bounds, Color::rgb8(200, 200, 180), 3.0);
        engine::BoxStyle base {
            .fill = Color::rgb8(60, 90, 160), .edge = Color::rgb8(220, 220, 255), .edge_width = 3, .corner_radius = 12
        };
        canvas.draw_box({ { 60, 300 }, { 120, 120 } }, base);
        base.fill = Color::rgb8(160, 60, 50);
        canvas.draw_box({ { 1100, 300 }, { 120, 120 } }, base);
    }));
    for (int i = 0; i < UNITS; ++i) {
        bool blue = i % 2 == 0;
        // Ten columns by four rows, with whole-number division giving the row: i = 27 is column 7,
        // row 2, so x = 120 + 770 = 890 and y = 120 + 280 = 400.
        Vec2 at { 120.0 + (i % 10) * 110.0, 120.0 + (i / 10) * 140.0 };
        // The painter runs after this pass of the loop is over, so it keeps its own copy of
        // `blue`.
        auto& unit = tree.root().add_child(std::make_unique<engine::Painter>(
            "unit" + std::to_string(i), [blue](engine::Canvas& canvas, engine::Painter&) {
                canvas.fill_circle({}, 18, blue ? Color::rgb8(70, 130, 230) : Color::rgb8(220, 70, 60));
                canvas.draw_polyline(engine::circle_points({}, 18, 48), Color { 0, 0, 0, 0.6 }, 2.0);
            }));
        unit.set_position(at);
        auto& back = unit.add_child(std::make_unique<engine::ColorRect>("bar", Color { 0, 0, 0, 0.7 }));
        back.set_position({ -22, -30 });
        back.set_size({ 44, 6 });
        auto& health = unit.add_child(std::make_unique<engine::ColorRect>("health", Color::rgb8(90, 220, 90)));
        // One pixel in from the back's corner and two pixels less high, so a dark rim stays
        // visible.
        health.set_position({ -21, -29 });
        // The share runs from 0.3 to 0.93, so no bar is empty or full: i = 3 gives 111 % 10 = 1, a
        // share of 0.37 and a width of 15.54.
        health.set_size({ 42.0 * (0.3 + 0.7 * ((i * 37) % 10) / 10.0), 4 });
        auto& name = unit.add_child(std::make_unique<engine::Label>("name", "Hero " + std::to_string(i + 1)));
        name.style() = engine::TextStyle { .size = 13, .color = Color::rgb8(255, 255, 191), .outline_size = 2 };
        name.set_position({ -40, 22 });
        name.set_size({ 80, 18 });
        name.set_align(engine::Label::Align::Center, engine::Label::Align::Start);
    }
}

template<typename MakeCanvas>
void draw_match(benchmark::State& state, MakeCanvas make)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, make());
    build_match(tree);
    tree.step();
    double seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        renderer.draw_frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // For example, 0.835 s over 100 iterations is 8.35 ms a frame, about half the budget.
    double per_frame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = per_frame * 1e3;
    state.counters["budget_share"] = per_frame / FRAME_BUDGET_S;
    state.counters["draw_calls"] = static_cast<double>(renderer.last_stats().draw_calls);
}

void BM_MatchFrameRaster1280x720(benchmark::State& state)
{
    draw_match(state, [] { return std::make_unique<engine::RasterCanvas>(1280, 720); });
}

// The same frame recorded, not drawn: what walking the tree and laying out the labels costs.
void BM_MatchFrameRecorded(benchmark::State& state)
{
    draw_match(state, [] { return std::make_unique<engine::RecordingCanvas>(1280, 720); });
}

}

BENCHMARK(BM_MatchFrameRaster1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchFrameRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
