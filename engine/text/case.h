#pragma once

// Unicode case mapping and characters, through ICU. Texts are UTF-8; a byte that is not UTF-8 becomes U+FFFD.
//
// The mappings are the language-neutral full ones ("ß" upper-cases to "SS", "İ" lower-cases to "i" and a
// combining dot); callers that want a language's own rules (the Turkic dotted and dotless i) adjust the text
// first. Any thread.

#include <string>
#include <string_view>

namespace engine {

std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// The first character as a reader sees it (a letter with its combining marks, a flag, an emoji with its
// modifiers); empty for an empty text.
std::string_view first_character(std::string_view text);

}
