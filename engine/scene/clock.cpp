#include "engine/scene/clock.h"

#include <chrono>

namespace engine {

namespace {

// Taken while the program loads, so "since start" means since the process began, not since first asked.
auto const g_start = std::chrono::steady_clock::now();

SteadyClock g_steady;
std::atomic<Clock*> g_default { nullptr };

}

std::int64_t SteadyClock::now_us() const
{
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

Clock& default_clock()
{
    Clock* clock = g_default.load(std::memory_order_acquire);
    return clock ? *clock : g_steady;
}

void set_default_clock(Clock* clock)
{
    g_default.store(clock, std::memory_order_release);
}

}
