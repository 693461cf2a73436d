#pragma once

// The certificate pin: the SHA-256 of the server certificate's whole DER bytes, in lower-case hex. The pin is
// the only trust anchor of a QUIC link: no certificate authority and no host name take part.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace native {

// The pin a text names: blanks trimmed, every ":" removed, lower case, and then exactly 64 hexadecimal digits;
// nullopt for anything else (an empty text too).
std::optional<std::string> normal_pin(std::string_view text);

// The pin of a DER certificate.
std::string certificate_pin(std::span<std::uint8_t const> der);

}
