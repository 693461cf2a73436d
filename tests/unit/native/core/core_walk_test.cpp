// The Core node with the stand-in core and the house carried in process: a player's walk from the guest screen
// into a match frame with units, and home again.

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "native/core/core_stand_in.h"
#include "src/core/core.h"
#include "tests/fakes/house_link.h"
#include "tests/fakes/lobby_walk.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreWalk, FromGuestIntoAMatchOnTheHouseAndHome)
{
    engine::ManualClock clock(1'000'000);
    engine::SceneTree tree(clock);
    auto& core
        = tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
    tavik::test::HouseLink link(core, clock);
    core.net = &link;

    auto walked = tavik::test::walk_into_a_match_and_home(
        tree, core,
        [&] {
            clock.advance_us(16'667);
            link.poll();
        },
        600);

    EXPECT_EQ(walked.seen,
        (std::vector<std::string> {
            "guest/", "connecting/", "home/", "page/opponents", "page/pick_hero", "queueing/", "match/", "home/" }));
    EXPECT_GE(walked.most_units, 4U) << "the player, a bot and the two nexus";
    EXPECT_FALSE(walked.on_match_link);
    EXPECT_TRUE(walked.home_again);
    EXPECT_FALSE(link.house().is_open()) << "leaving the match closed it";
}

}
