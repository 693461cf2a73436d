/*
 * Draws small scenes on a RasterCanvas and checks the pixels that land in its target. A scene
 * opens with begin_frame, which clears the picture and resets the transform, sets its state,
 * draws, and closes with end_frame. Simple scenes are compared with hand-worked colours, and rich
 * ones with golden pictures. Where the canvas can reach the same result in two ways, as with
 * shaders by run, bands or pictures copied texel for texel, both are drawn and compared, exactly
 * or within one or two levels.
 */
#include "engine/draw/raster_canvas.h"

#include "tests/fakes/image_compare.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

using engine::Blend;
using engine::BoxStyle;
using engine::Color;
using engine::Font;
using engine::Fragment;
using engine::Gradient;
using engine::Material;
using engine::RasterCanvas;
using engine::Rect;
using engine::Shader;
using engine::ShaderParams;
using engine::TextStyle;
using engine::Texture;
using engine::Transform2D;
using engine::Vec2;

namespace {

// Channels from 0 to 255 as they stand in the target, so colour is still multiplied by alpha. They
// are signed so that differences can be taken without wrapping.
struct Rgba {
    int r, g, b, a;
    friend bool operator==(Rgba const&, Rgba const&) = default;
};

// Lives in the same namespace as Rgba, which is how the test library finds it when it prints a
// failed comparison.
std::ostream& operator<<(std::ostream& out, Rgba const& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba at(RasterCanvas const& canvas, int x, int y)
{
    // Rows follow one another without gaps, and each word holds alpha in its top byte, then red,
    // green and blue. The place is not checked, so callers must stay inside the canvas.
    std::uint32_t w = canvas.target().pixels()[static_cast<std::size_t>(y) * canvas.width() + x];
    return { int((w >> 16) & 0xff), int((w >> 8) & 0xff), int(w & 0xff), int(w >> 24) };
}

// One level of slack by default, because halves such as 0.5 * 255 = 127.5 may round either way.
void expect_near(Rgba got, Rgba want, int tolerance = 1)
{
    EXPECT_NEAR(got.r, want.r, tolerance) << got;
    EXPECT_NEAR(got.g, want.g, tolerance) << got;
    EXPECT_NEAR(got.b, want.b, tolerance) << got;
    EXPECT_NEAR(got.a, want.a, tolerance) << got;
}

Font sans()
{
    return Font::fallback();
}

Gradient two_stops(Color a, Color b)
{
    return Gradient { { { 0.0, a }, { 1.0, b } } };
}

}

TEST(RasterCanvas, BlendsAndModulationLandOnThePixelsAsPremultipliedWords)
{
    struct Case {
        char const* what;
        Color under;
        Color over;
        Blend blend;
        Color modulate;
        Rgba want; // premultiplied
    };
    // Half red over blue: red 0.5 * 255 rounds to 128, blue keeps the other half, and alpha is 0.5
    // + 0.5. Added light: red 0.6 + 0.6 is held at 255, green 0.2 + 0.2 gives 102. Modulation
    // multiplies first: white becomes (1, 0.5, 1) at alpha 0.5, stored as 128, 64, 128 over black.
    Case const cases[] = {
        { "opaque over", { 0, 0, 1, 1 }, { 1, 0, 0, 1 }, Blend::Mix, engine::colors::WHITE, { 255, 0, 0, 255 } },
        { "half over", { 0, 0, 1, 1 }, { 1, 0, 0, 0.5 }, Blend::Mix, engine::colors::WHITE, { 128, 0, 128, 255 } },
        { "added light saturates", { 0.6, 0.2, 0, 1 }, { 0.6, 0.2, 0, 1 }, Blend::Add, engine::colors::WHITE,
            { 255, 102, 0, 255 } },
        { "added onto transparency", { 0, 0, 0, 0 }, { 1, 1, 1, 0.5 }, Blend::Add, engine::colors::WHITE,
            { 128, 128, 128, 128 } },
        { "modulation fades", { 0, 0, 0, 1 }, { 1, 1, 1, 1 }, Blend::Mix, { 1, 0.5, 1, 0.5 }, { 128, 64, 128, 255 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        RasterCanvas canvas(8, 8);
        canvas.begin_frame(c.under);
        canvas.set_blend(c.blend);
        canvas.set_modulate(c.modulate);
        canvas.fill_rect({ { 2, 2 }, { 4, 4 } }, c.over);
        canvas.end_frame();
        expect_near(at(canvas, 3, 3), c.want);
        // Outside the rectangle the background stays as it was.
        expect_near(at(canvas, 0, 0),
            { int(std::lround(c.under.r * c.under.a * 255)), int(std::lround(c.under.g * c.under.a * 255)),
                int(std::lround(c.under.b * c.under.a * 255)), int(std::lround(c.under.a * 255)) });
    }
}

TEST(RasterCanvas, TransformsPlaceShapesAndFrameStartResetsTheState)
{
    RasterCanvas canvas(20, 20);
    canvas.begin_frame(engine::colors::BLACK);
    canvas.set_transform(Transform2D::translation({ 10, 0 }) * Transform2D::scaling({ 2, 2 }));
    canvas.fill_rect({ { 0, 0 }, { 2, 2 } }, { 0, 1, 0, 1 });
    canvas.end_frame();
    // (0, 0)-(2, 2) scaled twice, then moved: (10, 0)-(14, 4).
    expect_near(at(canvas, 10, 0), { 0, 255, 0, 255 });
    expect_near(at(canvas, 13, 3), { 0, 255, 0, 255 });
    // The far edges are exclusive: column 13 is the last one filled, and column 14 starts exactly
    // where the rectangle ends.
    expect_near(at(canvas, 14, 2), { 0, 0, 0, 255 });
    expect_near(at(canvas, 9, 1), { 0, 0, 0, 255 });
    expect_near(at(canvas, 1, 1), { 0, 0, 0, 255 });
    // The counts can still be read after end_frame; it is the next begin_frame that sets them back
    // to zero.
    EXPECT_EQ(canvas.stats().draw_calls, 1u);

    canvas.begin_frame(engine::colors::BLACK);
    EXPECT_EQ(canvas.transform(), Transform2D {});
    EXPECT_EQ(canvas.stats().draw_calls, 0u);
}

TEST(RasterCanvas, BadNumbersDrawNothingAndTheCanvasKeepsDrawing)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    RasterCanvas canvas(10, 10);
    canvas.begin_frame(engine::colors::BLACK);
    // Each call here has one bad value: a NaN corner, a negative width, an infinite radius, a NaN
    // point in a line, a NaN text size. The whole shape is dropped, so the negative width is not
    // flipped and the line's good point leaves no dot.
    canvas.fill_rect({ { nan, 0 }, { 5, 5 } }, engine::colors::WHITE);
    canvas.fill_rect({ { 0, 0 }, { -5, 5 } }, engine::colors::WHITE);
    canvas.fill_circle({ 5, 5 }, inf, engine::colors::WHITE);
    std::vector<Vec2> line { { 0, 0 }, { nan, 3 } };
    canvas.draw_polyline(line, engine::colors::WHITE, 2.0);
    canvas.draw_text(sans(), { 0, 8 }, "x", TextStyle { .size = nan });
    // A scale of zero flattens everything to a point and cannot be inverted. Shapes and text are
    // both tried under it, then a shape under an infinite move.
    canvas.set_transform(Transform2D::scaling({ 0, 0 }));
    canvas.fill_rect({ { 0, 0 }, { 5, 5 } }, engine::colors::WHITE);
    canvas.draw_text(sans(), { 0, 8 }, "x", TextStyle {});
    canvas.set_transform(Transform2D::translation({ inf, 0 }));
    canvas.fill_rect({ { 0, 0 }, { 5, 5 } }, engine::colors::WHITE);
    canvas.set_transform({});
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(at(canvas, x, y), (Rgba { 0, 0, 0, 255 })) << x << "," << y;
    }
    // A Cairo context that has met an error ignores all later drawing. This rectangle appears only
    // if none of the bad values above got that far.
    canvas.fill_rect({ { 0, 0 }, { 5, 5 } }, engine::colors::WHITE);
    canvas.end_frame();
    EXPECT_EQ(at(canvas, 2, 2), (Rgba { 255, 255, 255, 255 }));
}

TEST(RasterCanvas, ShadersRunOverTheRectangleWithTheirNamedParameters)
{
    auto shader = std::make_shared<Shader const>(
        "ramp", std::vector<std::string> { "gain", "tint" }, [](Fragment const& f, ShaderParams const& p) {
            // A lookup by type gives a pointer, null when the parameter is not set, while number
            // takes its fall-back as an argument. The shader handles both, so it also works with a
            // bare material.
            Color const* tint = p.get<Color>("tint");
            double gain = p.number("gain", 1.0);
            return Color { f.uv.x * gain, tint ? tint->g : 0.0, f.color.b, 1.0 };
        });
    Material material(shader);
    EXPECT_TRUE(material.set("gain", 0.5));
    EXPECT_TRUE(material.set("tint", Color { 0, 1, 0, 1 }));
    // Only names the shader declared can be set. An unknown one is reported by the return value
    // and is not stored, so a misspelt parameter does not go unnoticed.
    EXPECT_FALSE(material.set("gian", 2.0));
    EXPECT_FALSE(material.params().has("gian"));

    RasterCanvas canvas(16, 4);
    canvas.begin_frame(engine::colors::BLACK);
    canvas.set_transform(Transform2D::translation({ 4, 0 }));
    canvas.draw_shaded({ { 0, 0 }, { 8, 4 } }, material, nullptr, { 1, 1, 0.4, 1 });
    canvas.end_frame();
    // Pixel 4 is the rectangle's first: uv.x = 0.5 / 8; pixel 11 its last: uv.x = 7.5 / 8.
    expect_near(at(canvas, 4, 1), { int(std::lround(0.5 / 8 * 0.5 * 255)), 255, 102, 255 });
    // uv is measured across the rectangle, not the canvas, so the move by 4 does not change it:
    // 0.9375 * 0.5 * 255 rounds to 120. Blue is the last argument's 0.4, which makes 102.
    expect_near(at(canvas, 11, 1), { int(std::lround(7.5 / 8 * 0.5 * 255)), 255, 102, 255 });
    EXPECT_EQ(at(canvas, 3, 1), (Rgba { 0, 0, 0, 255 }));
    EXPECT_EQ(at(canvas, 12, 1), (Rgba { 0, 0, 0, 255 }));
}

TEST(RasterCanvas, ShadersOfRunsShadeTheSamePixelsAsShadersOfPixels)
{
    // One program written both ways: by runs it is made once a draw and shades whole rows on several threads.
    auto colour_at = [](Vec2 uv, Vec2 local, Color base, double gain) {
        // Alpha is at most 0.8, so the background shows through and the blending is compared along
        // with the shading.
        return Color { uv.x * gain, uv.y, std::fmod(std::abs(local.x), 1.0), base.a * 0.8 };
    };
    auto by_pixels = std::make_shared<Shader const>("pixels", std::vector<std::string> { "gain" },
        [&](Fragment const& f, ShaderParams const& p) { return colour_at(f.uv, f.local, f.base, p.number("gain")); });
    // The outer function reads the parameters and returns the kernel that does the shading. The
    // kernel outlives that call, so it takes gain by value; colour_at is held by reference and has
    // to live until the drawing is done.
    auto by_runs = std::make_shared<Shader const>(
        "runs", std::vector<std::string> { "gain" }, [&](ShaderParams const& p) -> engine::RunKernel {
            double const gain = p.number("gain");
            // Fills exactly run.count words. Each position is computed from the start of the run
            // and not by repeated adding, so rounding errors do not pile up along a long row.
            return [&colour_at, gain](engine::FragmentRun const& run, std::uint32_t* out) {
                for (int i = 0; i < run.count; ++i)
                    out[i] = engine::premultiplied_word(
                        colour_at(run.uv + run.duv * i, run.local + run.dlocal * i, run.base, gain));
            };
        });
    struct Case {
        char const* what;
        Transform2D transform;
        Blend blend;
    };
    // Turning makes both uv axes change along a row, and mirroring makes the step negative. The
    // mirrored rectangle is 70 * 1.5 = 105 wide and ends at x = 100, so it starts at -5 and its
    // rows are cut at the left edge.
    Case const cases[] = {
        { "moved", Transform2D::translation({ 3.25, 7 }), Blend::Mix },
        { "turned", Transform2D::translation({ 60, 10 }) * Transform2D::rotation(0.7), Blend::Mix },
        { "turned and added", Transform2D::translation({ 60, 10 }) * Transform2D::rotation(-2.2), Blend::Add },
        { "mirrored", Transform2D::translation({ 100, 0 }) * Transform2D::scaling({ -1.5, 1.2 }), Blend::Mix },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<engine::Image> shots;
        // Each shader gets its own material and canvas, so nothing carries over. The pictures are
        // pushed in this order: pixels first, runs second.
        for (auto const& shader : { by_pixels, by_runs }) {
            Material material(shader);
            material.set("gain", 0.7);
            RasterCanvas canvas(128, 96);
            canvas.begin_frame({ 0.1, 0.2, 0.3, 1 });
            canvas.set_transform(c.transform);
            canvas.set_blend(c.blend);
            canvas.draw_shaded({ { 0, 0 }, { 70, 52 } }, material, nullptr, { 1, 1, 1, 0.9 });
            canvas.end_frame();
            shots.push_back(canvas.image());
        }
        // Runs blend 8-bit premultiplied words: a channel may round one step apart.
        auto const d = tavik::test::compare_images(shots[0], shots[1], 2);
        EXPECT_TRUE(d.same_size);
        EXPECT_EQ(d.pixels_over, 0u) << "most " << d.max_channel;
        // Two blank pictures would match as well, so one pixel must differ from the background.
        EXPECT_NE(shots[1].pixel(40, 30), Color(0.1, 0.2, 0.3, 1));
    }
}

TEST(RasterCanvas, ShadersSeeTheScreenCopiedBeforeThem)
{
    auto invert = std::make_shared<Shader const>(
        "invert", std::vector<std::string> {}, [](Fragment const& f, ShaderParams const&) {
            // The screen pointer is null until something has been copied; magenta marks that case
            // in the picture.
            if (!f.screen)
                return Color { 1, 0, 1, 1 };
            Color under = f.screen->sample(f.screen_uv, engine::Filter::Nearest);
            return Color { 1 - under.r, 1 - under.g, 1 - under.b, 1 };
        });
    RasterCanvas canvas(8, 8);
    Texture copy;
    canvas.begin_frame({ 0.2, 0.4, 0.6, 1 });
    canvas.draw_shaded({ { 0, 0 }, { 8, 4 } }, Material(invert));
    // The copy has to be taken between the two draws. The upper half is already magenta in it and
    // the lower half is still background, so the second draw inverts (0.2, 0.4, 0.6) into 204,
    // 153, 102.
    canvas.copy_screen(copy);
    canvas.draw_shaded({ { 0, 4 }, { 8, 4 } }, Material(invert));
    canvas.end_frame();
    // Before any copy the shader has no screen; after it, it sees the picture as it was.
    expect_near(at(canvas, 3, 1), { 255, 0, 255, 255 });
    expect_near(at(canvas, 3, 6), { 204, 153, 102, 255 });
    ASSERT_EQ(copy.width(), 8);
    EXPECT_EQ(copy.image().pixel(3, 1), Color::rgb8(255, 0, 255));
}

TEST(RasterCanvas, TexturesAreTintedAndMappedOntoPolygons)
{
    Texture ramp = gradient_texture(
        two_stops({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }), 16, 1, engine::GradientShape::Linear, { 0, 0 }, { 1, 0 }, "ramp");
    RasterCanvas canvas(32, 16);
    canvas.begin_frame(engine::colors::BLACK);
    // Sixteen texels over 32 columns gives two columns to each texel, and nearest sampling keeps
    // their values unmixed.
    canvas.draw_texture(ramp, { { 0, 0 }, { 32, 8 } }, {}, { 1, 0, 0, 1 }, engine::Filter::Nearest);
    // A quad whose uvs are not an affine map of its points: each triangle takes its own.
    std::vector<Vec2> quad { { 0, 8 }, { 32, 8 }, { 32, 16 }, { 0, 16 } };
    // One entry for each corner, in the same order as the points.
    std::vector<Vec2> uvs { { 0, 0.5 }, { 1, 0.5 }, { 1, 0.5 }, { 0.5, 0.5 } };
    canvas.fill_polygon(quad, engine::colors::WHITE, &ramp, uvs);
    canvas.end_frame();
    // The tint keeps only red; column 31 shows the ramp's last texel (r = 255 × 15.5 / 16).
    Rgba right = at(canvas, 31, 3);
    EXPECT_NEAR(right.r, 247, 2);
    EXPECT_EQ(right.g, 0);
    // The first texel is sampled at its centre: 255 * 0.5 / 16 is just under 8, so it is not quite
    // black.
    EXPECT_EQ(at(canvas, 0, 3).r, 8);
    // Top edge: uv.x runs 0..1; bottom edge: 0.5..1, so the lower left is brighter than the upper left.
    EXPECT_GT(at(canvas, 2, 15).g, at(canvas, 2, 8).g + 60);
}

TEST(RasterCanvas, ShapesMatchTheirGoldenPicture)
{
    RasterCanvas canvas(240, 160);
    canvas.begin_frame(Color::rgb8(24, 28, 40));
    canvas.fill_rect({ { 8, 8 }, { 60, 36 } }, Color::rgb8(200, 60, 50));
    canvas.draw_box({ { 84, 8 }, { 68, 36 } },
        BoxStyle { .fill = Color::rgb8(240, 200, 90),
            .edge = Color::rgb8(120, 40, 20),
            .edge_width = 3,
            .corner_radius = 10,
            .shadow_color = { 0, 0, 0, 0.7 },
            .shadow_size = 6,
            .shadow_offset = { 0, 4 } });
    // The radius is half the height of 36, so both ends become half circles.
    canvas.draw_box({ { 168, 8 }, { 64, 36 } },
        BoxStyle { .fill = { 1, 1, 1, 0.25 }, .edge = { 1, 1, 1, 0.9 }, .edge_width = 2, .corner_radius = 18 });
    // Three discs of light added where they overlap.
    canvas.set_blend(Blend::Add);
    // The centres lie closer together than two radii, so the discs overlap in pairs and all at
    // once. Where all three meet, red reaches 24 + 200 + 40 + 40 = 304 and is held at 255, as are
    // green and blue, which makes the middle white.
    canvas.fill_circle({ 40, 96 }, 22, Color::rgb8(200, 40, 40));
    canvas.fill_circle({ 60, 96 }, 22, Color::rgb8(40, 200, 40));
    canvas.fill_circle({ 50, 116 }, 22, Color::rgb8(40, 40, 200));
    canvas.set_blend(Blend::Mix);
    // The same zigzag smooth and hard.
    std::vector<Vec2> zig { { 96, 70 }, { 116, 100 }, { 136, 72 }, { 156, 104 } };
    canvas.draw_polyline(zig, Color::rgb8(120, 220, 255), 3.0, true);
    for (auto& p : zig)
        p.y += 40;
    // The same points, moved down by 40, so smoothing is the only other difference between the two
    // lines.
    canvas.draw_polyline(zig, Color::rgb8(120, 220, 255), 3.0, false);
    // A ring of 128 segments and a star textured with a radial gradient.
    auto ring = engine::circle_points({ 200, 80 }, 20, 128);
    canvas.draw_polyline(ring, Color::rgb8(255, 160, 70, 200), 4.0);
    Texture veil = gradient_texture(two_stops(Color::rgb8(255, 253, 245), Color::rgb8(255, 120, 40, 60)), 64, 64,
        engine::GradientShape::Radial, { 0.5, 0.5 }, { 1, 0.5 }, "veil");
    std::vector<Vec2> star;
    std::vector<Vec2> uv;
    // Ten points alternate between radius 24 and 10, starting straight up because y grows
    // downwards. Dividing by 48 and adding a half fits the star into the texture: the top point
    // (0, -24) gets uv (0.5, 0).
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double r = i % 2 == 0 ? 24.0 : 10.0;
        Vec2 offset { std::cos(angle) * r, std::sin(angle) * r };
        star.push_back(Vec2 { 200, 132 } + offset);
        uv.push_back(offset / 48.0 + Vec2 { 0.5, 0.5 });
    }
    canvas.fill_polygon(star, { 1, 1, 1, 0.9 }, &veil, uv);
    canvas.end_frame();
    // Any text that comes back is a mismatch, and the failure message prints it.
    EXPECT_EQ(tavik::test::golden_mismatch(canvas.image(), "draw_shapes", 6, 40), "");
}

TEST(RasterCanvas, TextMatchesItsGoldenPicture)
{
    // Needs this face installed at this very path; the golden picture depends on its letter
    // shapes.
    Font font = Font::load("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf").value();
    font.add_fallback(sans());
    RasterCanvas canvas(260, 150);
    canvas.begin_frame(Color::rgb8(90, 110, 140));
    canvas.draw_text(sans(), { 10, 28 }, "Plain 18", TextStyle { .size = 18 });
    canvas.draw_text(sans(), { 10, 62 }, "Outline",
        TextStyle { .size = 24,
            .color = Color::rgb8(255, 255, 191),
            .outline_size = 3,
            .outline_color = engine::colors::BLACK });
    canvas.draw_text(sans(), { 140, 62 }, "Shadow",
        TextStyle { .size = 20, .shadow_color = { 0, 0, 0, 0.8 }, .shadow_offset = { 3, 3 }, .shadow_size = 2 });
    canvas.draw_text(sans(), { 10, 100 }, "GLOW SPACED",
        TextStyle { .size = 20,
            .color = Color::rgb8(240, 212, 154),
            .letter_spacing = 6,
            .shadow_color = { 1.0, 170 / 255.0, 70 / 255.0, 0.55 },
            .shadow_size = 10 });
    // Latin from the first face, Cyrillic from its fall-back.
    canvas.draw_text(font, { 10, 136 }, "Ab Жд", TextStyle { .size = 22, .color = Color::rgb8(160, 220, 255) });
    canvas.end_frame();
    EXPECT_EQ(tavik::test::golden_mismatch(canvas.image(), "draw_text", 8, 60), "");
}

TEST(RasterCanvas, TextLooksTheSameWhereverAndWheneverItIsDrawn)
{
    TextStyle style { .size = 16, .color = Color::rgb8(255, 255, 191), .outline_size = 2 };
    auto draw = [&](RasterCanvas& canvas, Vec2 at, Transform2D const& t = {}) {
        canvas.set_transform(t);
        canvas.draw_text(sans(), at, "Hero 7", style);
    };
    RasterCanvas canvas(160, 40);
    canvas.begin_frame(engine::colors::BLACK);
    // The two copies are a whole 80 pixels apart, so the letters fall on the same fraction of a
    // pixel and the halves have to match exactly.
    draw(canvas, { 4, 24 });
    draw(canvas, { 84, 24 });
    canvas.end_frame();
    engine::Image first = canvas.image();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(first.pixel(x, y), first.pixel(x + 80, y)) << x << "," << y;
    }
    // Frames later, after the kept letters were dropped and made again, the picture is the same.
    for (int frame = 0; frame < 100; ++frame) {
        canvas.begin_frame(engine::colors::BLACK);
        canvas.end_frame();
    }
    canvas.begin_frame(engine::colors::BLACK);
    draw(canvas, { 4, 24 });
    draw(canvas, { 84, 24 });
    canvas.end_frame();
    EXPECT_EQ(canvas.image(), first);

    // Twice the scale, twice the ink across; a quarter turn stands the text upright.
    auto ink = [](engine::Image const& image) {
        // The bounds start inside out, so the first inked pixel sets all four. Only red above 128
        // counts, which skips the faint edge pixels. A picture without ink gives a negative size.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.at(x, y)[0] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return Vec2 { double(right - left + 1), double(bottom - top + 1) };
    };
    RasterCanvas big(200, 200);
    big.begin_frame(engine::colors::BLACK);
    // The text is drawn at the origin and placed by the transform, so the scale enlarges the
    // letters without also moving their start.
    draw(big, { 0, 0 }, Transform2D::translation({ 4, 40 }) * Transform2D::scaling({ 2, 2 }));
    big.end_frame();
    // The first picture holds two copies 80 pixels apart, so its bounds are one copy's width plus
    // 80.
    Vec2 one = ink(first) - Vec2 { 80, 0 };
    Vec2 two = ink(big.image());
    EXPECT_NEAR(two.x, 2 * one.x, 4);
    big.begin_frame(engine::colors::BLACK);
    draw(big, { 0, 0 }, Transform2D::translation({ 100, 10 }) * Transform2D::rotation(std::numbers::pi / 2));
    big.end_frame();
    // After the quarter turn, the length of the text runs down the picture, so width and height
    // trade places.
    Vec2 upright = ink(big.image());
    EXPECT_NEAR(upright.y, one.x, 2);
    EXPECT_NEAR(upright.x, one.y, 2);
}

namespace {

// A picture of every kind of texel: clear, opaque, and see-through of many strengths.
Texture speckled(int w, int h)
{
    Texture texture = Texture::make(w, h, "speckled");
    std::uint32_t seed = 99;
    // Unsigned arithmetic wraps, so the fixed seed gives the same texels on every run and
    // platform.
    for (auto& word : texture.pixels()) {
        seed = seed * 1664525u + 1013904223u;
        // The top three bits choose the kind: 0 to 2 clear, 3 and 4 opaque, 5 to 7 an alpha taken
        // from other bits of the seed.
        std::uint32_t const pick = seed >> 29;
        std::uint32_t const a = pick < 3 ? 0 : pick < 5 ? 255 : (seed >> 16) & 0xff;
        // Multiplying each channel by alpha keeps it no greater than alpha, as premultiplied words
        // require: 200 at alpha 128 is stored as 100.
        word = (a << 24) | (((seed >> 8) & 0xff) * a / 255 << 16) | ((seed & 0xff) * a / 255 << 8)
            | (((seed >> 20) & 0xff) * a / 255);
    }
    return texture;
}

// Leaves the frame open, so the caller draws on top and then calls end_frame itself. The
// translucent bar covers the upper 12 rows only, which puts two different backgrounds under a
// picture that reaches below it.
void paint_backdrop(RasterCanvas& canvas)
{
    canvas.begin_frame(Color { 0.2, 0.5, 0.7, 1.0 });
    canvas.fill_rect({ { 0, 0 }, { 40, 12 } }, Color { 0.9, 0.1, 0.3, 0.6 });
}

}

TEST(RasterCanvas, PicturesLandingTexelOnPixelMatchTheCompositorToTheBit)
{
    Texture const speckles = speckled(23, 17);
    // Long clear stretches across, as between a label's words.
    Texture gaps = speckled(23, 17);
    // Clears columns 3 to 19 and leaves a lone half-transparent texel at column 11 in every third
    // row. Code that skips clear stretches must still find it.
    for (int y = 0; y < 17; ++y) {
        for (int x = 3; x < 20; ++x)
            gaps.pixels()[static_cast<std::size_t>(y) * 23 + x] = x == 11 && y % 3 == 0 ? 0x80402010u : 0u;
    }
    struct Case {
        char const* what;
        Vec2 at;
        Blend blend;
        Texture const* picture;
    };
    // A picture of 23 x 17 at (-6, 20) loses six columns on the left and seven rows at the bottom
    // of the 40 x 30 canvas, so the copy has to start inside the picture and stop early.
    Case const cases[] = {
        { "over", { 3, 4 }, Blend::Mix, &speckles },
        { "added", { 5, 2 }, Blend::Add, &speckles },
        { "cut by the canvas's edges", { -6, 20 }, Blend::Mix, &speckles },
        { "clear stretches", { 2, 3 }, Blend::Mix, &gaps },
        { "clear stretches cut by the canvas's edges", { -12, 16 }, Blend::Mix, &gaps },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Texture const& picture = *c.picture;
        // The same picture through a textured polygon, which always goes through Cairo.
        RasterCanvas fast(40, 30);
        RasterCanvas cairo(40, 30);
        paint_backdrop(fast);
        paint_backdrop(cairo);
        fast.set_blend(c.blend);
        cairo.set_blend(c.blend);
        // A move by whole pixels, with a rectangle of the picture's own size, puts each texel
        // exactly on one pixel. The other canvas keeps the identity transform and gets its place
        // through the corners instead.
        fast.set_transform(Transform2D::translation(c.at));
        fast.draw_texture(picture, { { 0, 0 }, picture.size() }, {}, Color { 1, 1, 1, 1 }, engine::Filter::Nearest);
        // Clockwise from the upper left, matching the uvs one for one. The sizes repeat those
        // given to speckled and have to change with them.
        Vec2 const corners[] = { c.at, c.at + Vec2 { 23, 0 }, c.at + Vec2 { 23, 17 }, c.at + Vec2 { 0, 17 } };
        Vec2 const uvs[] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        cairo.fill_polygon(corners, Color { 1, 1, 1, 1 }, &picture, uvs);
        fast.end_frame();
        cairo.end_frame();
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(at(fast, x, y), at(cairo, x, y)) << "at " << x << ", " << y;
        }
    }
}

namespace {

// The picture drawn straight by Cairo, scaled into the rectangle at the place: what the canvas drew before it
// kept small scaled pictures.
void cairo_picture(Texture& canvas_pixels, int w, int h, Texture const& picture, Vec2 at, Vec2 size)
{
    // The surfaces made here wrap the textures' own memory and copy nothing, so both textures must
    // outlive the calls. w and h must be the target's real size, since the stride is worked out
    // from w.
    auto* data = reinterpret_cast<unsigned char*>(canvas_pixels.pixels().data());
    cairo_surface_t* target = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    // Cairo asks for a writable pointer even for a source; this surface is only read from.
    auto* texels = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.pixels().data()));
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        texels, CAIRO_FORMAT_ARGB32, picture.width(), picture.height(), picture.width() * 4);
    cairo_t* cr = cairo_create(target);
    cairo_translate(cr, at.x, at.y);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_matrix_t map;
    // A pattern's matrix leads from the drawing to the picture, so the scale is texels per pixel.
    // At 40 texels over 23.5 pixels that is about 1.7, and x = 23.5 lands on 40.
    cairo_matrix_init_scale(&map, picture.width() / size.x, picture.height() / size.y);
    cairo_pattern_set_matrix(pattern, &map);
    // Repeats the border texels outwards. Without it the filter would mix transparency into the
    // picture's edges.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0, 0, size.x, size.y);
    cairo_fill(cr);
    // Cairo counts references, so the order of these calls is free, but each object created above
    // needs its own release.
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_destroy(target);
}

}

TEST(RasterCanvas, SmallScaledPicturesKeptFromFrameToFrameDrawAsCairoDrawsThem)
{
    Texture picture = speckled(40, 30);
    Vec2 const size { 23.5, 17.25 };
    // One canvas serves all the cases, because the kept pictures under test have to survive from
    // frame to frame. The canvas compared with it is made anew for each case.
    RasterCanvas fast(48, 40);
    struct Case {
        char const* what;
        Vec2 at;
        bool change;
    };
    // The second place is the first moved by (1, 2), with the same fractions 0.25 and 0.5, so a
    // kept picture can serve again. The third has other fractions. The fourth returns to the
    // second place with one texel changed, where a stale kept picture would show.
    Case const cases[] = {
        { "first drawn", { 3.25, 4.5 }, false },
        { "kept, moved whole pixels", { 4.25, 6.5 }, false },
        { "at another place within a pixel", { 4.75, 6.125 }, false },
        { "after the picture changed", { 4.25, 6.5 }, true },
        { "shrunk", { 2.0, 3.0 }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.change)
            picture.pixels()[5] = 0xff00ff00u;
        Vec2 const drawn = std::string_view(c.what) == "shrunk" ? Vec2 { 11.0, 7.5 } : size;
        RasterCanvas cairo(48, 40);
        // Starting the frame also drops the transform left by the previous case, so the backdrop
        // lands in the same place on both canvases.
        paint_backdrop(fast);
        paint_backdrop(cairo);
        fast.set_transform(Transform2D::translation(c.at));
        fast.draw_texture(picture, { { 0, 0 }, drawn });
        fast.end_frame();
        cairo.end_frame();
        Texture reference = cairo.target();
        cairo_picture(reference, 48, 40, picture, c.at, drawn);
        // Drawn a whole number of pixels from where Cairo samples it, a channel may round one step apart.
        int off = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                Rgba const got = at(fast, x, y);
                Rgba const want = at(cairo, x, y);
                // Counts a pixel once, however many of its channels differ by more than one level.
                off += std::abs(got.r - want.r) > 1 || std::abs(got.g - want.g) > 1 || std::abs(got.b - want.b) > 1
                    || std::abs(got.a - want.a) > 1;
            }
        }
        EXPECT_EQ(off, 0);
    }
}

TEST(RasterCanvas, BandsDrawWhatOneCanvasDrawsAndStartEachFrameClear)
{
    // A sprite with mipmaps, drawn shrunk, turned and see-through, a shape across every band, and text.
    Texture sprite = engine::gradient_texture(
        Gradient { { { 0.0, Color { 1, 0.8, 0.4, 1 } }, { 1.0, Color { 0.2, 0.4, 1, 0 } } } }, 64, 64,
        engine::GradientShape::Radial, { 0.5, 0.5 }, { 1.0, 0.5 }, "sprite");
    sprite.make_mipmaps();
    // Takes the base class, so both canvases get the very same calls. The transform and blend are
    // put back before the ring and the text, which rely on the defaults.
    auto paint = [&](engine::Canvas& c) {
        c.fill_rect({ { 10, 5 }, { 200, 150 } }, Color { 0.1, 0.2, 0.3, 0.8 });
        c.set_blend(Blend::Add);
        c.draw_texture(sprite, { { 40, 20 }, { 50, 50 } }, {}, Color { 1, 1, 1, 0.6 });
        c.set_transform(Transform2D::translation({ 120, 80 }) * Transform2D::rotation(0.7));
        c.draw_texture(sprite, { { -60, -6 }, { 120, 12 } }, {}, Color { 1, 1, 1, 0.9 });
        c.set_transform({});
        c.set_blend(Blend::Mix);
        std::vector<Vec2> const ring = engine::circle_points({ 110, 90 }, 70, 128);
        c.draw_polyline(ring, Color { 1, 0.5, 0.2, 0.7 }, 6);
        c.draw_text(sans(), { 20, 170 }, "Bands", TextStyle { .size = 18 });
    };
    RasterCanvas one(240, 190);
    one.begin_frame(engine::colors::TRANSPARENT);
    paint(one);
    one.end_frame();
    RasterCanvas banded(240, 190);
    // Has to come before the frame begins, so that the whole frame is drawn in bands.
    banded.set_bands(5);
    // Fills a whole frame with opaque green first. The next frame starts transparent, so a band
    // that was not cleared would leave green behind and fail the comparison.
    banded.begin_frame(Color { 1, 0, 0, 1 });
    banded.fill_rect({ { 0, 0 }, { 240, 190 } }, Color { 0, 1, 0, 1 });
    banded.end_frame();
    banded.begin_frame(engine::colors::TRANSPARENT);
    paint(banded);
    banded.end_frame();
    // The words must be equal to the bit, so a shape crossing from one band into the next may not
    // round differently at the seam.
    auto const a = one.target().pixels();
    auto const b = banded.target().pixels();
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "pixel " << i % 240 << ", " << i / 240;
    // A frame with nothing in it is its colour all over.
    banded.begin_frame(Color { 0, 0, 1, 1 });
    banded.end_frame();
    // Split evenly, 190 rows in five bands make 38 each, so rows 37 and 38 lie on either side of
    // the first seam; 0 and 189 are the outermost rows.
    for (int y : { 0, 37, 38, 189 })
        EXPECT_EQ(at(banded, 100, y), (Rgba { 0, 0, 255, 255 }));
}

TEST(RasterCanvas, RoundLinesCoverTheRingTheirSegmentsStroke)
{
    // A closed line of many even segments is laid down as its ring: full along the middle, nothing a pixel and
    // a half past its edges, and as much ink in all as the ring's area holds, whatever the transform that keeps
    // it round, the blend, or the canvas's edge cutting it.
    struct Case {
        char const* what;
        Transform2D transform;
        Vec2 centre;
        double radius, width;
        Blend blend;
    };
    // On a transparent background Mix and Add leave the same alpha, so one expectation serves
    // both. The turned case has radius 30 and width 3 around the origin; its transform makes that
    // 60 and 6 around (100, 90).
    Case const cases[] = {
        { "plain", {}, { 100, 90 }, 60, 6, Blend::Mix },
        { "thin", {}, { 100, 90 }, 40.3, 1.2, Blend::Mix },
        { "added", {}, { 100, 90 }, 70, 9, Blend::Add },
        { "scaled and turned",
            Transform2D::translation({ 100, 90 }) * Transform2D::rotation(0.4) * Transform2D::scaling({ 2, 2 }), {}, 30,
            3, Blend::Mix },
        { "cut by the edge", {}, { 20, 30 }, 50, 5, Blend::Mix },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        RasterCanvas canvas(200, 180);
        canvas.begin_frame(engine::colors::TRANSPARENT);
        canvas.set_transform(c.transform);
        canvas.set_blend(c.blend);
        canvas.draw_polyline(engine::circle_points(c.centre, c.radius, 128), Color { 1, 1, 1, 0.5 }, c.width);
        canvas.end_frame();
        // The determinant is the factor for areas, so its root is the factor for lengths: 4 gives
        // 2. This holds only for transforms that scale evenly and do not mirror.
        double const scale = std::sqrt(c.transform.determinant());
        Vec2 const centre = c.transform.apply(c.centre);
        double const r = c.radius * scale;
        double const half = c.width * scale / 2.0;
        double ink = 0.0;
        double area = 0.0;
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 200; ++x) {
                // Measured from the middle of the pixel, where x and y name its upper left corner.
                double const d = (Vec2 { x + 0.5, y + 0.5 } - centre).length();
                int const a = at(canvas, x, y).a;
                // A fully covered pixel has alpha 0.5 * 255 = 127.5 and counts as one, so the sum
                // is the painted area in pixels, partly covered edges included.
                ink += a / 127.5;
                // Pixels near an edge are partly covered and fall into neither branch; only the
                // total checks them. For the thin line, half is 0.6 and the bound is below zero,
                // so this branch never runs and its strength rests on the total as well.
                if (std::abs(d - r) < half - 1.0) {
                    ASSERT_NEAR(a, 128, 2) << x << ", " << y;
                } else if (std::abs(d - r) > half + 1.5) {
                    ASSERT_EQ(a, 0) << x << ", " << y;
                }
                // The ring's area, cut to the canvas, by sixteen points in each pixel.
                for (int k = 0; k < 16; ++k) {
                    // A four by four grid at offsets 0.125, 0.375, 0.625 and 0.875. The integer
                    // division k / 4 picks the row. Points off the canvas are never visited, so
                    // the area is cut just as the drawing is.
                    Vec2 const point { x + (k % 4 + 0.5) / 4.0, y + (k / 4 + 0.5) / 4.0 };
                    area += std::abs((point - centre).length() - r) < half ? 1.0 / 16.0 : 0.0;
                }
            }
        }
        // The plain ring covers about 2 * pi * 60 * 6 = 2262 pixels, so the total may be about 45
        // off.
        EXPECT_NEAR(ink, area, 0.02 * area);
    }
}
