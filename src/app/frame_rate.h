#pragma once

// The frame-rate policy: how fast the client draws. It rounds the display's refresh to a panel rate, offers
// the rates that divide it, recommends one per platform (from the device's measurement when one is kept),
// honours the player's choice kept in the device file, turns the chosen rate into a frame cap and applies it:
// on Android by asking the render surfaces for a rate (android_rate.h) and through the engine's cap, on iOS
// through the display-rate extension (native/display_rate.h) when it takes the rate, elsewhere through the
// engine's frame cap. A cap is a whole number of frames a second; 0 means no cap.
//
// Main thread.

#include "engine/value/value.h"
#include "native/display_rate.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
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
    // The rate asked of the iOS display while the page has the glass.
    static constexpr int PAGE_RATE = 60;

    // Choices and measurements may be written to the device file; false in runs that keep no player choices.
    static inline bool kept = true;
    // The shell host when a page hosts the game; choices then go through its keep(). The main scene clears it
    // when the host goes.
    static inline ShellHostContract* host = nullptr;
    // When positive, the panel rate instead of the display's.
    static inline double panel_given = -1.0;
    // The iOS display-rate object, looked for once; the rate last asked of it and whether it took it.
    static inline std::unique_ptr<native::DisplayRate> display;
    static inline bool display_sought = false;
    static inline int display_rate = -1;
    static inline bool display_took = false;
    // The screen's refresh rate in Hz as the engine reports it (-1 when it does not know), and the engine's
    // frame cap. The main scene points them at its tree and renderer.
    static inline std::function<double()> display_refresh = [] { return -1.0; };
    static inline std::function<void(int cap)> engine_cap = [](int) {};

    static bool phone(std::string_view os_name);
    // The nearest panel rate, ties to the lower; 60 for a refresh of 0 or less.
    static int panel_hz(double refresh);
    // The offered rates, ascending: the divisors of the panel rate from FLOOR up, or on an Android display
    // whose top mode rounds to that panel, the divisors of every mode together.
    static std::vector<int> options(double refresh);
    // The highest option not above the choice, else the lowest option (0 when nothing is offered).
    static int fit(int choice, double refresh);
    // 0 (no cap) for a choice of 0 or less, or one that fits to the panel itself; else the fitted rate.
    static int cap_for(int choice, double refresh);
    // The highest option whose frame time at BUSY_SHARE holds the 75th percentile of the busy milliseconds,
    // else the lowest option.
    static int decide(std::span<double const> samples, double refresh);
    // Element min(n - 1, ⌊0.75 n⌋) of the sorted samples; 0 for none.
    static double p75(std::span<double const> samples);
    // 0 off phones; else from the measured record's "rate" when it is a whole number above 0, else the panel
    // on iOS and 60 on Android (Android is never recommended above ANDROID_TOP).
    static int recommended(std::string_view os_name, double refresh, engine::Value const& measured);
    // The rate to run at: the player's choice ("settings"."fps" with "fps_chosen" true) on phones, else the
    // recommendation.
    static int of(engine::Dict const& device, std::string_view os_name, double refresh);
    // A copy of the device record's "settings" with "fps" = choice and "fps_chosen" = true.
    static engine::Dict merged(engine::Dict const& device, int choice);
    static bool launched_capped(std::span<std::string const> all_args);
    // The panel's refresh rate: panel_given when positive, on Android the top display mode when known, else the
    // display's. An empty platform name is the running one.
    static double panel(std::string_view os_name = {});
    // -1 when launched with the engine's own cap, else the cap for the device's rate.
    static int boot_cap(
        std::string_view os_name, engine::Dict const& device, double refresh, std::span<std::string const> all_args);

    // `choose` with the host (none once it is gone) and the device file. Gives the cap.
    static int chosen(int choice);
    // Stores the player's choice (through the host when there is one, else in the device file; nothing when not
    // kept) and paces the game with it. Gives the cap.
    static int choose(int choice, ShellHostContract* shell, std::filesystem::path const& device_file = {});
    // The cap for the choice, handed to the shell host when there is one, else applied. Gives the cap.
    static int pace(int choice, ShellHostContract* shell);
    // Applies a cap (0 = none) for the platform (empty: the running one), the page having the glass or not, on
    // a refresh rate (below -1.5: read the panel).
    static void apply(int cap, std::string_view os_name = {}, bool page_glass = false, double refresh = -2.0);

    // Puts the display-rate state back as at start (tests).
    static void forget_display();
};

}
