/*
 * Runs tables of UTF-8 texts through the case mappings and through first_character, which returns
 * a whole visible character rather than a byte or a code point.
 */
#include "engine/text/case.h"

#include <gtest/gtest.h>

namespace {

struct CaseCase {
    std::string_view text;
    std::string_view upper;
    std::string_view lower;
};

// The mapping takes no locale: "i" becomes "I" even in a Turkish name, while "İ" lowers to "i"
// plus a combining dot.
constexpr CaseCase CASES[] = {
    { "istanbul", "ISTANBUL", "istanbul" },
    { "Ağrı Dağı", "AĞRI DAĞI", "ağrı dağı" },
    { "Çəkmə", "ÇƏKMƏ", "çəkmə" },
    { "Привет, Мир", "ПРИВЕТ, МИР", "привет, мир" },
    { "Žluťoučký kůň", "ŽLUŤOUČKÝ KŮŇ", "žluťoučký kůň" },
    // Full mappings: one letter may become two.
    { "straße", "STRASSE", "straße" },
    { "İ", "İ", "i\u0307" },
    { "", "", "" },
    { "3.5 ms · 🎮", "3.5 MS · 🎮", "3.5 ms · 🎮" },
    // A byte that is not UTF-8 becomes U+FFFD.
    { "a\xff", "A\uFFFD", "a\uFFFD" },
};

struct FirstCase {
    std::string_view text;
    std::string_view first;
};

// Accents, flag pairs and skin tones stay with their base. A broken byte comes back unchanged
// here, not as U+FFFD. Its literal is split because "\xffa" would read as one hex escape.
constexpr FirstCase FIRSTS[] = {
    { "", "" },
    { "abc", "a" },
    { "ıslak", "ı" },
    { "é!", "é" },
    { "e\u0301!", "e\u0301" },
    { "🇦🇿 flag", "🇦🇿" },
    { "👍🏽 ok", "👍🏽" },
    { "\xff"
      "a",
        "\xff" },
};

}

TEST(Case, MapsWholeTexts)
{
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::to_upper(c.text), c.upper);
        EXPECT_EQ(engine::to_lower(c.text), c.lower);
    }
}

TEST(Case, FirstCharacterIsWhatAReaderSees)
{
    for (auto const& c : FIRSTS) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::first_character(c.text), c.first);
    }
}
