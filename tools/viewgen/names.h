#pragma once

#include <string>
#include <string_view>

namespace viewgen {

// "MeterBar" -> "meter_bar": an underscore before each capital that follows a small letter or a digit, then
// all in small letters. The build's CMake code derives the file names by the same rule.
std::string snake_case(std::string_view name);

// "point_line" -> "POINT_LINE", "firstOpen" -> "FIRSTOPEN".
std::string constant_name(std::string_view word);

// Letters, digits and underscores, not beginning with a digit.
bool is_identifier(std::string_view name);

// C++ keywords and alternative tokens, and the standard macros that a name in a header would trip over.
bool is_reserved(std::string_view name);

// A getter name that a view class keeps for itself: `d`, `is_empty`, `copy`, `list`, `dicts`, `make`, and
// `match` and `in`, which the page protocol renames.
bool is_view_member(std::string_view name);

}
