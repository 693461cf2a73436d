#pragma once

// The storm's words: its launch words, the options it hands the on-device house, the frame-time statistics of
// its seconds and the lines it prints. The on-device link uses them too.
//
// Main thread. The launch words and the house's options are worked out once per run (forget() drops them).

#include "engine/value/value.h"
#include "src/harness/launch_words.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::harness {

class StormWords {
public:
    using Words = LaunchWords::Words;
    // Frame gaps (or core times) in milliseconds, one list per recorded second.
    using Seconds = std::vector<std::vector<double>>;

    static constexpr std::string_view SWITCH = "storm";
    static constexpr std::string_view HEROES = "storm_heroes";
    static constexpr std::string_view KEYS = "storm_keys";
    static constexpr std::string_view SECS = "storm_secs";
    static constexpr std::int64_t DEFAULT_SECS = 60;
    static constexpr std::string_view SEED = "storm_seed";
    static constexpr std::int64_t DEFAULT_SEED = 1058;
    static constexpr std::size_t MOST_HEROES = 10;
    static constexpr std::string_view ALL_KEYS[] = { "q", "w", "e", "r" };
    // Frame-time limits in milliseconds.
    static constexpr double OVER[] = { 16.7, 22.2, 33.3 };

    // Where the storm's lines go: standard output unless the on-device link's cost line takes them.
    static std::function<void(std::string const& line)> say;
    // The heroes the core offers in the pick (`Core.picks()`); none until the app sets it.
    static std::function<engine::Array()> picks;

    // The launch words, taken once per run, with the refusal lines of a release build and of a storm asked
    // beside the parade.
    static Words const& launch();
    // "storm" is among the words and "parade" is not.
    static bool asked(std::span<std::string const> words);
    static bool wanted();
    static bool beside_the_parade(std::span<std::string const> words);
    // The options for the house, once per run: of(launch(), offered()) when asked, else an empty object.
    static engine::Dict storm();
    // The ids of the offered heroes, in order.
    static Words offered();
    static void forget();

    // {"heroes": heroes(words, offered), "keys": keys(words)}.
    static engine::Dict of(std::span<std::string const> words, std::span<std::string const> offered);
    // The first word with "key=" decides: its value when it is a whole number above 0, else `otherwise`.
    static std::int64_t number(std::span<std::string const> words, std::string_view key, std::int64_t otherwise);
    static std::int64_t secs(std::span<std::string const> words);
    static std::int64_t seed_of(std::span<std::string const> words);
    // The letters q, w, e, r of the "storm_keys" value, each once, in the order written; all four when none.
    static Words keys(std::span<std::string const> words);
    // The named (else the offered) ids, trimmed, that are offered, each once, at most MOST_HEROES, and an even
    // number of them.
    static Words heroes(std::span<std::string const> words, std::span<std::string const> offered);
    // The named ids, trimmed, that are not offered, once per mention.
    static Words unoffered(std::span<std::string const> words, std::span<std::string const> offered);
    // The roster's seats hold exactly the storm's heroes (duplicates count); false for no heroes.
    static bool played(engine::Array const& roster, std::span<std::string const> heroes);

    // Statistics; each is 0 for none.
    static double mean(std::span<double const> ms);
    // The sorted values' element at the rank ceil(p / 100 × n), kept within the list.
    static double percentile(std::span<double const> ms, double p);
    static double worst(std::span<double const> ms);
    // All values of all seconds, in order.
    static std::vector<double> joined(Seconds const& seconds);
    // The share in percent of seconds whose largest gap exceeds the limit.
    static double over(Seconds const& seconds, double limit);
    // The second (counted from 1) with the highest mean gap, the first on ties.
    static std::int64_t busiest(Seconds const& seconds);

    static std::string second_line(
        std::int64_t n, std::span<double const> ms, std::int64_t fx, std::span<double const> core);
    static std::string summary(std::int64_t hero_count, std::span<std::string const> keys, std::int64_t seed,
        Seconds const& seconds, std::int64_t fx, Seconds const& core);

    // The keys joined in capitals: "QWER".
    static std::string capitals(std::span<std::string const> keys);

private:
    static Words named(std::span<std::string const> words);

    static inline std::optional<Words> s_launch;
    static inline std::optional<engine::Dict> s_storm;
};

}
