#pragma once

// The frame-rate policy: how fast the client draws. It rounds the display's refresh to a panel rate, offers
// the rates that divide it, recommends one per platform, honours the player's choice kept in the device file,
// turns the chosen rate into a frame cap and applies it.
//
// This holds what start-up and pacing need: the rules, the `kept` and `host` switches, and applying a cap
// through the engine's frame cap. The phones' own display-rate requests are not here yet; a cap applies
// through the engine's cap on every platform.
//
// Main thread.

#include "engine/value/value.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class ShellHostContract;

class FrameRate {
public:
    static constexpr std::array<int, 4> PANELS { 60, 90, 120, 144 };
    static constexpr int FLOOR = 30;
    static constexpr double BUSY_SHARE = 0.7;
    static constexpr int ANDROID_TOP = 60;
    // The engine's own cap option: with it on the command line the app applies no cap of its own.
    static constexpr std::string_view MAX_FPS = "--max-fps";

    // Choices and measurements may be written to the device file; false in runs that keep no player choices.
    static inline bool kept = true;
    // The shell host when a page hosts the game; choices then go through its keep(). The main scene clears it
    // when the host goes.
    static inline ShellHostContract* host = nullptr;
    // When positive, the panel rate instead of the display's.
    static inline double panel_given = -1.0;
    // The display's refresh rate in Hz, -1 when it does not say; and the engine's frame cap. The main scene
    // points them at its tree and renderer.
    static inline std::function<double()> display_refresh = [] { return -1.0; };
    static inline std::function<void(int cap)> engine_cap = [](int) {};

    static bool phone(std::string_view os_name);
    // The nearest panel rate, ties to the lower; 60 for a refresh of 0 or less.
    static int panel_hz(double refresh);
    // The rates that divide the panel evenly, at least FLOOR, ascending.
    static std::vector<int> options(double refresh);
    // The highest option not above the choice, else the lowest option.
    static int fit(int choice, double refresh);
    // 0 (no cap) for a choice of 0 or less, or one that fits to the panel itself; else the fitted rate.
    static int cap_for(int choice, double refresh);
    // 0 off phones; else from the measured record's "rate" when it is a whole number above 0, else the panel
    // on iOS and 60 on Android (Android is never recommended above ANDROID_TOP).
    static int recommended(std::string_view os_name, double refresh, engine::Value const& measured);
    // The rate to run at: the player's choice ("settings"."fps" with "fps_chosen" true) on phones, else the
    // recommendation.
    static int of(engine::Dict const& device, std::string_view os_name, double refresh);
    static bool launched_capped(std::span<std::string const> all_args);
    // The panel's refresh rate: panel_given when positive, else the display's.
    static double panel(std::string_view os_name = {});
    // -1 when launched with the engine's own cap, else the cap for the device's rate.
    static int boot_cap(
        std::string_view os_name, engine::Dict const& device, double refresh, std::span<std::string const> all_args);
    // The cap for the choice, handed to the shell host when there is one, else applied. Gives the cap.
    static int pace(int choice, ShellHostContract* shell);
    // Applies a cap (0 = none) for the platform, the page having the glass or not, on a refresh rate (below -1.5:
    // read the panel). Every platform takes it as the engine's frame cap for now.
    static void apply(int cap, std::string_view os_name = {}, bool page_glass = false, double refresh = -2.0);
};

}
