#pragma once

// Whole-number arithmetic on numbers from outside (frames, files, the command line, page addresses): a result
// past the int64 range is held at that end of the range, where plain arithmetic would be undefined.

#include <cstdint>
#include <limits>

namespace engine {

inline std::int64_t saturated(bool negative)
{
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? saturated(b < 0) : sum;
}

inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    return __builtin_sub_overflow(a, b, &difference) ? saturated(b > 0) : difference;
}

inline std::int64_t saturating_mul(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? saturated((a < 0) != (b < 0)) : product;
}

}
