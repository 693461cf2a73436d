// The match stand-in under a person's input: the window's clicks and keys become the core's input calls, the
// HUD's buttons ask for their own, and nothing gets through behind the menu, after the end or off the match.

#include "native/match/match_stand_in.h"

#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "tests/fakes/match_frames.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

using engine::Dict;
using engine::InputEvent;
using engine::Vec2;
using native::Lines;
using native::Point;
using native::match::Hud;
using native::match::MatchStandIn;

namespace {

// The core as the match scene sees it: every call written down as one text.
class CallLog final : public engine::Node, public native::InputCalls {
public:
    // The node carries the name held in NODE, and like any other node it is owned by the tree once
    // added.
    CallLog()
        : Node(std::string(NODE))
    {
    }

    // The ground point is rounded to whole map units, so the expected texts need no decimals. The
    // Wall argument is left unnamed and out of the text, so no test here checks the time handed to
    // the core.
    Lines press(std::string const& action, Point ground, std::int64_t under, Wall) override
    {
        return note(fmt::format("press {} {:.0f},{:.0f} {}", action, ground.x, ground.y, under));
    }
    Lines slot(std::string const& slot_word, std::string const& edge, std::string const& device, Point ground,
        Wall) override
    {
        return note(fmt::format("slot {} {} {} {:.0f},{:.0f}", slot_word, edge, device, ground.x, ground.y));
    }
    Lines stick(std::int64_t x, std::int64_t y, Wall) override { return note(fmt::format("stick {},{}", x, y)); }
    Lines attack(bool on, Wall) override { return note(fmt::format("attack {}", on)); }
    Lines choose(std::string const& word, Wall) override { return note("choose " + word); }
    // The fourth number is dropped from the text, so the tests compare only the direction and the
    // tilt.
    Lines aim_along(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t, Wall) override
    {
        return note(fmt::format("aim_along {},{} {}", x, y, tilt));
    }
    Lines attack_aim(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t, Wall) override
    {
        return note(fmt::format("attack_aim {},{} {}", x, y, tilt));
    }
    // The input is logged as JSON text and compared as text, so the order of its keys counts: kind
    // comes before slot in the rank-up call.
    engine::Array flow(Dict const& input, Wall) override
    {
        note("flow " + engine::json::write(input));
        return {};
    }

    // Hands over the calls so far and leaves an empty list in their place, so each expectation
    // sees only what happened since the last take.
    std::vector<std::string> take() { return std::exchange(m_calls, {}); }

private:
    // Every override ends here. The empty Lines it returns lets the ones that answer with Lines
    // log and reply in one statement.
    Lines note(std::string call)
    {
        m_calls.push_back(std::move(call));
        return {};
    }

    std::vector<std::string> m_calls;
};

// A page host that counts how often it is asked to go on to the result. Joining the SHELL_HOST
// group in the constructor is what lets it be found once it is in the tree.
class Hold final : public engine::Node, public native::ResultHold {
public:
    Hold()
        : Node("ShellHost")
    {
        add_to_group(std::string(native::groups::SHELL_HOST));
    }
    void continue_to_result() override { ++continued; }
    int continued { 0 };
};

using Calls = std::vector<std::string>;

// Puts the call log and the match side by side under the root and shows one match frame, so each
// test starts on the match screen with an empty menu state. Input goes in through the renderer, as
// it would from a window, and what reaches the core is read back with calls->take().
class Playing : public ::testing::Test {
protected:
    Playing()
    {
        // The tree owns both nodes; the fixture keeps bare pointers, which hold only while the
        // nodes stay in the tree.
        calls = &tree.root().add_child(std::make_unique<CallLog>());
        match = &tree.root().add_child(std::make_unique<MatchStandIn>());
        frame = tavik::test::match_frame(6, false);
        // Slot q is ready and marked rankable at rank 1 of 5, while w is cooling and has no such
        // mark. The rank button test leans on this difference.
        frame.set("slots",
            engine::Array {
                Dict { { "slot", "q" }, { "state", "ready" }, { "rank", 1 }, { "max_rank", 5 }, { "rankable", true } },
                Dict { { "slot", "w" }, { "state", "cooling" }, { "rank", 1 }, { "cooldown", 4000 },
                    { "cooldown_now", 1000 } },
            });
        show(frame);
    }

    // Every frame is shown at the same time, 10.0, and the tree is stepped after it so that the
    // nodes have settled before input is pushed.
    void show(Dict const& shown)
    {
        match->show_frame(shown, 10.0);
        tree.step();
    }

    // Uses the view's own fit, so the tests speak in map units and need not know where the 640 by
    // 360 canvas puts them.
    Vec2 at(Vec2 map) const { return match->view().fit().to_canvas(map); }
    // The index counts places in the picture from 0 and is not a unit id: unit_at(1) is the unit
    // with id 2.
    Vec2 unit_at(std::size_t index) const { return at(match->view().picture().units[index].at); }

    // Pushes a press and then a release at the same spot. Button 1 is the default.
    void click(Vec2 where, int button = 1)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseButton;
        e.position = where;
        e.button = button;
        e.pressed = true;
        renderer.push_input(e);
        e.pressed = false;
        renderer.push_input(e);
    }
    void move_to(Vec2 where)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseMotion;
        e.position = where;
        renderer.push_input(e);
    }
    // The repeat flag stands for a key the system sends again while it is held down.
    void key(std::string name, bool down, bool repeat = false)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.pressed = down;
        e.key = std::move(name);
        e.repeat = repeat;
        renderer.push_input(e);
    }
    void tap(std::string const& name)
    {
        key(name, true);
        key(name, false);
    }
    // Clicks the middle of the button on the canvas instead of calling it, so the click is also
    // tested for not reaching the map below. A failed ASSERT leaves only this helper; the test
    // that called it runs on.
    void press_button(std::string_view name)
    {
        engine::Button* button = match->hud_node().button(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->is_visible_in_tree()) << name;
        click(match->hud_node().on_canvas(*button).center());
    }

    // The order of these members matters: the tree refers to the clock and the renderer to the
    // tree, and members are destroyed in reverse order.
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    engine::Renderer renderer { tree, std::make_unique<engine::RecordingCanvas>(640, 360) };
    CallLog* calls { nullptr };
    MatchStandIn* match { nullptr };
    Dict frame;
};

}

TEST_F(Playing, AClickOrdersAtTheGroundOrTheUnitUnderThePointer)
{
    // Unit 1 is the player's at (-14000, -1250); unit 2 a foe.
    click(at({ 2000, 3000 }));
    // Button 3 orders just as button 1 does, and the last number of the press becomes the unit's
    // id, 2, where bare ground gives -1.
    click(unit_at(1), 3);
    click({ 2, 2 });
    auto const foe = match->view().picture().units[1];
    EXPECT_EQ(calls->take(),
        (Calls {
            "press order 2000,3000 -1",
            fmt::format("press order {:.0f},{:.0f} 2", foe.at.x, foe.at.y),
        })) << "nothing off the map";
    // The middle button and the wheel order nothing.
    click(at({ 0, 0 }), 2);
    InputEvent wheel;
    wheel.kind = InputEvent::Kind::MouseWheel;
    wheel.position = at({ 0, 0 });
    renderer.push_input(wheel);
    EXPECT_TRUE(calls->take().empty());
}

TEST_F(Playing, AnAbilityKeyAimsWhileHeldAndCastsAtThePointer)
{
    // The pointer is placed before the key goes down, because the slot call carries the ground
    // under it. The player's unit is at (-14000, -1250), so this spot lies 4000,0 from it, which
    // is the first aim.
    move_to(at({ -10000, -1250 }));
    key("Q", true);
    // A repeat of the held key must not start the slot a second time.
    key("Q", true, true);
    // Moving while the key is held sends a new aim: from -14000,-1250 to -14000,2750 is 0,4000.
    move_to(at({ -14000, 2750 }));
    key("W", true); // one slot at a time
    key("W", false);
    // The release reports the pointer's present place, not the one where the key went down.
    key("Q", false);
    EXPECT_EQ(calls->take(),
        (Calls { "slot q down keys -10000,-1250", "aim_along 4000,0 0", "aim_along 0,4000 0",
            "slot q up keys -14000,2750" }));
    EXPECT_TRUE(match->controls().held_slot().empty());
}

TEST_F(Playing, SpaceHoldsTheAttackAndArrowsPushTheStick)
{
    // This is 1000,0 from the player's unit, and the attack aim is sent right after the attack
    // begins. The next place, 1000 below in y, gives 0,-1000.
    move_to(at({ -13000, -1250 }));
    key("Space", true);
    move_to(at({ -14000, -2250 }));
    key("Space", false);
    key("Right", true);
    // Two arrows together keep the stick's length at 100000: each part is 100000 divided by the
    // root of 2, or 70711. Up is negative y.
    key("Up", true);
    key("Right", false);
    key("Up", false);
    // A second release with no arrow held changes nothing, so no second "stick 0,0" follows.
    key("Up", false);
    EXPECT_EQ(calls->take(),
        (Calls { "attack true", "attack_aim 1000,0 0", "attack_aim 0,-1000 0", "attack false", "stick 100000,0",
            "stick 70711,-70711", "stick 0,-100000", "stick 0,0" }));
}

TEST_F(Playing, TheChoiceArcTakesItsPickFromItsKeysAndButtons)
{
    tap("1");
    EXPECT_TRUE(calls->take().empty()) << "no arc open";
    Dict arced = frame;
    // Three choices are offered, and the keys count them from 1: key 2 picks stone, while key 4
    // has no choice to pick and sends nothing.
    arced.set("choice_arc",
        Dict { { "slot", "e" }, { "arc_open", true },
            { "choices",
                engine::Array { Dict { { "choice", "swift" } }, Dict { { "choice", "stone" } },
                    Dict { { "choice", "flame" } } } } });
    show(arced);
    tap("2");
    tap("4");
    press_button("Choice3");
    EXPECT_FALSE(match->hud_node().button("Choice4")->visible());
    EXPECT_EQ(calls->take(), (Calls { "choose stone", "choose flame" })) << "a button's click orders nothing";
}

TEST_F(Playing, TheRankButtonShowsOverASlotThatCanTakeARank)
{
    EXPECT_FALSE(match->hud_node().button("RankW")->visible());
    press_button("RankQ");
    EXPECT_EQ(calls->take(), (Calls { R"(flow {"kind":"rank_up","slot":"q"})" }));
}

TEST_F(Playing, EscapeOpensTheLeaveMenuBehindWhichTheMatchTakesNoOrders)
{
    key("Right", true);
    key("Space", true);
    key("Q", true);
    // Throws away the calls made by pressing the three keys, so the next expectation holds only
    // what Escape itself causes.
    calls->take();
    tap("Escape");
    EXPECT_TRUE(match->hud_node().menu_open());
    // The attack ends before the stick is centred, in that order. Slot q gets no up call, so
    // opening the menu does not cast it.
    EXPECT_EQ(calls->take(), (Calls { "attack false", "stick 0,0" })) << "what was held is let go; the slot dropped";
    click(at({ 0, 0 }));
    tap("E");
    tap("Space");
    // The slot was already dropped when the menu opened, so letting go of its key now sends
    // nothing.
    key("Q", false);
    EXPECT_TRUE(calls->take().empty());

    // Staying closes the menu without a call to the core; leaving closes it too, but sends one
    // flow call first.
    press_button("Stay");
    EXPECT_FALSE(match->hud_node().menu_open());
    tap("Escape");
    press_button("Leave");
    EXPECT_EQ(calls->take(), (Calls { R"(flow {"kind":"back_to_lobby"})" }));
    EXPECT_FALSE(match->hud_node().menu_open());

    // A moment's staging opens the same menu through the leave button.
    auto* leave = dynamic_cast<native::MatchRegion*>(match->hud_node().region("LeaveButton"));
    ASSERT_NE(leave, nullptr);
    // The region's toggle answers true here, with the menu shut before the call.
    EXPECT_TRUE(leave->toggle_menu());
    show(frame);
    EXPECT_TRUE(match->hud_node().button("Leave")->visible());
}

TEST_F(Playing, TheEndPanelsDavamEndsThePagesHoldOrWithoutAPageLeavesTheMatch)
{
    Dict ended = frame;
    ended.set("ended", true);
    // The player is on team 1, so a win for team 2 reads as lost.
    ended.set("winner", 2);
    show(ended);
    EXPECT_TRUE(match->hud_node().shows_end_panel());
    EXPECT_EQ(match->hud_node().picture().result, native::match::HudPicture::Result::Lost);
    click(at({ 0, 0 }));
    tap("Q");
    tap("Escape");
    EXPECT_FALSE(match->hud_node().menu_open());
    EXPECT_TRUE(calls->take().empty()) << "an ended match takes no orders";

    // No page host is in the tree yet, so Return asks the core itself to go back to the lobby.
    tap("Return");
    EXPECT_EQ(calls->take(), (Calls { R"(flow {"kind":"back_to_lobby"})" }));

    // With a host in its group, the same end panel calls the host once and leaves the core alone.
    auto& hold = tree.root().add_child(std::make_unique<Hold>());
    press_button("Davam");
    EXPECT_EQ(hold.continued, 1);
    EXPECT_TRUE(calls->take().empty()) << "the page's host walks home itself";
}

TEST_F(Playing, NothingIsOrderedOffTheMatchScreenOrWithoutACore)
{
    show(Dict { { "screen", "home" } });
    click(at({ 0, 0 }));
    tap("Q");
    tap("Escape");
    tap("Right");
    EXPECT_TRUE(calls->take().empty());
    EXPECT_FALSE(match->hud_node().menu_open());

    show(frame);
    // The log leaves the tree here, so calls must not be used after this line. The click and the
    // tap that follow have no expectation: they only have to run through without a core.
    tree.root().remove_child(*calls);
    tree.step();
    click(at({ 0, 0 }));
    tap("Q");
}

TEST(HudPicture, ReadsTheHeroesTheSlotsTheArcAndTheResult)
{
    Dict frame = tavik::test::match_frame(3, false);
    // Slot q has 3000 of 4000 left, which is 3.0 seconds and a share of 0.75. Slot r names no rank
    // and so counts as not learned. The plain text is no map and is skipped, leaving two slots.
    frame.set("slots",
        engine::Array { Dict { { "slot", "q" }, { "name", "Sling" }, { "state", "cooling" }, { "rank", 2 },
                            { "max_rank", 5 }, { "cooldown", 4000 }, { "cooldown_now", 3000 } },
            Dict { { "slot", "r" }, { "cooldown_now", 500 } }, engine::Value("not a slot") });
    auto const picture = native::match::HudPicture::of(frame);
    ASSERT_EQ(picture.heroes.size(), 3u);
    EXPECT_TRUE(picture.heroes[0].mine);
    // mine() points into the picture's own list of heroes, so the picture must outlive the
    // pointer.
    EXPECT_EQ(picture.mine(), &picture.heroes[0]);
    EXPECT_EQ(picture.heroes[1].team, 2);
    ASSERT_EQ(picture.slots.size(), 2u);
    EXPECT_DOUBLE_EQ(picture.slots[0].cooling_s, 3.0);
    EXPECT_DOUBLE_EQ(picture.slots[0].cooling_share, 0.75);
    EXPECT_DOUBLE_EQ(picture.slots[1].cooling_share, 1.0) << "no cooldown given: all of it left";
    EXPECT_FALSE(picture.slots[1].learned());
    EXPECT_TRUE(picture.choices.empty());
    EXPECT_EQ(picture.result, native::match::HudPicture::Result::Playing);

    // The winner is a team and me is a unit id. Winner 0 is a draw, and id 99 belongs to no hero
    // in the frame, so it shares no team with the winner and reads as lost.
    struct Case {
        std::int64_t winner;
        std::int64_t me;
        native::match::HudPicture::Result result;
    };
    using Result = native::match::HudPicture::Result;
    for (auto const& c : { Case { 1, 1, Result::Won }, Case { 2, 1, Result::Lost }, Case { 0, 1, Result::Drawn },
             Case { 1, 99, Result::Lost } }) {
        frame.set("ended", true);
        frame.set("winner", c.winner);
        frame.set("me", c.me);
        EXPECT_EQ(native::match::HudPicture::of(frame).result, c.result) << c.winner << " " << c.me;
    }
}
