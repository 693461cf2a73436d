#pragma once

// Setting trials: the player tries changed settings before confirming them. A trial keeps the confirmed values
// ("before") beside the tried ones ("now") and writes both to its file on every change, so that a start after an
// interrupted trial sets back every tried value still in force (recover, at start-up).
//
// The trial file: {"before": {key: text, ...}, "tried": {key: text, ...}}, written whole under a temporary
// name and moved over the old one, so a crash mid-write never leaves a cut file that would lose the confirmed
// values. In runs that keep no player choices (`kept` false) trials change in memory only.
//
// Main thread.

#include "engine/value/value.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class TryTrial {
public:
    static constexpr std::string_view FILE = "try_trial.json";
    // A trial file is a handful of settings.
    static constexpr std::size_t MAX_BYTES = 64 << 10;

    using Setter = std::function<void(std::string const& key, std::string const& value)>;

    // Trials are written to their file; false in runs that keep no player choices.
    static inline bool kept = true;
    // The trial in progress, set by whoever runs it; recovery then leaves everything alone.
    static inline TryTrial const* live = nullptr;

    // `try_trial.json` in the user data folder.
    static std::filesystem::path default_file();

    // A trial of the confirmed settings (keys to texts), written to `path` (the default file when empty). It
    // does not become `live`.
    static TryTrial begin(engine::Dict const& confirmed, std::filesystem::path path = {});

    // Setting key to text, from the core's settings record: attack_priority, aim_assist, tap_aim, volume,
    // muted, and aim_sensitivity when the aim sensitivity is above 0.
    static engine::Dict told_by(engine::Dict const& settings);

    // False when a trial is live or no file is there (`path`, the default file when not given). Otherwise reads
    // and deletes the file; sets back, through `set_setting`, every tried value that differs from its confirmed
    // one and is still the current one; true (also when the file was broken: nothing is set back then).
    static bool recover(
        Setter const& set_setting, engine::Dict const& current, std::filesystem::path const& path = default_file());

    engine::Dict before;
    engine::Dict now;
    bool now_lit { true };
    std::filesystem::path file;

    // A copy of `now` with the key set; the trial is unchanged.
    engine::Dict candidate(std::string const& key, std::string const& value) const;
    void edit(std::string const& key, std::string const& value);
    // Every entry of `values` into `now`, as texts.
    void take(engine::Dict const& values);
    // The keys of `before`, in its order, whose tried value differs.
    std::vector<std::string> changed() const;
    bool empty() const { return changed().empty(); }
    engine::Dict side(bool to_now) const { return to_now ? now : before; }
    // Writes the trial file when kept; a file that cannot be written is skipped.
    void save() const;
    // Deletes the trial file.
    void clear() const;
};

}
