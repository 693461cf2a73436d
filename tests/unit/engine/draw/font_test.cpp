#include "engine/draw/font.h"

#include "engine/io/file.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using engine::Font;

namespace {

std::string const DEJAVU = "/usr/share/fonts/truetype/dejavu/";

Font load(std::string const& file)
{
    auto font = Font::load(DEJAVU + file);
    EXPECT_TRUE(font.ok()) << font.detail();
    return font.ok() ? font.value() : Font();
}

}

TEST(Font, Utf8BecomesLettersAndBadBytesBecomeReplacements)
{
    struct Case {
        char const* what;
        std::string text;
        std::u32string want;
    };
    Case const cases[] = {
        { "ascii", "Az 9", U"Az 9" },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x99\x82", U"\u00e9\u20ac\U0001F642" },
        { "a lone continuation byte", "a\x80z", U"a\uFFFDz" },
        { "a cut sequence at the end", "a\xe2\x82", U"a\uFFFD\uFFFD" },
        { "an overlong slash", "\xc0\xaf", U"\uFFFD\uFFFD" },
        { "a surrogate", "\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine::decode_utf8(c.text), c.want);
    }
}

TEST(Font, LetterSpacingWidensTheLineBetweenLettersOnly)
{
    Font sans = load("DejaVuSans.ttf");
    auto plain = sans.measure("TAVIK", 20.0);
    auto spaced = sans.measure("TAVIK", 20.0, 3.0);
    EXPECT_GT(plain.width, 40.0);
    EXPECT_NEAR(spaced.width - plain.width, 4 * 3.0, 1e-9);
    EXPECT_NEAR(sans.measure("W", 20.0, 5.0).width, sans.measure("W", 20.0).width, 1e-9);
    // Twice the size, twice the line.
    EXPECT_NEAR(sans.measure("TAVIK", 40.0).width, 2 * plain.width, 1e-9);
    EXPECT_GT(plain.ascent, 0.0);
    EXPECT_GT(plain.descent, 0.0);
    EXPECT_EQ(Font().measure("TAVIK", 20.0).width, 0.0);
}

TEST(Font, ShapingKernsJoinsAndPlacesMarks)
{
    Font sans = load("DejaVuSans.ttf");
    // Kerning: a pair the font kerns is narrower than its letters apart.
    double const pair = sans.measure("AV", 40.0).width;
    double const apart = sans.measure("A", 40.0).width + sans.measure("V", 40.0).width;
    EXPECT_LT(pair, apart - 1.0);
    auto kerned = sans.layout("AV", 40.0);
    ASSERT_EQ(kerned.size(), 2u);
    EXPECT_LT(kerned[1].origin.x, sans.measure("A", 40.0).width);

    // Ligatures join "fi" into one glyph, but not while letters are spaced: each then takes the spacing.
    EXPECT_EQ(sans.layout("fi", 20.0).size(), 1u);
    auto spaced = sans.layout("fi", 20.0, 4.0);
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_NEAR(
        sans.measure("fi", 20.0, 4.0).width, sans.measure("f", 20.0).width + 4.0 + sans.measure("i", 20.0).width, 1e-9);

    // A combining mark sits on its letter and is no letter of its own: no spacing before it, no advance (x
    // with an acute has no composed form the shaper could use instead).
    auto marked = sans.layout("x\u0301e", 30.0, 5.0);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_LT(marked[1].origin.x, marked[2].origin.x - 5.0);
    // (Kerning between x and e may differ by a little with the mark between them; spacing would add 5.)
    EXPECT_LT(std::abs(sans.measure("x\u0301e", 30.0, 5.0).width - sans.measure("xe", 30.0, 5.0).width), 2.0);
    // The same text twice lays out the same.
    auto again = sans.layout("x\u0301e", 30.0, 5.0);
    EXPECT_EQ(again[2].origin, marked[2].origin);
}

TEST(Font, MissingLettersComeFromTheFallbackFaces)
{
    Font math = load("DejaVuMathTeXGyre.ttf");
    ASSERT_FALSE(math.has_letter(U'Ж'));
    auto alone = math.layout("AЖ", 20.0);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[1].glyph, 0u);

    math.add_fallback(load("DejaVuSans.ttf"));
    EXPECT_TRUE(math.has_letter(U'Ж'));
    auto mixed = math.layout("AЖ", 20.0);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_NE(mixed[1].glyph, 0u);
    EXPECT_NE(mixed[0].face, mixed[1].face);
    EXPECT_EQ(math.name(), "DejaVuMathTeXGyre.ttf");
    // Each run is measured by its own face, whichever comes first.
    Font sans = load("DejaVuSans.ttf");
    EXPECT_NEAR(
        math.measure("AЖA", 20.0).width, math.measure("A", 20.0).width * 2 + sans.measure("Ж", 20.0).width, 1e-9);
}

TEST(Font, UnreadableFilesAreRefused)
{
    tavik::test::TempDir dir;
    ASSERT_TRUE(engine::write_in_place(dir / "junk.ttf", std::string_view("not a font at all")).ok());
    EXPECT_EQ(Font::load(dir / "absent.ttf").why(), "missing");
    EXPECT_EQ(Font::load(dir / "junk.ttf").why(), "bad_font");
    EXPECT_FALSE(Font::fallback().is_empty());
}
