/*
 * Exercises engine textures: conversion to and from images, shared pixels, point and row sampling,
 * gradients and the scaling of packed words. Pixels are 32-bit words with alpha in the top byte,
 * then red, green and blue, held premultiplied, while images and colours are straight. Expected
 * values are worked out by hand or by small scalar models here, mix_words and row_sample, which
 * the engine's results must match bit for bit. Tests on images and gradients allow a rounding
 * tolerance instead.
 */
#include "engine/draw/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using engine::Color;
using engine::Gradient;
using engine::GradientShape;
using engine::Image;
using engine::Texture;

namespace {

// The default tolerance is one 8-bit step, as a colour that went through a texture has been
// rounded to bytes.
void expect_color(Color got, Color want, double tolerance = 1.0 / 255.0)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
}

}

// Going in, a channel is scaled by alpha: 200 * 128 / 255 gives 100. Coming back, 100 * 255 / 128
// gives 199, so a half-transparent pixel returns only nearly the same, while an opaque one returns
// exactly.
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
    // The darker the channel, the more a rounding step weighs after dividing by alpha, hence the
    // wider margin.
    EXPECT_NEAR(half[2], 50, 2);
    EXPECT_EQ(half[3], 128);
}

// Copying a Texture copies a handle, so even a resize through one shows through the other. A
// default-made handle tests false and samples as transparent rather than failing.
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
    // Green with zero alpha: premultiplied it is all zeros, so its green cannot reach a neighbour.
    image.set_pixel(1, 0, Color { 0, 1, 0, 0 });
    Texture texture = Texture::from_image(image, "edge");
    // Texel centres, clamped edges, and half way between: red at half alpha, no green.
    expect_color(texture.sample({ 0.25, 0.5 }), { 1, 0, 0, 1 });
    // A two-texel row has its centres at 0.25 and 0.75; left of the first centre the edge texel is
    // held.
    expect_color(texture.sample({ -3.0, 0.5 }), { 1, 0, 0, 1 });
    // Premultiplied, the even mix is red 0.5 with alpha 0.5, and dividing by alpha gives full red
    // again. Mixing straight colours would give half red and half green.
    expect_color(texture.sample({ 0.5, 0.5 }), { 1, 0, 0, 0.5 });
    // 0.7 * 2 = 1.4 falls in texel 1, whose green was lost on the way in, so even the unfiltered
    // sample is all zeros.
    expect_color(texture.sample({ 0.7, 0.5 }, engine::Filter::Nearest), { 0, 0, 0, 0 });
}

// Gradients blend straight colours, unlike texture sampling: half way from opaque red to clear
// blue, at 0.4, is half of each at half alpha. Outside the stops the end colours hold, and a
// gradient with no stops is transparent.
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
        // Far finer than 1/255, so a blend rounded to bytes would fail here.
        expect_color(ramp.at(c.at), c.want, 1e-12);
    }
    EXPECT_EQ(Gradient {}.at(0.5), engine::colors::TRANSPARENT);
}

// The two points are fractions of the texture: from the centre to the right edge is 0.5 of 128, a
// radius of 64 pixels. Each pixel takes the gradient at its own centre, hence the half-pixel
// offsets in the expected values.
TEST(Texture, RadialGradientRunsFromTheCentreToTheRightEdge)
{
    Gradient ramp { { { 0.0, Color { 1, 1, 1, 1 } }, { 1.0, Color { 1, 1, 1, 0 } } } };
    Texture sprite = gradient_texture(ramp, 128, 128, GradientShape::Radial, { 0.5, 0.5 }, { 1.0, 0.5 }, "hole");
    ASSERT_EQ(sprite.width(), 128);
    Image image = sprite.image();
    // Pixel 64's centre lies half a pixel from the centre; the last pixel of the row half a pixel short of 1.
    EXPECT_NEAR(image.at(64, 64)[3], 255 * (1 - std::hypot(0.5, 0.5) / 64), 1);
    EXPECT_NEAR(image.at(127, 64)[3], 255 * (1 - std::hypot(63.5, 0.5) / 64), 1);
    // The corner lies about 89.8 pixels out, 1.4 radii, where the last stop's zero alpha holds.
    EXPECT_EQ(image.at(0, 0)[3], 0);

    Gradient bar { { { 0.0, Color { 0, 0, 0, 1 } }, { 1.0, Color { 1, 1, 1, 1 } } } };
    Texture streak = gradient_texture(bar, 128, 16, GradientShape::Linear, { 0, 0 }, { 1, 0 }, "streak");
    // Pixel 0 is sampled at 0.5 / 128, and 255 times that rounds to 1; pixel 127 is sampled at
    // 127.5 / 128, which gives 254. The rows differ because a horizontal gradient must not depend
    // on y.
    EXPECT_EQ(streak.image().at(0, 8)[0], 1);
    EXPECT_EQ(streak.image().at(127, 3)[0], 254);
}

namespace {

// Mixes two words channel by channel with t from 0 to 256, where 256 gives b unchanged. The sum is
// at most 255 * 256, so the shifted result fits its byte and cannot spill into the next channel.
// Fractions are cut: 10 and 21 at t = 128 give 15.
std::uint32_t mix_words(std::uint32_t a, std::uint32_t b, std::uint32_t t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t const ca = (a >> shift) & 0xff;
        std::uint32_t const cb = (b >> shift) & 0xff;
        out |= ((ca * (256 - t) + cb * t) >> 8) << shift;
    }
    return out;
}

// One sample along a row as a GPU's 8-bit filter takes it: the two rows mixed, then the two columns, x in 16.16.
std::uint32_t row_sample(Texture const& texture, double fx, double fy, double dx, int i)
{
    int const w = texture.width();
    int const h = texture.height();
    auto px = texture.pixels();
    // Held to one row beyond either edge before the cast to int. There both row indices clamp to
    // the same edge row, so the weight no longer matters.
    double const y = std::clamp(fy, -1.0, static_cast<double>(h));
    // Floor, not a plain cast: -0.5 must give row -1 with weight 128, whereas truncation would
    // give row 0 and a negative fraction.
    int const y0 = static_cast<int>(std::floor(y));
    auto const ty = static_cast<std::uint32_t>((y - y0) * 256.0);
    auto row = [&](int r) { return static_cast<std::size_t>(std::clamp(r, 0, h - 1)) * w; };
    // The step is rounded to 16.16 once and then multiplied, so its rounding error grows along the
    // row just as it does for a sampler that keeps adding the step.
    std::int64_t const at = std::llround(fx * 65536.0) + i * std::llround(dx * 65536.0);
    // At the upper bound the fraction is 0 and xb stays on the last column, so no texel past the
    // row is read.
    std::int64_t const x = std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(w - 1) << 16);
    int const xa = static_cast<int>(x >> 16);
    int const xb = std::min(xa + 1, w - 1);
    // The top 8 of the 16 fraction bits: x = 1.5 is 98304, giving column 1 and weight 128.
    auto const tx = static_cast<std::uint32_t>((x >> 8) & 0xff);
    // Each mix cuts fractions, so mixing columns before rows could differ by a step and break the
    // exact comparison.
    std::uint32_t const left = mix_words(px[row(y0) + xa], px[row(y0 + 1) + xa], ty);
    std::uint32_t const right = mix_words(px[row(y0) + xb], px[row(y0 + 1) + xb], ty);
    return mix_words(left, right, tx);
}

}

TEST(Texture, RowSamplesAreTheFilteredMixOfTheirFourTexels)
{
    Texture texture = Texture::make(37, 9, "noise");
    std::uint32_t seed = 12345;
    for (auto& word : texture.pixels()) {
        // Unsigned arithmetic wraps by definition, so the noise is the same on each run.
        seed = seed * 1664525u + 1013904223u;
        std::uint32_t const a = seed >> 24;
        // Premultiplied: no channel above the alpha.
        word = (a << 24) | (((seed >> 16) & 0xff) * a / 255 << 16) | (((seed >> 8) & 0xff) * a / 255 << 8)
            | ((seed & 0xff) * a / 255);
    }
    // u, v and du are fractions of the texture; du is the step between samples, so 1.0 / 37 moves
    // one texel.
    struct Case {
        char const* what;
        double u, v, du;
        int count;
    };
    Case const cases[] = {
        { "one to one", 0.0, 0.5, 1.0 / 37, 37 },
        { "enlarged", 0.1, 0.3, 0.2 / 37, 120 },
        { "shrunk by 1.5", 0.0, 0.7, 1.5 / 37, 24 },
        { "shrunk far", 0.0, 0.2, 6.0 / 37, 6 },
        { "backwards", 1.0, 0.45, -0.9 / 37, 40 },
        { "off both edges", -0.3, 1.2, 0.05, 40 },
        { "up to the last column", 0.5, 0.0, 1.0 / 37, 30 },
        { "one sample", 0.99, 0.99, 0.0, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> got(static_cast<std::size_t>(c.count));
        // The step has no vertical part, so the samples share one v. In the expected call, u * 37
        // - 0.5 turns a fraction into a position where whole numbers are texel centres.
        texture.sample_row({ c.u, c.v }, { c.du, 0.0 }, c.count, got.data());
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(
                got[static_cast<std::size_t>(i)], row_sample(texture, c.u * 37 - 0.5, c.v * 9 - 0.5, c.du * 37, i))
                << "sample " << i;
    }
}

// A band is a view of its parent's rows: band row 0 is row 2 of the whole, and writes show both
// ways. Unlike a copied handle, resizing the band gives it pixels of its own.
TEST(Texture, RowsShareTheirPixelsUntilResized)
{
    Texture whole = Texture::make(4, 6, "whole");
    Texture band = whole.rows(2, 3);
    ASSERT_EQ(band.width(), 4);
    ASSERT_EQ(band.height(), 3);
    band.pixels()[0] = 0xff0000ffu;
    EXPECT_EQ(whole.pixels()[2 * 4], 0xff0000ffu);
    whole.pixels()[4 * 4 + 3] = 0x80808080u;
    EXPECT_EQ(band.pixels()[2 * 4 + 3], 0x80808080u);
    // Held to the rows there are.
    EXPECT_EQ(whole.rows(5, 4).height(), 1);
    // A start past the last row gives an empty band instead of failing.
    EXPECT_EQ(whole.rows(7, 1).height(), 0);
    band.resize(2, 2);
    band.pixels()[0] = 1;
    EXPECT_EQ(whole.pixels()[2 * 4], 0xff0000ffu);
}

TEST(Texture, ScaledWordsTakeEveryChannelTimesTheirWeight)
{
    // Each channel times k/256, cut down, whatever the word's place among its neighbours: runs of 1 to 9 words
    // cover the four-at-a-time path and the words left after it.
    auto scaled = [](std::uint32_t word, std::uint32_t k) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((word >> shift) & 0xffu) * k) >> 8) << shift;
        return out;
    };
    std::uint32_t seed = 777;
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
        std::vector<std::uint32_t> weights(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The first word has each channel at 255, where a carry into a neighbouring channel
            // would show.
            words[static_cast<std::size_t>(i)] = i == 0 ? 0xffffffffu : seed;
            // The ends of the range among them: nothing left, and the word as it is.
            weights[static_cast<std::size_t>(i)] = i == 1 ? 0u : i == 2 ? 256u : (seed >> 7) % 257u;
        }
        // Scaling works in place, so words is kept untouched as the source for the expected
        // values.
        std::vector<std::uint32_t> each = words;
        engine::scale_each(each.data(), weights.data(), n);
        // 256 leaves a word as it is, 255 does not: 255 * 255 >> 8 is 254. With 1 even a full
        // channel drops to 0.
        for (std::uint32_t k : { 0u, 1u, 128u, 255u, 256u }) {
            std::vector<std::uint32_t> all = words;
            engine::scale_words(all.data(), n, k);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(all[static_cast<std::size_t>(i)], scaled(words[static_cast<std::size_t>(i)], k)) << i;
        }
        for (int i = 0; i < n; ++i) {
            auto const at = static_cast<std::size_t>(i);
            ASSERT_EQ(each[at], scaled(words[at], weights[at])) << i;
        }
    }
}
