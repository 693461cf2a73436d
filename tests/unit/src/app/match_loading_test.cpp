// Loading the match scene behind the page and at once: the page's gates, the lines, and the answers the
// loading scene and the shell host get.

#include "src/app/main_scene.h"

#include "tests/unit/src/app/app_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using tavik::app::MainScene;
using tavik::test::AppWorld;
using tavik::test::Trace;

namespace {

// Drives the hosted start frame by frame: a test sets what the shell reports, steps the tree and
// looks at the match, the trace and the shell's log lines. A test that needs an unfinished read
// calls slow_scenes() before hosted(), because start-up already asks for the read. The gate serves
// once per test, since a promise gives one future and takes one value.
class MatchLoading : public AppWorld {
protected:
    // A hosted phone whose page has the glass and no splash; unless told otherwise its scene read is done.
    MainScene& hosted(std::vector<std::string> args = { "--shell" }, bool read_done = true)
    {
        use_platform("Android");
        use_args(std::move(args));
        auto& scene = start(with_neighbours());
        // Waiting here keeps the background read from racing the polls, so the counts of polls in
        // the tests hold on any machine.
        if (read_done)
            loader.wait(MATCH_SCENE);
        return scene;
    }

    // One frame with the page up or down.
    void poll(bool page_up)
    {
        // Set before the step, because the frame being stepped is the one that looks at it.
        shell->page_is_up = page_up;
        tree.step();
    }

    // The game takes the glass; the match, once read, is made over the next two polls.
    void take_glass()
    {
        shell->idles = false;
        poll(false);
        poll(false);
    }

    // Scenes read through a reader that waits until the test opens the gate (at most 10 s).
    void slow_scenes()
    {
        // share() is needed because a plain future can only be moved and gives its result once,
        // while a shared one lets the reader be copied and run again.
        loader.add_type(std::string(engine::PackedScene::TYPE),
            [opened = m_gate.get_future().share()](std::string const& path, engine::Bytes bytes) {
                // The result is ignored: after ten seconds the read goes on anyway, so a test that
                // never opens the gate ends instead of hanging.
                opened.wait_for(std::chrono::seconds(10));
                return engine::PackedScene::read(path, bytes);
            });
    }
    void open_gate() { m_gate.set_value(); }

    std::vector<std::string> shell_lines() const
    {
        std::vector<std::string> lines;
        for (auto const& line : log.out) {
            // The bare word, without a colon, takes in both the "shell:" lines and the "shell
            // start:" line.
            if (line.starts_with("shell"))
                lines.push_back(line);
        }
        return lines;
    }

private:
    std::promise<void> m_gate;
};

// The durations are exactly 0 because the test's clock moves only when a test advances it. For the
// same reason the next text gives 1000 ms both for the asking and for Play being lit.
constexpr char const* TWO_FRAMES
    = "shell: the match's scene loaded behind the page in 0 ms; made in two frames of 0 and 0 ms, Play plays";
constexpr char const* START_LINE = "shell start: the host shown at 12 ms, the page's hello at 34 ms, the match asked "
                                   "for at 1000 ms, Play lit at 1000 ms (match_threaded=1)";

}

// The count starts over when the page goes down. Four polls up, one down and four up make eight
// polls up and still no match; the fifth in a row starts the making and the sixth completes it.
TEST_F(MatchLoading, ThePageUpForFourPollsThenDownOnceNeedsFiveMore)
{
    auto& scene = hosted();
    for (int i = 0; i < 4; ++i)
        poll(true);
    poll(false);
    for (int i = 0; i < 4; ++i)
        poll(true);
    EXPECT_EQ(match(), nullptr);
    EXPECT_TRUE(traced("match.").empty()) << "not even half made";
    poll(true);
    EXPECT_EQ(traced("match."), (Trace { "match.enter kept=111" })) << "the first of the two frames";
    // match() stays null between the two frames although the node is already in the tree, so
    // nothing can take a half-made match for a ready one.
    EXPECT_EQ(match(), nullptr);
    EXPECT_EQ(scene.child(0)->name(), "Match") << "made and put first already";
    poll(true);
    ASSERT_NE(match(), nullptr);
    EXPECT_EQ(traced("match."), (Trace { "match.enter kept=111", "match.start_shader_pass yinyang_mid hosted=1" }));
    EXPECT_EQ(shell_lines(), (std::vector<std::string> { TWO_FRAMES, START_LINE }));
    EXPECT_TRUE(shell->playable());
}

// Twenty polls are far more than the five that suffice with the page up, so it is the missing page
// that holds the match and not a short wait.
TEST_F(MatchLoading, APageThatNeverSaysHelloHoldsTheMatchUntilTheGameTakesTheGlass)
{
    hosted();
    for (int i = 0; i < 20; ++i)
        poll(false);
    EXPECT_EQ(match(), nullptr);
    take_glass();
    EXPECT_NE(match(), nullptr);
}

TEST_F(MatchLoading, TheSplashHoldsItWhileNoMatchIsOnScreen)
{
    hosted();
    // With the glass taken the match would otherwise be made within two polls, so the splash is
    // the one thing left to hold it.
    shell->idles = false;
    shell->splash_showing = true;
    for (int i = 0; i < 5; ++i)
        poll(true);
    EXPECT_EQ(match(), nullptr);
    native->answer("frame", engine::Dict { { "screen", "match" } });
    poll(true);
    poll(true);
    poll(true);
    EXPECT_NE(match(), nullptr) << "a match on screen lifts the hold";
}

// One poll is enough here, where the threaded way needs two, and the log line differs to match.
TEST_F(MatchLoading, UnthreadedTheMatchIsMadeInOneFrameWhenDue)
{
    hosted({ "--shell", "--match-threaded=0" });
    EXPECT_EQ(loader.status(MATCH_SCENE), engine::ResourceLoader::Status::None) << "nothing read in the background";
    shell->idles = false;
    poll(false);
    ASSERT_NE(match(), nullptr);
    EXPECT_EQ(shell_lines(),
        (std::vector<std::string> { "shell: the match made behind the page, all of it in one frame: 0 ms",
            "shell start: the host shown at 12 ms, the page's hello at 34 ms, the match asked for at 1000 ms, Play lit "
            "at 1000 ms (match_threaded=0)" }));
}

TEST_F(MatchLoading, AMissingMapSceneFailsThePacksWithNoMatch)
{
    // Removed before the start, because the scene already answers with the reason when hosted()
    // returns.
    remove_content("scenes/maps/yinyang_mid/generated.scene");
    auto& scene = hosted();
    EXPECT_EQ(scene.no_match(), "no scenes/maps/yinyang_mid/generated.scene");
    EXPECT_EQ(scene.packs_end(),
        (engine::Dict { { "state", "failed" }, { "why", "no scenes/maps/yinyang_mid/generated.scene" },
            { "why_code", "no_match" } }));
    poll(true);
    EXPECT_EQ(shell->packs_states.back(), scene.packs_end());

    // The page's retry asks again once the file is there.
    write_content("scenes/maps/yinyang_mid/generated.scene", "{}");
    shell->retry();
    EXPECT_EQ(scene.packs_end(), (engine::Dict { { "state", "" } }));
}

// Here the file exists but names an unknown class, so the failure appears when the match is due
// and not at start-up. The page gets the same no_match code as for a missing file.
TEST_F(MatchLoading, ASceneThatDoesNotReadIsNotMadeBehindThePage)
{
    write_content(MATCH_SCENE, R"({"class": "NoSuchScene"})");
    hosted();
    shell->idles = false;
    poll(false);
    EXPECT_EQ(match(), nullptr);
    EXPECT_EQ(shell_lines(),
        (std::vector<std::string> {
            "shell: the match was not made behind the page (scenes/match/match.scene would not load)" }));
    EXPECT_EQ(main->packs_end().get("why_code"), engine::Value("no_match"));
}

TEST_F(MatchLoading, FinishLoadTakesARunningReadAtOnceAndSaysSoOnce)
{
    slow_scenes();
    auto& scene = hosted({ "--shell" }, false);
    // The gate has to be opened from a second thread, since this one is inside finish_load() while
    // the read is held. The line still says 0 ms because the real 20 ms don't move the test's
    // clock.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        open_gate();
    });
    scene.finish_load();
    opener.join();
    scene.finish_load();
    EXPECT_EQ(shell_lines(),
        (std::vector<std::string> {
            "shell: the match's load was ended before a pack was mounted: the frame held 0 ms" }));
    // The making still waits for the page's gates.
    EXPECT_EQ(match(), nullptr);
    take_glass();
    EXPECT_NE(match(), nullptr);
}

// Nothing is said at 29 s, the line comes at exactly 30 s, and a further poll doesn't repeat it. A
// read that ends later is still used, so the report gives nothing up.
TEST_F(MatchLoading, AReadStillRunningAfterThirtySecondsIsReportedOnce)
{
    slow_scenes();
    hosted({ "--shell" }, false);
    shell->idles = false;
    clock.advance_us(29'000'000);
    poll(false);
    EXPECT_TRUE(shell_lines().empty());
    clock.advance_us(1'000'000);
    poll(false);
    poll(false);
    EXPECT_EQ(shell_lines(),
        (std::vector<std::string> { "shell: the match's scene has not loaded after 30 s: the page waits under its "
                                    "Preparing line, and only closing the app ends it" }));
    open_gate();
    loader.wait(MATCH_SCENE);
    take_glass();
    EXPECT_NE(match(), nullptr);
}

// No poll happens after the script is written: the first match_why() makes the match itself and
// logs it. The second finds the match there and adds no line.
TEST_F(MatchLoading, AtOnceMatchWhySaysThePacksAreInOnlyWhenItMakesTheMatch)
{
    remove_content("scenes/match/match.script");
    auto& scene = start();
    EXPECT_EQ(match(), nullptr);
    EXPECT_EQ(scene.match_why(), "no scenes/match/match.script");
    write_content("scenes/match/match.script", "FakeMatchScene\n");
    EXPECT_EQ(scene.match_why(), "");
    EXPECT_EQ(scene.match_why(), "");
    EXPECT_EQ(
        shell_lines(), (std::vector<std::string> { "shell: the match's packs are in: made in 0 ms, Play plays" }));
    EXPECT_NE(match(), nullptr);
}

TEST_F(MatchLoading, TheLoadingSceneIsWiredToTheMainScene)
{
    use_platform("Android", true);
    use_args({ "--shell" });
    auto& scene = start(with_neighbours());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(traced("loading."), (Trace { "loading.enter behind=1 hosted=1" }));
    EXPECT_EQ(loading->ready_check(), "") << "the match's read is asked for";
    loading->on_restart();
    loading->on_page();
    EXPECT_EQ(traced("shell.hold"), (Trace { "shell.hold_for_restart" }));
    EXPECT_EQ(traced("shell.reload"), (Trace { "shell.reload_page" }));

    // No step follows the change, so restart_owed() and playable() must ask the loading scene at
    // the time of the call and not keep an earlier answer.
    loading->restart = true;
    EXPECT_TRUE(scene.restart_owed());
    EXPECT_FALSE(shell->playable());
    loading->update = true;
    EXPECT_TRUE(shell->update_owed());

    // With a failed loading scene the page's retry goes to that scene and starts it again.
    loading->has_failed = true;
    shell->retry();
    EXPECT_EQ(traced("loading.start"), (Trace { "loading.start" }));

    loader.wait(MATCH_SCENE);
    loading->before_mount();
    EXPECT_EQ(shell_lines(),
        (std::vector<std::string> {
            "shell: the match's load was ended before a pack was mounted: the frame held 0 ms" }));
    // The restart flag set above is still on when the scene ends, so the false below shows that a
    // finished loading scene no longer counts.
    loading->end("play");
    EXPECT_FALSE(scene.restart_owed()) << "the loading scene is gone";
    EXPECT_EQ(scene.packs_end(), (engine::Dict { { "state", "play" } }));
}
