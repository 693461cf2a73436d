/*
 * Checks the parser and evaluator for gettext's Plural-Forms rules, which turn a count into the
 * index of a plural form. Parsing settles whether the text is well formed; evaluation can still
 * yield no form for a particular count. Real rules of several languages are mixed with small
 * expressions that pin down operator precedence.
 */
#include "engine/text/plural_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using engine::PluralRule;

namespace {

constexpr std::string_view ENGLISH = "nplurals=2; plural=(n != 1);";
// The n%100 tests take out the teens, which end in 1 to 4 but use the last form.
constexpr std::string_view RUSSIAN
    = "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
constexpr std::string_view CZECH = "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;";
constexpr std::string_view TURKISH = "nplurals=2; plural=(n > 1);";
constexpr std::string_view ARABIC = "nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 "
                                    ": n%100>=11 ? 4 : 5);";

struct FormCase {
    std::string_view rule;
    std::uint64_t n;
    std::size_t form;
};

// Russian 111 ends in 1, but 111 % 100 is 11, so it gets form 2. Arabic 103 leaves 3 and gets form
// 3, 111 leaves 11 and gets form 4, 100 leaves 0 and gets form 5. Each precedence case gives
// another result if grouped wrongly: 1 + 2 * 0 is 1, but (1 + 2) * 0 is 0.
constexpr FormCase FORMS[] = {
    { ENGLISH, 0, 1 },
    { ENGLISH, 1, 0 },
    { ENGLISH, 2, 1 },
    { RUSSIAN, 1, 0 },
    { RUSSIAN, 2, 1 },
    { RUSSIAN, 5, 2 },
    { RUSSIAN, 11, 2 },
    { RUSSIAN, 12, 2 },
    { RUSSIAN, 21, 0 },
    { RUSSIAN, 22, 1 },
    { RUSSIAN, 111, 2 },
    { RUSSIAN, 1001, 0 },
    { CZECH, 1, 0 },
    { CZECH, 4, 1 },
    { CZECH, 5, 2 },
    { CZECH, 0, 2 },
    { TURKISH, 0, 0 },
    { TURKISH, 1, 0 },
    { TURKISH, 2, 1 },
    { ARABIC, 0, 0 },
    { ARABIC, 2, 2 },
    { ARABIC, 103, 3 },
    { ARABIC, 111, 4 },
    { ARABIC, 100, 5 },
    // Settings in the other order, the last ";" left out, a rule of one form.
    { "plural=n>1 ; nplurals=2", 3, 1 },
    { "nplurals=1; plural=0;", 7, 0 },
    // C's precedence: * before +, + before <, < before ==, && before ||, and a right-leaning ?:.
    { "nplurals=3; plural=1 + 2 * 0;", 0, 1 },
    { "nplurals=2; plural=n < 2 == 1;", 1, 1 },
    { "nplurals=2; plural=1 || 0 && 0;", 0, 1 },
    { "nplurals=3; plural=n ? n == 1 ? 1 : 2 : 0;", 5, 2 },
    { "nplurals=2; plural=!!n;", 9, 1 },
    // Unsigned arithmetic, as gettext's: 0 - 1 wraps and is not 0.
    { "nplurals=2; plural=(0 - 1) != 0;", 0, 1 },
    // Short-circuit: the side that would divide by zero is not evaluated.
    { "nplurals=2; plural=n == 0 || 10 / n > 5;", 0, 1 },
};

}

TEST(PluralRule, PicksTheFormOfEachCount)
{
    for (auto const& c : FORMS) {
        SCOPED_TRACE(std::string(c.rule) + " n=" + std::to_string(c.n));
        auto rule = PluralRule::parse(c.rule);
        // Stops here on a failed parse, as there is no rule to ask for a form.
        ASSERT_TRUE(rule.ok()) << rule.detail();
        EXPECT_EQ(rule->form(c.n), std::optional<std::size_t>(c.form));
    }
}

TEST(PluralRule, DefaultIsEnglish)
{
    PluralRule const rule;
    EXPECT_EQ(rule.forms(), 2u);
    EXPECT_EQ(rule.form(1), std::optional<std::size_t>(0));
    EXPECT_EQ(rule.form(0), std::optional<std::size_t>(1));
}

TEST(PluralRule, NoFormForDivisionByZeroOrAFormPastTheCount)
{
    // The divisor n - n is zero for every count. The rule still parses, because that shows only on
    // evaluation.
    auto const by_zero = PluralRule::parse("nplurals=2; plural=n % (n - n);");
    ASSERT_TRUE(by_zero.ok());
    EXPECT_EQ(by_zero->form(3), std::nullopt);
    auto const past = PluralRule::parse("nplurals=2; plural=n;");
    ASSERT_TRUE(past.ok());
    EXPECT_EQ(past->form(1), std::optional<std::size_t>(1));
    // With two forms the valid indices are 0 and 1, so a result of 2 gives no form rather than an
    // index past the end.
    EXPECT_EQ(past->form(2), std::nullopt);
}

TEST(PluralRule, RefusesWhatItCannotRead)
{
    // These three are valid in grammar and fail on limits: the first two on nesting, the third on
    // length, since spaces are otherwise harmless.
    std::string const deep = "nplurals=2; plural=" + std::string(40, '(') + "n" + std::string(40, ')') + ";";
    std::string const many_nots = "nplurals=2; plural=" + std::string(40, '!') + "n;";
    std::string const long_rule = "nplurals=2; plural=" + std::string(2000, ' ') + "n;";
    // Both settings are required and a third is refused. Form counts of 0 and 17 are out of range.
    // There is no unary minus and no assignment, and the long number does not fit in 64 bits.
    std::string const cases[] = {
        "",
        "nplurals=2;",
        "plural=n != 1;",
        "nplurals=0; plural=0;",
        "nplurals=17; plural=0;",
        "nplurals=x; plural=0;",
        "nplurals=2; plural=n +;",
        "nplurals=2; plural=(n != 1;",
        "nplurals=2; plural=n != 1);",
        "nplurals=2; plural=m;",
        "nplurals=2; plural=n = 1;",
        "nplurals=2; plural=-1;",
        "nplurals=2; plural=n ? 1;",
        "nplurals=2; plural=99999999999999999999999;",
        "nplurals=2; plural=n; extra=1",
        "nplurals 2; plural=n",
        deep,
        many_nots,
        long_rule,
    };
    for (auto const& text : cases) {
        SCOPED_TRACE(text);
        auto const rule = PluralRule::parse(text);
        EXPECT_FALSE(rule.ok());
        EXPECT_EQ(rule.why(), "bad_plural");
    }
}
