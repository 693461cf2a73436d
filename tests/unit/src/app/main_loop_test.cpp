// The main scene's per-frame loop: the clock, the step's order, routing, the guest answer, the timing line and
// the dump.

#include "src/app/main_scene.h"

#include "engine/draw/button.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/config_file.h"
#include "src/app/device_file.h"
#include "src/app/frame_measure.h"
#include "src/app/moment.h"
#include "tests/unit/src/app/app_world.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::MainScene;
using tavik::test::AppWorld;
using tavik::test::Trace;

namespace {

// Runs the main scene against a scripted core: a test sets the answer to the core's `frame` call,
// steps the tree, and then reads the trace, the log or the fakes to see what the scene did. An
// answer stays in force until the next one is set, so a change of screen is made by setting a new
// answer and running another frame.
class Loop : public AppWorld {
protected:
    void frames(engine::Dict frame) { native->answer("frame", std::move(frame)); }

    // Steps the whole tree, so the scene takes its time from the clock. Tests that need an exact
    // time call `scene.step` with it instead.
    void run(int n)
    {
        for (int i = 0; i < n; ++i)
            tree.step();
    }

    static engine::Dict match_frame()
    {
        return engine::Dict {
            { "screen", "match" },
            { "units", engine::Array { engine::Dict { { "id", 7 }, { "character", "ayla" } } } },
        };
    }

    // Counts by the prefix alone, so a timing line counts whatever its figures are.
    int perf_lines() const
    {
        return static_cast<int>(std::count_if(
            log.out.begin(), log.out.end(), [](std::string const& line) { return line.starts_with("perf: "); }));
    }
};

}

TEST_F(Loop, APinnedClockMovesASixtiethOfASecondEachTick)
{
    // 2,000,700 microseconds are 2000.7 ms; the fraction is cut off, not rounded.
    clock.set_us(2'000'700);
    auto& scene = start();
    EXPECT_EQ(scene.now_ms(), 2000.0) << "whole milliseconds of the engine's clock";
    scene.pin_clock(1000.0);
    EXPECT_DOUBLE_EQ(scene.tick(), 1000.0 + 1000.0 / 60.0);
    EXPECT_DOUBLE_EQ(scene.tick(), 1000.0 + 2000.0 / 60.0);
    EXPECT_DOUBLE_EQ(scene.now_ms(), 1000.0 + 2000.0 / 60.0);
    // A negative time takes the pin away. The engine's clock has not moved meanwhile, so the tick
    // falls back to 2000 and does not go on from the pinned time.
    scene.pin_clock(-5.0);
    EXPECT_FALSE(scene.pinned());
    EXPECT_EQ(scene.tick(), 2000.0);
}

TEST_F(Loop, AStepTicksAsksOnceAndRoutesToTheMatchBeforeTheOverlay)
{
    frames(match_frame());
    auto& scene = start();
    // Drops the calls made while starting, so that the trace below holds one frame's calls and
    // nothing else. Their order is part of the check: the core is ticked before it is asked for
    // the frame.
    trace.clear();
    trace_frames = true;
    clock.set_us(3'000'000);
    run(1);
    EXPECT_EQ(traced("core."), (Trace { "core.flow tick", "core.frame", "core.set_performance Linux" }))
        << "the perf overlay tells the core at once in a match";
    EXPECT_EQ(fake_match()->shown, (std::vector<std::string> { "match@3000" }));
    EXPECT_EQ(scene.shown(), (std::vector<std::string> { "Match" }));
    EXPECT_EQ(scene.last_frame().get("screen"), engine::Value("match"));

    auto reconnecting = match_frame();
    reconnecting.set("reconnecting", engine::Dict { { "left_s", 3 } });
    frames(reconnecting);
    run(1);
    EXPECT_EQ(scene.shown(), (std::vector<std::string> { "Match", "Reconnecting" }));
    // The answer still carries `reconnecting`, so it is the screen and not the missing record that
    // hides the overlay.
    frames(engine::Dict { { "screen", "home" }, { "reconnecting", engine::Dict { { "left_s", 3 } } } });
    run(1);
    EXPECT_TRUE(scene.shown().empty()) << "the overlay shows only over a match";
}

TEST_F(Loop, TheShellHostSeesTheTimeBetweenStepsAndThePacksState)
{
    use_platform("Android", true);
    use_args({ "--shell" });
    auto& scene = start(with_neighbours());
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(loading, nullptr);
    loading->state = engine::Dict { { "state", "fetch" }, { "n", 1 }, { "of", 2 } };
    scene.step(100.0);
    scene.step(150.0);
    // The first step has no earlier one to measure from and reports 0; the second reports 150 -
    // 100 = 50.
    EXPECT_EQ(shell->deltas, (std::vector<double> { 0.0, 50.0 }));
    EXPECT_EQ(shell->packs_states.back(), loading->state);

    // The reason is set before the end is announced, because it has to be carried into the final
    // state, where it appears as `store_why`.
    loading->why_store = "newer";
    loading->end("play");
    scene.step(175.0);
    EXPECT_EQ(shell->packs_states.back(), (engine::Dict { { "state", "play" }, { "store_why", "newer" } }))
        << "the end of the packs once the loading scene is gone";
}

TEST_F(Loop, TheGuestScreenIsAnsweredOnceWithTheKeptName)
{
    engine::ConfigFile config;
    // The name is saved before the scene starts, so it is there whenever the scene comes to read
    // it.
    ASSERT_TRUE(config.set("player", "name", engine::Value("Ayla")).ok());
    ASSERT_TRUE(config.save(user / "tavik.cfg").ok());
    frames(engine::Dict { { "screen", "guest" } });
    auto& scene = start();
    run(3);
    // Three frames all show the guest screen, yet one answer is sent. The ticks do not appear in
    // this trace, as `trace_frames` has not been turned on.
    EXPECT_EQ(traced("core.flow"), (Trace { "core.flow submit_name" }));
    for (auto const& call : native->calls()) {
        auto const* input = call.args.get(0).if_dict();
        if (call.method == "flow" && input->get("kind").string_or() == "submit_name") {
            EXPECT_EQ(input->get("name"), engine::Value("Ayla"));
        }
    }
    EXPECT_TRUE(scene.named());
}

TEST_F(Loop, NoGuestAnswerWhenHostedOrWhenARunNamesThePlayer)
{
    frames(engine::Dict { { "screen", "guest" } });
    // The flag has to be in place before the scene starts, hence the hook and not a line after
    // `start`.
    before_start = [](MainScene& scene) { scene.guest = true; };
    start(with_neighbours());
    run(2);
    EXPECT_TRUE(traced("core.flow").empty());
}

TEST_F(Loop, ASmokeRunNamesThePlayerItself)
{
    use_args({ "--smoke" });
    frames(engine::Dict { { "screen", "guest" } });
    start();
    run(2);
    EXPECT_TRUE(traced("core.flow").empty());
}

TEST_F(Loop, AnOpenMomentStopsTheTickButStillAsksAndRoutes)
{
    tavik::test::TempDir folder;
    std::filesystem::create_directories(folder / "m");
    // The moment's folder and its frames file must exist before the start, since the scene opens
    // the moment while starting.
    std::ofstream(folder / "m" / "seat-1.frames.jsonl") << "{}\n";
    use_page("http://127.0.0.1/?moment=m@10");
    before_start = [&folder](MainScene& scene) { scene.frames_dir = folder.path().string(); };
    frames(match_frame());
    start();
    trace_frames = true;
    trace.clear();
    run(2);
    // Two frames leave two questions to the core and no `core.flow tick` between them, unlike a
    // normal step.
    EXPECT_EQ(traced("core."), (Trace { "core.frame", "core.frame" }));
    EXPECT_EQ(fake_match()->shown.size(), 3u) << "the moment's own step, then two frames";
}

TEST_F(Loop, TheTimingLinePrintsEvery600FramesWithWholeMicrosecondMeans)
{
    // Time passes only inside the core's `frame` call, 7 microseconds each. 600 calls make 4,200,
    // and divided by 600 frames that is the 7 in the line, while drawing and the dump come out at
    // 0.
    native->on_call = [this](tavik::test::ScriptedCore::Call const& call) {
        if (call.method == "frame")
            clock.advance_us(7);
    };
    start();
    run(599);
    EXPECT_EQ(perf_lines(), 0);
    run(1);
    EXPECT_TRUE(said("perf: a frame spends 7 us in Core.frame, 0 us drawing, 0 us on the dump (600-frame mean)"));
    EXPECT_EQ(main->frames_counted(), 0);
    EXPECT_EQ(main->costs()[0], 0) << "the sums start again";
}

TEST_F(Loop, AWindowEndingOnAPinnedFrameIsDroppedAndTheLineKeepsPrinting)
{
    auto& scene = start();
    run(599);
    // Zero counts as a pinned time; only a negative one unpins. The window's 600th frame is
    // therefore pinned, and its line is skipped.
    scene.pin_clock(0.0);
    run(1);
    EXPECT_EQ(perf_lines(), 0) << "not printed on a pinned frame";
    scene.pin_clock(-1.0);
    run(600);
    EXPECT_EQ(perf_lines(), 1) << "the next window prints";
}

TEST_F(Loop, TheFrameMeasureSamplesAMatchAndPacesTheGameOnlyOnceItEnds)
{
    use_platform("Android");
    frames(match_frame());
    auto& scene = start();
    ASSERT_NE(scene.frame_measure(), nullptr);
    // One frame a second: the first step shows the match, the measure hears it at the next frame, settles for
    // 60 s and takes one sample a second.
    for (int i = 0; i < 122; ++i) {
        run(1);
        clock.advance_us(1'000'000);
    }
    ASSERT_NE(scene.frame_measure(), nullptr) << "it waits for the match to end";
    EXPECT_TRUE(scene.frame_measure()->done());
    // The result is already in the device file while the match still runs; only the return to
    // normal pacing waits for its end.
    auto const measured = tavik::app::DeviceFile::device_of(tavik::app::DeviceFile::path()).get("fps_measured");
    ASSERT_TRUE(measured.is_dict());
    EXPECT_EQ(measured.if_dict()->get("scripts"), engine::Value("shipped"));

    frames(engine::Dict { { "screen", "home" } });
    run(2);
    EXPECT_EQ(scene.frame_measure(), nullptr) << "the match ended: paced again, and the node is gone";
}

TEST_F(Loop, TheDumpCarriesTheMatchOnlyInAMatch)
{
    use_page("http://127.0.0.1/?dump=1");
    frames(engine::Dict { { "screen", "home" } });
    auto& scene = start();
    auto dump = scene.step(10.0);
    EXPECT_EQ(dump.get("flow").if_dict()->get("screen"), engine::Value("home"));
    EXPECT_FALSE(dump.contains("arena"));
    EXPECT_FALSE(dump.contains("picked"));
    EXPECT_FALSE(dump.contains("cursor")) << "no real mouse yet";
    EXPECT_TRUE(dump.contains("perf"));
    // The bridge is handed the same dump that the step returns.
    EXPECT_EQ(bridge->last(), dump);

    frames(match_frame());
    dump = scene.step(20.0);
    EXPECT_EQ(dump.get("arena"), (engine::Value(engine::Dict { { "arena", true } })));
    EXPECT_EQ(dump.get("camera"), (engine::Value(engine::Dict { { "x", 1 } })));
    auto const* unit = dump.get("units").if_array()->get(0).if_dict();
    ASSERT_NE(unit, nullptr);
    // `look` is added for the dump on a copy of the unit. Were it written into the frame's own
    // record, the check on `last_frame` below would find it there.
    EXPECT_TRUE(unit->contains("look"));
    EXPECT_FALSE(scene.last_frame().get("units").if_array()->get(0).if_dict()->contains("look"))
        << "the frame's own records stay as the core gave them";
    EXPECT_TRUE(dump.contains("picked"));

    engine::InputEvent motion;
    motion.position = { 5, 6 };
    // The cursor enters the dump only after a mouse event has been heard, which is why the first
    // dump had none.
    scene.cursor().hear(motion);
    dump = scene.step(30.0);
    EXPECT_EQ(dump.get("cursor"), engine::Value("move"));
}

TEST_F(Loop, TheCursorSaysUiOverAVisibleButton)
{
    use_page("http://127.0.0.1/?dump=1");
    frames(engine::Dict { { "screen", "home" } });
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(320, 200));
    auto& scene = start();
    auto& layer = tree.root().add_child(std::make_unique<engine::CanvasLayer>("Menu", 5));
    auto& button = layer.add_child(std::make_unique<engine::Button>("Play", "Play"));
    // The button covers x from 10 to 90 and y from 10 to 40, so (20, 20) is on it and (200, 150),
    // used further down, is not.
    button.set_position({ 10, 10 });
    button.set_size({ 80, 30 });
    engine::InputEvent motion;
    motion.position = { 20, 20 };
    scene.cursor().hear(motion);
    EXPECT_EQ(scene.step(10.0).get("cursor"), engine::Value("ui"));
    // No new motion follows, so the cursor is worked out again at each step from the last
    // position. Hiding the layer is enough to hide the button in it.
    layer.set_visible(false);
    EXPECT_EQ(scene.step(20.0).get("cursor"), engine::Value("default")) << "a hidden button is no control";
    layer.set_visible(true);
    motion.position = { 200, 150 };
    scene.cursor().hear(motion);
    EXPECT_EQ(scene.step(30.0).get("cursor"), engine::Value("default"));
}
