// The cursor's own work in one frame of a match, beside the frame it runs in: the word for the state under
// the mouse, applying it (the picture is the one applied already, as in all but the frames it changes), and
// the renderer's look for a button under the mouse over a screen of forty items in three layers. `of_frame_pct`
// is that time in percent of one frame at 60 Hz (16.7 ms).

#include "engine/draw/button.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/cursor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double FRAME_US = 1e6 / 60.0;

void BM_CursorFrame(benchmark::State& state)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(1280, 720));
    tavik::app::Cursor cursor;
    tree.root().add_child(cursor.layer());
    for (int layer = 0; layer < 3; ++layer) {
        auto& l = tree.root().add_child(std::make_unique<engine::CanvasLayer>("L", 100 + layer));
        for (int i = 0; i < 13; ++i) {
            auto& item = l.add_child(std::make_unique<engine::Button>("B", "b"));
            item.set_position({ 30.0 * i, 40.0 * layer });
            item.set_size({ 28, 30 });
        }
    }
    cursor.warm();
    engine::InputEvent motion;
    motion.position = { 640, 400 };
    cursor.hear(motion);
    engine::Dict const under { { "ui", false }, { "aim", false }, { "unit", "enemy" }, { "ground", true } };
    cursor.apply(tavik::app::Cursor::word(under));
    for (auto _ : state) {
        engine::Dict looked = under;
        auto const* button = dynamic_cast<engine::Button const*>(renderer.item_at(cursor.at));
        if (button && button->is_visible_in_tree())
            looked.set("ui", true);
        cursor.apply(tavik::app::Cursor::word(looked));
        benchmark::DoNotOptimize(cursor.word_now);
    }
    // Seconds a frame spent here, over a hundredth of the frame's seconds: the share in percent.
    state.counters["of_frame_pct"] = benchmark::Counter(
        FRAME_US / 1e6 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(BM_CursorFrame);
BENCHMARK_MAIN();
