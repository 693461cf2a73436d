#pragma once

// What the shell host uses of the launch splash: it is made with its setup, plays over the page while the page
// loads unseen, may be held back or told that the page's first screen is drawn, says once when it reaches its
// cut, and frees itself some time after its cut. The host adds the node as its child and follows the cut.
//
// make() gives the application frame's lantern splash (src/app/splash/lantern_splash.h); the start cover's
// picture can still stand in for it (standing_cover).
//
// Main thread.

#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "src/app/splash/lantern.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavik::shell {

struct SplashSeam {
    struct Setup {
        // Framed for iOS.
        bool ios { false };
        // The splash's time factor.
        double speed { app::Lantern::SPEED };
        bool muted { false };
        // The line under the logo, in the player's language.
        std::string words;
        double css_px { 1.0 };
    };
    using Maker = std::function<SplashSeam(Setup const& setup)>;

    // The splash's own time factor when no argument sets one.
    static constexpr double DEFAULT_SPEED = app::Lantern::SPEED;
    // The drawing layer of the splash: over the page's cover (127), with the main scene's start cover.
    static constexpr int LAYER = 128;
    static constexpr std::string_view NAME = "Splash";

    // The splash's node, handed to the host to add as its child.
    std::unique_ptr<engine::Node> node;
    // Held: the burst waits (at most 24 s of real time).
    std::function<void(bool held)> set_held;
    // The page's first screen is drawn: the burst may come before the splash's own wait ends.
    std::function<void()> first_screen_drawn;
    std::function<bool()> is_cut;
    // Emitted once, at the cut; lives as long as the node.
    engine::Signal<>* cut { nullptr };

    // The launch splash of this build: the lantern splash.
    static SplashSeam make(Setup const& setup);

    // The stand-in: the start cover's picture with the splash's line under it. It cuts at once when the page's
    // first screen is drawn, else after 14 s of its own time (real time times the speed); a hold delays the cut
    // up to 24 s of real time. It fades and frees itself 1.5 s after its cut.
    static SplashSeam standing_cover(Setup const& setup);
};

}
