// Reading and writing frame-sized JSON records of about 100 KiB, 1 MiB and 4 MiB, each against simdjson's own
// DOM on the same bytes, the two taking turns in every iteration: `vs_dom` is the median of our times over the
// median of simdjson's (lower is better).

#include "bench/turns.h"
#include "engine/value/json.h"
#include "engine/value/json_tape.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <string>

namespace {

namespace json = engine::json;
using engine::Array;
using engine::Dict;
using engine::Value;

// A small deterministic generator, so every run reads the same text.
struct Numbers {
    std::uint64_t state { 0x9e3779b97f4a7c15ull };
    std::uint64_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    }
    double real(double scale) { return static_cast<double>(next() % 1'000'000) / 1'000'000.0 * scale; }
    std::int64_t whole(std::int64_t below)
    {
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(below));
    }
};

Dict unit(Numbers& n, int index)
{
    static char const* const HEROES[] = { "warden", "sable", "quill", "ember", "tide" };
    Array path;
    for (int i = 0; i < 100; ++i)
        path.push_back(Array { n.real(200), n.real(200) });
    Array buffs;
    for (int i = 0; i < 16; ++i)
        buffs.push_back(
            Dict { { "name", "buff_" + std::to_string(n.whole(40)) }, { "left", n.real(10) }, { "stacks", n.whole(5) },
                { "source", Dict { { "unit", n.whole(200) }, { "skill", "s" + std::to_string(i) } } } });
    Dict stats;
    for (int i = 0; i < 40; ++i)
        stats.set("stat_" + std::to_string(i), i % 3 == 0 ? Value(n.whole(5000)) : Value(n.real(100)));
    Array items;
    for (int i = 0; i < 6; ++i)
        items.push_back("item_" + std::to_string(n.whole(300)));
    return Dict {
        { "id", "unit-" + std::to_string(index) },
        { "hero", HEROES[index % 5] },
        { "team", index % 2 },
        { "pos", Array { n.real(200), n.real(200), 0.0 } },
        { "vel", Array { n.real(4) - 2, n.real(4) - 2, 0.0 } },
        { "hp", n.real(3000) },
        { "mana", n.real(1000) },
        { "alive", index % 7 != 0 },
        { "target", index % 3 == 0 ? Value {} : Value("unit-" + std::to_string(n.whole(200))) },
        { "title",
            "Sentinel \"of the\" north \xe2\x80\x94 \xc3\xa9"
            "clat\n" },
        { "buffs", buffs },
        { "items", items },
        { "stats", stats },
        { "path", path },
    };
}

// A frame of `units` units and 100 events: 220 units make about 1 MiB.
std::string frame_text(int units_count)
{
    Numbers n;
    Array units;
    for (int i = 0; i < units_count; ++i)
        units.push_back(unit(n, i));
    Array events;
    for (int i = 0; i < 100; ++i)
        events.push_back(Dict { { "kind", "hit" }, { "at", n.real(60) }, { "from", n.whole(200) },
            { "to", n.whole(200) }, { "amount", n.real(500) } });
    Dict frame { { "frame", 18231 }, { "time", 303.85 }, { "phase", "battle" }, { "units", units },
        { "events", events } };
    return json::write(frame, { .sort_keys = false });
}

// Our side and simdjson's DOM parse of the same text, followed by `dom` on its root, take turns in every
// iteration.
template<typename Ours, typename Dom>
void against_dom(benchmark::State& state, std::string const& text, Ours ours, Dom dom)
{
    simdjson::padded_string const padded(text);
    simdjson::dom::parser parser;
    tavik::bench::Turns turns;
    for (auto _ : state) {
        turns.take(ours, [&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root))
                state.SkipWithError("simdjson refused the frame");
            else
                dom(root);
        });
    }
    turns.report(state, "vs_dom");
    state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Our read of a frame; a refusal ends the row.
engine::Result<Value> read_frame(benchmark::State& state, std::string const& text)
{
    auto value = json::parse(text, { .max_bytes = text.size() });
    if (!value.ok())
        state.SkipWithError("the frame was refused");
    return value;
}

// Our read (text to Value, and the Value dropped) against simdjson's DOM parse.
void BM_ParseAgainstDom(benchmark::State& state)
{
    std::string const text = frame_text(static_cast<int>(state.range(0)));
    against_dom(
        state, text,
        [&] {
            auto value = read_frame(state, text);
            benchmark::DoNotOptimize(value);
        },
        [](simdjson::dom::element root) { benchmark::DoNotOptimize(root); });
}

// The tape alone (made, then dropped) against simdjson's DOM parse.
void BM_TapeAgainstDom(benchmark::State& state)
{
    std::string const text = frame_text(static_cast<int>(state.range(0)));
    against_dom(
        state, text,
        [&] {
            engine::detail::Tape* tape = json::read_tape(text, json::ParseOptions {}.max_depth);
            if (!tape)
                state.SkipWithError("the frame was refused");
            else
                tape->release();
            benchmark::DoNotOptimize(tape);
        },
        [](simdjson::dom::element root) { benchmark::DoNotOptimize(root); });
}

// Every value used: our read with each of its containers opened, against simdjson's DOM parse with each of its
// elements visited. A read's containers take their entries from the tape only when first used, so this is
// what a reader that looks at everything pays.
std::size_t use_all(Value const& value)
{
    std::size_t seen = 1;
    if (auto const* array = value.if_array()) {
        for (auto const& item : *array)
            seen += use_all(item);
    } else if (auto const* dict = value.if_dict()) {
        for (auto const& item : *dict)
            seen += use_all(item.value);
    }
    return seen;
}

std::size_t use_all(simdjson::dom::element element)
{
    std::size_t seen = 1;
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (!element.get_array().get(array)) {
        for (auto item : array)
            seen += use_all(item);
    } else if (!element.get_object().get(object)) {
        for (auto field : object)
            seen += use_all(field.value);
    }
    return seen;
}

void BM_ParseAndUseAgainstDom(benchmark::State& state)
{
    std::string const text = frame_text(static_cast<int>(state.range(0)));
    against_dom(
        state, text,
        [&] {
            auto value = read_frame(state, text);
            if (value.ok())
                benchmark::DoNotOptimize(use_all(value.value()));
        },
        [](simdjson::dom::element root) { benchmark::DoNotOptimize(use_all(root)); });
}

// Our writer and simdjson's of the same document take turns.
void BM_WriteAgainstDom(benchmark::State& state)
{
    std::string const text = frame_text(static_cast<int>(state.range(0)));
    simdjson::padded_string const padded(text);
    simdjson::dom::parser parser;
    simdjson::dom::element root = parser.parse(padded).value_unsafe();
    Value const value = json::parse(text, { .max_bytes = text.size() }).value();
    tavik::bench::Turns turns;
    for (auto _ : state) {
        turns.take(
            [&] {
                std::string written = json::write(value, { .sort_keys = false });
                benchmark::DoNotOptimize(written);
            },
            [&] {
                std::string written = simdjson::to_string(root);
                benchmark::DoNotOptimize(written);
            });
    }
    turns.report(state, "vs_dom");
    state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ParseAgainstDom)->Unit(benchmark::kMicrosecond)->Arg(22)->Arg(220)->Arg(880);
BENCHMARK(BM_TapeAgainstDom)->Unit(benchmark::kMicrosecond)->Arg(22)->Arg(220)->Arg(880);
BENCHMARK(BM_ParseAndUseAgainstDom)->Unit(benchmark::kMicrosecond)->Arg(22)->Arg(220);
BENCHMARK(BM_WriteAgainstDom)->Unit(benchmark::kMicrosecond)->Arg(220);

}

BENCHMARK_MAIN();
