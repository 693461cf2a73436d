// What the perf overlay, the cursor and the input label cost the loop frame they run in: one app, a main scene in
// a match of ten units drawn on a 1280 by 720 raster canvas, handed a mouse motion every frame, with the three
// switched on and off in turn, so one tree, canvas and set of caches serve both turns. On is what a player with
// them sees: the fps and ping line shown, the input label (asked for with `debug=input`) shown, and the drawn
// cursor woken by a real mouse motion and following it. Off is the same frame without them: the overlay's and
// the label's layers hidden, the cursor put to rest and the motion emulated from a touch, which the engine hands
// on alike but which never wakes a cursor. Switching only flips visibility, between the timed frames; the
// services' bookkeeping (the label's entries, the line's text once a second) goes on in both turns, as the
// surfaces they draw into are redrawn in whichever frame follows a change. Each iteration runs one frame of
// each, the order turning about every iteration so a noisy machine moves both alike; the figure is the ratio
// of their median frame times.
//
// BM_AppServicesShareOfTheLoopFrame: `share_pct` is (on / off − 1) × 100, held to at most 2 %.
// BM_AppServicesFloor: the same loop with the services off in both turns; `share_pct` reads the bench's own
// floor, which should be about 0.

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/resource_loader.h"
#include "engine/io/user_dir.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "src/app/input_label.h"
#include "src/app/main_scene.h"
#include "src/app/perf_overlay.h"
#include "src/core/core.h"
#include "src/shell/bridge.h"
#include "tests/fakes/match_frames.h"
#include "tests/fakes/scripted_core.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double BUDGET_PCT = 2.0;

// One app: a tree drawn offscreen, a core that answers the same match frame every step, a page whose query the
// app reads, and the main scene.
struct App {
    explicit App(std::string const& address)
    {
        tree.set_headless(false);
        auto scripted = std::make_unique<tavik::test::ScriptedCore>();
        scripted->keep_calls = false;
        engine::Dict frame = tavik::test::match_frame(10);
        frame.set("net", engine::Dict { { "rtt_ms", 48 }, { "pending", 0 } });
        scripted->answer("frame", frame);
        tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
        auto bridge = std::make_unique<tavik::shell::Bridge>();
        bridge->set_native_address(address);
        tree.root().add_child(std::move(bridge));
        main = &tree.root().add_child(std::make_unique<tavik::app::MainScene>());
        tree.step();
    }

    // Shows or hides the fps line and the input label, and rests the cursor when they go; untimed.
    void services(bool on)
    {
        main->perf()->set_visible(on);
        main->input_label()->set_visible(on);
        if (!on)
            main->cursor().rest();
        real_mouse = on;
    }

    // One loop frame, in microseconds, after a mouse motion: a real one with the services on (the cursor wakes
    // and follows), an emulated one without.
    double frame()
    {
        auto const start = std::chrono::steady_clock::now();
        engine::InputEvent motion;
        motion.position = { 400.0 + static_cast<double>(moves % 200), 300.0 };
        motion.emulated = !real_mouse;
        ++moves;
        renderer.push_input(motion);
        tree.step();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    engine::SceneTree tree;
    engine::Renderer renderer { tree, std::make_unique<engine::RasterCanvas>(1280, 720) };
    tavik::app::MainScene* main { nullptr };
    int moves { 0 };
    bool real_mouse { true };
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

// `subject_on` false runs the services off in both turns.
void measure(benchmark::State& state, bool subject_on)
{
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    std::filesystem::path const dir
        = std::filesystem::temp_directory_path() / ("tavik-services-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::set_user_dir(dir);
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());
    {
        App app("native:///index.html?debug=input");
        if (!app.main->match() || !app.main->perf() || !app.main->input_label()) {
            state.SkipWithError("the match scene stand-in, the perf overlay or the input label was not made");
        } else {
            app.main->perf()->set_fps(true);
            // Warm both turns: fonts, the overlay's first line, the label's surfaces, the canvas's caches.
            for (int i = 0; i < 20; ++i) {
                app.services(subject_on);
                app.frame();
                app.services(false);
                app.frame();
            }
            std::vector<double> with;
            std::vector<double> without;
            bool awake_on = true;
            bool awake_off = false;
            bool subject_first = true;
            auto turn = [&](bool on) {
                app.services(on && subject_on);
                (on ? with : without).push_back(app.frame());
                (on ? awake_on : awake_off) = app.main->cursor().sprite() && app.main->cursor().sprite()->visible();
            };
            for (auto _ : state) {
                turn(subject_first);
                turn(!subject_first);
                subject_first = !subject_first;
            }
            double const ratio = median(with) / std::max(1e-9, median(without));
            // Each iteration's own ratio too: its two frames ran a moment apart, so a machine that slows for a
            // while moves both.
            std::vector<double> pairs;
            for (std::size_t i = 0; i < with.size() && i < without.size(); ++i)
                pairs.push_back(with[i] / std::max(1e-9, without[i]));
            double const share = (ratio - 1.0) * 100.0;
            state.counters["subject_us"] = median(with);
            state.counters["baseline_us"] = median(without);
            state.counters["ratio"] = ratio;
            state.counters["share_pct"] = share;
            state.counters["pair_share_pct"] = (median(pairs) - 1.0) * 100.0;
            engine::set_log_sink({});
            engine::say(fmt::format("app services{}: the perf overlay, cursor and input label take {:.2f} % of the "
                                    "loop frame ({:.0f} us against {:.0f} us, medians; {:.2f} % by the median of "
                                    "each iteration's own ratio; at most {:.0f} %)",
                subject_on ? "" : ", off in both turns", share, median(with), median(without),
                (median(pairs) - 1.0) * 100.0, BUDGET_PCT));
            if (subject_on && (!awake_on || awake_off))
                state.SkipWithError("the cursor was not drawn with the services on, or was with them off");
            else if (share > BUDGET_PCT)
                state.SkipWithError(fmt::format("over the budget of {:.0f} %", BUDGET_PCT).c_str());
        }
    }
    engine::set_log_sink({});
    engine::set_user_dir({});
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void BM_AppServicesShareOfTheLoopFrame(benchmark::State& state)
{
    measure(state, true);
}

void BM_AppServicesFloor(benchmark::State& state)
{
    measure(state, false);
}

BENCHMARK(BM_AppServicesShareOfTheLoopFrame)->Unit(benchmark::kMicrosecond)->Iterations(1500);
BENCHMARK(BM_AppServicesFloor)->Unit(benchmark::kMicrosecond)->Iterations(1500);

}

BENCHMARK_MAIN();
