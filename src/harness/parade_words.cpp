/*
 * Reads the parade's launch words and turns its measurements into log lines. launch() collects the
 * words once and keeps them, the parsing helpers pick values out of whatever words they are given,
 * and line() builds its figures from the statistics helpers, which give 0 for an empty span.
 */
#include "src/harness/parade_words.h"

#include "engine/os/log.h"
#include "src/harness/word_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavik::harness {

std::function<void(std::string const&)> ParadeWords::say = [](std::string const& line) { engine::say(line); };

// Sorts a copy, since the caller's gaps must stay in order of time. Five values at 95 percent give
// 4.75, rounded up to 5, so index 4, the largest; the clamp keeps 0 percent from reaching index
// -1.
double at_rank(std::span<double const> ms, double percent)
{
    if (ms.empty())
        return 0.0;
    std::vector<double> sorted(ms.begin(), ms.end());
    std::sort(sorted.begin(), sorted.end());
    double const n = static_cast<double>(sorted.size());
    // percent × n is exact for whole percentages, so 95 % of 20 ranks 19, not 20.
    double const rank = std::ceil(percent * n / 100.0) - 1.0;
    auto const index = static_cast<std::size_t>(std::clamp(rank, 0.0, n - 1.0));
    return sorted[index];
}

ParadeWords::Words const& ParadeWords::launch()
{
    // The words are cached, so a refusal is said once, not at each call.
    if (!s_launch) {
        LaunchWords::Facts const facts = LaunchWords::facts_of_run();
        if (!LaunchWords::permitted(facts) && asked(LaunchWords::words_of(facts.args))) {
            say(fmt::format(
                "parade: refused, a release build of app '{}' never parades", LaunchWords::app_id(facts.user_dir)));
        }
        s_launch = LaunchWords::all();
    }
    return *s_launch;
}

bool ParadeWords::wanted()
{
    return asked(launch());
}

bool ParadeWords::asked(std::span<std::string const> words)
{
    return LaunchWords::holds(words, SWITCH);
}

void ParadeWords::forget()
{
    // References handed out by launch() are dead after this; the next call reads the words again.
    s_launch.reset();
}

std::int64_t ParadeWords::number(std::span<std::string const> words, std::string_view key, std::int64_t otherwise)
{
    auto const said = LaunchWords::value_in(words, key);
    if (!said)
        return otherwise;
    auto const value = whole_of(*said);
    // A missing, unreadable, zero or negative number falls back to the default, so "0" cannot ask
    // for no rounds.
    return value && *value > 0 ? *value : otherwise;
}

// Keeps the order given and any duplicates. An empty result means no choice was made, which the
// parade takes as every hero offered.
ParadeWords::Words ParadeWords::heroes(std::span<std::string const> words)
{
    Words ids;
    if (auto const said = LaunchWords::value_in(words, HEROES)) {
        for (std::string_view id : split(*said, ','))
            ids.emplace_back(id);
    }
    return ids;
}

double ParadeWords::mean(std::span<double const> ms)
{
    return ms.empty() ? 0.0 : std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
}

double ParadeWords::p95(std::span<double const> ms)
{
    return at_rank(ms, 95.0);
}

double ParadeWords::most(std::span<double const> ms)
{
    return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
}

std::int64_t ParadeWords::slow(std::span<double const> ms)
{
    // A gap of exactly SLOW_MS is not slow.
    return std::count_if(ms.begin(), ms.end(), [](double gap) { return gap > SLOW_MS; });
}

std::string ParadeWords::line(std::int64_t round, std::string_view hero, std::string_view key, std::string_view ability,
    std::int64_t at, std::span<double const> quiet, std::span<double const> cast, std::int64_t fx)
{
    // The counts stand beside the means so that a 0.00 from an empty span can be told from a
    // measured one.
    return fmt::format("parade: r={} hero={} key={} ability={} at={} quiet_n={} quiet_mean_ms={:.2f} cast_n={} "
                       "cast_mean_ms={:.2f} cast_p95_ms={:.2f} cast_max_ms={:.2f} slow={} fx={}",
        round, hero, key, ability, at, quiet.size(), mean(quiet), cast.size(), mean(cast), p95(cast), most(cast),
        slow(cast), fx);
}

std::string ParadeWords::skipped(std::int64_t round, std::string_view hero, std::string_view key, std::string_view why)
{
    return fmt::format("parade: skip r={} hero={} key={} why={}", round, hero, key, why);
}

}
