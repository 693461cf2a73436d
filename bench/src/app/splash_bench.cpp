// One frame of the launch splash at 1280 x 720 on the raster canvas, at its busiest: the burst, with every
// lamp lit, the castle blooming, its sparks, the flashes, rings, rays and sparks of the burst and the flight
// about to start. The figure is the median frame's share of a 60 Hz frame (16.7 ms); the aim is at most 0.5.
// `cpu_ms` is the mean time a frame takes on all threads together.

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/splash/lantern_splash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr double FRAME_S = 1.0 / 60.0;

void splash_frame(benchmark::State& state, double after_burst)
{
    engine::Resources content { engine::Resources::Layers { engine::folder_layer(TAVIK_CONTENT_DIR) } };
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(1280, 720));
    auto made = std::make_unique<tavik::app::LanternSplash>();
    made->resources = &content;
    made->words = "LOADING";
    made->auto_ = false;
    auto& splash = tree.root().add_child(std::move(made));
    double const burst = tavik::app::Lantern::timeline().hs;
    splash.seek(burst + after_burst, burst);
    renderer.draw_frame();
    std::vector<double> frames;
    std::clock_t const cpu_start = std::clock();
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        renderer.draw_frame();
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The work of a frame on every thread: what a machine busy with other work must find room for.
    double const cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::sort(frames.begin(), frames.end());
    double const median = frames[frames.size() / 2];
    state.counters["frame_ms"] = median * 1e3;
    state.counters["frame_share"] = median / FRAME_S;
    state.counters["cpu_ms"] = cpu_s * 1e3 / static_cast<double>(std::max<std::size_t>(1, frames.size()));
    state.counters["draw_calls"] = static_cast<double>(renderer.last_stats().draw_calls);
}

}

// The burst's busiest moment: its wash, flashes, glints, both rings, the rays and the sparks all at once.
BENCHMARK_CAPTURE(splash_frame, burst, 0.05)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Before the burst, while the lamps light: the common frame.
BENCHMARK_CAPTURE(splash_frame, lamps, 0.9 - 2.04)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
