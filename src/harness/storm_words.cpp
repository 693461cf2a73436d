/*
 * Reads the storm's launch words into heroes, keys and numbers, and turns recorded frame gaps into
 * text lines. launch() feeds storm(), which joins the words with the ids that `picks` delivers and
 * returns both lists as one object. Both results stay cached until forget(), so `picks` has to be
 * set before the first call of storm(). The statistics work on milliseconds grouped by second, and
 * second_line() and summary() format them for printing.
 */
#include "src/harness/storm_words.h"

#include "engine/os/log.h"
#include "engine/text/ascii.h"
#include "src/harness/parade_words.h"
#include "src/harness/word_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::harness {

std::function<void(std::string const&)> StormWords::say = [](std::string const& line) { engine::say(line); };
// Until this is replaced, offered() is empty and heroes() can therefore choose nobody.
std::function<engine::Array()> StormWords::picks = [] { return engine::Array {}; };

StormWords::Words const& StormWords::launch()
{
    // Both refusal lines sit in this branch, so they are not repeated before forget() is called.
    // The reference handed back points into the cache and holds only until then.
    if (!s_launch) {
        LaunchWords::Facts const facts = LaunchWords::facts_of_run();
        // asked() is false when the parade is among the words too, so that case prints nothing
        // here and is left to beside_the_parade() below.
        if (!LaunchWords::permitted(facts) && asked(LaunchWords::words_of(facts.args))) {
            say(fmt::format(
                "storm: refused, a release build of app '{}' never storms", LaunchWords::app_id(facts.user_dir)));
        }
        s_launch = LaunchWords::all();
        if (beside_the_parade(*s_launch))
            say("storm: refused, the parade was asked too: one at a time");
    }
    return *s_launch;
}

bool StormWords::asked(std::span<std::string const> words)
{
    return LaunchWords::holds(words, SWITCH) && !ParadeWords::asked(words);
}

bool StormWords::wanted()
{
    return asked(launch());
}

bool StormWords::beside_the_parade(std::span<std::string const> words)
{
    return LaunchWords::holds(words, SWITCH) && ParadeWords::asked(words);
}

engine::Dict StormWords::storm()
{
    // The optional tells an empty result from one not yet worked out, so a run without the storm
    // is decided just once as well.
    if (!s_storm)
        s_storm = wanted() ? of(launch(), offered()) : engine::Dict {};
    return *s_storm;
}

StormWords::Words StormWords::offered()
{
    Words ids;
    if (!picks)
        return ids;
    for (engine::Value const& pick : picks()) {
        // An entry that is not an object is skipped, while each object adds one id.
        if (engine::Dict const* choice = pick.if_dict())
            ids.emplace_back(choice->get("id").string_or());
    }
    return ids;
}

void StormWords::forget()
{
    s_launch.reset();
    s_storm.reset();
}

engine::Dict StormWords::of(std::span<std::string const> words, std::span<std::string const> offered)
{
    engine::Array heroes_list;
    for (std::string const& id : heroes(words, offered))
        heroes_list.push_back(id);
    engine::Array keys_list;
    for (std::string const& key : keys(words))
        keys_list.push_back(key);
    return engine::Dict { { "heroes", heroes_list }, { "keys", keys_list } };
}

std::int64_t StormWords::number(std::span<std::string const> words, std::string_view key, std::int64_t otherwise)
{
    return ParadeWords::number(words, key, otherwise);
}

std::int64_t StormWords::secs(std::span<std::string const> words)
{
    return number(words, SECS, DEFAULT_SECS);
}

std::int64_t StormWords::seed_of(std::span<std::string const> words)
{
    return number(words, SEED, DEFAULT_SEED);
}

StormWords::Words StormWords::keys(std::span<std::string const> words)
{
    Words taken;
    // A value of "QxWq" gives q and w: the Q is lowered, the x is unknown, and the last q is
    // already taken.
    for (char letter : LaunchWords::value_in(words, KEYS).value_or("")) {
        std::string const key(1, engine::ascii::to_lower(letter));
        bool const known = std::find(std::begin(ALL_KEYS), std::end(ALL_KEYS), key) != std::end(ALL_KEYS);
        if (known && !LaunchWords::holds(taken, key))
            taken.push_back(key);
    }
    // Reached without the word, with an empty value and with a value such as "xyz", so the result
    // is never empty.
    if (taken.empty())
        taken.assign(std::begin(ALL_KEYS), std::end(ALL_KEYS));
    return taken;
}

// The pieces keep their blanks; heroes() and unoffered() trim them before they compare.
StormWords::Words StormWords::named(std::span<std::string const> words)
{
    Words ids;
    if (auto const said = LaunchWords::value_in(words, HEROES)) {
        for (std::string_view id : split(*said, ','))
            ids.emplace_back(id);
    }
    return ids;
}

StormWords::Words StormWords::heroes(std::span<std::string const> words, std::span<std::string const> offered)
{
    Words candidates = named(words);
    // The offered heroes step in only when nobody was named. Names that are all unknown leave the
    // result empty instead of falling back.
    if (candidates.empty())
        candidates.assign(offered.begin(), offered.end());
    Words taken;
    for (std::string const& candidate : candidates) {
        std::string const id(engine::ascii::trim(candidate));
        if (taken.size() < MOST_HEROES && LaunchWords::holds(offered, id) && !LaunchWords::holds(taken, id))
            taken.push_back(id);
    }
    // The last hero taken is dropped to make the number even: "a, b,a,c" with a, b and c offered
    // gives a, b, c and then a, b. MOST_HEROES is even, so a full list loses nobody here.
    if (taken.size() % 2 == 1)
        taken.pop_back();
    return taken;
}

StormWords::Words StormWords::unoffered(std::span<std::string const> words, std::span<std::string const> offered)
{
    Words missing;
    for (std::string const& candidate : named(words)) {
        std::string const id(engine::ascii::trim(candidate));
        if (!LaunchWords::holds(offered, id))
            missing.push_back(id);
    }
    return missing;
}

bool StormWords::played(engine::Array const& roster, std::span<std::string const> heroes)
{
    // Without this, an empty roster would equal an empty hero list and count as played.
    if (heroes.empty())
        return false;
    Words seated;
    for (engine::Value const& seat : roster) {
        engine::Dict const* record = seat.if_dict();
        // A seat that is not an object still adds an empty name, so a surplus seat makes the lists
        // differ.
        seated.emplace_back(record ? record->get("hero").string_or() : std::string_view {});
    }
    // Sorting both copies makes the seating order irrelevant: seats b, a match heroes a, b, but
    // seats b, a, a do not.
    Words wanted(heroes.begin(), heroes.end());
    std::sort(seated.begin(), seated.end());
    std::sort(wanted.begin(), wanted.end());
    return seated == wanted;
}

double StormWords::mean(std::span<double const> ms)
{
    return ParadeWords::mean(ms);
}

double StormWords::percentile(std::span<double const> ms, double p)
{
    return at_rank(ms, p);
}

double StormWords::worst(std::span<double const> ms)
{
    return ParadeWords::most(ms);
}

std::vector<double> StormWords::joined(Seconds const& seconds)
{
    std::vector<double> all;
    for (auto const& second : seconds)
        all.insert(all.end(), second.begin(), second.end());
    return all;
}

double StormWords::over(Seconds const& seconds, double limit)
{
    // Keeps the division below from being 0 / 0.
    if (seconds.empty())
        return 0.0;
    // Counts seconds, not frames: 3 of 60 seconds with a gap above the limit give 5.0, however
    // many such gaps each holds. A gap equal to the limit does not count.
    auto const count
        = std::count_if(seconds.begin(), seconds.end(), [limit](auto const& second) { return worst(second) > limit; });
    return 100.0 * static_cast<double>(count) / static_cast<double>(seconds.size());
}

std::int64_t StormWords::busiest(Seconds const& seconds)
{
    std::int64_t best = 0;
    double best_mean = 0.0;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        double const m = mean(seconds[i]);
        // A best of 0 means no second was taken yet, so the first one enters even with a mean of
        // 0. The strict comparison keeps the earlier second on ties: means of 16, 20 and 20 give
        // 2.
        if (best == 0 || m > best_mean) {
            best = static_cast<std::int64_t>(i) + 1;
            best_mean = m;
        }
    }
    return best;
}

std::string StormWords::capitals(std::span<std::string const> keys)
{
    std::string joined_keys;
    for (std::string const& key : keys) {
        for (char c : key)
            joined_keys += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return joined_keys;
}

std::string StormWords::second_line(
    std::int64_t n, std::span<double const> ms, std::int64_t fx, std::span<double const> core)
{
    return fmt::format("storm: s={} frames={} mean={:.2f} worst={:.2f} fx={} core={:.2f}", n, ms.size(), mean(ms),
        worst(ms), fx, mean(core));
}

std::string StormWords::summary(std::int64_t hero_count, std::span<std::string const> keys, std::int64_t seed,
    Seconds const& seconds, std::int64_t fx, Seconds const& core)
{
    // Joining the frames first lets each one weigh the same in the mean and percentiles, so a
    // second with more frames counts for more. The printed secs is the number of recorded seconds,
    // not the number asked for.
    std::vector<double> const all = joined(seconds);
    std::vector<double> const all_core = joined(core);
    return fmt::format("storm: summary heroes={} keys={} seed={} secs={} frames={} mean={:.2f} p50={:.2f} "
                       "p95={:.2f} p99={:.2f} worst={:.2f} over16.7={:.1f} over22.2={:.1f} over33.3={:.1f} "
                       "busiest_s={} fx_peak={} core={:.2f}",
        hero_count, capitals(keys), seed, seconds.size(), all.size(), mean(all), percentile(all, 50.0),
        percentile(all, 95.0), percentile(all, 99.0), worst(all), over(seconds, OVER[0]), over(seconds, OVER[1]),
        over(seconds, OVER[2]), busiest(seconds), fx, mean(all_core));
}

}
