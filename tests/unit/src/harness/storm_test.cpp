#include "src/harness/storm.h"

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "native/match/match_stand_in.h"
#include "tests/unit/src/harness/launch_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using engine::Array;
using engine::Dict;
using tavik::harness::Storm;
using Lines = std::vector<std::string>;
using Step = Storm::Step;

namespace {

Dict screen(std::string_view word, std::string_view page = "")
{
    return Dict { { "screen", word }, { "page", page } };
}

// A match frame whose roster seats these heroes, with `casts` casts alive.
Dict match_of_heroes(std::vector<std::string_view> const& heroes, int casts = 0)
{
    Array roster;
    for (auto hero : heroes)
        roster.push_back(Dict { { "hero", hero } });
    // The storm reports the length of this list as fx.
    Array cast_list;
    for (int i = 0; i < casts; ++i)
        cast_list.push_back(Dict { { "unit", 1 } });
    return Dict { { "screen", "match" }, { "page", "" }, { "roster", roster }, { "casts", cast_list } };
}

// A storm over the offered heroes "a", "b" and "c", played on scripted frames that the match scene stand-in is
// shown as the main scene would, in a tree on a manual clock that moves 20 ms a frame. Its lines, flow inputs
// and quit go to the test; the core's running total grows by 500 µs a frame.
class StormTest : public ::testing::Test {
protected:
    StormTest()
        : tree(clock)
    {
        // With three heroes offered and none named, a storm has to drop one to get an even count:
        // it plays a and b.
        tavik::harness::StormWords::picks = [] {
            return Array { Dict { { "id", "a" } }, Dict { { "id", "b" } }, Dict { { "id", "c" } } };
        };
    }

    // The hooks must be set before add_child(), because the storm says its opening line while it
    // enters the tree, before a frame has run. The tree owns it from then on, and `storm` only
    // points to it.
    void start(Lines words)
    {
        words.insert(words.begin(), "--storm");
        scope.facts.args = words;
        auto made = std::make_unique<Storm>();
        storm = made.get();
        storm->frame_of = [this] { return shown; };
        storm->match_of = [this] { return &match; };
        storm->core_of = [this] { return core_total; };
        storm->say = [this](std::string const& line) { said.push_back(line); };
        storm->quit = [this](int code) { quit = code; };
        storm->flow = [this](Dict const& input) { flows.push_back(engine::json::write(input)); };
        tree.root().add_child(std::move(made));
    }

    void show(Dict const& frame, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            if (routed)
                match.show_frame(frame, 0.0);
            shown = frame;
            // The storm takes the difference between two totals and prints milliseconds, so 500 µs
            // more a frame reads as core=0.50.
            core_total += 500;
            clock.advance_us(frame_us);
            tree.step();
        }
    }

    // The walk into the match with the first storm hero, and the settle: the record begins on the last frame.
    void walk_in(std::vector<std::string_view> const& roster, int settle = Storm::SETTLE_FRAMES)
    {
        show(screen("guest"));
        show(screen("home"));
        show(screen("page", "opponents"));
        show(screen("page", "pick_hero"));
        // The first match frame takes the storm from Walk to Load. With a settle of 0 it stays
        // there, which the time limit test uses.
        show(match_of_heroes(roster), 1 + settle);
    }

    tavik::test::LaunchScope scope;
    // Declared before the tree, which is built on it and has to be destroyed first.
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree;
    native::match::MatchStandIn match;
    bool routed { true };
    std::int64_t frame_us { 20'000 };
    std::int64_t core_total { 0 };
    Storm* storm { nullptr };
    Dict shown;
    Lines said;
    Lines flows;
    std::optional<int> quit;
};

}

TEST_F(StormTest, RecordsItsSecondsAndEnds)
{
    // zed is not offered and gets a line of its own, the spaces around the names are trimmed, and
    // the repeated r counts once.
    start({ "storm_heroes=b, zed ,a", "storm_secs=2", "storm_keys=rrq" });
    EXPECT_EQ(said, (Lines { "storm: skip hero=zed why=not_offered", "storm: 2 heroes (b,a), keys RQ, 2 s, seed 1058" }));
    said.clear();
    // The seats are a, b and the storm's heroes b, a: the order does not matter.
    walk_in({ "a", "b" });
    // Four pages bring six inputs: the opponents page takes the side and then next, the hero page
    // the choice and then the lock.
    EXPECT_EQ(flows,
        (Lines { R"({"kind":"submit_name","name":"Storm"})", R"({"kind":"practice"})",
            R"({"kind":"set_side","side":1})", R"({"kind":"next"})", R"({"hero":"b","kind":"choose_hero"})",
            R"({"kind":"lock_in"})" }));
    ASSERT_EQ(storm->step(), Step::Record);

    // Second 1: 49 frames, three effects at most; the core's total falls back once, a frame it cannot measure.
    show(match_of_heroes({ "a", "b" }, 3), 5);
    // show() adds 500 before the storm reads the total, which is still less than the frame before.
    // That frame gives no core time but its gap counts: 49 gaps, 48 core times.
    core_total = 0;
    show(match_of_heroes({ "a", "b" }), 44);
    EXPECT_TRUE(said.empty());
    // Frame 50 lands on 1000 ms exactly and belongs to second 2, so second 1 has 49 frames. Frame
    // 100 lands on 2000 ms and ends the record without being counted: 49 + 50 = 99.
    show(match_of_heroes({ "a", "b" }), 51);
    // fx=3 is the highest count in one frame of the second, not the 15 that five frames of three
    // add up to. Both means are 20.00, and busiest_s takes the first.
    EXPECT_EQ(said,
        (Lines { "storm: s=1 frames=49 mean=20.00 worst=20.00 fx=3 core=0.50",
            "storm: s=2 frames=50 mean=20.00 worst=20.00 fx=0 core=0.50",
            "storm: summary heroes=2 keys=RQ seed=1058 secs=2 frames=99 mean=20.00 p50=20.00 p95=20.00 p99=20.00 "
            "worst=20.00 over16.7=100.0 over22.2=0.0 over33.3=0.0 busiest_s=1 fx_peak=3 core=0.50" }));
    EXPECT_EQ(storm->core_times()[0].size(), 48u);
    EXPECT_EQ(storm->seconds().size(), 2u);
    EXPECT_EQ(storm->step(), Step::Leave);
    EXPECT_EQ(flows.back(), R"({"kind":"back_to_lobby"})");

    // Asking to leave does not end the step: the storm stays in Leave while the match is still
    // shown.
    show(match_of_heroes({ "a", "b" }), 3);
    EXPECT_EQ(storm->step(), Step::Leave);
    show(screen("home"));
    EXPECT_EQ(storm->step(), Step::Done);
    EXPECT_FALSE(quit);
    show(screen("home"));
    EXPECT_EQ(quit, 0);
}

TEST_F(StormTest, AFrameThatSkipsSecondsClosesThemEmpty)
{
    start({ "storm_secs=5" });
    walk_in({ "a", "b" });
    show(match_of_heroes({ "a", "b" }));
    // The frame before was at 20 ms and this one is at 3120 ms. Seconds 1 to 3 close together, and
    // the fourth is still open, so it has no line yet.
    frame_us = 3'100'000;
    show(match_of_heroes({ "a", "b" }));
    EXPECT_EQ(said,
        (Lines { "storm: 2 heroes (a,b), keys QWER, 5 s, seed 1058",
            "storm: s=1 frames=1 mean=20.00 worst=20.00 fx=0 core=0.50",
            "storm: s=2 frames=0 mean=0.00 worst=0.00 fx=0 core=0.00",
            "storm: s=3 frames=0 mean=0.00 worst=0.00 fx=0 core=0.00" }));
    EXPECT_EQ(storm->seconds().back(), (std::vector<double> { 3100.0 })) << "the gap counts in the fourth second";
}

TEST_F(StormTest, RefusalsEndWithOne)
{
    struct Case {
        std::string_view what;
        Lines words;
        std::vector<std::string_view> roster;
        Lines said;
    };
    Case const cases[] = {
        { "one hero named", { "storm_heroes=a" }, {}, { "storm: refused, 0 heroes offered: a storm takes two at least" } },
        { "the house seated others", {}, { "a", "c" },
            { "storm: 2 heroes (a,b), keys QWER, 60 s, seed 1058", "storm: refused, the house played no storm" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The options are worked out once a run, so without this the second case would keep the
        // words of the first.
        tavik::test::LaunchScope::forget();
        said.clear();
        flows.clear();
        quit.reset();
        match.show_frame(screen("home"), 0.0);
        start(c.words);
        // The first case is refused on entering the tree and has no match to walk into.
        if (!c.roster.empty()) {
            walk_in(c.roster);
            EXPECT_EQ(storm->step(), Step::Leave);
            EXPECT_EQ(flows.back(), R"({"kind":"back_to_lobby"})");
            show(screen("home"));
        }
        EXPECT_EQ(said, c.said);
        EXPECT_FALSE(quit);
        tree.step();
        EXPECT_EQ(quit, 1) << "the first frame in DONE quits, with or without a frame";
        // Taken out so that the next start() does not leave two storms answering the same frames.
        tree.root().remove_child(*storm);
        tree.step();
    }
}

TEST_F(StormTest, EachStepTimesOut)
{
    struct Case {
        std::string_view what;
        Step stuck;
        std::string_view secs;
        std::int64_t limit_s;
        std::string_view line;
    };
    // A record of 60 s does not end by itself in these cases. The Leave case takes 1 s, so that 50
    // frames of 20 ms finish it.
    Case const cases[] = {
        { "no match", Step::Walk, "storm_secs=60", 120, "storm: timed out, no match in 120 s" },
        { "loading stays up", Step::Load, "storm_secs=60", 120, "storm: timed out, the match never loaded in 120 s" },
        { "frames stop in the record", Step::Record, "storm_secs=60", 180,
            "storm: timed out, the record never ended in 180 s" },
        { "the match stays on screen", Step::Leave, "storm_secs=1", 120,
            "storm: timed out, the match was never left in 120 s" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        tavik::test::LaunchScope::forget();
        said.clear();
        quit.reset();
        shown = Dict {};
        // It has been shown no frame, so a storm that looks at it waits in Load. The storm is
        // taken out of the tree before this goes at the end of the pass.
        native::match::MatchStandIn fresh;
        start({ std::string(c.secs) });
        // Each case ends on the frame that entered its step.
        if (c.stuck == Step::Load) {
            storm->match_of = [&fresh] { return &fresh; };
            walk_in({ "a", "b" }, 0);
        }
        if (c.stuck == Step::Record) {
            walk_in({ "a", "b" });
            // An empty frame is not recorded. A match frame after the 180 s jump would close the
            // seconds and end the record, and there would be no timeout to see.
            shown = Dict {};
        }
        if (c.stuck == Step::Leave) {
            walk_in({ "a", "b" });
            show(match_of_heroes({ "a", "b" }), 50);
        }
        ASSERT_EQ(storm->step(), c.stuck);
        said.clear();
        clock.advance_us(c.limit_s * 1'000'000);
        tree.step();
        EXPECT_TRUE(said.empty()) << "the limit itself is not past it";
        clock.advance_us(1);
        tree.step();
        EXPECT_EQ(said, (Lines { std::string(c.line) }));
        EXPECT_EQ(Storm::OVERDUE[static_cast<std::size_t>(c.stuck)], Storm::overdue(c.stuck));
        EXPECT_EQ(storm->step(), Step::Done);
        tree.step();
        EXPECT_EQ(quit, 1);
        tree.root().remove_child(*storm);
        tree.step();
    }
}
