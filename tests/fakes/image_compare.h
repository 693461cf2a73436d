#pragma once

// Comparing pictures within a tolerance, and golden pictures kept under tests/golden/.

#include "engine/draw/image.h"

#include <cstddef>
#include <string>

namespace tavik::test {

struct ImageDifference {
    bool same_size { false };
    // The largest difference of one channel of one pixel, 0 to 255.
    int max_channel { 0 };
    // Pixels with a channel further apart than the tolerance.
    std::size_t pixels_over { 0 };
};

ImageDifference compare_images(engine::Image const& a, engine::Image const& b, int tolerance);

// Empty when the picture matches tests/golden/<name>.png channel by channel within the tolerance (and at most
// `stray` pixels beyond it), else what differs. With TAVIK_UPDATE_GOLDEN=1 in the environment the golden file
// is written from the picture instead, and the answer is empty.
std::string golden_mismatch(engine::Image const& image, std::string const& name, int tolerance, std::size_t stray = 0);

}
