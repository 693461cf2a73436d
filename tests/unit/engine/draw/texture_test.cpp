#include "engine/draw/texture.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Color;
using engine::Gradient;
using engine::GradientShape;
using engine::Image;
using engine::Texture;

namespace {

void expect_color(Color got, Color want, double tolerance = 1.0 / 255.0)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
}

}

TEST(Texture, ImagesGoInPremultipliedAndComeBackStraight)
{
    Image image(2, 1);
    image.set_pixel(0, 0, Color::rgb8(200, 100, 50, 255));
    image.set_pixel(1, 0, Color::rgb8(200, 100, 50, 128));
    Texture texture = Texture::from_image(image, "pic");
    EXPECT_EQ(texture.pixels()[0], 0xffc86432u);
    EXPECT_EQ(texture.pixels()[1], (128u << 24) | (100u << 16) | (50u << 8) | 25u);
    Image back = texture.image();
    EXPECT_EQ(back.pixel(0, 0), image.pixel(0, 0));
    std::uint8_t const* half = back.at(1, 0);
    EXPECT_NEAR(half[0], 200, 1);
    EXPECT_NEAR(half[1], 100, 1);
    EXPECT_NEAR(half[2], 50, 2);
    EXPECT_EQ(half[3], 128);
}

TEST(Texture, HandlesShareTheirPixels)
{
    Texture a = Texture::make(2, 2, "surface");
    Texture b = a;
    a.resize(4, 3);
    EXPECT_TRUE(a.same(b));
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.pixels().size(), 12u);
    EXPECT_FALSE(Texture());
    EXPECT_EQ(Texture().sample({ 0.5, 0.5 }).a, 0.0);
}

TEST(Texture, SamplesBlendTexelsWithoutBleedingColourFromTransparentOnes)
{
    Image image(2, 1);
    image.set_pixel(0, 0, Color { 1, 0, 0, 1 });
    image.set_pixel(1, 0, Color { 0, 1, 0, 0 });
    Texture texture = Texture::from_image(image, "edge");
    // Texel centres, clamped edges, and half way between: red at half alpha, no green.
    expect_color(texture.sample({ 0.25, 0.5 }), { 1, 0, 0, 1 });
    expect_color(texture.sample({ -3.0, 0.5 }), { 1, 0, 0, 1 });
    expect_color(texture.sample({ 0.5, 0.5 }), { 1, 0, 0, 0.5 });
    expect_color(texture.sample({ 0.7, 0.5 }, engine::Filter::Nearest), { 0, 0, 0, 0 });
}

TEST(Texture, GradientsBlendLinearlyBetweenTheirStops)
{
    Gradient ramp { { { 0.2, Color { 1, 0, 0, 1 } }, { 0.6, Color { 0, 0, 1, 0 } } } };
    struct Case {
        double at;
        Color want;
    };
    Case const cases[] = {
        { -1.0, { 1, 0, 0, 1 } },
        { 0.2, { 1, 0, 0, 1 } },
        { 0.4, { 0.5, 0, 0.5, 0.5 } },
        { 0.6, { 0, 0, 1, 0 } },
        { 7.0, { 0, 0, 1, 0 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.at);
        expect_color(ramp.at(c.at), c.want, 1e-12);
    }
    EXPECT_EQ(Gradient {}.at(0.5), engine::colors::TRANSPARENT);
}

TEST(Texture, RadialGradientRunsFromTheCentreToTheRightEdge)
{
    Gradient ramp { { { 0.0, Color { 1, 1, 1, 1 } }, { 1.0, Color { 1, 1, 1, 0 } } } };
    Texture sprite = gradient_texture(ramp, 128, 128, GradientShape::Radial, { 0.5, 0.5 }, { 1.0, 0.5 }, "hole");
    ASSERT_EQ(sprite.width(), 128);
    Image image = sprite.image();
    // Pixel 64's centre lies half a pixel from the centre; the last pixel of the row half a pixel short of 1.
    EXPECT_NEAR(image.at(64, 64)[3], 255 * (1 - std::hypot(0.5, 0.5) / 64), 1);
    EXPECT_NEAR(image.at(127, 64)[3], 255 * (1 - std::hypot(63.5, 0.5) / 64), 1);
    EXPECT_EQ(image.at(0, 0)[3], 0);

    Gradient bar { { { 0.0, Color { 0, 0, 0, 1 } }, { 1.0, Color { 1, 1, 1, 1 } } } };
    Texture streak = gradient_texture(bar, 128, 16, GradientShape::Linear, { 0, 0 }, { 1, 0 }, "streak");
    EXPECT_EQ(streak.image().at(0, 8)[0], 1);
    EXPECT_EQ(streak.image().at(127, 3)[0], 254);
}
