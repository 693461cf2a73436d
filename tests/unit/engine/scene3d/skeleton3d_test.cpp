/*
 * Checks how a skeleton accepts bones and combines their poses. Bones are known by index, and a
 * parent must already exist when its child is added, so parents have lower indices than their
 * children. Rest and pose are kept apart: posing a bone leaves its rest alone.
 */
#include "engine/scene3d/skeleton3d.h"

#include <gtest/gtest.h>

namespace {

using engine::Transform3D;

TEST(Skeleton3D, AddsBonesUnderBonesBeforeThem)
{
    engine::Skeleton3D skeleton("Skeleton");
    EXPECT_EQ(skeleton.add_bone("hips", -1, Transform3D::translation({ 0, 1, 0 })), 0);
    EXPECT_EQ(skeleton.add_bone("spine", 0, {}), 1);

    struct Case {
        std::string name;
        int parent;
    };
    // Two bones exist, so the next index would be 2: parent 2 would be the bone itself, and -2 is
    // below the -1 that marks a root. Empty and duplicate names are refused, as are names holding
    // ":" or "/".
    Case const refused[] = {
        { "", -1 },
        { "hips", -1 },
        { "arm:l", 1 },
        { "arm/l", 1 },
        { "ahead", 2 },
        { "below", -2 },
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skeleton.add_bone(c.name, c.parent, {}), -1);
    }
    // Refused bones take up no index.
    EXPECT_EQ(skeleton.bone_count(), 2);
    EXPECT_EQ(skeleton.find_bone("spine"), 1);
    EXPECT_EQ(skeleton.find_bone("Spine"), -1);
    EXPECT_EQ(skeleton.bone_parent(1), 0);
    EXPECT_EQ(skeleton.bone_name(1), "spine");

    // Out of range reads as nothing.
    EXPECT_EQ(skeleton.bone_name(2), "");
    EXPECT_EQ(skeleton.bone_parent(-1), -1);
    EXPECT_EQ(skeleton.bone_global_pose(7), Transform3D::identity());
}

TEST(Skeleton3D, AGlobalPoseIsTheChainOfPoses)
{
    engine::Skeleton3D skeleton;
    int const hips = skeleton.add_bone("hips", -1, Transform3D::translation({ 0, 1, 0 }));
    int const spine = skeleton.add_bone("spine", hips, Transform3D::translation({ 0, 0.5, 0 }));
    int const head = skeleton.add_bone("head", spine, Transform3D::translation({ 0, 0.25, 0 }));
    // The heights add up along the chain: 1 + 0.5 + 0.25 = 1.75.
    EXPECT_EQ(skeleton.bone_global_pose(head).origin, glm::dvec3(0, 1.75, 0));

    // The pose moves the bone and what hangs from it; the rest stays.
    skeleton.set_bone_pose(spine, Transform3D::translation({ 1, 0.5, 0 }));
    EXPECT_EQ(skeleton.bone_global_pose(head).origin, glm::dvec3(1, 1.75, 0));
    EXPECT_EQ(skeleton.bone_global_pose(hips).origin, glm::dvec3(0, 1, 0));
    EXPECT_EQ(skeleton.bone_rest(spine).origin, glm::dvec3(0, 0.5, 0));
    skeleton.reset_poses();
    EXPECT_EQ(skeleton.bone_pose(spine), skeleton.bone_rest(spine));
}

}
