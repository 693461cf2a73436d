/*
 * Runs the splash on its own and ends the app with it. On ready it fills in the splash's fields
 * from the arguments, the device file and the translations, then adds it as a child, which from
 * there on drives itself. Each frame here just counts real time, for the log and for the optional
 * tap. The splash's `gone` signal closes the run by quitting the tree.
 */
#include "src/app/splash/splash_only.h"

#include "engine/draw/renderer.h"
#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "src/app/device_file.h"
#include "src/app/splash/lantern_splash.h"
#include "src/core/text_case.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace tavik::app {

namespace {

// Gives the first argument whose value is wholly a number: "1.5" is taken, "1.5s" is skipped. The
// finite test is for "inf", which parses and passes the test against zero.
std::optional<double> tap_word(std::vector<std::string> const& args)
{
    for (auto const& arg : args) {
        if (!arg.starts_with(SplashOnly::TAP))
            continue;
        std::string_view const text = std::string_view(arg).substr(SplashOnly::TAP.size());
        double at = 0.0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), at);
        if (!text.empty() && error == std::errc {} && end == text.data() + text.size() && at >= 0.0
            && std::isfinite(at))
            return at;
    }
    return std::nullopt;
}

}

SplashOnly::SplashOnly()
    : Node("SplashOnly")
{
}

void SplashOnly::ready()
{
    auto const& args = engine::arguments().user();
    m_tap_at = tap_word(args);
    auto splash = std::make_unique<LanternSplash>();
    splash->speed = Lantern::splash_speed(args);
    // No page loads beneath it, so there is nothing to wait for.
    splash->page_ready = true;
    engine::Dict const device = DeviceFile::device_of(DeviceFile::path());
    // Muted only when the settings hold a true boolean; a missing entry or one of another type
    // leaves the sound on.
    if (auto const* settings = device.get("settings").if_dict())
        splash->muted = settings->get("mute").if_bool() && *settings->get("mute").if_bool();
    splash->words = core::TextCase::upper(engine::translations().translate("SPLASH_LOADING"));
    // The fields above must be set by now, as the layer builds itself when it enters the tree.
    m_splash = &add_child(std::move(splash));
    m_cut
        = m_splash->cut.connect([this] { engine::say(fmt::format("splash: the cut at {:.0f} ms", m_real * 1000.0)); });
    m_gone = m_splash->gone.connect([this] {
        std::string heard;
        for (auto const& cue : m_splash->heard)
            heard += (heard.empty() ? "" : " ") + cue;
        engine::say(fmt::format("splash: gone at {:.0f} ms; heard {}", m_real * 1000.0, heard));
        // The layer frees itself after `gone`, so the pointer is dropped here and a tap that comes
        // later returns at once.
        m_splash = nullptr;
        if (tree())
            tree()->quit(0);
    });
}

void SplashOnly::process(double delta)
{
    // As the splash does, the first frame's delta (the time before it was up) is dropped.
    if (!m_started) {
        m_started = true;
        delta = 0.0;
    }
    m_real += delta;
    if (m_tap_at && m_real >= *m_tap_at) {
        // Cleared first so the tap happens once. A time of 0 taps in the very first frame, where
        // m_real is still 0.
        m_tap_at.reset();
        tap();
    }
}

void SplashOnly::tap()
{
    if (!m_splash)
        return;
    engine::say(fmt::format("splash: a tap at {:.0f} ms", m_real * 1000.0));
    engine::InputEvent press;
    press.kind = engine::InputEvent::Kind::MouseButton;
    press.button = 1;
    press.pressed = true;
    auto* renderer = engine::Renderer::of(*tree());
    if (!renderer) {
        // Headless: nothing is drawn and no pointer lands anywhere; the tap goes to the splash's own button.
        if (auto* button = m_splash->find_child_as<engine::CanvasItem>("Tap"))
            button->gui_input.emit(press);
        return;
    }
    press.position = renderer->size() * 0.5;
    renderer->push_input(press);
    // The release copies the press, position included, so both land on the same point and make a
    // full click.
    engine::InputEvent release = press;
    release.pressed = false;
    renderer->push_input(release);
}

}
