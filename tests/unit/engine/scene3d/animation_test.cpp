/*
 * Checks animation clips: tracks are added under a path and a kind, keys are put on them by track
 * index, and values are then sampled at any time. Sampling depends on the track's interpolation
 * and, for rotations, on the direction of the turn.
 */
#include "engine/scene3d/animation.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace {

using engine::Animation;
using Kind = Animation::TrackKind;

TEST(Animation, TracksAreFoundByPathAndKind)
{
    Animation clip;
    int const position = clip.add_track(Kind::Position3D, "Skeleton:hand");
    int const rotation = clip.add_track(Kind::Rotation3D, "Skeleton:hand");
    // Two tracks share this path, so only the kind tells them apart.
    EXPECT_EQ(clip.find_track("Skeleton:hand", Kind::Position3D), position);
    EXPECT_EQ(clip.find_track("Skeleton:hand", Kind::Rotation3D), rotation);
    EXPECT_EQ(clip.find_track("Skeleton:hand", Kind::Scale3D), -1);
    EXPECT_EQ(clip.find_track("Skeleton:foot", Kind::Position3D), -1);

    // Keys go only to a track of their kind.
    EXPECT_FALSE(clip.add_scale_key(position, 0, glm::dvec3(1)));
    // No track has index 5, and the all-zero quaternion below has no length and so describes no
    // rotation. Both keys are refused with false.
    EXPECT_FALSE(clip.add_position_key(5, 0, glm::dvec3(1)));
    EXPECT_FALSE(clip.add_rotation_key(rotation, 0, glm::dquat(0, 0, 0, 0)));
    // The refused keys must not have been stored, so the track is still empty here.
    EXPECT_FALSE(clip.position_at(position, 0).has_value()) << "a track without keys has no value";
    EXPECT_FALSE(clip.rotation_at(position, 0).has_value()) << "another kind";

    EXPECT_NE(Animation().id(), Animation().id());
}

TEST(Animation, ValuesFollowTheTracksInterpolation)
{
    Animation clip;
    int const linear = clip.add_track(Kind::Position3D, "a");
    int const step = clip.add_track(Kind::Scale3D, "a", Animation::Interpolation::Step);
    // Keys out of order are kept in time order; a second key at one time replaces the first.
    clip.add_position_key(linear, 1.0, { 10, 0, 0 });
    clip.add_position_key(linear, 0.0, { 0, 0, 0 });
    clip.add_position_key(linear, 1.0, { 20, 0, 0 });
    clip.add_scale_key(step, 0.0, glm::dvec3(1));
    clip.add_scale_key(step, 1.0, glm::dvec3(3));

    struct Case {
        double time;
        double linear_x;
        double step_x;
    };
    // Times before the first key or after the last give that key's value. Between them the linear
    // track gives 20 * 0.25 = 5 and 20 * 0.999 = 19.98, using the replaced key of 20 and not 10.
    // The stepped track holds 1 until time 1.0 is reached.
    Case const cases[] = {
        { -1.0, 0, 1 },
        { 0.0, 0, 1 },
        { 0.25, 5, 1 },
        { 0.999, 19.98, 1 },
        { 1.0, 20, 3 },
        { 9.0, 20, 3 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(clip.position_at(linear, c.time)->x, c.linear_x, 1e-9);
        EXPECT_EQ(clip.scale_at(step, c.time)->x, c.step_x);
    }
}

TEST(Animation, RotationsTurnByTheShorterArc)
{
    Animation clip;
    int const track = clip.add_track(Kind::Rotation3D, "a");
    glm::dvec3 const z(0, 0, 1);
    clip.add_rotation_key(track, 0, glm::angleAxis(0.0, z));
    // The same turn as +90 degrees, written the long way round.
    clip.add_rotation_key(track, 1, -glm::angleAxis(glm::half_pi<double>(), z));
    auto const half = *clip.rotation_at(track, 0.5);
    // Turning the x axis by 45 degrees gives (cos 45, sin 45), which checks the direction as well
    // as the size of the turn.
    glm::dvec3 const x = half * glm::dvec3(1, 0, 0);
    EXPECT_NEAR(x.x, std::cos(glm::quarter_pi<double>()), 1e-9);
    EXPECT_NEAR(x.y, std::sin(glm::quarter_pi<double>()), 1e-9);
}

}
