#pragma once

// Small text rules the harnesses share: splitting lists and reading numbers written by people.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavik::harness {

// The pieces of `text` between the separators, empty pieces dropped; nothing is trimmed.
std::vector<std::string_view> split(std::string_view text, char separator);

// A whole number written in decimal digits with an optional leading "-", and nothing else.
std::optional<std::int64_t> whole_of(std::string_view text);

// A finite decimal number ("2", "-1.5", "0.25", "1e3"), and nothing else.
std::optional<double> number_of(std::string_view text);

}
