#include "src/app/moment.h"

#include "engine/value/json.h"
#include "native/match/match_stand_in.h"
#include "tests/unit/src/app/app_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using tavik::app::MainScene;
using tavik::app::MomentHooks;
using Count = MomentHooks::Count;
using Lines = std::vector<std::string>;

// Both functions take their whole input as arguments, so no scene or clock is needed. The second
// count falls due at the first mark plus the longer of two seconds and two spans. With the mark at
// 1 s and a span of 100 µs that is 3,000,000; with a span of 3 s it is 1 s + 6 s = 7,000,000. A
// microsecond earlier gives None, and so do two marks.
TEST(MomentHooksRules, CountStepAndHeldCursor)
{
    struct Case {
        std::size_t marks;
        bool drawn;
        std::int64_t now;
        std::int64_t span;
        Count count;
    };
    // The first mark at 1 s.
    Case const cases[] = {
        { 0, false, 5'000'000, 100, Count::None },
        { 0, true, 5'000'000, 100, Count::Drawn },
        { 1, true, 2'999'999, 100, Count::None },
        { 1, true, 3'000'000, 100, Count::Again } /* two seconds at least */,
        { 1, true, 6'999'999, 3'000'000, Count::None },
        { 1, true, 7'000'000, 3'000'000, Count::Again } /* two spans when the span is longer */,
        { 2, true, 90'000'000, 100, Count::None },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(MomentHooks::count_step(c.marks, c.drawn, c.now, 1'000'000, c.span), c.count);
    }
    EXPECT_EQ(MomentHooks::held_cursor("3,4.5"), (engine::Vec2 { 3.0, 4.5 }));
    EXPECT_EQ(MomentHooks::held_cursor("-1,2"), (engine::Vec2 { -1.0, 2.0 }));
    // One number, three numbers or no text all give the zero vector, so a malformed cursor can't
    // be told from "0,0".
    EXPECT_EQ(MomentHooks::held_cursor("3"), (engine::Vec2 {}));
    EXPECT_EQ(MomentHooks::held_cursor("1,2,3"), (engine::Vec2 {}));
    EXPECT_EQ(MomentHooks::held_cursor(""), (engine::Vec2 {}));
}

namespace {

// The main scene over the match scene stand-in, opening the moment "m" at 10 µs from a local frames folder,
// with the page query the test gives; the stages it is asked to lay are kept.
class MomentHooksTest : public tavik::test::AppWorld {
protected:
    MomentHooksTest()
    {
        // Registered before the scene is read, since the TavikMatch written into the scene file
        // below is looked up by that class name.
        native::match::register_classes(engine::classes());
        write_content(MATCH_SCENE, R"({"class": "TavikMatch"})");
        std::filesystem::create_directories(frames / "m");
        // The queries here name no seat, and it is seat 1's recording that is then found.
        std::ofstream(frames / "m" / "seat-1.frames.jsonl") << "{\"t\":1}\n";
        before_start = [this](MainScene& scene) { scene.frames_dir = frames.path().string(); };
        native->answer("set_setting", true);
    }

    MainScene& open(std::string const& query)
    {
        use_page("http://127.0.0.1/?moment=m@10&" + query);
        MainScene::Setup setup;
        // Stands in for laying the stage: it notes the name, the fetched text and whether the
        // world's own core was handed over, then returns the issues the test prepared.
        setup.take_stage = [this](std::string const& name, std::string const& fetched, tavik::core::Core* given) {
            stages.push_back(name + "|" + fetched + (given == core ? "|core" : "|other"));
            return stage_issues;
        };
        return start(std::move(setup));
    }

    native::match::MatchStandIn& stand_in() { return *dynamic_cast<native::match::MatchStandIn*>(match()); }
    native::match::Hud& hud() { return *stand_in().find_child_as<native::match::Hud>("hud"); }
    native::match::Translators& translators()
    {
        return *stand_in().find_child_as<native::match::Translators>(native::MatchScene::TRANSLATORS);
    }
    native::match::Choreo& choreo() { return *stand_in().find_child_as<native::match::Choreo>("choreo"); }
    native::match::HudRegion& region(std::string_view name)
    {
        return *hud().find_child_as<native::match::HudRegion>(name);
    }

    // The arguments are written as JSON so that key, direction, source, cursor and time can be
    // compared as one text, in the order of the calls.
    Lines slot_calls() const
    {
        Lines calls;
        for (auto const& call : native->calls()) {
            if (call.method == "slot")
                calls.push_back(engine::json::write(call.args));
        }
        return calls;
    }

    tavik::test::TempDir frames;
    Lines stages;
    native::Texts stage_issues;
};

}

TEST_F(MomentHooksTest, StagesTheHudFromTheQuery)
{
    // One query carries nearly all the words at once, which also shows that they don't disturb one
    // another. The x in picked=2,x,7 is skipped and leaves 2 and 7, and the unknown press=zz costs
    // one error and stops nothing else.
    auto& scene = open("stage=glow&worn=w1&hold=q&tap=e&cursor=3,4&open=shop&pick=boots&tip=item:boots&touch=1"
                       "&stick=5,6&attack_priority=weakest&picked=2,x,7&ring=w@10,20&arc=e@swift&press=zz&tab=gear");
    ASSERT_NE(match(), nullptr);
    EXPECT_EQ(stages, (Lines { "glow||core" }));
    EXPECT_EQ(choreo().boots(), 1) << "no issue from the core: the choreography boots";
    EXPECT_EQ(choreo().measures(), 1);
    EXPECT_EQ(hud().staged(),
        (Lines { "open_shop", R"(pick_item="boots")", R"(tip={"item":"boots","kind":"item"})", "touch",
            "stick_held=[5.0,6.0]", R"(attack_priority="weakest")" }));
    // Read after the start, yet equal to the time used during it, because the clock stands still.
    // wall() goes through the same JSON writer as slot_calls(), so the numbers are formatted
    // alike.
    double const now = scene.now_ms();
    auto const wall = [](double ms) { return engine::json::write(engine::Value(ms)); };
    // A hold is a press without a release. A tap is a press dated 200 ms back and a release dated
    // 150 ms back, so it lasted 50 ms by the time of the picture. Each carries the cursor from the
    // query.
    EXPECT_EQ(slot_calls(),
        (Lines { R"(["q","down","keys",[3.0,4.0],)" + wall(now - 200) + "]",
            R"(["e","down","keys",[3.0,4.0],)" + wall(now - 200) + "]",
            R"(["e","up","keys",[3.0,4.0],)" + wall(now - 150) + "]" }));
    EXPECT_EQ(engine::json::write(stand_in().units()->glowing()), "[2,7]");
    EXPECT_EQ(translators().touch().held(), (Lines { "ring w", "arc e swift" }));
    EXPECT_EQ(region("Shop").tab(), "gear");
    EXPECT_EQ(log.errors, (Lines { R"(moment: no zz "^" for press=zz)" }));
    EXPECT_EQ(native->count("moment"), 1u);
    EXPECT_EQ(traced("core.moment_skins"), (Lines { "core.moment_skins w1" }));
}

TEST_F(MomentHooksTest, TheStageIsLaidOnceAndItsIssuesAreReported)
{
    // One issue is enough to keep the choreography from booting, unlike in the test above.
    stage_issues = { "presentation x: assets is no object" };
    auto& scene = open("stage=glow&open=try&pick=fps,volume&hold=x&ring=w@1&arc=zz@a@1,2");
    EXPECT_EQ(log.errors,
        (Lines { "stage glow: presentation x: assets is no object", "moment: no pick arc on zz for arc=zz@a@1,2" }))
        << "a ring of one part does nothing";
    EXPECT_EQ(choreo().boots(), 0);
    // With open=try the pick is a list split at the comma and goes to the LeaveButton, where
    // open=shop takes it as an item.
    EXPECT_EQ(region("LeaveButton").tried(), (Lines { "fps", "volume" }));
    EXPECT_TRUE(translators().range_held());

    // A seek pins the recording again at the new time and measures once more. It also takes ready
    // back to false, as nothing has been drawn for the new time.
    scene.seek_moment(20);
    EXPECT_EQ(stages.size(), 1u) << "a seek lays no stage again";
    EXPECT_EQ(choreo().measures(), 2);
    auto const* pinned = native->last("moment");
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->args.get(1), engine::Value(20));
    EXPECT_EQ(scene.moment_record().get("at"), engine::Value(20));
    EXPECT_EQ(scene.moment_record().get("ready"), engine::Value(false));
}

// Measuring happens without a stage, booting does not. A tip without a colon has a kind and no
// item.
TEST_F(MomentHooksTest, WithoutAStageOrWordsTheMomentIsPinnedAlone)
{
    open("open=settings&tip=wave");
    EXPECT_TRUE(stages.empty());
    EXPECT_EQ(choreo().boots(), 0);
    EXPECT_EQ(choreo().measures(), 1);
    EXPECT_TRUE(region("LeaveButton").menu_open());
    EXPECT_EQ(hud().staged(), (Lines { R"(tip={"kind":"wave"})" }));
    EXPECT_TRUE(slot_calls().empty());
    EXPECT_TRUE(log.errors.empty());
}
