#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

// Monotonic microseconds since the process started; never the calendar. Any thread may read a clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_us() const = 0;
};

// The real clock: the system's steady clock, counted from the start of the process.
class SteadyClock final : public Clock {
public:
    std::int64_t now_us() const override;
};

// A clock that moves only when told to, for tests. It starts at 0.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_us = 0)
        : m_now_us(start_us)
    {
    }

    std::int64_t now_us() const override { return m_now_us.load(std::memory_order_relaxed); }
    void set_us(std::int64_t us) { m_now_us.store(us, std::memory_order_relaxed); }
    void advance_us(std::int64_t us) { m_now_us.fetch_add(us, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> m_now_us;
};

// The clock that timed things use when they are given none: the steady clock, unless a test set another.
Clock& default_clock();
// The clock must outlive its use as the default; nullptr restores the steady clock.
void set_default_clock(Clock* clock);

}
