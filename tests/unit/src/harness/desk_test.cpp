/*
 * Tests how Desk walks the game from its launch arguments into a match on its own. The rule tests
 * call its static functions directly; the others run a Desk in a scene tree next to a Core and a
 * Bridge. There a test scripts the frame the core answers, steps a manual clock, and reads back
 * the flow calls, log lines, shots and exit code. The core's picks and the Desk's replaceable
 * functions are set before the Desk joins the tree, since it settles on a hero and logs at once.
 */
#include "src/harness/desk.h"

#include "engine/io/file.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/shell/bridge.h"
#include "src/core/core.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using engine::Array;
using engine::Dict;
using tavik::harness::Desk;
using tavik::test::ScriptedCore;
using Lines = std::vector<std::string>;

namespace {

Dict screen(std::string_view word, std::string_view page = "")
{
    return Dict { { "screen", word }, { "page", page } };
}

Array picks_of(Lines const& ids)
{
    Array picks;
    for (auto const& id : ids)
        picks.push_back(Dict { { "id", id } });
    return picks;
}

}

TEST(DeskRules, AskedArgAndConfigure)
{
    EXPECT_TRUE(Desk::asked(Lines { "--play" }, false));
    EXPECT_TRUE(Desk::asked(Lines { "--play=" }, false));
    EXPECT_TRUE(Desk::asked(Lines {}, true));
    EXPECT_FALSE(Desk::asked(Lines { "--playful", "play" }, false));
    // The fallback stands in only for a missing argument: "--name=" is present and empty, so it
    // gives "", not "Desk".
    EXPECT_EQ(Desk::arg(Lines { "--name=", "--name= Ada " }, "--name=", "Desk"), "") << "the first counts";
    EXPECT_EQ(Desk::arg(Lines { "--x" }, "--name=", "Desk"), "Desk");

    struct Case {
        std::string_view what;
        Lines args;
        std::string_view env;
        std::string_view hero;
        std::string_view name;
        std::string_view shot;
    };
    // An argument's value is trimmed, the variable's is not: "--play= ildirim " gives "ildirim"
    // while " qaya " keeps its spaces. A bare "--play" names no hero and leaves the variable in
    // force.
    Case const cases[] = {
        { "bare, no variable", { "--play" }, "", "", "Desk", "" },
        { "bare takes the variable's hero", { "--play" }, "qaya", "qaya", "Desk", "" },
        { "the variable's value is taken as it is", { "--play" }, " qaya ", " qaya ", "Desk", "" },
        { "--play= outranks the variable", { "--play= ildirim ", "--name=Ada", "--play-shot=/tmp/s" }, "qaya",
            "ildirim", "Ada", "/tmp/s" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Desk desk;
        desk.configure(c.args, c.env);
        EXPECT_EQ(desk.hero, c.hero);
        EXPECT_EQ(desk.player_name, c.name);
        EXPECT_EQ(desk.shot_dir, c.shot);
    }
}

TEST(DeskRules, ChosenAndInputs)
{
    Array const offered = picks_of({ "cirdtan", "qaya" });
    EXPECT_EQ(Desk::chosen("qaya", offered), "qaya");
    EXPECT_EQ(Desk::chosen("zed", offered), "cirdtan");
    EXPECT_EQ(Desk::chosen("", offered), "cirdtan");
    EXPECT_EQ(Desk::chosen("qaya", Array {}), "");

    struct Case {
        Dict frame;
        std::string_view who;
        Lines inputs;
    };
    // One screen can need several inputs, and their order counts: the hero is chosen before
    // lock_in, the opponents before next. With no hero to pick, pick_hero sends nothing, so no
    // lock_in goes out without a choice.
    Case const cases[] = {
        { screen("home"), "qaya", { R"({"kind":"play"})" } },
        { screen("guest"), "qaya", { R"({"kind":"submit_name","name":"Ada"})" } },
        { screen("page", "opponents"), "qaya", { R"({"kind":"pick_opponents","opponents":"bots"})", R"({"kind":"next"})" } },
        { screen("page", "pick_hero"), "qaya", { R"({"hero":"qaya","kind":"choose_hero"})", R"({"kind":"lock_in"})" } },
        { screen("page", "pick_hero"), "", {} },
        { screen("queueing"), "qaya", {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(engine::json::write(c.frame));
        Lines said;
        for (auto const& input : Desk::inputs_for(tavik::contract::Frame(c.frame), c.who, "Ada"))
            said.push_back(engine::json::write(input));
        EXPECT_EQ(said, c.inputs);
    }
    EXPECT_TRUE(Desk::done_at(tavik::contract::Frame(screen("match"))));
    EXPECT_FALSE(Desk::done_at(tavik::contract::Frame(screen("home"))));
}

namespace {

// Desk play under the root beside a Core over a scripted core and a Bridge, in a tree on a manual clock.
class DeskTest : public ::testing::Test {
protected:
    DeskTest()
        : tree(clock)
    {
        auto made = std::make_unique<ScriptedCore>();
        // The raw pointer is taken before the move. Core then owns the scripted core and the tree
        // owns Core, so the tests may use the pointer while the tree lives.
        native = made.get();
        tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(made)));
        tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        native->answer("hello", "core 7");
        native->answer("picks", picks_of({ "cirdtan", "qaya" }));
    }

    void start(Lines args, std::string_view env = "")
    {
        auto made = std::make_unique<Desk>();
        desk = made.get();
        // This and the functions below are set before add_child, because the Desk logs while
        // joining the tree: the first test finds both log lines with no frame stepped.
        desk->configure(args, env);
        desk->quit = [this](int code) { quit = code; };
        desk->url = [] { return std::string("ws://127.0.0.1:9840/ws"); };
        // Records the path even when the shot is set to fail. An ofstream creates no folders, so
        // the file appears only if the target folder exists by now.
        desk->save_shot = [this](std::filesystem::path const& path) {
            shots.push_back(path.string());
            if (!shot_works)
                return engine::Result<void>::failure("no_viewport", "nothing draws");
            std::ofstream(path) << "png";
            return engine::Result<void> {};
        };
        tree.root().add_child(std::move(made));
    }

    void show(Dict const& frame, int frames = 1)
    {
        native->answer("frame", frame);
        for (int i = 0; i < frames; ++i) {
            // The clock moves before the step, so the first frame runs at 2.6 s, not 2.5. The
            // scripted answer stays in place for all the frames shown.
            clock.advance_us(100'000);
            tree.step();
        }
    }

    Lines flows()
    {
        Lines said;
        for (auto const& call : native->calls()) {
            if (call.method == "flow")
                said.push_back(engine::json::write(call.args.get(0)));
        }
        // Forgetting the calls makes the next flows() return only what was sent since this one.
        native->forget_calls();
        return said;
    }

    tavik::test::CaughtLog log;
    engine::ManualClock clock { 2'500'000 };
    engine::SceneTree tree;
    ScriptedCore* native { nullptr };
    Desk* desk { nullptr };
    std::optional<int> quit;
    Lines shots;
    bool shot_works { true };
};

}

TEST_F(DeskTest, WalksIntoTheMatchAndLeavesThePlayerThere)
{
    start({ "--play=zed", "--name=Ada" });
    EXPECT_EQ(log.out,
        (Lines { "play: zed is not in the pick; cirdtan locked in, the first hero offered",
            "play: dialling ws://127.0.0.1:9840/ws, cirdtan locked in, 2.5 s after the game started" }));
    // Two guest frames yield one submit_name in the list below: the input is not sent again while
    // the screen stays.
    show(screen("guest"), 2);
    show(screen("home"));
    show(screen("page", "opponents"));
    show(screen("page", "pick_hero"));
    EXPECT_EQ(flows(),
        (Lines { R"({"kind":"submit_name","name":"Ada"})", R"({"kind":"play"})",
            R"({"kind":"pick_opponents","opponents":"bots"})", R"({"kind":"next"})",
            R"({"hero":"cirdtan","kind":"choose_hero"})", R"({"kind":"lock_in"})" }));
    // Six frames of 0.1 s since the start at 2.5 s make the 3.1 s in the log line.
    show(screen("match"));
    EXPECT_EQ(log.out.back(), "play: in the match 3.1 s after the game started");
    EXPECT_EQ(tree.root().find_child("Desk"), nullptr) << "it removed itself";
    EXPECT_FALSE(quit);
}

TEST_F(DeskTest, SaysOfflineOnceUntilAnotherScreenIsAnswered)
{
    start({ "--play" });
    EXPECT_EQ(log.out.front(), "play: no hero asked; cirdtan locked in, the first hero offered");
    log.out.clear();
    // Connecting does not end the offline spell, so these five frames log one line. Home does end
    // it, and the next offline logs the second.
    show(screen("offline"), 3);
    show(screen("connecting"));
    show(screen("offline"));
    EXPECT_EQ(log.out, (Lines { "play: offline on ws://127.0.0.1:9840/ws; Flow retries" }));
    show(screen("home"));
    show(screen("offline"));
    EXPECT_EQ(log.out.size(), 2u);
    EXPECT_EQ(flows(), (Lines { R"({"kind":"play"})" }));
}

TEST_F(DeskTest, TheShotIsTakenAfter240MatchFrames)
{
    tavik::test::TempDir folder;
    auto const shot = folder.path() / "deep" / "shot";
    start({ "--play=qaya", "--play-shot=" + shot.string() });
    log.out.clear();
    Dict const match { { "screen", "match" }, { "page", "" }, { "units", Array { Dict { { "id", 1 } } } } };
    // One frame short of the shot: 239 match frames log the arrival, at the first of them, and
    // take nothing. The next frame is the 240th.
    show(match, Desk::SHOT_FRAMES - 1);
    EXPECT_EQ(log.out, (Lines { "play: in the match 2.6 s after the game started" }));
    EXPECT_TRUE(shots.empty());
    show(match);
    EXPECT_EQ(shots, (Lines { (shot / "play.png").string() }));
    EXPECT_EQ(log.out.back(), "play: shot " + (shot / "play.png").string() + " after 240 match frames");
    EXPECT_EQ(quit, 0);
    auto const dump = engine::read_text(shot / "play.json", 1 << 20);
    ASSERT_TRUE(dump.ok());
    auto const written = engine::json::parse_dict(dump.value());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->get("boot"), engine::Value(Dict { { "hello", "core 7" }, { "version", "0.1" } }));
    EXPECT_EQ(written->get("flow"), engine::Value(Dict { { "page", "" }, { "screen", "match" } }));
    auto const* units = written->get("units").if_array();
    ASSERT_TRUE(units && units->size() == 1);
    EXPECT_EQ((*units)[0].if_dict()->get("id"), engine::Value(1.0));
    EXPECT_TRUE(written->contains("marker")) << "completed from the screen";
    EXPECT_TRUE(written->contains("render"));
    show(match, 3);
    EXPECT_EQ(shots.size(), 1u) << "one shot";
}

TEST_F(DeskTest, AShotThatCannotBeTakenFails)
{
    tavik::test::TempDir folder;
    shot_works = false;
    start({ "--play", "--play-shot=" + folder.path().string() });
    // The failure shows in three places: exit code 1, one error line with the code and detail of
    // the result, and no play.json in the folder.
    show(screen("match"), Desk::SHOT_FRAMES);
    EXPECT_EQ(quit, 1);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "play: no shot " + (folder.path() / "play.png").string() + ": no_viewport (nothing draws)");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "play.json"));
}
