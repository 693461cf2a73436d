// Wrapping a 200-unit frame and reading every field through the typed views, against reading the same keys
// from the Dict directly, the two taking turns: `vs_dict` is the median of the views' times over the median of the
// direct reads' (lower is better).

#include "bench/turns.h"
#include "views/frame_like.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

namespace fl = tavik::frame_like;
using engine::Array;
using engine::Dict;
using engine::Value;

// Builds one frame of nested dictionaries and arrays, then reads it in two ways that must do equal
// work. read_views goes through the typed views and read_direct looks up the same keys by hand,
// and each folds what it reads into a Sum. The benchmark compares the two sums once before it
// times anything. A field added to one reader has to be added to the other, at the same place in
// the order.
constexpr int UNITS = 200;

// Every value follows from the index, so each run reads the same frame. The index also decides
// which units are dead, moving or carry the optional keys.
Dict unit(int i)
{
    static char const* const HEROES[] = { "warden", "sable", "quill", "ember", "tide" };
    Array statuses;
    for (int s = 0; s < 3; ++s)
        statuses.push_back(Dict { { "kind", "burn" }, { "left", 1200 + s }, { "stacks", s }, { "from", i } });
    Array items;
    // Names wrap at 40: unit 38 holds item_38, item_39, then item_0 to item_3.
    for (int s = 0; s < 6; ++s)
        items.push_back("item_" + std::to_string((i + s) % 40));
    Dict unit { { "id", i }, { "team", i % 2 }, { "hero", HEROES[i % 5] }, { "skin", "base" }, { "x", 1000 * i },
        { "y", 500 * i }, { "facing", 0.5 * i }, { "hp", 3000 - i }, { "hp_max", 3000 }, { "mana", 400 },
        { "mana_max", 800 }, { "level", 1 + i % 18 }, { "alive", i % 7 != 0 }, { "visible", true },
        { "moving", i % 3 == 0 },
        { "legs", Dict { { "kind", "walking" }, { "to_x", i }, { "to_y", i }, { "start", 10 }, { "arrive", 20 } } },
        { "bars", Dict { { "hp", 0.9 }, { "mana", 0.5 }, { "shield", 0 } } }, { "statuses", statuses },
        { "items", items }, { "cooldowns", Array { 0, 1200, 0, 5400 } } };
    // These two keys are left out of some units so that both readers also meet absent ones: unit
    // 10 has both, unit 5 only `bound_to`, unit 7 neither.
    if (i % 2 == 0)
        unit.set("hands", Dict { { "kind", "cast" }, { "slot", "q" }, { "start", 11 }, { "land", 19 } });
    if (i % 5 == 0)
        unit.set("bound_to", i + 1);
    return unit;
}

Dict const& frame()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost no rebuilding.
    static Dict const frame = [] {
        Array units;
        for (int i = 0; i < UNITS; ++i)
            units.push_back(unit(i));
        return Dict { { "screen", "match" }, { "tick", 18231 }, { "wall_ms", 303.85 }, { "units", units } };
    }();
    return frame;
}

// What a reader adds up, so that no read can be left out.
struct Sum {
    std::int64_t whole { 0 };
    double real { 0 };
    std::size_t text { 0 };

    // The overload is picked by the argument's type, so it decides which total a field lands in. A
    // plain int would be ambiguous between the number and bool overloads, so whole numbers come in
    // as 64-bit.
    void add(std::int64_t i) { whole += i; }
    void add(double d) { real += d; }
    void add(bool b) { whole += b ? 1 : 0; }
    // Adds the length only; the characters are not read.
    void add(std::string_view s) { text += s.size(); }
};

// Wraps the map once and then asks the views for each field. `legs` and `hands` come as pointers
// and are tested first, while `bars` comes as a reference and is read without a test.
void read_views(Dict const& map, Sum& sum)
{
    fl::Frame const f(map);
    sum.add(f.screen());
    sum.add(f.tick());
    sum.add(f.wall_ms());
    sum.add(f.reconnecting() != nullptr);
    for (auto const& u : f.units()) {
        sum.add(u.id());
        sum.add(u.team());
        sum.add(u.hero());
        sum.add(u.skin());
        sum.add(u.x());
        sum.add(u.y());
        sum.add(u.facing());
        sum.add(u.hp());
        sum.add(u.hp_max());
        sum.add(u.mana());
        sum.add(u.mana_max());
        sum.add(u.level());
        sum.add(u.alive());
        sum.add(u.visible());
        sum.add(u.moving());
        // Absence counts as -1 rather than nothing, so it shows in the total: unit 5 adds 6, unit
        // 7 adds -1.
        sum.add(u.has_bound_to() ? u.bound_to() : -1);
        if (auto const* legs = u.legs()) {
            sum.add(legs->kind());
            sum.add(legs->to_x());
            sum.add(legs->to_y());
            sum.add(legs->start());
            sum.add(legs->arrive());
        }
        if (auto const* hands = u.hands()) {
            sum.add(hands->kind());
            sum.add(hands->slot());
            sum.add(hands->start());
            sum.add(hands->land());
        }
        auto const& bars = u.bars();
        sum.add(bars.hp());
        sum.add(bars.mana());
        sum.add(bars.shield());
        for (auto const& s : u.statuses()) {
            sum.add(s.kind());
            sum.add(s.left());
            sum.add(s.stacks());
            sum.add(s.from());
        }
        for (auto const& item : u.items())
            sum.add(std::string_view(item));
        for (auto cooldown : u.cooldowns())
            sum.add(cooldown);
    }
}

std::int64_t whole(Dict const& d, std::string_view key)
{
    return d.get(key).int_or(0);
}
double real(Dict const& d, std::string_view key)
{
    return d.get(key).number_or(0.0);
}
// The result does not own its characters, so it is to be used while the dictionary lives.
std::string_view text(Dict const& d, std::string_view key)
{
    return d.get(key).string_or();
}
bool flag(Dict const& d, std::string_view key)
{
    return d.get(key).bool_or(false);
}
Dict const* dict(Dict const& d, std::string_view key)
{
    return d.get(key).if_dict();
}
Array const* array(Dict const& d, std::string_view key)
{
    return d.get(key).if_array();
}

// Takes the fields in the order read_views does. This matters for the doubles, since
// floating-point addition depends on order and the totals are compared exactly.
void read_direct(Dict const& f, Sum& sum)
{
    sum.add(text(f, "screen"));
    sum.add(whole(f, "tick"));
    sum.add(real(f, "wall_ms"));
    auto const* reconnecting = dict(f, "reconnecting");
    // An empty dictionary counts as absent here, as it does for `legs` and `hands` below.
    sum.add(reconnecting && !reconnecting->empty());
    auto const* units = array(f, "units");
    if (!units)
        return;
    for (auto const& item : *units) {
        auto const* up = item.if_dict();
        // An entry that is not a dictionary is passed over and adds nothing.
        if (!up)
            continue;
        auto const& u = *up;
        sum.add(whole(u, "id"));
        sum.add(whole(u, "team"));
        sum.add(text(u, "hero"));
        sum.add(text(u, "skin"));
        sum.add(whole(u, "x"));
        sum.add(whole(u, "y"));
        sum.add(real(u, "facing"));
        sum.add(whole(u, "hp"));
        sum.add(whole(u, "hp_max"));
        sum.add(whole(u, "mana"));
        sum.add(whole(u, "mana_max"));
        sum.add(whole(u, "level"));
        sum.add(flag(u, "alive"));
        sum.add(flag(u, "visible"));
        sum.add(flag(u, "moving"));
        sum.add(u.contains("bound_to") ? whole(u, "bound_to") : -1);
        if (auto const* legs = dict(u, "legs"); legs && !legs->empty()) {
            sum.add(text(*legs, "kind"));
            sum.add(whole(*legs, "to_x"));
            sum.add(whole(*legs, "to_y"));
            sum.add(whole(*legs, "start"));
            sum.add(whole(*legs, "arrive"));
        }
        if (auto const* hands = dict(u, "hands"); hands && !hands->empty()) {
            sum.add(text(*hands, "kind"));
            sum.add(text(*hands, "slot"));
            sum.add(whole(*hands, "start"));
            sum.add(whole(*hands, "land"));
        }
        // No test for emptiness is needed: the fallbacks are 0, so an empty `bars` would add three
        // zeros.
        if (auto const* bars = dict(u, "bars")) {
            sum.add(real(*bars, "hp"));
            sum.add(real(*bars, "mana"));
            sum.add(whole(*bars, "shield"));
        }
        if (auto const* statuses = array(u, "statuses")) {
            for (auto const& s : *statuses) {
                if (auto const* status = s.if_dict()) {
                    sum.add(text(*status, "kind"));
                    sum.add(whole(*status, "left"));
                    sum.add(whole(*status, "stacks"));
                    sum.add(whole(*status, "from"));
                }
            }
        }
        if (auto const* items = array(u, "items")) {
            for (auto const& i : *items)
                sum.add(i.string_or());
        }
        if (auto const* cooldowns = array(u, "cooldowns")) {
            for (auto const& c : *cooldowns)
                sum.add(c.int_or(0));
        }
    }
}

// The two readers take turns within each iteration, so a busy machine slows both alike and the ratio of their
// medians holds.
void BM_ViewsAgainstDict(benchmark::State& state)
{
    // The first call builds the frame here, outside the timed turns.
    Dict const& f = frame();
    Sum direct;
    Sum viewed;
    read_direct(f, direct);
    read_views(f, viewed);
    // Exact comparison of the doubles works because both readers start from zero and add the same
    // values in the same order.
    if (direct.whole != viewed.whole || direct.real != viewed.real || direct.text != viewed.text)
        state.SkipWithError("the views read other values than the direct reads");
    tavik::bench::Turns turns;
    for (auto _ : state) {
        turns.take(
            [&] {
                // A fresh Sum each turn keeps the work the same in every iteration, and handing it
                // to DoNotOptimize keeps the reads from being dropped as unused.
                Sum sum;
                read_views(f, sum);
                benchmark::DoNotOptimize(sum);
            },
            [&] {
                Sum sum;
                read_direct(f, sum);
                benchmark::DoNotOptimize(sum);
            });
    }
    // With medians of 30 microseconds for the views and 20 for the direct reads, the figure is
    // 1.5.
    turns.report(state, "vs_dict");
}

BENCHMARK(BM_ViewsAgainstDict)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
