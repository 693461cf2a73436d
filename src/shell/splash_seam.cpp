/*
 * Builds the start splash as a scene node and hands it over with a few callbacks, so the host can
 * drive either kind of splash the same way. The host reports that the first screen is drawn, may
 * hold the splash back, and learns of the cut through a signal or by asking. One kind wraps the
 * lantern splash; the other is a still picture with its own clock, which cuts, fades and then
 * frees itself. Callbacks and signal point into the node, so they hold only as long as it lives.
 */
#include "src/shell/splash_seam.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/image.h"
#include "engine/draw/texture.h"
#include "engine/io/resource_loader.h"
#include "engine/scene/scene_tree.h"
#include "src/app/splash/lantern_splash.h"
#include "src/app/threaded_reads.h"
#include "src/packs/launch.h"

#include <algorithm>

namespace tavik::shell {

namespace {

// The start cover standing in for the lantern splash: the launch picture, the splash's line at the bottom.
class CoverSplash final : public engine::CanvasLayer {
public:
    // Counted on the scaled clock: at speed 2 it is reached after 7000 real milliseconds.
    static constexpr double OWN_WAIT_MS = 14000;
    // Counted in real time from the first frame, whatever the speed.
    static constexpr double MOST_HELD_MS = 24000;
    static constexpr double FREE_AFTER_MS = 1500;

    explicit CoverSplash(SplashSeam::Setup const& setup)
        : CanvasLayer(std::string(SplashSeam::NAME), SplashSeam::LAYER)
        , m_speed(setup.speed > 0.0 ? setup.speed : SplashSeam::DEFAULT_SPEED)
    {
        // The layer owns the plate; the pointer is kept for the fade.
        m_plate = &add_child(std::make_unique<engine::ColorRect>("Plate", engine::colors::BLACK));
        m_plate->set_fills_canvas(true);
        // The page beneath loads unseen; touches wait for the cut.
        m_plate->set_mouse_filter(engine::MouseFilter::Stop);
        std::string const path = packs::Launch::splash_image();
        auto read = app::ThreadedReads::reader().load(path);
        auto const* file = read.ok() ? dynamic_cast<engine::FileResource const*>(read.value().get()) : nullptr;
        // Without a readable picture the plate stays black and the words still show.
        if (file) {
            if (auto image = engine::decode_image(file->bytes()); image.ok()) {
                auto& picture = m_plate->add_child(
                    std::make_unique<engine::Picture>("Picture", engine::Texture::from_image(image.value(), path)));
                picture.set_fit(engine::Picture::Fit::Cover);
                picture.set_fills_canvas(true);
            }
        }
        auto& words = m_plate->add_child(std::make_unique<engine::Label>("Words", setup.words));
        // A factor of zero or less counts as 1, so the words keep their own size instead of
        // vanishing.
        words.style().size *= setup.css_px > 0.0 ? setup.css_px : 1.0;
        words.set_fills_canvas(true);
        words.set_align(engine::Label::Align::Center, engine::Label::Align::End);
    }

    engine::Signal<> cut;
    bool held { false };
    bool page_drawn { false };
    bool is_cut() const { return m_cut; }

protected:
    void process(double delta) override
    {
        double const real_ms = delta * 1000.0;
        m_real_ms += real_ms;
        if (!m_cut) {
            // Needs a speed above zero, or the splash's own wait would not end; the constructor
            // swaps any other value for the default.
            m_own_ms += real_ms * m_speed;
            bool const burst = page_drawn || m_own_ms >= OWN_WAIT_MS;
            // A hold delays the cut but cannot block it for good. With the page drawn at 3000 and
            // the hold released at 5000, the cut falls on the next frame; if it is never released,
            // on the first frame from 24000 on.
            if (burst && (!held || m_real_ms >= MOST_HELD_MS)) {
                // Set before the signal, so a listener that asks is_cut() already gets true, and
                // the signal goes out once.
                m_cut = true;
                cut.emit();
            }
            return;
        }
        m_after_cut_ms += real_ms;
        // The fade starts on the frame after the cut and runs in real time: 750 ms after it the
        // alpha is 0.5.
        m_plate->set_alpha(std::max(0.0, 1.0 - m_after_cut_ms / FREE_AFTER_MS));
        if (m_after_cut_ms >= FREE_AFTER_MS)
            queue_free();
    }

private:
    double m_speed;
    engine::ColorRect* m_plate { nullptr };
    double m_real_ms { 0 };
    double m_own_ms { 0 };
    double m_after_cut_ms { 0 };
    bool m_cut { false };
};

}

SplashSeam SplashSeam::make(Setup const& setup)
{
    auto node = std::make_unique<app::LanternSplash>();
    // The plain pointer is taken before the node moves into the seam; moving the owner leaves the
    // object where it is, so the callbacks stay valid.
    app::LanternSplash* const splash = node.get();
    splash->ios = setup.ios;
    splash->speed = setup.speed > 0.0 ? setup.speed : DEFAULT_SPEED;
    splash->muted = setup.muted;
    splash->words = setup.words;
    splash->css_px = setup.css_px;
    SplashSeam seam;
    seam.set_held = [splash](bool held) { splash->held = held; };
    seam.first_screen_drawn = [splash] { splash->page_ready = true; };
    seam.is_cut = [splash] { return splash->is_cut(); };
    // The seam borrows the signal, which belongs to the node.
    seam.cut = &splash->cut;
    seam.node = std::move(node);
    return seam;
}

SplashSeam SplashSeam::standing_cover(Setup const& setup)
{
    auto node = std::make_unique<CoverSplash>(setup);
    CoverSplash* const splash = node.get();
    SplashSeam seam;
    seam.set_held = [splash](bool held) { splash->held = held; };
    // The same report as in make(), stored under this class's own flag; it lets the cut come
    // before OWN_WAIT_MS is up.
    seam.first_screen_drawn = [splash] { splash->page_drawn = true; };
    seam.is_cut = [splash] { return splash->is_cut(); };
    seam.cut = &splash->cut;
    seam.node = std::move(node);
    return seam;
}

}
