#pragma once

// The case rules of the player's language: Azerbaijani and Turkish pair a dotted i with İ and a dotless ı with
// I, and most of the game's languages write a decimal comma. The locale is the translation catalogue's
// (engine/text/catalogue.h). Main thread.

#include <array>
#include <string>
#include <string_view>

namespace tavik::core {

class TextCase {
public:
    // The languages that write a decimal comma.
    static constexpr std::array<std::string_view, 4> COMMA { "az", "ru", "tr", "cs" };

    // Reads the locale again: the Turkic rules hold when it begins with "az" or "tr".
    static void refresh();
    static bool turkic();

    // "istanbul" -> "İSTANBUL" under the Turkic rules, "ISTANBUL" otherwise.
    static std::string upper(std::string_view text);
    // "IİI" -> "ıiı" under the Turkic rules, "iii" (the İ with its combining dot) otherwise.
    static std::string lower(std::string_view text);
    // "1.5" -> "1,5" when the locale in force now (read at the call) writes a decimal comma.
    static std::string decimal(std::string_view text);
    // The first character alone, upper-cased by upper(); empty for an empty text.
    static std::string initial(std::string_view text);
};

}
