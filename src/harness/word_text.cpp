/*
 * Splits lists and reads numbers without trimming, so " 5" is refused as a number. The pieces are
 * views into the caller's text and must not outlive it.
 */
#include "src/harness/word_text.h"

#include <charconv>
#include <cmath>

namespace tavik::harness {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        // "a,,b" gives "a" and "b"; without a further separator, substr takes the rest.
        std::size_t const at = text.find(separator);
        std::string_view const piece = text.substr(0, at);
        if (!piece.empty())
            pieces.push_back(piece);
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

std::optional<std::int64_t> whole_of(std::string_view text)
{
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first unusable character, so "12x" is refused, as is a value past 64
    // bits.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> number_of(std::string_view text)
{
    double value = 0.0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence the finite check.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}
