// The splash layer: what it builds and fits, what it sets at a time, the painters' stamps and alphas on a
// recording canvas, its pictures at four moments, and how it drives its clock and cues.

#include "src/app/splash/lantern_splash.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/splash/lantern_shaders.h"
#include "tests/fakes/image_compare.h"

#include <gtest/gtest.h>

#include <cmath>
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

}
}
