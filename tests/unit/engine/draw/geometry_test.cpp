/*
 * Checks the 2D geometry and colour helpers against values worked out by hand. Results that pass
 * through floating-point steps go through expect_near. Exact comparison is kept for values that
 * must be identical, such as the identity transform or a circle's two end points.
 */
#include "engine/draw/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using engine::Rect;
using engine::Transform2D;
using engine::Vec2;

namespace {

void expect_near(Vec2 a, Vec2 b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

}

TEST(Geometry, TransformsComposeRightToLeftAndInvert)
{
    Transform2D move = Transform2D::translation({ 10, 20 });
    Transform2D turn = Transform2D::rotation(std::numbers::pi / 2);
    Transform2D grow = Transform2D::scaling({ 2, 3 });
    // Turning takes +x towards +y (clockwise on screen).
    expect_near(turn.apply({ 1, 0 }), { 0, 1 });
    // Scale first, then turn, then move.
    Transform2D all = move * turn * grow;
    // The scale gives (2, 3), the quarter turn (-3, 2) and the move (7, 22).
    expect_near(all.apply({ 1, 1 }), { 10 - 3, 20 + 2 });
    expect_near(all.inverse().apply(all.apply({ 4, -7 })), { 4, -7 });
    // A vector has no place, so the move is left out: (1, 0) grows to (2, 0) and turns to (0, 2).
    expect_near(all.apply_vector({ 1, 0 }), { 0, 2 });
    // A flattening map has no inverse and gives the identity.
    EXPECT_EQ(Transform2D::scaling({ 0, 1 }).inverse(), Transform2D {});
}

TEST(Geometry, CoverRectKeepsTheAspectAndCentres)
{
    struct Case {
        Vec2 picture;
        Vec2 area;
        Rect want;
    };
    // The larger of the two ratios wins: 100 x 50 into 300 x 300 takes 6, not 3, giving 600 x 300
    // shifted left by (300 - 600) / 2.
    Case const cases[] = {
        { { 100, 50 }, { 300, 300 }, { { -150, 0 }, { 600, 300 } } },
        { { 50, 100 }, { 300, 300 }, { { 0, -150 }, { 300, 600 } } },
        { { 1920, 1080 }, { 1280, 720 }, { { 0, 0 }, { 1280, 720 } } },
        { { 0, 50 }, { 300, 300 }, {} },
    };
    for (auto const& c : cases) {
        Rect got = engine::cover_rect(c.picture, c.area);
        expect_near(got.position, c.want.position);
        expect_near(got.size, c.want.size);
    }
}

TEST(Geometry, CirclePointsCloseOnTheirStart)
{
    auto points = engine::circle_points({ 5, 5 }, 2, 128);
    ASSERT_EQ(points.size(), 129u);
    EXPECT_EQ(points.front(), points.back());
    expect_near(points[0], { 7, 5 });
    // Point 32 of 128 is a quarter turn on.
    expect_near(points[32], { 5, 7 });
    for (Vec2 p : points)
        EXPECT_NEAR((p - Vec2 { 5, 5 }).length(), 2.0, 1e-9);
}

TEST(Geometry, ColorsBlendChannelByChannel)
{
    auto mid = engine::Color::lerp({ 1, 0, 0, 1 }, { 0, 0, 1, 0 }, 0.25);
    EXPECT_DOUBLE_EQ(mid.r, 0.75);
    EXPECT_DOUBLE_EQ(mid.b, 0.25);
    EXPECT_DOUBLE_EQ(mid.a, 0.75);
    EXPECT_EQ(engine::Color::rgb8(255, 0, 0, 128).a, 128 / 255.0);
}
