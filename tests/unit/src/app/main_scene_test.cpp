// Start-up of the main scene: the order of what it asks of the core and its neighbours, per kind of run.

#include "src/app/main_scene.h"

#include "src/app/device_file.h"
#include "src/app/frame_measure.h"
#include "src/app/moment.h"
#include "src/app/perf_overlay.h"
#include "tests/unit/src/app/app_world.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::FrameMeasure;
using tavik::app::FrameRate;
using tavik::app::MainScene;
using tavik::test::AppWorld;
using tavik::test::Trace;

namespace {

// Adds to AppWorld a stored frame-rate choice and the two file paths under the test's user folder.
// The paths are built as text because the core.keep_session and core.keep_account trace entries
// carry them, which lets a test compare a whole trace at once.
class StartUp : public AppWorld {
protected:
    // A device file whose player chose 60 Hz, on a 120 Hz panel.
    void chose_60()
    {
        // Set through the class and not on an object, so it has to be in place before start() for
        // the start-up to meet it.
        FrameRate::panel_given = 120.0;
        // A failing ASSERT_TRUE leaves this helper but not the test that called it, so the test
        // runs on without the stored choice.
        ASSERT_TRUE(tavik::app::DeviceFile::keep_at(
            tavik::app::DeviceFile::path(), "settings", engine::Dict { { "fps", 60 }, { "fps_chosen", true } }));
    }

    std::string session() const { return (user / "session.json").string(); }
    std::string account() const { return (user / "account.json").string(); }
};

}

// The --shell argument is passed on purpose: on a desktop it must not make the run hosted, so no
// shell is made and the shader pass starts with hosted=0.
TEST_F(StartUp, DesktopIsNeverHostedAndMakesTheMatchAtOnce)
{
    use_args({ "--shell" });
    // 99 differs from the expected 0, so the check below can pass only if the start-up really
    // writes the cap.
    tree.set_frame_cap(99);
    auto& scene = start(with_neighbours());

    // The whole trace is compared, so an extra, missing or swapped call fails the test. The
    // doubled space before each path is part of the expected text.
    EXPECT_EQ(trace,
        (Trace {
            "core.hello",
            "match.enter kept=111",
            "match.start_shader_pass yinyang_mid hosted=0",
            "core.settings",
            "core.keep_session  " + session(),
            "core.keep_account  " + account(),
        }));
    EXPECT_TRUE(said("hello() = core 7"));
    EXPECT_FALSE(scene.hosted());
    EXPECT_EQ(shell, nullptr);
    EXPECT_EQ(tree.frame_cap(), 0) << "a desktop's start-up cap is 0, applied";
    EXPECT_EQ(scene.child(0), match()) << "the match is the first child";
    EXPECT_EQ(scene.moment_runner().screens.size(), 2u) << "[match, Reconnecting]";
    EXPECT_EQ(scene.moment_runner().match, match());
    EXPECT_NE(scene.perf(), nullptr);
    EXPECT_EQ(scene.frame_measure(), nullptr);
    EXPECT_EQ(scene.viewport_3d_scale(), 1.0);
    EXPECT_EQ(scene.viewport_msaa(), 0);
    EXPECT_FALSE(scene.named());
}

TEST_F(StartUp, AndroidWithShellHandsTheHostItsCallablesFirstAndLoadsTheMatchBehindThePage)
{
    use_platform("Android");
    use_args({ "--shell" });
    chose_60();
    auto& scene = start(with_neighbours());

    // The order matters here: the host is made, entered and given its cap before the core is asked
    // for its settings. The 60 is the stored choice, not the panel's 120.
    EXPECT_EQ(trace,
        (Trace {
            "core.hello",
            "shell.made",
            "shell.enter playable=0",
            "shell.set_cap 60",
            "core.settings",
            "core.keep_session  " + session(),
            "core.keep_account  " + account(),
        }));
    EXPECT_TRUE(scene.hosted());
    EXPECT_TRUE(scene.match_later());
    EXPECT_EQ(match(), nullptr) << "made behind the page, later";
    // Any status but None will do, as the read runs in the background and may or may not have
    // ended by now.
    EXPECT_NE(loader.status(MATCH_SCENE), engine::ResourceLoader::Status::None) << "its read was asked for";
    EXPECT_EQ(tree.frame_cap(), 60) << "applied at once";
    EXPECT_EQ(FrameRate::host, shell);
    // ASSERT and not EXPECT, because the next lines go through this pointer.
    ASSERT_NE(scene.frame_measure(), nullptr) << "a phone whose measure is due";
    EXPECT_EQ(scene.frame_measure()->scripts, "shipped");
    EXPECT_EQ(scene.frame_measure()->parent(), &scene);
}

// The stored choice is 60 and the tree's cap is 30, so a start-up that applied the choice in spite
// of --max-fps would leave 60 and show itself.
TEST_F(StartUp, MaxFpsAppliesNoCapAndStartsNoMeasure)
{
    use_platform("Android");
    use_args({ "--shell", "--max-fps", "30" });
    chose_60();
    tree.set_frame_cap(30);
    auto& scene = start(with_neighbours());

    EXPECT_TRUE(traced("shell.set_cap").empty());
    EXPECT_EQ(tree.frame_cap(), 30) << "the engine's own cap stands";
    EXPECT_EQ(scene.frame_measure(), nullptr);
}

// Uses the same trial file as the next test, with the opposite result: here the file stays and no
// setting reaches the core.
TEST_F(StartUp, SmokeRunKeepsNoChoicesAndNamesThePlayerItself)
{
    use_platform("Android");
    use_args({ "--smoke" });
    std::ofstream(user / "try_trial.json") << R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})";
    auto setup = with_neighbours();
    // The factory writes to the trace, which shows both that it was asked and that it was asked
    // once.
    setup.smoke = [this] {
        trace.push_back("smoke.made");
        return std::make_unique<engine::Node>("Smoke");
    };
    auto& scene = start(std::move(setup));

    EXPECT_EQ(traced("match.enter"), (Trace { "match.enter kept=000" }))
        << "every kept switch is off before the match enters";
    EXPECT_EQ(traced("smoke."), (Trace { "smoke.made" }));
    EXPECT_TRUE(scene.named());
    EXPECT_EQ(scene.frame_measure(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(user / "try_trial.json")) << "no trial is set back";
    EXPECT_TRUE(traced("core.set_setting").empty());
}

// The file holds 80 from before the trial and 40 as the tried value, and the core still answers
// 40. Setting back therefore sends 80 to the core and removes the file, so the next start has
// nothing left to undo.
TEST_F(StartUp, WithoutASmokeRunTheInterruptedTrialIsSetBack)
{
    std::ofstream(user / "try_trial.json") << R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})";
    // The answer has to be in place before start(), which asks for the settings while it runs.
    native->answer("settings", engine::Dict { { "volume", 40 } });
    start();
    EXPECT_EQ(traced("core.set_setting"), (Trace { "core.set_setting volume 80" }));
    EXPECT_FALSE(std::filesystem::exists(user / "try_trial.json"));
}

// The page's moment=storm@5000&seat=2 becomes scenario storm, time 5000 and seat 2. Against a
// plain desktop start the trace lacks core.settings, core.keep_session and core.keep_account, and
// kept=000 replaces kept=111.
TEST_F(StartUp, AMomentRunPinsTheRecordedLinesAndKeepsNoSession)
{
    tavik::test::TempDir frames;
    std::filesystem::create_directories(frames / "storm");
    // The empty line in the middle must be dropped: three lines are written and two are expected
    // in the recording.
    std::ofstream(frames / "storm" / "seat-2.frames.jsonl") << "{\"t\":1}\n\n{\"t\":2}\n";
    use_page("http://127.0.0.1/game/index.html?moment=storm@5000&seat=2&worn=w1");
    // The folder must be known before the scene starts, since the recording is already pinned when
    // start() returns.
    before_start = [&frames](MainScene& scene) { scene.frames_dir = frames.path().string(); };
    auto& scene = start(with_neighbours());

    EXPECT_EQ(trace,
        (Trace {
            "core.hello",
            "match.enter kept=000",
            "match.start_shader_pass yinyang_mid hosted=0",
            "core.moment",
            "core.moment_skins w1",
        }));
    ASSERT_NE(fake_match(), nullptr);
    EXPECT_TRUE(fake_match()->moment());
    auto& runner = scene.moment_runner();
    EXPECT_EQ(runner.scenario, "storm");
    EXPECT_EQ(runner.seat, 2);
    EXPECT_EQ(runner.at, 5000);
    EXPECT_EQ(runner.recording, (native::Texts { "{\"t\":1}", "{\"t\":2}" }));
    auto const* pinned = native->last("moment");
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->args.get(1), engine::Value(5000));
    EXPECT_EQ(scene.moment_record().get("scenario"), engine::Value("storm"));

    // Not drawn while the match still warms up.
    fake_match()->warm_busy = true;
    // Two things are needed for drawn_ready: a match that no longer warms up and a frame after
    // that. The first step has the frame but not the warm match, the second has both.
    EXPECT_FALSE(runner.drawn_ready);
    tree.step();
    EXPECT_FALSE(runner.drawn_ready);
    fake_match()->warm_busy = false;
    tree.step();
    EXPECT_TRUE(runner.drawn_ready);
}

// No platform or argument asks for a shell here, so guest alone makes the run hosted.
TEST_F(StartUp, GuestDecidesHostingWhenSet)
{
    before_start = [](MainScene& scene) { scene.guest = true; };
    start(with_neighbours());
    EXPECT_TRUE(main->hosted()) << "hosted on a desktop";
    EXPECT_NE(shell, nullptr);
}

// The counterpart of the test above: guest set to false wins on a phone too, and the match exists
// as soon as start() returns.
TEST_F(StartUp, GuestFalseLeavesAnExportedPhoneUnhosted)
{
    use_platform("Android", true);
    use_args({ "--server=127.0.0.1" });
    before_start = [](MainScene& scene) { scene.guest = false; };
    start(with_neighbours());
    EXPECT_FALSE(main->hosted());
    EXPECT_EQ(shell, nullptr);
    EXPECT_NE(match(), nullptr);
}

TEST_F(StartUp, AHostedRunWithoutAShellHostInTheBuildShowsTheGameAlone)
{
    use_platform("iOS", true);
    use_args({ "--server=127.0.0.1" });
    start();
    EXPECT_FALSE(main->hosted());
    EXPECT_NE(match(), nullptr);
    EXPECT_EQ(log.errors,
        (std::vector<std::string> {
            "shell: a page is asked to host the game, but this build has no shell host; the game shows alone" }));
    EXPECT_EQ(main->viewport_3d_scale(), 0.8);
    EXPECT_EQ(main->viewport_msaa(), 4);
}

TEST_F(StartUp, PageLinksAndQuerySettings)
{
    use_page("http://127.0.0.1/?room=ABCD&practice=ayla&level=max&volume=40&aim_zoom=3&aim_spin=9&assist=0");
    // Lists aim_zoom and not aim_spin, which is why aim_zoom=3 passes and aim_spin=9 is dropped.
    native->answer("live_settings", R"([{"name": "aim_zoom", "value": 1, "default": 1}])");
    start();
    // The order is not the query's: assist=0 comes last in the address but arrives as aim_assist
    // false ahead of aim_zoom.
    EXPECT_EQ(traced("core.set_setting"),
        (Trace { "core.set_setting volume 40", "core.set_setting aim_assist false", "core.set_setting aim_zoom 3" }))
        << "aim_spin is not a setting the core lists";
    EXPECT_TRUE(said("shell: ?room=ABCD is the page's (892g): with no page here there is no room to show, and the link "
                     "is dropped"));
    EXPECT_TRUE(traced("core.flow").empty()) << "a room drops the practice link";
}

// The same practice link as above without a room, so it is not dropped. The hero travels in the
// dictionary that is the flow call's first argument.
TEST_F(StartUp, APracticeLinkUnhostedBecomesAFlowInput)
{
    use_page("http://127.0.0.1/?practice=ayla&level=max");
    start();
    EXPECT_EQ(traced("core.flow"), (Trace { "core.flow practice_link" }));
    auto const* flowed = native->last("flow");
    ASSERT_NE(flowed, nullptr);
    EXPECT_EQ(flowed->args.get(0).if_dict()->get("hero"), engine::Value("ayla"));
}

TEST_F(StartUp, DeskPlayStartsWithItsLiveReload)
{
    use_args({ "--play=ayla" });
    auto setup = with_neighbours();
    setup.desk = [this](std::vector<std::string> const& args, std::string const& hero) {
        trace.push_back("desk.made " + args.at(0) + " env=" + hero);
        return std::make_unique<engine::Node>("Desk");
    };
    setup.desk_reload = [this] {
        trace.push_back("desk_reload.made");
        return std::make_unique<engine::Node>("DeskReload");
    };
    start(std::move(setup));
    // The prefix "desk" matches both factories' entries, so this also checks that the desk is made
    // before its reload.
    EXPECT_EQ(traced("desk"), (Trace { "desk.made --play=ayla env=", "desk_reload.made" }));
    EXPECT_TRUE(main->named());
}

// Start-up alone must not report the splash as done; the first step does, and the second shows
// that the report isn't repeated.
TEST_F(StartUp, FirstDrawnFrameTellsTheBridgeOnce)
{
    start();
    EXPECT_EQ(bridge->splash_done_calls(), 0);
    tree.step();
    tree.step();
    EXPECT_EQ(bridge->splash_done_calls(), 1);
}
