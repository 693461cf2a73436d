/*
 * Measures how far two pictures differ and turns that into a test's verdict against a stored one.
 * `golden_mismatch` either writes the stored picture or reads it and judges the result of
 * `compare_images`; an empty string means success, and other text is the failure message.
 */
#include "tests/fakes/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tavik::test {

ImageDifference compare_images(engine::Image const& a, engine::Image const& b, int tolerance)
{
    ImageDifference d;
    d.same_size = a.width() == b.width() && a.height() == b.height();
    // Pictures of unequal size leave both counts at zero, so `same_size` must be checked before
    // them.
    if (!d.same_size)
        return d;
    auto pa = a.bytes();
    auto pb = b.bytes();
    // Four bytes make one pixel, judged by its worst channel: differences of 1, 3, 0 and 0 at
    // tolerance 2 count as one pixel over, not one channel.
    for (std::size_t i = 0; i < pa.size(); i += 4) {
        int worst = 0;
        for (std::size_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(pa[i + c]) - int(pb[i + c])));
        d.max_channel = std::max(d.max_channel, worst);
        if (worst > tolerance)
            ++d.pixels_over;
    }
    return d;
}

std::string golden_mismatch(engine::Image const& image, std::string const& name, int tolerance, std::size_t stray)
{
    std::filesystem::path path = std::filesystem::path(TAVIK_GOLDEN_DIR) / (name + ".png");
    char const* update = std::getenv("TAVIK_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file; with anything else the comparison runs.
    if (update && std::strcmp(update, "1") == 0) {
        auto written = engine::write_png(image, path);
        return written.ok() ? "" : "cannot write " + path.string() + ": " + written.detail();
    }
    auto golden = engine::read_image(path);
    if (!golden.ok())
        return "no golden picture " + path.string() + " (" + golden.detail() + "); TAVIK_UPDATE_GOLDEN=1 makes it";
    ImageDifference d = compare_images(image, golden.value(), tolerance);
    if (!d.same_size) {
        return "the golden picture is " + std::to_string(golden->width()) + " x " + std::to_string(golden->height())
            + ", this one " + std::to_string(image.width()) + " x " + std::to_string(image.height());
    }
    if (d.pixels_over > stray) {
        return std::to_string(d.pixels_over) + " pixels differ by more than " + std::to_string(tolerance)
            + " (the most " + std::to_string(d.max_channel) + ")";
    }
    return "";
}

}
