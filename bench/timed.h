#pragma once

// Wall time of a benchmark's loop, for benchmarks that report their time as a ratio to a baseline measured in
// the same run.

#include <benchmark/benchmark.h>

#include <chrono>

namespace tavik::bench {

// Runs one step per iteration and gives the nanoseconds per iteration.
template<typename Step>
double timed(benchmark::State& state, Step step)
{
    using Clock = std::chrono::steady_clock;
    auto const start = Clock::now();
    for (auto _ : state)
        step();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

}
