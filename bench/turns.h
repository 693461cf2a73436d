#pragma once

// A subject and its baseline timed turn about within each iteration of one benchmark, reported as the ratio of
// their medians: a machine that slows down or speeds up part way through moves both alike, and one stalled turn
// moves no median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tavik::bench {

class Turns {
public:
    // One iteration: both steps, the one that goes first changing every time, so neither always finds the
    // caches the other left.
    template<typename Subject, typename Baseline>
    void take(Subject subject, Baseline baseline)
    {
        if (m_subject.size() % 2 == 0) {
            m_subject.push_back(time(subject));
            m_baseline.push_back(time(baseline));
        } else {
            m_baseline.push_back(time(baseline));
            m_subject.push_back(time(subject));
        }
    }

    double subject_ns() const { return median(m_subject); }
    double baseline_ns() const { return median(m_baseline); }
    // The subject's median over the baseline's; 0 before the first turn.
    double ratio() const { return baseline_ns() > 0 ? subject_ns() / baseline_ns() : 0.0; }

    // Counters `<name>` (the ratio), `subject_us` and `baseline_us` (the medians).
    void report(benchmark::State& state, std::string const& name) const
    {
        state.counters[name] = ratio();
        state.counters["subject_us"] = subject_ns() / 1000.0;
        state.counters["baseline_us"] = baseline_ns() / 1000.0;
    }

private:
    template<typename Step>
    static double time(Step& step)
    {
        auto const start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }

    static double median(std::vector<double> times)
    {
        if (times.empty())
            return 0.0;
        auto const middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        return *middle;
    }

    std::vector<double> m_subject;
    std::vector<double> m_baseline;
};

}
