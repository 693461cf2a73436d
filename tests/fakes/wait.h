#pragma once

// Waiting on work another thread does: the condition is read once a millisecond.

#include <chrono>
#include <functional>
#include <thread>

namespace tavik::test {

// True once `done` holds; false when `limit` passed first.
inline bool wait_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto const end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tavik::test
