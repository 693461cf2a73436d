// The picture reader over bytes from outside (a mounted pack brings its own pictures).

#include "engine/draw/image.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    (void)engine::decode_image(std::span<std::uint8_t const>(data, size));
    return 0;
}
