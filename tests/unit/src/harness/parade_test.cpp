/*
 * Drives a Parade frame by frame and checks what it asks of the game: flow inputs, core calls,
 * spoken lines and the quit code. The fixture fakes the surroundings: start() hands over launch
 * words and hooks, show() puts a frame in place, moves the manual clock and steps the tree, and
 * the tests compare the recorded text. A run walks into a practice match, settles, sets it up,
 * then approaches, keeps quiet and casts key by key before it leaves. Time passes in show() alone,
 * so the frame counts in the tests are the time limits being checked.
 */
#include "src/harness/parade.h"

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "native/match/match_stand_in.h"
#include "src/core/core.h"
#include "tests/fakes/scripted_core.h"
#include "tests/unit/src/harness/launch_scope.h"
#include "views/contract/slot_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using engine::Array;
using engine::Dict;
using tavik::harness::Parade;
using tavik::test::ScriptedCore;
using Lines = std::vector<std::string>;
using Step = Parade::Step;

namespace {

// One 60 Hz frame in whole microseconds, rounded up from 16,666.67. The counts below rely on the
// rounding: nine frames make 150.003 ms and fifteen make 250.005 ms, so limits of 150 and 250 ms
// are reached on exactly that frame. Rounded down, they would be reached one frame later.
constexpr std::int64_t FRAME_US = 16'667;

Dict screen(std::string_view word, std::string_view page = "")
{
    return Dict { { "screen", word }, { "page", page } };
}

Dict unit(std::int64_t id, std::int64_t team, std::string_view character, std::int64_t x, bool walking = false)
{
    return Dict { { "id", id }, { "team", team }, { "character", character }, { "x", x }, { "y", 0 },
        { "alive", true }, { "walking", walking } };
}

Dict slot(std::string_view word, std::string_view ability, std::int64_t rank, std::string_view aim = "direction",
    Dict extra = {})
{
    Dict made { { "slot", word }, { "ability", ability }, { "rank", rank }, { "max_rank", 5 }, { "aim", aim },
        { "state", "ready" }, { "held", false }, { "recast_left", 0 }, { "rankable", false } };
    for (auto const& item : extra)
        made.set(item.key, item.value);
    return made;
}

std::string json(engine::Value const& value)
{
    return engine::json::write(value);
}

// A parade of the heroes "ayla" and "bors" (offered by a scripted core), played on scripted frames that the
// match scene stand-in is shown as the main scene would, in a tree on a manual clock that moves one 60 Hz frame
// a step. Its lines, flow inputs and quit go to the test.
class ParadeTest : public ::testing::Test {
protected:
    // Core takes over the scripted core, so `native` is a plain pointer into the tree. The answers
    // have to be there before start(), since the parade checks its heroes against `picks` as it
    // enters.
    ParadeTest()
        : tree(clock)
    {
        auto made = std::make_unique<ScriptedCore>();
        native = made.get();
        tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(made)));
        native->answer("picks", Array { Dict { { "id", "ayla" } }, Dict { { "id", "bors" } } });
        native->answer("map",
            Dict { { "bases",
                Array { Dict { { "spawn", Array { -9000, 0 } } }, Dict { { "spawn", Array { 9000, 0 } } },
                    Dict { { "spawn", Array { 1 } } } } } });
    }

    // Enters a parade with `--parade` in front of `words`. The hooks are set before add_child
    // because entering already speaks: tests read the skip and summary lines right after this
    // call, with no frame stepped.
    void start(Lines words)
    {
        words.insert(words.begin(), "--parade");
        scope.facts.args = words;
        auto made = std::make_unique<Parade>();
        parade = made.get();
        parade->frame_of = [this] { return shown; };
        parade->match_of = [this] { return match_made ? &match : nullptr; };
        parade->say = [this](std::string const& line) { said.push_back(line); };
        parade->quit = [this](int code) { quit = code; };
        parade->flow = [this](Dict const& input) { flows.push_back(json(input)); };
        tree.root().add_child(std::move(made));
    }

    // Frames showing this frame, each one 60 Hz frame later.
    void show(Dict const& frame, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            match.show_frame(frame, 0.0);
            shown = frame;
            clock.advance_us(FRAME_US);
            tree.step();
        }
    }

    // A match frame: the player's unit 1 (ayla, team 1) at x, the foe bors (team 2) at 10 m, a closer unit of
    // team 2 that is no hero, slots Q (a bolt), W (no ability), E (not learned) and R (a targeted hold), and the
    // practice tools on.
    Dict match_at(std::int64_t x, Dict extra = {}, bool walking = false)
    {
        // With bors at 10000 the spot to stand on is 10000 - 2500 = 7500. The nexus at 9000 is
        // nearer and comes earlier in the list, so picking by distance or by order would give
        // 6500. Keys in `extra` replace whole entries, such as all four slots.
        Dict frame { { "screen", "match" }, { "page", "" }, { "t", 4200 }, { "me", 1 },
            { "map", Dict { { "id", "duel" } } }, { "practice", Dict { { "cooldowns_off", true } } },
            { "units", Array { unit(1, 1, "ayla", x, walking), unit(3, 2, "nexus", 9000), unit(2, 2, "bors", 10000) } },
            { "slots",
                Array { slot("q", "ayla_bolt", 1), slot("w", "", 0), slot("e", "ayla_charm", 0),
                    slot("r", "ayla_beam", 1, "target", Dict { { "held", true } }) } } };
        for (auto const& item : extra)
            frame.set(item.key, item.value);
        return frame;
    }

    // The walk into the match, the settle and the set-up with nothing to rank: the parade approaches.
    void walk_in()
    {
        // The match frames are SETTLE_FRAMES to settle, one on which the tools are used, and nine
        // (150.003 ms) until the first look for a rank finds none. ASSERT returns from the
        // function it stands in, so this helper has to stay void.
        show(screen("guest"));
        show(screen("home"));
        show(screen("page", "opponents"));
        show(screen("page", "pick_hero"));
        show(match_at(0), 1 + Parade::SETTLE_FRAMES + 9);
        ASSERT_EQ(parade->step(), Step::Approach);
    }

    // Arrived at the spot 2.5 m before the foe, then the quiet frames of a 100 ms gap.
    void to_the_press(Dict extra = {})
    {
        // 7400 is 100 mm short of the spot and the unit stands still, which counts as arrived. The
        // press falls on the last quiet frame, so a caller can read its time from the clock right
        // afterwards.
        show(match_at(0, extra));
        show(match_at(7400, extra));
        ASSERT_EQ(parade->step(), Step::Quiet);
        show(match_at(7400, extra), static_cast<int>(Parade::QUIET_FRAMES));
    }

    Lines slot_calls()
    {
        Lines calls;
        for (auto const& call : native->calls()) {
            if (call.method == "slot")
                calls.push_back(json(call.args));
        }
        return calls;
    }

    double wall_now() const { return static_cast<double>(clock.now_us()) / 1000.0; }

    tavik::test::LaunchScope scope;
    // Has to be declared before `tree`, whose constructor takes it.
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree;
    ScriptedCore* native { nullptr };
    native::match::MatchStandIn match;
    bool match_made { true };
    Parade* parade { nullptr };
    Dict shown;
    Lines said;
    Lines flows;
    std::optional<int> quit;
};

}

TEST(ParadeRules, SpotAimReadinessAndArc)
{
    using native::Point;
    // The spot lies 2500 short of the foe on the line between the two. Half a millimetre apart
    // there is no usable direction, so the start is returned.
    EXPECT_EQ(Parade::spot_of({ 0, 0 }, { 10000, 0 }), (Point { 7500, 0 }));
    EXPECT_EQ(Parade::spot_of({ 5, 0 }, { 5.5, 0 }), (Point { 5, 0 })) << "within 1 mm the unit stays";
    EXPECT_EQ(Parade::aim_of({ 0, 0 }, Point { 300, 400 }, { 0, 0 }), (Point { 300, 400 }));
    EXPECT_EQ(Parade::aim_of({ 0, 0 }, std::nullopt, { 0, 10000 }), (Point { 0, 2500 }));
    EXPECT_EQ(Parade::aim_of({ 0, 0 }, std::nullopt, { 0.5, 0 }), (Point { 2500, 0 })) << "along +x";

    tavik::contract::SlotState const none(slot("q", "", 1));
    tavik::contract::SlotState const unlearned(slot("q", "a", 0));
    tavik::contract::SlotState const targeted(slot("q", "a", 1, "target"));
    // The ability is looked at before the rank: `none` has rank 1 and still gives no_ability. The
    // second argument says whether there is a foe, which a targeted ability waits for. An empty
    // answer means ready.
    EXPECT_EQ(Parade::not_ready(nullptr, true), "no_ability");
    EXPECT_EQ(Parade::not_ready(&none, true), "no_ability");
    EXPECT_EQ(Parade::not_ready(&unlearned, true), "not_learned");
    EXPECT_EQ(Parade::not_ready(&targeted, false), "wait");
    EXPECT_EQ(Parade::not_ready(&targeted, true), "");

    auto const arc = [](std::string_view of, Array choices) {
        return Dict { { "slot", of }, { "choices", std::move(choices) } };
    };
    Dict const plain { { "aimed", false } };
    Dict const aimed { { "aimed", true } };
    // Choices count from 1: with none aimed the first is taken, and of the aimed first and third
    // the later wins as i3. An arc for another slot, or one without choices, gives an empty pick.
    EXPECT_EQ(Parade::arc_pick(arc("e", Array { plain, plain }), "e"), "i1") << "no choice aimed";
    EXPECT_EQ(Parade::arc_pick(arc("e", Array { aimed, plain, aimed, plain }), "e"), "i3") << "the last aimed";
    EXPECT_EQ(Parade::arc_pick(arc("q", Array { plain }), "e"), "");
    EXPECT_EQ(Parade::arc_pick(arc("e", Array {}), "e"), "");
    EXPECT_EQ(Parade::arc_pick(Dict {}, "e"), "");
}

TEST_F(ParadeTest, WalksIntoEachPracticeMatchAndSetsItUp)
{
    // Names are split at commas and not trimmed, so ` bors` with its space is not on offer.
    // Neither 0 rounds nor a gap of `x` is usable, and they fall back to 3 and 1500.
    start({ "parade_heroes=ayla,zed, bors", "parade_rounds=0", "parade_gap_ms=x" });
    EXPECT_EQ(said,
        (Lines { "parade: skip hero=zed why=not_offered", "parade: skip hero= bors why=not_offered",
            "parade: 1 heroes, 3 rounds, gap 1500 ms, seed 923" }));
    show(screen("guest"), 2);
    match_made = false;
    show(screen("home"), 3);
    EXPECT_EQ(flows, (Lines { R"({"kind":"submit_name","name":"Parade"})" })) << "home waits for the match node";
    match_made = true;
    show(screen("home"));
    show(screen("page", "opponents"));
    show(screen("page", "pick_hero"));
    EXPECT_EQ(flows,
        (Lines { R"({"kind":"submit_name","name":"Parade"})", R"({"kind":"practice"})",
            R"({"kind":"set_side","side":1})", R"({"kind":"next"})", R"({"hero":"ayla","kind":"choose_hero"})",
            R"({"kind":"lock_in"})" }));
    flows.clear();

    // Settling: the tools come SETTLE_FRAMES frames after the match's loading screen went down.
    Dict ranks = match_at(0,
        Dict { { "slots",
            Array { slot("q", "a", 0, "direction", Dict { { "rankable", true } }),
                slot("r", "b", 0, "direction", Dict { { "rankable", true } }) } } });
    show(ranks, Parade::SETTLE_FRAMES);
    EXPECT_EQ(parade->step(), Step::Load);
    EXPECT_TRUE(flows.empty());
    show(ranks);
    EXPECT_EQ(flows,
        (Lines { R"({"at":"","kind":"use_tool","on":"","tool":"max_level"})",
            R"({"at":"","kind":"use_tool","on":"on","tool":"cooldowns_off"})",
            R"({"at":"","kind":"use_tool","on":"on","tool":"undying"})" }));
    flows.clear();

    // Ranks every 150 ms, R before Q, then the approach once nothing is rankable.
    show(ranks, 8);
    // Eight frames are 133.3 ms and the ninth makes 150.003. Both slots can be ranked, but a turn
    // raises one slot.
    EXPECT_TRUE(flows.empty());
    show(ranks);
    EXPECT_EQ(flows, (Lines { R"({"kind":"rank_up","slot":"r"})" }));
    show(match_at(0), 8);
    EXPECT_EQ(parade->step(), Step::Setup);
    show(match_at(0));
    EXPECT_EQ(parade->step(), Step::Approach);
    EXPECT_EQ(flows.size(), 1u);
}

TEST_F(ParadeTest, CastsEveryKeyOfARoundAndLeaves)
{
    start({ "parade_heroes=ayla", "parade_rounds=1", "parade_gap_ms=100" });
    walk_in();
    native->forget_calls();
    show(match_at(0));
    auto const* order = native->last("press");
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(json(order->args.get(0)), R"("order")");
    EXPECT_EQ(json(order->args.get(1)), "[7500.0,0.0]") << "2.5 m before bors, not the nearer nexus";

    native->answer("choice_arc", Dict {});
    to_the_press();
    double const wall = wall_now();
    Lines const q_press = slot_calls();
    ASSERT_EQ(q_press.size(), 2u);
    // Both calls are made on the same frame, but the down is stamped 50 ms before the up, so the
    // core is told of a 50 ms tap. Both aim at bors himself, not at the spot.
    EXPECT_EQ(q_press[0], fmt::format(R"(["q","down","keys",[10000.0,0.0],{}])", engine::json::write(wall - 50.0)));
    EXPECT_EQ(q_press[1], fmt::format(R"(["q","up","keys",[10000.0,0.0],{}])", engine::json::write(wall)));
    EXPECT_EQ(parade->step(), Step::Cast);

    // The bolt's effects live for a while, then are gone for 250 ms: the line, then W and E are skipped.
    Dict const casting = match_at(7400, Dict { { "casts", Array { Dict { { "unit", 1 } } } } });
    show(casting, 5);
    // Fifteen empty frames span fourteen steps, 233 ms, counted from the first of them. The
    // sixteenth, shown after the check, makes 250.005 ms and ends the watch, hence cast_n = 5 + 15
    // + 1 = 21.
    show(match_at(7400), 15);
    EXPECT_EQ(parade->lines(), 0);
    show(match_at(7400));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_TRUE(said[1].starts_with("parade: r=1 hero=ayla key=Q ability=ayla_bolt at=4200 quiet_n=10 "
                                    "quiet_mean_ms=16.67 cast_n=21 "))
        << said[1];
    EXPECT_TRUE(said[1].ends_with(" slow=0 fx=1")) << said[1];
    show(match_at(7400), static_cast<int>(Parade::QUIET_FRAMES) * 2);
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(said[2], "parade: skip r=1 hero=ayla key=W why=no_ability");
    EXPECT_EQ(said[3], "parade: skip r=1 hero=ayla key=E why=not_learned");

    // R is held down: no up press until its effects were seen and are gone.
    native->forget_calls();
    show(match_at(7400), static_cast<int>(Parade::QUIET_FRAMES));
    EXPECT_EQ(slot_calls().size(), 1u);
    ASSERT_EQ(parade->step(), Step::Cast);
    show(casting, 3);
    EXPECT_EQ(slot_calls().size(), 1u);
    // One frame without effects is enough to let go of the key, while the watch still needs its
    // 250 ms: this frame and the fifteen after it.
    show(match_at(7400));
    EXPECT_EQ(slot_calls().size(), 2u);
    EXPECT_TRUE(slot_calls()[1].starts_with(R"(["r","up","keys",[10000.0,0.0],)"));
    show(match_at(7400), 15);
    EXPECT_EQ(parade->step(), Step::Leave);
    EXPECT_EQ(flows.back(), R"({"kind":"back_to_lobby"})");

    show(screen("home"));
    EXPECT_EQ(said.back(), "parade: done");
    EXPECT_FALSE(quit);
    show(screen("home"));
    EXPECT_EQ(quit, 0);
}

TEST_F(ParadeTest, WaitsOutEachLimit)
{
    // A targeted ability without a foe waits for gap + 8 s, then is cast all the same, toward the far spawn.
    native->answer("map", Dict { { "bases", Array { Dict { { "spawn", Array { 2500, 0 } } } } } });
    start({ "parade_heroes=ayla", "parade_rounds=1", "parade_gap_ms=100" });
    walk_in();
    Dict const alone { { "units", Array { unit(1, 1, "ayla", 0) } },
        { "slots", Array { slot("q", "ayla_mark", 1, "target") } } };
    // The division rounds down to the last frame before the limit: 30,000,000 / 16,667 gives 1799
    // frames, 29.98 s, and one more makes 30.0006 s. The waits below work alike, with 485 frames
    // for 8.1 s and 89 for 1.5 s.
    show(match_at(0, alone), static_cast<int>(Parade::WALK_MS * 1000 / FRAME_US));
    EXPECT_EQ(parade->step(), Step::Approach);
    show(match_at(0, alone));
    ASSERT_EQ(parade->step(), Step::Quiet) << "no foe: the approach ends after 30 s";
    native->forget_calls();
    show(match_at(0, alone), static_cast<int>((100 + Parade::QUIET_EXTRA_MS) * 1000 / FRAME_US));
    EXPECT_TRUE(slot_calls().empty());
    show(match_at(0, alone));
    ASSERT_EQ(slot_calls().size(), 2u);
    EXPECT_TRUE(slot_calls()[0].starts_with(R"(["q","down","keys",[2500.0,0.0],)")) << slot_calls()[0];

    // Nothing seen: the watch ends after 1.5 s.
    show(match_at(0, alone), static_cast<int>(Parade::BARE_MS * 1000 / FRAME_US));
    EXPECT_EQ(parade->lines(), 0);
    show(match_at(0, alone));
    EXPECT_EQ(parade->lines(), 1);
    EXPECT_TRUE(said.back().ends_with(" fx=0")) << said.back();
}

TEST_F(ParadeTest, WalksBackWhenItDriftsAndRecasts)
{
    start({ "parade_heroes=ayla", "parade_rounds=1", "parade_gap_ms=100" });
    walk_in();
    show(match_at(0));
    show(match_at(7400));
    ASSERT_EQ(parade->step(), Step::Quiet);
    // The spot is at 7500, so 5800 is 1700 off, beyond the 1500 allowed, and 6600 is 900 off.
    show(match_at(5800));
    EXPECT_EQ(parade->step(), Step::Approach) << "more than 1.5 m from the spot";
    show(match_at(6600));
    EXPECT_EQ(parade->step(), Step::Quiet) << "within 1.5 m and standing";

    // A dash with a recast left is pressed again every 800 ms while its effects last, at most four times.
    Dict const dash { { "slots", Array { slot("q", "ayla_dash", 1, "point", Dict { { "recast_left", 1 } }) } } };
    // Copies of a Dict share their contents. Without deep_copy the `casts` set here would show up
    // in `dash` too, and effects would seem to run before the press.
    Dict dashing = dash.deep_copy();
    dashing.set("casts", Array { Dict { { "unit", 1 } } });
    show(match_at(6600, dash), static_cast<int>(Parade::QUIET_FRAMES));
    ASSERT_EQ(parade->step(), Step::Cast);
    native->forget_calls();
    show(match_at(6600, dashing), 47);
    EXPECT_EQ(slot_calls().size(), 0u);
    show(match_at(6600, dashing));
    EXPECT_EQ(slot_calls().size(), 2u);
    // Time for five more recasts, of which three happen: with the first that makes RECASTS pairs
    // of calls.
    show(match_at(6600, dashing), 48 * 5);
    EXPECT_EQ(slot_calls().size(), 2u * Parade::RECASTS);
}

TEST_F(ParadeTest, SkipsAHeroWithoutAMatchAndSaysWhenNothingWasMeasured)
{
    start({ "parade_heroes=ayla" });
    show(screen("guest"), static_cast<int>(Parade::MATCH_MS * 1000 / FRAME_US));
    EXPECT_EQ(parade->step(), Step::Walk);
    show(screen("guest"));
    EXPECT_EQ(said,
        (Lines { "parade: 1 heroes, 3 rounds, gap 1500 ms, seed 923", "parade: skip r=0 hero=ayla key=- why=no_match",
            "parade: no cast was measured for any of the 1 heroes; see the skip lines", "parade: done" }));
    show(screen("guest"));
    EXPECT_EQ(quit, 0);
}

TEST_F(ParadeTest, NoHeroEndsAtTheFirstFrame)
{
    native->answer("picks", Array {});
    start({});
    EXPECT_EQ(said, (Lines { "parade: 0 heroes, 3 rounds, gap 1500 ms, seed 923", "parade: done" }));
    // `shown` is still an empty Dict here, and the parade does not quit before it has been given a
    // frame.
    tree.step();
    EXPECT_FALSE(quit) << "no frame yet";
    show(screen("guest"));
    EXPECT_EQ(quit, 0);
}

TEST_F(ParadeTest, TracesEachStepOnce)
{
    start({ "parade_heroes=ayla", "parade_trace" });
    show(screen("guest"), 3);
    show(match_at(0), 2);
    // Three guest frames and two match frames give one line per step. Without units `me` and `foe`
    // are dashes; in the match the foe is bors, not the nexus.
    EXPECT_EQ(said,
        (Lines { "parade: 1 heroes, 3 rounds, gap 1500 ms, seed 923",
            "parade: trace step=WALK t=0 ended=false me=- foe=- live=0",
            "parade: trace step=LOAD t=4200 ended=false me=(0,0) foe=(10000,0) live=0" }));
}
