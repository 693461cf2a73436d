#pragma once

// Rows of premultiplied words (0xAARRGGBB) laid over one another as the raster canvas composites a picture.

#include <cstdint>
#include <span>

namespace engine {

// One word laid over another, to the bit as Cairo lays it: over + under·(255 − alpha)/255, rounded to nearest,
// each channel held at 255 (light may be brighter than its alpha); `add` adds them, saturating.
std::uint32_t composite_word(std::uint32_t under, std::uint32_t over, bool add);

// `n` words laid on a row as composite_word lays one. Clear words leave the row as it is and opaque ones laid
// over replace it, whole blocks at a time, so a mostly clear picture (a label's text) costs little more than a
// look. Runs the widest way this processor has.
void composite_row(std::uint32_t* row, std::uint32_t const* words, int n, bool add);

// The ways composite_row can run, so each can be held to composite_word.
enum class RowPath { Plain, Sse2, Avx2 };
// Those this processor has, plainest first.
std::span<RowPath const> row_paths();
void composite_row(RowPath path, std::uint32_t* row, std::uint32_t const* words, int n, bool add);

}
