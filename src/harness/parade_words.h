#pragma once

// The ability parade's words: its launch words, the frame-time statistics of a cast and the lines it prints.
// The storm's words and the on-device link use them too.
//
// Main thread. The launch words are taken once per run (forget() drops them, for tests).

#include "src/harness/launch_words.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::harness {

class ParadeWords {
public:
    using Words = LaunchWords::Words;

    static constexpr std::string_view SWITCH = "parade";
    static constexpr std::string_view ROUNDS = "parade_rounds";
    static constexpr std::int64_t DEFAULT_ROUNDS = 3;
    static constexpr std::string_view GAP_MS = "parade_gap_ms";
    static constexpr std::int64_t DEFAULT_GAP_MS = 1500;
    static constexpr std::string_view HEROES = "parade_heroes";
    static constexpr std::string_view TRACE = "parade_trace";
    // The match seed of every parade.
    static constexpr std::int64_t SEED = 923;
    // A frame longer than this is slow.
    static constexpr double SLOW_MS = 33.4;

    // Where the parade's lines go: standard output unless the on-device link's cost line takes them.
    static std::function<void(std::string const& line)> say;

    // The launch words, taken once per run; a release build asked for a parade says it refuses.
    static Words const& launch();
    static bool wanted();
    static bool asked(std::span<std::string const> words);
    static void forget();

    static bool allowed(bool exported, bool debug, std::string_view app, bool marked = false)
    {
        return LaunchWords::allowed(exported, debug, app, marked);
    }
    static Words words_of(std::span<std::string const> raw) { return LaunchWords::words_of(raw); }
    static std::string app_id(std::string_view user_dir) { return LaunchWords::app_id(user_dir); }
    static std::string android_file(std::string_view app) { return LaunchWords::android_file(app); }

    // The first word with "key=" decides: its value when it is a whole number above 0, else `otherwise`.
    static std::int64_t number(std::span<std::string const> words, std::string_view key, std::int64_t otherwise);
    // The first "parade_heroes=" value split on commas, empty pieces dropped, pieces not trimmed.
    static Words heroes(std::span<std::string const> words);

    // Statistics of frame gaps in milliseconds; each is 0 for none.
    static double mean(std::span<double const> ms);
    static double p95(std::span<double const> ms);
    static double most(std::span<double const> ms);
    // How many exceed SLOW_MS.
    static std::int64_t slow(std::span<double const> ms);

    // One cast's line: the quiet window before the press and the cast window after it.
    static std::string line(std::int64_t round, std::string_view hero, std::string_view key, std::string_view ability,
        std::int64_t at, std::span<double const> quiet, std::span<double const> cast, std::int64_t fx);
    static std::string skipped(std::int64_t round, std::string_view hero, std::string_view key, std::string_view why);

private:
    static inline std::optional<Words> s_launch;
};

// The sorted values' element at the 1-based rank ceil(share × n), kept within the list; 0 for none. `percent`
// is the share in percent, so that whole percentages rank exactly.
double at_rank(std::span<double const> ms, double percent);

}
