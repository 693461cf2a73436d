/*
 * Drives a scene tree frame by frame on a hand-moved clock and checks what each frame does: the
 * order of processing, the removal of nodes, drawing, worker results and the frame counter. Tests
 * use step for single frames, and run where quitting, pacing or restarting matters. Sleeping,
 * drawing and exec are replaceable functions of the tree, so pacing and restarts are observed
 * without real delays or a new process. Probes write their hooks to a log, which shows the order
 * of events within a frame.
 */
#include "engine/scene/scene_tree.h"

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "tests/unit/engine/scene/probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

using engine::ManualClock;
using engine::Node;
using engine::SceneTree;
using tavik::test::Probe;
using tavik::test::probe;
using Log = std::vector<std::string>;

namespace {

// Keeps only the names of processed nodes, in order: "process Hud" becomes "Hud", and enter,
// ready, exit and free lines are dropped. The 8 is the length of the prefix.
Log processed(Log const& log)
{
    Log out;
    for (auto const& line : log) {
        if (line.starts_with("process "))
            out.push_back(line.substr(8));
    }
    return out;
}

}

TEST(SceneTree, ProcessesParentsBeforeChildrenAndChildrenInOrder)
{
    ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto& core = tree.root().add_child(probe("Core", log));
    auto& main = tree.root().add_child(probe("Main", log));
    main.add_child(probe("Match", log)).add_child(probe("Hud", log));
    main.add_child(probe("Cover", log));
    core.add_child(probe("Link", log));

    log.clear();
    tree.step();
    EXPECT_EQ(processed(log), (Log { "Core", "Link", "Main", "Match", "Hud", "Cover" }));

    clock.advance_us(250'000);
    tree.step();
    // The first frame has no earlier one to measure from, so its delta is 0. The second comes
    // 250,000 us later, which is 0.25 s.
    EXPECT_EQ(core.deltas, (std::vector<double> { 0.0, 0.25 }));
    EXPECT_EQ(tree.frames(), 2u);
}

TEST(SceneTree, NodesLeavingDuringProcessingAreNotReachedAgain)
{
    struct Case {
        char const* what;
        // Run by the parent P while it is processed; its children are K1, K2 (K2 has a child G).
        std::function<void(Probe& parent)> act;
        Log processed;
        bool k2_freed;
    };
    // A node that leaves during the frame takes its branch with it, so G is missing wherever K2
    // is. When P queues itself, its children are skipped too, but its sibling After still gets its
    // turn.
    Case const cases[] = {
        { "queue_free of a child", [](Probe& p) { p.child(1)->queue_free(); }, { "P", "K1", "After" }, true },
        { "remove_child of a child", [](Probe& p) { p.remove_child(*p.child(1)); }, { "P", "K1", "After" }, true },
        { "take_child then drop it at once", [](Probe& p) { auto gone = p.take_child(*p.child(1)); },
            { "P", "K1", "After" }, true },
        { "queue_free of the parent itself", [](Probe& p) { p.queue_free(); }, { "P", "After" }, true },
        { "parent adds a child: first processed next frame",
            [](Probe& p) {
                // True only until the first addition, so the action would not add another child
                // each time P is processed.
                if (p.child_count() == 2)
                    p.add_child(std::make_unique<Node>("New"));
            },
            { "P", "K1", "K2", "G", "After" }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        Log log;
        SceneTree tree(clock);
        auto& p = tree.root().add_child(probe("P", log));
        p.add_child(probe("K1", log));
        p.add_child(probe("K2", log)).add_child(probe("G", log));
        tree.root().add_child(probe("After", log));
        p.on_process = c.act;

        log.clear();
        tree.step();
        EXPECT_EQ(processed(log), c.processed);
        // Searched while the tree is still alive, because destroying the tree frees K2 as well and
        // would write the same line.
        bool k2_freed = std::find(log.begin(), log.end(), "free K2") != log.end();
        EXPECT_EQ(k2_freed, c.k2_freed);
        if (k2_freed) {
            // Left the tree (child first) before it was freed, by the end of the frame.
            auto exit_g = std::find(log.begin(), log.end(), "exit G");
            auto free_k2 = std::find(log.begin(), log.end(), "free K2");
            EXPECT_LT(exit_g, free_k2);
            EXPECT_EQ(tree.find("K2"), nullptr);
        }
    }
}

TEST(SceneTree, NodeRemovingItselfWhileProcessedIsSafe)
{
    ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto& self = tree.root().add_child(probe("Self", log));
    // The node is removed while its own callback is still running, so freeing it at once would
    // destroy the function being executed. The last log line shows that the free waits until Next
    // was processed.
    self.on_process = [](Probe& me) { me.parent()->remove_child(me); };
    tree.root().add_child(probe("Next", log));
    log.clear();
    tree.step();
    EXPECT_EQ(processed(log), (Log { "Self", "Next" }));
    EXPECT_EQ(log.back(), "free Self");
}

TEST(SceneTree, QueuedOutsideATreeIsFreedAtTheEndOfItsFirstFrame)
{
    ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto loose = probe("Loose", log);
    // Outside a tree this only marks the node, as there is no frame whose end could free it. The
    // mark goes along into the tree, and the node is freed in the first step without ever being
    // processed.
    loose->queue_free();
    tree.root().add_child(std::move(loose));
    // The root cannot be deleted this way: the request is ignored and leaves no mark.
    tree.root().queue_free();
    tree.step();
    EXPECT_EQ(tree.find("Loose"), nullptr);
    EXPECT_EQ(processed(log), Log {});
    EXPECT_FALSE(tree.root().is_queued_for_deletion());
}

TEST(SceneTree, RunReturnsTheFirstQuitCodeAtTheEndOfThatFrame)
{
    ManualClock clock;
    Log log;
    SceneTree tree(clock);
    tree.set_headless(false);
    auto& quitter = tree.root().add_child(probe("Quitter", log));
    quitter.on_process = [&tree](Probe&) {
        // frames() counts finished frames, so it is 2 during the third one. The run then ends with
        // a count of 3.
        if (tree.frames() == 2) {
            tree.quit(7);
            // The first code stands, so this later call does not replace the 7.
            tree.quit(3);
        }
    };
    tree.root().add_child(probe("Later", log));
    EXPECT_EQ(tree.run(), 7);
    EXPECT_EQ(tree.frames(), 3u);
    EXPECT_EQ(log.back(), "process Later") << "the frame that asked to quit runs to its end";
}

TEST(SceneTree, RunPacesFramesToTheCapBySleeping)
{
    struct Case {
        char const* what;
        int cap;
        bool headless;
        std::vector<std::int64_t> work_us; // per frame; the run quits in the last one
        std::vector<std::int64_t> sleeps_us;
        int uncapped { 0 };
    };
    // Frames are due on a grid counted from the start, not one period after the last sleep. At 60
    // per second the points are 16666, 33333 and 50000 us, hence sleeps of 16666, 16667 and 16667.
    // With a cap of 50, a first frame of 25 ms misses the 20 ms point, the second ends at 30 ms
    // and sleeps 10 to reach 40. After 50 ms of work the grid starts anew there: the next frame
    // ends at 55 and sleeps 15 to reach 70.
    Case const cases[] = {
        { "cap 50 sleeps what the work left of 20 ms", 50, false, { 5000, 5000, 5000 }, { 15000, 15000 } },
        { "headless without a cap runs at 60 on a grid", 0, true, { 0, 0, 0, 0 }, { 16666, 16667, 16667 } },
        { "a cap wins over the headless rate", 30, true, { 0, 0, 0 }, { 33333, 33333 } },
        { "no cap and a display: no sleeping", 0, false, { 1000, 1000, 1000 }, {} },
        { "no cap and a drawing layer's rate", 0, false, { 1000, 1000, 1000 }, { 15666, 15667 }, 60 },
        { "a cap wins over the drawing layer's rate", 50, false, { 0, 0, 0 }, { 20000, 20000 }, 60 },
        { "a little late: the grid catches up", 50, false, { 25000, 5000, 5000 }, { 10000 } },
        { "more than a frame late: no burst, a new grid", 50, false, { 50000, 5000, 5000 }, { 15000 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(1'000'000);
        Log log;
        SceneTree tree(clock);
        tree.set_frame_cap(c.cap);
        tree.set_headless(c.headless);
        tree.set_uncapped_rate(c.uncapped);
        std::vector<std::int64_t> sleeps;
        // The replacement has to move the clock itself. Otherwise no time would pass during a
        // sleep, and each later sleep would come out too long.
        tree.sleep_us = [&](std::int64_t us) {
            sleeps.push_back(us);
            clock.advance_us(us);
        };
        auto& worker = tree.root().add_child(probe("Worker", log));
        worker.on_process = [&](Probe&) {
            // During a frame, frames() is the index of that frame, counted from 0. The last frame
            // quits and is not followed by a sleep, so there is one sleep fewer than frames at
            // most.
            clock.advance_us(c.work_us[tree.frames()]);
            if (tree.frames() + 1 == c.work_us.size())
                tree.quit(0);
        };
        EXPECT_EQ(tree.run(), 0);
        EXPECT_EQ(sleeps, c.sleeps_us);
    }
}

TEST(SceneTree, StepNeverSleeps)
{
    ManualClock clock;
    SceneTree tree(clock);
    tree.set_frame_cap(30);
    tree.sleep_us = [](std::int64_t) { ADD_FAILURE() << "step slept"; };
    tree.step();
    tree.step();
    EXPECT_EQ(tree.frames(), 2u);
}

TEST(SceneTree, RestartHandsTheExactWordsToExecAfterTheNodesLeft)
{
    // A restart takes the program's own path, the first word of the new argument list, from these
    // process-wide arguments. They are cleared at the end so that later tests do not see them.
    engine::set_arguments(engine::Arguments::parse("/opt/tavik/tavik", { "--headless", "--smoke" }).value());
    ManualClock clock;
    Log log;
    SceneTree tree(clock);
    std::vector<std::string> seen_argv;
    std::string seen_path;
    // Takes the place of the call that would replace the process. Returning 0 means success, and
    // run then returns 0 too.
    tree.exec = [&](std::string const& path, std::vector<std::string> const& argv) {
        seen_path = path;
        seen_argv = argv;
        log.push_back("exec");
        return 0;
    };
    auto& core = tree.root().add_child(probe("Core", log));
    // The word with a space and a semicolon must arrive as one argument, which shows that no shell
    // splits or interprets it.
    core.on_process = [&tree](Probe&) { tree.restart({ "--headless", "--", "--smoke", "a b;c", "--restarted" }); };
    EXPECT_EQ(tree.run(), 0);
    EXPECT_EQ(seen_argv,
        (std::vector<std::string> { "/opt/tavik/tavik", "--headless", "--", "--smoke", "a b;c", "--restarted" }));
    EXPECT_FALSE(seen_path.empty());
    auto exit_core = std::find(log.begin(), log.end(), "exit Core");
    // A real exec discards the running program without calling destructors, so nodes must have
    // left the tree before it if their exit hooks are to run.
    EXPECT_LT(exit_core, std::find(log.begin(), log.end(), "exec"));
    engine::set_arguments({});
}

TEST(SceneTree, FailedRestartEndsWithAFault)
{
    ManualClock clock;
    SceneTree tree(clock);
    tree.exec = [](std::string const&, std::vector<std::string> const&) { return ENOENT; };
    std::vector<std::string> faults;
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
        if (channel == engine::Channel::Error)
            faults.emplace_back(line);
    });
    tree.restart({ "--restarted" });
    // This code is not returned. The restart was asked for first, and as exec gives back an error
    // number, run ends with 1 and one logged fault.
    tree.quit(5);
    EXPECT_EQ(tree.run(), 1);
    // The sink refers to the local faults vector, so it must be taken out before the test returns.
    engine::set_log_sink({});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].starts_with("engine: the restart failed")) << faults[0];
}

TEST(SceneTree, AfterDrawFiresOncePerDrawnFrameAndAOneShotListenerLeavesAfterTheFirst)
{
    ManualClock clock;
    SceneTree tree(clock);
    tree.set_headless(false);
    int draws = 0;
    int first_drawn = 0;
    int every = 0;
    tree.draw = [&] { ++draws; };
    // Declared ahead of the connect call because the listener captures it by reference in order to
    // disconnect itself. It is assigned before the first step can fire the signal.
    engine::Connection once;
    once = tree.after_draw.connect([&] {
        ++first_drawn;
        once.disconnect();
    });
    auto always = tree.after_draw.connect([&] { ++every; });

    tree.step();
    tree.step();
    // With drawing off, the frame is processed and counted in frames(), but it neither draws nor
    // fires after_draw. That leaves 2 drawn frames out of 3.
    tree.set_drawing(false);
    tree.step();
    EXPECT_EQ(first_drawn, 1);
    EXPECT_EQ(every, 2);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(tree.frames_drawn(), 2u);
    EXPECT_EQ(tree.frames(), 3u);

    // Headless draws nothing, but the frame still counts as drawn.
    tree.set_drawing(true);
    tree.set_headless(true);
    tree.step();
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(every, 3);
}

TEST(SceneTree, WorkerResultsArriveOnTheMainThreadAtTheNextFrame)
{
    ManualClock clock;
    SceneTree tree(clock);
    auto const main_thread = std::this_thread::get_id();
    std::vector<int> results;
    bool on_main = true;
    for (int i = 1; i <= 3; ++i) {
        tree.workers().post([i] { return i * 10; },
            [&](std::optional<int> r) {
                on_main = on_main && std::this_thread::get_id() == main_thread;
                // A job that gave no result would show up as -1 instead of being lost.
                results.push_back(r.value_or(-1));
            });
    }
    ASSERT_TRUE(tree.workers().wait_idle_for(std::chrono::seconds(10)));
    EXPECT_TRUE(results.empty()) << "nothing is handed over before the frame collects";
    tree.step();
    // Several workers may finish in any order, so the results are sorted before the comparison.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int> { 10, 20, 30 }));
    EXPECT_TRUE(on_main);
}

TEST(SceneTree, TheFpsCounterMovesOnceASecondWithTheFramesOfThatSecond)
{
    ManualClock clock(5'000'000);
    engine::SceneTree tree(clock);
    // Each step runs before the clock moves, so the first frame falls at 0 and the 59th at 58 *
    // 16,667 = 966,686 us, just short of a second. The 61st falls at 1,000,020 us and closes the
    // first second with 60 frames after the opening one.
    auto frames = [&](int n, std::int64_t us) {
        for (int i = 0; i < n; ++i) {
            tree.step();
            clock.advance_us(us);
        }
    };
    frames(59, 16'667);
    EXPECT_EQ(tree.frames_per_second(), 0) << "no whole second yet";
    frames(2, 16'667);
    EXPECT_EQ(tree.frames_per_second(), 60);
    // Twenty frames of 50 ms bring the last step to 966,667 us into the new second, so the old
    // figure stays. One more step lands at 1,016,667 us and closes it.
    frames(20, 50'000);
    EXPECT_EQ(tree.frames_per_second(), 60) << "it holds until the next second is whole";
    frames(1, 50'000);
    EXPECT_EQ(tree.frames_per_second(), 21) << "21 frames in 1.017 s";
}
