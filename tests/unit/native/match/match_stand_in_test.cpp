// The match scene stand-in answers the whole match scene contract from the frames it is handed.

#include "native/match/match_stand_in.h"

#include "engine/os/class_registry.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

using native::match::MatchStandIn;

namespace {

// Builds a match frame around the given units. The player's id is written as a real number, 2.0,
// and the two casts are empty maps, which is enough for them to be counted.
engine::Dict frame_of(engine::Array units, bool ended = false)
{
    return engine::Dict {
        { "screen", "match" },
        { "me", 2.0 },
        { "ended", ended },
        { "units", std::move(units) },
        { "casts", engine::Array { engine::Dict {}, engine::Dict {} } },
        { "map", engine::Dict { { "id", "yinyang" } } },
    };
}

// Unit 1 is alive and walking; unit 2, the player's in frame_of, is not alive. The tests read
// their expected clips and the camera's place from these two.
engine::Array two_units()
{
    return engine::Array {
        engine::Dict { { "id", 1.0 }, { "character", "ayla" }, { "alive", true }, { "walking", true }, { "x", 10.0 },
            { "y", 20.0 } },
        engine::Dict { { "id", 2.0 }, { "character", "bors" }, { "alive", false }, { "x", 30.0 }, { "y", 40.0 } },
    };
}

// Makes the scene by its class name through a registry, the way a scene is made without knowing
// its type, and hands it to the tree.
class StandIn : public ::testing::Test {
protected:
    StandIn()
    {
        engine::ClassRegistry registry;
        native::match::register_classes(registry);
        auto made = registry.make<engine::Node>(native::match::CLASS_NAME);
        // The bare pointer is taken before the ownership moves into the tree on the next line. It
        // is null if the class was not registered or is of another type, which the first test
        // checks.
        match = dynamic_cast<MatchStandIn*>(made.get());
        tree.root().add_child(std::move(made));
    }

    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    MatchStandIn* match { nullptr };
};

}

TEST_F(StandIn, HasTheGroupsAndChildrenTheAppAndTheHarnessesReach)
{
    ASSERT_NE(match, nullptr);
    // The parts are reached by group through the tree, so each group must have a member as soon as
    // the scene is added.
    for (auto group : { native::groups::HUD, native::groups::CHOREO, native::groups::FOG, native::groups::SOUND })
        EXPECT_NE(tree.first_in_group(group), nullptr) << group;
    // Being in the group is not enough: whoever looks a part up casts it to its type, so the types
    // are checked as well.
    EXPECT_NE(dynamic_cast<native::MatchHud*>(tree.first_in_group(native::groups::HUD)), nullptr);
    EXPECT_NE(dynamic_cast<native::MatchChoreo*>(tree.first_in_group(native::groups::CHOREO)), nullptr);
    EXPECT_NE(dynamic_cast<native::MatchFog*>(tree.first_in_group(native::groups::FOG)), nullptr);
    EXPECT_NE(dynamic_cast<native::MatchSound*>(tree.first_in_group(native::groups::SOUND)), nullptr);
    EXPECT_NE(dynamic_cast<native::MatchArena*>(match->find_child(native::MatchScene::ARENA)), nullptr);
    EXPECT_NE(match->units(), nullptr);
    EXPECT_NE(match->hud(), nullptr);
    EXPECT_TRUE(dynamic_cast<native::MatchFog*>(tree.first_in_group(native::groups::FOG))->costs().has_value());
}

TEST_F(StandIn, WarmsUpForTwoMatchFramesAfterTheShaderPassAndDropsItsLoadingScreen)
{
    auto* warm = dynamic_cast<native::MatchWarm*>(match->find_child(native::MatchScene::WARM));
    auto* loading = dynamic_cast<native::MatchLoading*>(match->find_child(native::MatchScene::LOADING));
    ASSERT_NE(warm, nullptr);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->up());
    // Starts the pass with a map name and a hosted flag, both of which can be read back. No frame
    // has been shown yet, so the whole warm-up is still ahead.
    match->start_shader_pass("yinyang_mid", true);
    EXPECT_EQ(match->shader_map(), "yinyang_mid");
    EXPECT_TRUE(match->shader_hosted());
    EXPECT_TRUE(warm->busy());
    match->show_frame(engine::Dict { { "screen", "home" } }, 1.0);
    EXPECT_TRUE(warm->busy()) << "only match frames warm it";
    // The first match frame takes the loading screen down, but the warm-up needs one more. The
    // home frame before it did not count.
    match->show_frame(frame_of(two_units()), 2.0);
    EXPECT_TRUE(warm->busy());
    EXPECT_FALSE(loading->up());
    match->show_frame(frame_of(two_units()), 3.0);
    EXPECT_FALSE(warm->busy());
}

TEST_F(StandIn, ReadsLooksCameraEffectsAndTheEndPanelFromTheFrame)
{
    // The frame is marked as ended, which is what brings up the end panel checked further down.
    match->show_frame(frame_of(two_units(), true), 5.0);
    EXPECT_TRUE(match->visible());
    // The looks are keyed by the id as text, so 1.0 becomes "1". A walking unit shows walk, and
    // one that is not alive shows fallen.
    EXPECT_EQ(match->units()->dump_looks(),
        (engine::Dict {
            { "1", engine::Dict { { "model", "ayla" }, { "clip", "walk" }, { "clip_t", 0.0 }, { "moment", "" } } },
            { "2", engine::Dict { { "model", "bors" }, { "clip", "fallen" }, { "clip_t", 0.0 }, { "moment", "" } } },
        }));
    EXPECT_EQ(match->camera_state(), (engine::Dict { { "x", 30 }, { "y", 40 } })) << "on the player's unit";
    // The arena's state is worked out from the frame passed in here, not from the one shown
    // before.
    EXPECT_EQ(match->arena_state(frame_of(two_units())), (engine::Dict { { "map", "yinyang" }, { "units", 2 } }));
    auto* choreo = dynamic_cast<native::MatchChoreo*>(tree.first_in_group(native::groups::CHOREO));
    // One live picture for each entry in the frame's casts, even though both entries are empty.
    EXPECT_EQ(choreo->pictures()->live(), 2);
    auto* hud = dynamic_cast<native::MatchHud*>(tree.first_in_group(native::groups::HUD));
    EXPECT_TRUE(hud->visible());
    EXPECT_TRUE(hud->shows_end_panel());
    EXPECT_FALSE(hud->fingers_only());

    // A frame of another screen hides the scene and the HUD, and the end panel goes with them.
    match->show_frame(engine::Dict { { "screen", "home" } }, 6.0);
    EXPECT_FALSE(match->visible());
    EXPECT_FALSE(hud->visible());
    EXPECT_FALSE(hud->shows_end_panel());
}

TEST_F(StandIn, LooksFollowTheLastMatchFrameWhetherOrNotTheOneBeforeWasAsked)
{
    auto look = [](std::string_view model, std::string_view clip) {
        return engine::Dict { { "model", model }, { "clip", clip }, { "clip_t", 0.0 }, { "moment", "" } };
    };
    // This frame's looks are asked for at once, while those of the next frame are not. The result
    // has to be the same as if every frame had been asked about.
    match->show_frame(frame_of(two_units()), 1.0);
    engine::Dict const first = match->units()->dump_looks();
    EXPECT_EQ(first.size(), 2U);

    // Unasked in between: the later frame is the one that counts.
    match->show_frame(frame_of(engine::Array { engine::Dict { { "id", 7 }, { "character", "ayla" } } }), 2.0);
    // Id 3 comes twice: first as ayla, alive, then as cato with no alive field, which reads as
    // fallen. The later look replaces the earlier one, and id 7 from the frame before is gone.
    match->show_frame(frame_of(engine::Array {
                          engine::Dict { { "id", 3 }, { "character", "ayla" }, { "alive", true } },
                          engine::Dict { { "id", 4 }, { "character", "bors" }, { "alive", true }, { "walking", true } },
                          engine::Dict { { "id", 3 }, { "character", "cato" } },
                      }),
        3.0);
    engine::Dict const looks = match->units()->dump_looks();
    EXPECT_EQ(looks, (engine::Dict { { "3", look("cato", "fallen") }, { "4", look("bors", "walk") } }))
        << "a repeated id keeps its first place and the last look";
    // The order is checked apart from the contents: 3 stays ahead of 4 although its look was
    // written last.
    EXPECT_EQ(looks.keys(), (std::vector<std::string> { "3", "4" }));
    EXPECT_EQ(first.size(), 2U) << "a dump handed out is not rewritten by later frames";

    // Leaving the match hides the scene but does not clear the looks, so a late dump still
    // answers.
    match->show_frame(engine::Dict { { "screen", "home" } }, 4.0);
    EXPECT_EQ(match->units()->dump_looks(), looks) << "off the match the last match frame's looks stay";
}

TEST_F(StandIn, TheCursorAimsWhileTheFrameAims)
{
    // The aim map in the frame switches the cursor to aiming and hands on its kind. The carried
    // count is a real in the frame and comes out as the whole number 1.
    auto state = match->cursor_state(
        engine::Dict { { "screen", "match" }, { "aim", engine::Dict { { "kind", "target" }, { "carried", 1.0 } } } },
        {});
    EXPECT_EQ(state.get("aim"), engine::Value(true));
    EXPECT_EQ(state.get("aim_kind"), engine::Value("target"));
    EXPECT_EQ(state.get("carried"), engine::Value(1));
    // A match frame without an aim turns the cursor to the ground instead.
    EXPECT_EQ(match->cursor_state(engine::Dict { { "screen", "match" } }, {}).get("ground"), engine::Value(true));
}
