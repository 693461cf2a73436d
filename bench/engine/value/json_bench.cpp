// Reading and writing a frame-sized JSON record, each against simdjson's own DOM on the same bytes in the same
// run: `vs_dom` is our time over simdjson's (lower is better).

#include "engine/value/json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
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

std::string const& frame_text()
{
    static std::string const text = [] {
        Numbers n;
        Array units;
        for (int i = 0; i < 220; ++i)
            units.push_back(unit(n, i));
        Array events;
        for (int i = 0; i < 100; ++i)
            events.push_back(Dict { { "kind", "hit" }, { "at", n.real(60) }, { "from", n.whole(200) },
                { "to", n.whole(200) }, { "amount", n.real(500) } });
        Dict frame { { "frame", 18231 }, { "time", 303.85 }, { "phase", "battle" }, { "units", units },
            { "events", events } };
        return json::write(frame, { .sort_keys = false });
    }();
    return text;
}

// Nanoseconds per iteration of each baseline, kept for the benchmark measured after it.
double g_dom_parse_ns = 0;
double g_dom_write_ns = 0;

using Clock = std::chrono::steady_clock;

double per_iteration_ns(Clock::time_point start, benchmark::State const& state)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

void report(benchmark::State& state, double ns, double baseline_ns)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_text().size()));
    if (baseline_ns > 0)
        state.counters["vs_dom"] = ns / baseline_ns;
}

void BM_DomParse(benchmark::State& state)
{
    simdjson::padded_string const text(frame_text());
    simdjson::dom::parser parser;
    auto const start = Clock::now();
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            state.SkipWithError("simdjson refused the frame");
        benchmark::DoNotOptimize(root);
    }
    g_dom_parse_ns = per_iteration_ns(start, state);
    report(state, g_dom_parse_ns, 0);
}

void BM_Parse(benchmark::State& state)
{
    std::string const& text = frame_text();
    state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
    auto const start = Clock::now();
    for (auto _ : state) {
        auto value = json::parse(text);
        if (!value.ok())
            state.SkipWithError("the frame was refused");
        benchmark::DoNotOptimize(value);
    }
    report(state, per_iteration_ns(start, state), g_dom_parse_ns);
}

void BM_DomWrite(benchmark::State& state)
{
    simdjson::padded_string const text(frame_text());
    simdjson::dom::parser parser;
    simdjson::dom::element root = parser.parse(text).value_unsafe();
    auto const start = Clock::now();
    for (auto _ : state) {
        std::string written = simdjson::to_string(root);
        benchmark::DoNotOptimize(written);
    }
    g_dom_write_ns = per_iteration_ns(start, state);
    report(state, g_dom_write_ns, 0);
}

void BM_Write(benchmark::State& state)
{
    Value const value = json::parse(frame_text()).value();
    auto const start = Clock::now();
    for (auto _ : state) {
        std::string written = json::write(value, { .sort_keys = false });
        benchmark::DoNotOptimize(written);
    }
    report(state, per_iteration_ns(start, state), g_dom_write_ns);
}

// Each baseline runs just before the benchmark it is compared with.
BENCHMARK(BM_DomParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DomWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
