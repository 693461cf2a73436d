// The font reader over bytes from outside (a mounted pack may bring its own fonts), then a line measured with
// whatever face it made.

#include "engine/draw/font.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto font = engine::Font::from_bytes(engine::Bytes(data, data + size), "fuzz");
    if (font.ok())
        (void)font->measure("Aa \xc3\xa9\xe2\x80\xa6", 18.0);
    return 0;
}
