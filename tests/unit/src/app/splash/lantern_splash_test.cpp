// The splash layer: what it builds and fits, what it sets at a time, the painters' stamps and alphas on a
// recording canvas, its pictures at four moments, and how it drives its clock and cues.

#include "src/app/splash/lantern_splash.h"

#include "engine/audio/audio.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/buses.h"
#include "src/app/splash/lantern_shaders.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavik::app {
namespace {

using L = Lantern;
using engine::Vec2;

// A cue player that keeps what it was asked and plays for a set length of real seconds, by the test's clock.
struct HeardCue final : CuePlayer {
    std::string cue;
    double* now { nullptr };
    double length { 0.5 };
    double started { -1.0 };
    double db { 0.0 };
    std::vector<std::string>* log { nullptr };

    void play(double from) override
    {
        started = *now - from;
        if (log)
            log->push_back("play " + cue);
    }
    void stop() override
    {
        if (started >= 0.0 && log)
            log->push_back("stop " + cue);
        started = -1.0;
    }
    bool playing() const override { return started >= 0.0 && *now - started < length; }
    double position() const override { return playing() ? *now - started : 0.0; }
    void set_volume_db(double v) override { db = v; }
    double volume_db() const override { return db; }
    void fade_out(double to_db, double seconds, double wait) override
    {
        if (log)
            log->push_back("fade " + cue + " " + std::to_string(to_db) + " " + std::to_string(seconds) + " after "
                + std::to_string(wait));
        db = to_db;
    }
};

class Splash : public ::testing::Test {
protected:
    // A splash on a canvas of the size, driven by hand.
    LanternSplash& show(std::unique_ptr<engine::Canvas> canvas)
    {
        renderer = std::make_unique<engine::Renderer>(tree, std::move(canvas));
        auto made = std::make_unique<LanternSplash>();
        made->resources = &content;
        made->words = "LOADING";
        made->auto_ = false;
        made->make_player = [this](std::string const& cue, std::string const&, double volume, std::string const& bus) {
            auto player = std::make_unique<HeardCue>();
            player->cue = cue;
            player->now = &now;
            player->log = &played;
            player->db = 20.0 * std::log10(volume);
            player->length = cue == "splash_bed" ? 4.4 : 0.5;
            buses.push_back(bus);
            return player;
        };
        if (before)
            before(*made);
        splash = &tree.root().add_child(std::move(made));
        return *splash;
    }

    // Real seconds pass for the cue players, then one advance.
    void advance(double dt)
    {
        now += dt;
        splash->advance(dt);
    }

    engine::Image drawn()
    {
        renderer->draw_frame();
        return renderer->viewport_image().value();
    }

    // Each 2 x 2 block of pixels averaged. The golden pictures are kept at a quarter of the size across (320 x
    // 180), which still shows every light, its place and its strength, in a sixteenth of the bytes.
    static engine::Image halved(engine::Image const& image)
    {
        engine::Image half(image.width() / 2, image.height() / 2);
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 2;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx)
                            sum += image.at(2 * x + dx, 2 * y + dy)[c];
                    }
                    half.at(x, y)[c] = static_cast<std::uint8_t>(sum / 4);
                }
            }
        }
        return half;
    }

    engine::Resources content { engine::Resources::Layers { engine::folder_layer(TAVIK_CONTENT_DIR) } };
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    std::unique_ptr<engine::Renderer> renderer;
    LanternSplash* splash { nullptr };
    std::function<void(LanternSplash&)> before;
    double now { 0.0 };
    std::vector<std::string> played;
    std::vector<std::string> buses;
};

TEST_F(Splash, PicturesAtFourMoments)
{
    show(std::make_unique<engine::RasterCanvas>(1280, 720));
    struct Moment {
        char const* name;
        double t;
        double burst;
    };
    Moment const moments[] = {
        { "splash_before_lamps", 0.3, -1.0 },
        { "splash_lamps_lit", 1.8, -1.0 },
        { "splash_flight", 2.04 + 0.2 + 0.12, 2.04 },
        { "splash_after_burst", 2.04 + 0.05, 2.04 },
    };
    for (auto const& m : moments) {
        SCOPED_TRACE(m.name);
        splash->seek(m.t, m.burst);
        engine::Image const shot = drawn();
        ASSERT_EQ(shot.width(), 1280);
        EXPECT_EQ(test::golden_mismatch(halved(halved(shot)), m.name, 6, 20), "");
    }
}

TEST_F(Splash, BuildsItsChildrenInDrawingOrderAndFitsThem)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < splash->child_count(); ++i)
        names.push_back(splash->child(i)->name());
    EXPECT_EQ(names,
        (std::vector<std::string> { "Ground", "Backdrop", "Stage", "fx", "fx_copy", "fx_view", "Words", "road_mask",
            "road_glow", "logo", "rim", "burst", "burst_copy", "burst_view", "Tap" }));
    EXPECT_EQ(splash->layer(), 128);
    ASSERT_TRUE(splash->geometry());
    EXPECT_NEAR(splash->geometry()->box.k, 0.2643, 0.0001);
    EXPECT_EQ(splash->quality(), 1.0);
    EXPECT_EQ(splash->surface("fx")->width(), 800);
    EXPECT_EQ(splash->surface("road_mask")->width(), 426);
    EXPECT_EQ(splash->surface("road_mask")->height(), 238);
    for (auto cue : L::CUES) {
        ASSERT_NE(splash->player(cue), nullptr) << cue;
        EXPECT_NEAR(splash->player(cue)->volume_db(), 20 * std::log10(0.8), 1e-9);
    }
    EXPECT_EQ(buses, std::vector<std::string>(12, "UI"));
}

TEST_F(Splash, QualityFontAndSurfacesFollowTheWindow)
{
    struct Case {
        double window;
        double css_px;
        Vec2 size;
        double q;
        double font;
    };
    Case const cases[] = {
        { 1600, 1.0, { 800, 360 }, 2.0, 10 },
        { 4000, 1.0, { 800, 360 }, 3.0, 10 },
        { 200, 1.0, { 800, 360 }, 0.5, 52 },
        { 2400, 3.0, { 800, 360 }, 3.0, 13 },
        { 1920, 1.0, { 1920, 1080 }, 1.0, 29 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.window);
        before = [&](LanternSplash& made) {
            made.visible_size = [&c] { return c.size; };
            made.window_width = [&c] { return c.window; };
            made.css_px = c.css_px;
        };
        tree.root().remove_child(show(std::make_unique<engine::RecordingCanvas>(64, 64)));
        EXPECT_DOUBLE_EQ(splash->quality(), c.q);
        EXPECT_EQ(splash->surface("burst")->width(), static_cast<int>(std::ceil(c.size.x * c.q)));
        EXPECT_EQ(splash->surface("fx")->height(), static_cast<int>(std::ceil(c.size.y * c.q)));
        EXPECT_DOUBLE_EQ(splash->words_line()->style().size, c.font);
        EXPECT_DOUBLE_EQ(splash->words_line()->style().letter_spacing, std::round(0.3 * c.font));
        EXPECT_DOUBLE_EQ(splash->words_line()->style().shadow_size, std::round(0.5 * c.font));
    }
}

TEST_F(Splash, TheWordsTakeThePackagedFontAndItsFallback)
{
    // Packaged fonts in a layer over the content: a words font without Cyrillic, and the fallback beside the
    // app's other fonts.
    test::TempDir dir;
    std::string const fonts = "/usr/share/fonts/truetype/dejavu/";
    std::filesystem::create_directories(dir / "lantern");
    std::filesystem::create_directories(dir / "assets/fonts");
    std::filesystem::copy_file(fonts + "DejaVuMathTeXGyre.ttf", dir / "lantern/BarlowCondensed-SemiBold.ttf");
    std::filesystem::copy_file(fonts + "DejaVuSans.ttf", dir / "assets/fonts/FiraSans-SemiBold.ttf");
    content.push(engine::folder_layer(dir.path()));
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    engine::Font const& font = splash->words_line()->font();
    EXPECT_EQ(font.name(), "lantern/BarlowCondensed-SemiBold.ttf");
    // Its Cyrillic comes from the packaged fallback, not from the system's.
    auto const book = engine::Font::load(fonts + "DejaVuSans.ttf");
    auto const bold = engine::Font::load(fonts + "DejaVuSans-Bold.ttf");
    ASSERT_TRUE(book.ok() && bold.ok());
    double const width = font.measure("Ж", 20.0).width;
    EXPECT_DOUBLE_EQ(width, book.value().measure("Ж", 20.0).width);
    EXPECT_NE(width, bold.value().measure("Ж", 20.0).width);
}

TEST_F(Splash, WhatEachMomentSets)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    auto const& lit = splash->lit_material().params();
    auto const& logo = splash->logo_material().params();
    auto number = [](engine::ShaderParams const& p, char const* name) { return p.number(name, -99); };
    for (double t : { 0.1, 0.5, 1.8, 2.4 }) {
        splash->seek(t);
        ASSERT_NE(lit.get<std::vector<engine::Vec4>>("holes"), nullptr);
        EXPECT_EQ(lit.get<std::vector<engine::Vec4>>("holes")->size(), 17u) << t;
        EXPECT_EQ(lit.get<std::vector<double>>("alphas")->size(), 17u) << t;
    }
    splash->seek(0.5);
    EXPECT_EQ(number(lit, "mode"), 2);
    EXPECT_EQ(number(lit, "count"), 2);
    EXPECT_EQ(lit.get<std::vector<engine::Vec4>>("holes")->at(5), (engine::Vec4 { 0, 0, 1, 1 }));

    // Before the burst: no push, no kick, no backdrop, no window; dimmed until the castle moment.
    splash->seek(1.7);
    EXPECT_EQ(splash->kick(), Vec2 {});
    EXPECT_FALSE(splash->find_child_as<engine::CanvasItem>("Backdrop")->visible());
    EXPECT_EQ(number(logo, "window"), 0);
    EXPECT_EQ(number(logo, "dim_full"), 1);
    EXPECT_EQ(number(logo, "gold_r"), -1);
    splash->seek(L::timeline().tc + 0.15);
    EXPECT_EQ(number(logo, "dim_full"), 0);
    EXPECT_DOUBLE_EQ(number(logo, "gold_r"), number(logo, "dim_r"));
    EXPECT_GT(number(logo, "gold_r"), 0);
    splash->seek(L::timeline().tc + 0.3);
    EXPECT_EQ(number(logo, "dim_on"), 0);
    EXPECT_EQ(number(logo, "gold_r"), -1);
    EXPECT_EQ(number(logo, "halo_r"), 256);
    EXPECT_EQ(*logo.get<Vec2>("star_r"), (Vec2 { 272 * 0.87, 250 * 0.87 }));

    // The kick after the burst, then the flight.
    splash->seek(2.04 + 0.1, 2.04);
    double const amplitude = 0.006 * 360 * std::exp(-2.0);
    EXPECT_NEAR(splash->kick().x, amplitude * std::sin(17.6), 1e-9);
    EXPECT_NEAR(splash->kick().y, 0.7 * amplitude * std::cos(14.5), 1e-9);
    EXPECT_FALSE(splash->find_child_as<engine::CanvasItem>("Backdrop")->visible());
    splash->seek(2.04 + 0.2 + 0.225, 2.04);
    EXPECT_TRUE(splash->find_child_as<engine::CanvasItem>("Backdrop")->visible());
    EXPECT_EQ(number(logo, "window"), 1);
    EXPECT_EQ(splash->kick(), Vec2 {});
    EXPECT_NEAR(splash->flight().scale, L::flight(*splash->geometry(), 0.5).scale, 1e-12);
    EXPECT_NEAR(splash->stage_transform().xx, 1.0 + 0.18 * 0.5, 1e-12);

    // The words: in from 0.08 over 0.3, full until the flight, gone 0.1125 after it.
    struct Words {
        double t;
        double alpha;
    };
    for (Words w : { Words { 0.05, 0.0 }, Words { 0.38, 1.0 }, Words { 2.2, 1.0 }, Words { 2.24 + 0.1125, 0.0 } }) {
        splash->seek(w.t, 2.04);
        EXPECT_NEAR(splash->words_line()->alpha(), w.alpha, 1e-9) << w.t;
    }
}

// The painters' commands on a recording canvas, one painter at a time at a moment.
class Painted : public Splash {
protected:
    std::vector<engine::DrawCommand> paint(std::string_view painter, double t, double burst = -1.0)
    {
        splash->seek(t, burst);
        engine::RecordingCanvas canvas(splash->surface("fx")->width(), splash->surface("fx")->height());
        canvas.begin_frame(engine::colors::TRANSPARENT);
        if (painter == "fx")
            splash->paint_fx(canvas);
        else if (painter == "road_mask")
            splash->paint_mask(canvas);
        else if (painter == "road_glow")
            splash->paint_road_glow(canvas);
        else if (painter == "rim")
            splash->paint_rim(canvas);
        else if (painter == "burst")
            splash->paint_burst(canvas);
        return canvas.commands();
    }
};

TEST_F(Painted, RoadStampsEveryThreeLogoPixelsUpToItsHead)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    auto const tl = L::timeline();
    // When lamp 0 lights the road is a sixteenth lit: 25.58 of 409.36 logo pixels, nine stamps at 0 to 24.
    auto const commands = paint("road_mask", tl.lamp_at[0]);
    ASSERT_EQ(commands.size(), 9u);
    double const ks = splash->surface("road_mask")->width() / L::LOGO_W;
    double const head = L::ROAD_P.length / 16;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto const& c = commands[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.op, engine::DrawOp::Texture);
        EXPECT_EQ(c.texture, "hole");
        double const s = 3.0 * i;
        auto const p = L::ROAD_P.at(s);
        EXPECT_NEAR(c.color.a, 0.45 * std::clamp((head - s) / 26.0, 0.0, 1.0), 1e-9);
        EXPECT_NEAR(c.rect.center().x, p.x * ks, 1e-9);
        EXPECT_NEAR(c.rect.size.x, 2 * 1.5 * p.z * ks, 1e-9);
    }
    EXPECT_TRUE(paint("road_mask", tl.road0).empty());
    // Past the last lamp the hill joins in, and the small castle opens at the climb.
    auto const full = paint("road_mask", tl.lc + 0.2);
    std::size_t const road = static_cast<std::size_t>(L::ROAD_P.length / 3) + 1;
    std::size_t const hill = static_cast<std::size_t>(L::HILL_P.length / 3) + 1;
    ASSERT_EQ(full.size(), road + hill + 1);
    EXPECT_DOUBLE_EQ(full.back().color.a, 1.0);
    EXPECT_NEAR(full.back().rect.size.y, 2 * 64 * ks, 1e-9);
}

TEST_F(Painted, FxBlotsFollowTheLightAndTheStage)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    auto const tl = L::timeline();
    double const t = tl.lamp_at[0] + 0.035;
    auto const commands = paint("fx", t);
    auto const blots = L::glows(tl, t);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < blots.size(); i += L::BLOT_FIELDS)
        drawn += blots[i + 4] > 0.003 ? 1 : 0;
    ASSERT_EQ(commands.size(), drawn);
    // The first is lamp 0's flash at its peak, in art pixels scaled to the screen.
    auto const& g = *splash->geometry();
    EXPECT_EQ(commands[0].texture, "glow");
    EXPECT_NEAR(commands[0].color.a, 0.85, 1e-9);
    EXPECT_NEAR(commands[0].rect.center().x, (440 - g.v.position.x) * g.s, 1e-9);
    EXPECT_NEAR(commands[0].rect.size.x, 2 * (1.5 * 175 + 26) * g.s, 1e-9);
    // The same time paints the same blots.
    auto const again = paint("fx", t);
    ASSERT_EQ(again.size(), commands.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].rect, commands[i].rect);
        EXPECT_EQ(again[i].color, commands[i].color);
    }
}

TEST_F(Painted, TheBurstDrawsWithinItsTimeAndFollowsTheFlight)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    EXPECT_TRUE(paint("burst", 2.0).empty());
    EXPECT_TRUE(paint("burst", 2.03, 2.04).empty());
    EXPECT_TRUE(paint("burst", 2.04 + 0.66, 2.04).empty());
    // The wash at u = 0.012: an 8-bit alpha of 81 over the whole surface.
    auto const wash = paint("burst", 2.04 + 0.012, 2.04);
    ASSERT_FALSE(wash.empty());
    EXPECT_EQ(wash[0].op, engine::DrawOp::Rect);
    EXPECT_NEAR(wash[0].color.a, 81.0 / 255, 1e-12);
    EXPECT_EQ(wash[0].rect.size, (Vec2 { 800, 360 }));
    // Before the flight the window stands on the resting star; from it on, on the flight's window.
    auto window_at = [&](double t) {
        for (auto const& c : paint("burst", t, 2.04)) {
            if (c.op == engine::DrawOp::Polygon)
                return (c.points[0] + c.points[8]) * 0.5;
        }
        return Vec2 { -1, -1 };
    };
    auto const rest = window_at(2.04 + 0.1);
    EXPECT_NEAR(rest.x, splash->geometry()->star.x, 1e-6);
    auto const flying = window_at(2.04 + 0.2 + 0.05);
    EXPECT_NEAR(flying.x, splash->flight().window.x, 1e-6);
    EXPECT_NE(flying.x, splash->geometry()->star.x);
    // The rings: five circles each, the red fringe outside the bright one and the blue inside.
    auto const rings = paint("burst", 2.04 + 0.1, 2.04);
    std::vector<double> radii;
    for (auto const& c : rings) {
        if (c.op == engine::DrawOp::Polyline && c.points.size() == 129)
            radii.push_back((c.points[0] - splash->geometry()->flame).length());
    }
    ASSERT_EQ(radii.size(), 10u);
    EXPECT_GT(radii[3], radii[2]);
    EXPECT_LT(radii[4], radii[2]);
}

TEST_F(Painted, PrimitivesAndTheRim)
{
    show(std::make_unique<engine::RecordingCanvas>(800, 360));
    engine::RecordingCanvas canvas(100, 100);
    canvas.begin_frame(engine::colors::TRANSPARENT);
    LanternSplash::blot(canvas, splash->sprite("glow"), { 50, 50 }, { 10, 10 }, 0.003);
    LanternSplash::bar(canvas, splash->sprite("ray"), { 50, 50 }, 1.0, 20, 4, 0.003, true);
    LanternSplash::ring(canvas, { 50, 50 }, 0.0, 0.3, 10, 40, 4, 1);
    LanternSplash::ring(canvas, { 50, 50 }, 0.3, 0.3, 10, 40, 4, 1);
    EXPECT_TRUE(canvas.commands().empty());
    LanternSplash::blot(canvas, splash->sprite("glow"), { 50, 50 }, { 10, 10 }, 1.7);
    ASSERT_EQ(canvas.commands().size(), 1u);
    EXPECT_EQ(canvas.commands()[0].color.a, 1.0);
    EXPECT_EQ(canvas.commands()[0].rect, (engine::Rect { { 40, 40 }, { 20, 20 } }));
    LanternSplash::bar(canvas, splash->sprite("ray"), { 50, 50 }, 0.0, 20, 4, 0.5, false);
    EXPECT_EQ(canvas.commands()[1].rect, (engine::Rect { { 0, -2 }, { 20, 4 } }));
    EXPECT_EQ(canvas.commands()[1].transform.origin(), (Vec2 { 50, 50 }));

    // The rim flashes in the flight's first half.
    EXPECT_TRUE(paint("rim", 2.24, 2.04).empty());
    EXPECT_TRUE(paint("rim", 2.24 + 0.75 * 0.45, 2.04).empty());
    auto const rim = paint("rim", 2.24 + 0.3 * 0.45, 2.04);
    ASSERT_EQ(rim.size(), 2u);
    EXPECT_EQ(rim[0].points.size(), 17u);
    EXPECT_EQ(rim[0].width, 9.0);
    EXPECT_EQ(rim[1].width, 2.0);
    EXPECT_NEAR(rim[1].color.a, 0.95, 1e-9);
}

TEST_F(Splash, SpritesAreTheDesignedGradients)
{
    auto const sprites = LanternSplash::make_sprites();
    ASSERT_EQ(sprites.size(), 7u);
    auto const hole = sprites.at("hole").image();
    EXPECT_EQ(hole.width(), 128);
    EXPECT_GT(hole.at(64, 64)[3], 250);
    EXPECT_EQ(hole.at(64, 64)[0], 255);
    EXPECT_LT(hole.at(127, 64)[3], 8);
    auto const streak = sprites.at("streak").image();
    EXPECT_EQ(streak.width(), 128);
    EXPECT_EQ(streak.height(), 16);
    // Solid along its middle, fading to its long edges and its ends.
    EXPECT_GT(streak.at(64, 7)[3], 230);
    EXPECT_LT(streak.at(64, 0)[3], 20);
    EXPECT_LT(streak.at(0, 7)[3], 5);
    auto const ray = sprites.at("ray").image();
    EXPECT_GT(ray.at(0, 7)[3], 230);
    EXPECT_LT(ray.at(127, 7)[3], 5);
}

TEST_F(Splash, ItsClockRunsToTheCutAndItIsGoneAfterItsLinger)
{
    before = [](LanternSplash& made) { made.page_ready = true; };
    show(std::make_unique<engine::RecordingCanvas>(320, 180));
    int cuts = 0;
    int gones = 0;
    auto c1 = splash->cut.connect([&] { ++cuts; });
    auto c2 = splash->gone.connect([&] { ++gones; });
    // The first delta is dropped.
    advance(5.0);
    EXPECT_EQ(splash->clock.t, 0.0);
    double real = 0.0;
    while (!splash->is_cut() && real < 5) {
        advance(1 / 60.0);
        real += 1 / 60.0;
    }
    EXPECT_EQ(cuts, 1);
    // From the cut the tap lets the pointer through to what the cut raised, while the layer lingers.
    int beneath = 0;
    auto c3 = renderer->unhandled_input.connect([&](engine::InputEvent const&) { ++beneath; });
    engine::InputEvent click;
    click.kind = engine::InputEvent::Kind::MouseButton;
    click.button = 1;
    click.pressed = true;
    click.position = { 100, 90 };
    renderer->push_input(click);
    EXPECT_EQ(beneath, 1);
    EXPECT_NEAR(splash->clock.burst, 2.04, 1e-9);
    EXPECT_NEAR(real, 1.371, 0.02);
    EXPECT_EQ(splash->heard.size(), 12u);
    EXPECT_TRUE(splash->surface("fx")->updating() == false);
    // The burst cues still sound; gone waits for them and for the linger.
    double since = 0.0;
    while (gones == 0 && since < 5) {
        advance(1 / 60.0);
        since += 1 / 60.0;
    }
    EXPECT_EQ(gones, 1);
    EXPECT_GE(since, 1.5);
    auto const state = splash->state();
    EXPECT_EQ(state.get("cut").if_bool() && *state.get("cut").if_bool(), true);
    EXPECT_EQ(state.get("heard").if_array()->size(), 12u);
}

TEST_F(Splash, TheBurstWaitsForThePageOrItsLimits)
{
    struct Case {
        bool page;
        bool held;
        double burst_after;
    };
    for (Case c : { Case { false, false, 14.0 }, Case { true, true, 24.0 }, Case { true, false, 1.2 } }) {
        SCOPED_TRACE(std::to_string(c.page) + std::to_string(c.held));
        before = [&](LanternSplash& made) {
            made.page_ready = c.page;
            made.held = c.held;
        };
        tree.root().remove_child(show(std::make_unique<engine::RecordingCanvas>(64, 64)));
        advance(0);
        double real = 0.0;
        while (!splash->clock.burst_fixed() && real < 30) {
            advance(0.05);
            real += 0.05;
        }
        EXPECT_NEAR(real, c.burst_after, 0.051);
    }
}

TEST_F(Splash, ATapSkipsToTheCastleMoment)
{
    show(std::make_unique<engine::RasterCanvas>(64, 36));
    advance(0);
    advance(0.5 / 1.7);
    EXPECT_NEAR(splash->clock.t, 0.5, 1e-9);
    played.clear();
    engine::InputEvent press;
    press.kind = engine::InputEvent::Kind::Touch;
    press.pressed = true;
    press.position = { 30, 20 };
    renderer->push_input(press);
    EXPECT_NEAR(splash->clock.t, 1.74, 1e-9);
    // Every cue player but the bed's stopped; on the next advance the castle's three sound, the rest are dropped.
    advance(1 / 60.0);
    std::vector<std::string> const heard_now(splash->heard.end() - 3, splash->heard.end());
    EXPECT_EQ(heard_now, (std::vector<std::string> { "splash_blink", "splash_ignite", "splash_gold" }));
    EXPECT_EQ(std::count(splash->heard.begin(), splash->heard.end(), "splash_climb"), 0);
    EXPECT_TRUE(splash->player("splash_bed")->playing());
    // Later taps change nothing.
    double const t = splash->clock.t;
    splash->skip();
    EXPECT_EQ(splash->clock.t, t);
}

TEST_F(Splash, ASkipBeforeTheFirstAdvanceLeavesItWithoutItsBed)
{
    show(std::make_unique<engine::RecordingCanvas>(64, 36));
    splash->skip();
    advance(1 / 60.0);
    advance(1 / 60.0);
    EXPECT_EQ(std::count(splash->heard.begin(), splash->heard.end(), "splash_bed"), 0);
    EXPECT_FALSE(splash->player("splash_bed")->playing());
}

// The cues through the engine's audio: its players on the UI bus, and the mix read back from memory.
class SplashSound : public Splash {
protected:
    SplashSound() { engine::audio_server().reset(); }
    ~SplashSound() override { engine::audio_server().reset(); }

    // One frame of real time: the splash advances and the mix moves on by as much.
    double frame(double dt = 1 / 60.0)
    {
        splash->advance(dt);
        auto const mixed = sink.pull(static_cast<std::int64_t>(dt * engine::AudioServer::RATE));
        return engine::MemorySink::peak_db(mixed);
    }

    engine::MemorySink sink;
};

TEST_F(SplashSound, CuesSoundAtTheirTimesOnTheUIBus)
{
    before = [](LanternSplash& made) {
        made.make_player = {};
        made.page_ready = true;
    };
    show(std::make_unique<engine::RecordingCanvas>(64, 36));
    EXPECT_TRUE(engine::audio_server().has_bus("UI"));
    for (auto cue : L::CUES)
        EXPECT_NEAR(splash->player(cue)->volume_db(), engine::AudioServer::db(0.8), 1e-9);
    frame(0);
    EXPECT_TRUE(splash->player("splash_bed")->playing());
    EXPECT_FALSE(splash->player("splash_run")->playing());
    // Each cue starts in the first frame that reaches its time.
    auto const tl = L::timeline();
    std::map<std::string, double> started;
    double real = 0.0;
    while (!splash->is_cut()) {
        frame();
        real += 1 / 60.0;
        for (auto cue : L::CUES) {
            if (splash->player(cue)->playing() && !started.contains(std::string(cue)))
                started[std::string(cue)] = splash->clock.t;
        }
    }
    for (auto cue : L::CUES) {
        if (cue == L::BED)
            continue;
        ASSERT_TRUE(started.contains(std::string(cue))) << cue;
        double const at = L::sound_at(tl, splash->clock, cue);
        EXPECT_GE(started[std::string(cue)], at - 1e-9) << cue;
        EXPECT_LT(started[std::string(cue)], at + 1.7 / 60.0 + 1e-9) << cue;
    }
    // Muting the UI bus silences the splash: it plays on no other bus.
    engine::audio_server().set_mute("UI", true);
    EXPECT_EQ(frame(), engine::AudioServer::SILENT_DB);
    engine::audio_server().set_mute("UI", false);
    EXPECT_GT(frame(), -40.0);
}

TEST_F(SplashSound, ALateCueIsDroppedAndTheBedFadesOut)
{
    before = [](LanternSplash& made) {
        made.make_player = {};
        made.page_ready = true;
    };
    show(std::make_unique<engine::RecordingCanvas>(64, 36));
    frame(0);
    // From 0.35 to 0.6 splash seconds in one step: the lamp cue is 0.2 late, dropped, and never heard.
    frame(0.35 / 1.7);
    frame(0.25 / 1.7);
    EXPECT_EQ(std::count(splash->heard.begin(), splash->heard.end(), "splash_lamp"), 0);
    EXPECT_FALSE(splash->player("splash_lamp")->playing());
    while (!splash->clock.burst_now)
        frame();
    EXPECT_NEAR(splash->bed_fade.first, std::max(0.0, splash->clock.flight() - splash->clock.t) / 1.7, 1e-9);
    EXPECT_NEAR(splash->bed_fade.second, 0.45 / 1.7, 1e-12);
    auto* bed = splash->player("splash_bed");
    EXPECT_TRUE(bed->playing());
    // Over its wait and length of mixed sound the bed comes down to -60 dB and stops.
    double const whole = splash->bed_fade.first + splash->bed_fade.second;
    for (double t = 0; t < whole + 0.05; t += 1 / 60.0)
        sink.pull(engine::AudioServer::RATE / 60);
    EXPECT_NEAR(bed->volume_db(), -60.0, 1e-6);
    EXPECT_FALSE(bed->playing());
}
}
}
