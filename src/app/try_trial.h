#pragma once

// Setting trials: the player tries changed settings before confirming them; the trial is written to a file
// on every change, so that a start after an interrupted trial sets back every tried value still in force.
// Start-up uses the switch, the settings' texts and the recovery; the trials themselves come with the screens
// that run them.
//
// Main thread.

#include "engine/value/value.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavik::app {

class TryTrial {
public:
    static constexpr std::string_view FILE = "try_trial.json";
    // A trial file is a handful of settings.
    static constexpr std::size_t MAX_BYTES = 64 << 10;

    using Setter = std::function<void(std::string const& key, std::string const& value)>;

    // Trials are written to their file; false in runs that keep no player choices.
    static inline bool kept = true;
    // A trial is in progress; recovery then leaves everything alone.
    static inline bool live = false;

    // `try_trial.json` in the user data folder.
    static std::filesystem::path default_file();

    // Setting key to text, from the core's settings record: attack_priority, aim_assist, tap_aim, volume,
    // muted, and aim_sensitivity when the aim sensitivity is above 0.
    static engine::Dict told_by(engine::Dict const& settings);

    // False when a trial is live or no file is there. Otherwise reads and deletes the file; sets back, through
    // `set_setting`, every tried value that differs from its confirmed one and is still the current one; true.
    static bool recover(Setter const& set_setting, engine::Dict const& current, std::filesystem::path const& path);
};

}
