/*
 * Brings pins given as text and certificate digests to one spelling, so that they can be compared
 * as plain strings.
 */
#include "native/link/pin.h"

#include "engine/digest/digest.h"
#include "engine/text/ascii.h"

namespace native {

namespace {

constexpr std::size_t PIN_DIGITS = 64;

}

std::optional<std::string> normal_pin(std::string_view text)
{
    std::string pin;
    pin.reserve(PIN_DIGITS);
    for (char c : engine::ascii::trim(text)) {
        if (c == ':')
            continue;
        // A 65th digit is turned down here, so the string never outgrows what was reserved.
        if (engine::ascii::hex_value(c) < 0 || pin.size() == PIN_DIGITS)
            return std::nullopt;
        pin.push_back(engine::ascii::to_lower(c));
    }
    if (pin.size() != PIN_DIGITS)
        return std::nullopt;
    return pin;
}

std::string certificate_pin(std::span<std::uint8_t const> der)
{
    return engine::sha256_hex(der);
}

}
