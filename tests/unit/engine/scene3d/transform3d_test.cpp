#include "engine/scene3d/transform3d.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace {

using engine::Transform3D;

constexpr double HALF_PI = glm::half_pi<double>();

glm::dquat about_z(double angle)
{
    return glm::angleAxis(angle, glm::dvec3(0, 0, 1));
}

TEST(Transform3D, AProductAppliesItsRightSideFirst)
{
    // Turn a quarter about z, then move by (10, 0, 0): (1, 0, 0) goes to (0, 1, 0), then to (10, 1, 0).
    Transform3D const turn = Transform3D::from_parts({}, about_z(HALF_PI), glm::dvec3(1));
    Transform3D const move = Transform3D::translation({ 10, 0, 0 });
    glm::dvec3 const moved_after = (move * turn).xform({ 1, 0, 0 });
    EXPECT_NEAR(moved_after.x, 10, 1e-12);
    EXPECT_NEAR(moved_after.y, 1, 1e-12);
    // The other way round the move is turned too: (11, 0, 0) turns to (0, 11, 0).
    glm::dvec3 const turned_after = (turn * move).xform({ 1, 0, 0 });
    EXPECT_NEAR(turned_after.x, 0, 1e-12);
    EXPECT_NEAR(turned_after.y, 11, 1e-12);
}

TEST(Transform3D, ScaleRunsAlongTheOwnAxes)
{
    // Scale 2 along the own x, then a quarter turn: the own x axis points along y, twice as long.
    Transform3D const t = Transform3D::from_parts({ 1, 2, 3 }, about_z(HALF_PI), { 2, 1, 1 });
    glm::dvec3 const x = t.xform({ 1, 0, 0 }) - t.origin;
    EXPECT_NEAR(x.x, 0, 1e-12);
    EXPECT_NEAR(x.y, 2, 1e-12);
    glm::dvec3 const y = t.xform({ 0, 1, 0 }) - t.origin;
    EXPECT_NEAR(y.x, -1, 1e-12);
    EXPECT_NEAR(y.y, 0, 1e-12);
}

TEST(Transform3D, PartsGiveTheTransformBack)
{
    struct Case {
        char const* what;
        glm::dvec3 position;
        glm::dquat rotation;
        glm::dvec3 scale;
    };
    Case const cases[] = {
        { "identity", {}, { 1, 0, 0, 0 }, glm::dvec3(1) },
        { "turned and moved", { 1, -2, 3 }, about_z(0.7), glm::dvec3(1) },
        { "turned with a scale that is not uniform", { 0, 1, 0 },
            glm::angleAxis(1.1, glm::normalize(glm::dvec3(1, 2, 3))), { 0.5, 2, 3 } },
        { "mirrored", {}, about_z(0.3), { -1, -2, -0.5 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Transform3D const t = Transform3D::from_parts(c.position, c.rotation, c.scale);
        auto const parts = t.parts();
        EXPECT_TRUE(engine::is_equal_approx(Transform3D::from_parts(parts.position, parts.rotation, parts.scale), t));
        EXPECT_NEAR(glm::length(parts.rotation), 1, 1e-12);
    }

    // The scale of a plain (not mirrored) transform comes back as given.
    auto const parts = Transform3D::from_parts({}, about_z(0.4), { 0.5, 2, 3 }).parts();
    EXPECT_NEAR(parts.scale.x, 0.5, 1e-12);
    EXPECT_NEAR(parts.scale.z, 3, 1e-12);

    // A flattened axis leaves no rotation to find, and no division by zero.
    auto const flat = Transform3D::from_parts({}, about_z(0.4), { 1, 0, 1 }).parts();
    EXPECT_EQ(flat.scale.y, 0);
    EXPECT_EQ(flat.rotation, glm::dquat(1, 0, 0, 0));
}

}
