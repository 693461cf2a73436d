#pragma once

// The fast road from JSON text to a tape (tape.h): one pass, two blocks reserved once for the most the text can
// hold, no allocation per value. It takes only plainly valid JSON and leaves the rest, and every reason for a
// refusal, to the full reader in json.cpp.

#include "engine/value/tape.h"

#include <cstddef>
#include <string_view>

namespace engine::json {

// Reads `text` onto a new tape (its count 1), or nullptr when the text is anything but plainly valid JSON
// nesting at most max_depth deep (a scalar is 0 deep, `[]` 1); the caller then reads it the full way, which says
// why. A tape holds the same values the full reader makes. Throws std::bad_alloc when out of memory.
engine::detail::Tape* read_tape(std::string_view text, std::size_t max_depth);

}
