/*
 * Checks that a bone attachment under a skeleton takes its bone's global pose when the tree steps,
 * and that follow() reports false when the bone or the skeleton is not there.
 */
#include "engine/scene3d/bone_attachment3d.h"

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene3d/skeleton3d.h"

#include <gtest/gtest.h>

namespace {

using engine::Transform3D;

TEST(BoneAttachment3D, FollowsItsBoneUnderASkeleton)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto& skeleton = tree.root().add_child(std::make_unique<engine::Skeleton3D>("Skeleton"));
    int const hips = skeleton.add_bone("hips", -1, Transform3D::translation({ 0, 1, 0 }));
    int const hand = skeleton.add_bone("hand", hips, Transform3D::translation({ 0.5, 0, 0 }));
    auto& attached = skeleton.add_child(std::make_unique<engine::BoneAttachment3D>("Role_hand"));
    attached.set_bone_name("hand");

    skeleton.set_bone_pose(hand, Transform3D::translation({ 0.5, 0.25, 0 }));
    tree.step();
    // The hips' offset plus the hand's new pose: (0, 1, 0) + (0.5, 0.25, 0).
    EXPECT_EQ(attached.transform().origin, glm::dvec3(0.5, 1.25, 0));

    // An unknown bone keeps the last transform instead of resetting it.
    attached.set_bone_name("tail");
    EXPECT_FALSE(attached.follow());
    EXPECT_EQ(attached.transform().origin, glm::dvec3(0.5, 1.25, 0));

    engine::BoneAttachment3D loose;
    loose.set_bone_name("hand");
    EXPECT_FALSE(loose.follow());
}

}
