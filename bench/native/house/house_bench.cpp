// The house's tick for a ten-hero match, against the 50 ms tick budget: one step of the match and the frame
// it says to the person's seat, as the on-device house runs it each tick.
// - bots: the person and nine bots, five a side, fighting in the middle of the map;
// - storm: ten seats that play themselves, every key pressed as often as a quarter of the cooldowns allows.
// `of_budget` is the tick's time over 50 ms (lower is better).

#include "bench/timed.h"
#include "native/house/match.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr char const* BOTS = R"({"seed":1058,"name":"Bench","hero":"ildirim","bots":[
    {"hero":"qaya","side":"mine"},{"hero":"kulek","side":"mine"},{"hero":"dalga","side":"mine"},
    {"hero":"sahra","side":"mine"},{"hero":"cirdtan","side":"theirs"},{"hero":"ildirim","side":"theirs"},
    {"hero":"qaya","side":"theirs"},{"hero":"kulek","side":"theirs"},{"hero":"dalga","side":"theirs"}]})";

constexpr char const* STORM = R"({"seed":1058,"name":"Bench","storm":{"heroes":["ildirim","qaya","kulek","dalga",
    "sahra","cirdtan","ildirim","qaya","kulek","dalga"],"keys":["q","w","e","r"]}})";

// Twenty seconds of play: the sides have met and fight.
constexpr int WARM_TICKS = 400;

std::unique_ptr<native::house::Match> warm(char const* options)
{
    auto parsed = native::house::parse_options(options);
    auto opened = native::house::Match::open(parsed.value());
    auto match = std::move(opened.value());
    for (int i = 0; i < WARM_TICKS; ++i)
        match->step();
    return match;
}

void tick(benchmark::State& state, char const* options)
{
    auto match = warm(options);
    std::size_t bytes = 0;
    double per_tick_ns = tavik::bench::timed(state, [&] {
        // A match that ended is opened again (rarely: the map's limit is 20 minutes); that time counts too.
        if (match->ended())
            match = warm(options);
        match->step();
        std::string frame = match->tick_frame(native::house::PLAYER_SEAT);
        bytes += frame.size();
        benchmark::DoNotOptimize(frame);
    });
    state.counters["of_budget"] = per_tick_ns / (static_cast<double>(native::house::TICK_MS) * 1e6);
    state.counters["frame_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_HouseTickTenHeroesWithBots(benchmark::State& state)
{
    tick(state, BOTS);
}
void BM_HouseTickTenHeroStorm(benchmark::State& state)
{
    tick(state, STORM);
}

BENCHMARK(BM_HouseTickTenHeroesWithBots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HouseTickTenHeroStorm)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
