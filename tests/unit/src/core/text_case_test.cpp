/*
 * Checks letter case and decimal marks over a table of locales and then over edge texts. Each test
 * sets the locale on the shared translations through speak(), which also refreshes TextCase. The
 * last test splits those two steps to show that upper() goes by the last refresh while decimal()
 * follows the current locale.
 */
#include "src/core/text_case.h"

#include "engine/text/catalogue.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

using tavik::core::TextCase;

namespace {

void speak(std::string_view locale)
{
    engine::translations().set_locale(std::string(locale));
    TextCase::refresh();
}

struct CaseCase {
    std::string_view locale;
    bool turkic;
    std::string_view upper_of_istanbul;
    std::string_view lower_of_iii; // of "IİI"
    std::string_view decimal_of_1_5;
    std::string_view initial_of_izmir;
};

// The two rules vary apart: ru and cs take a decimal comma without Turkic case, and pt_BR keeps
// the point. Outside the Turkic locales "İ" lowers to i plus U+0307, so three letters become four
// code points.
constexpr CaseCase CASES[] = {
    { "az", true, "İSTANBUL", "ıiı", "1,5", "İ" },
    { "tr", true, "İSTANBUL", "ıiı", "1,5", "İ" },
    { "tr_TR", true, "İSTANBUL", "ıiı", "1,5", "İ" },
    { "en", false, "ISTANBUL", "ii\u0307i", "1.5", "I" },
    { "ru", false, "ISTANBUL", "ii\u0307i", "1,5", "I" },
    { "cs", false, "ISTANBUL", "ii\u0307i", "1,5", "I" },
    { "pt_BR", false, "ISTANBUL", "ii\u0307i", "1.5", "I" },
};

}

TEST(TextCase, TurkicCaseAndDecimalCommaByLocale)
{
    tavik::test::ScopedTranslations scope;
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.locale);
        speak(c.locale);
        EXPECT_EQ(TextCase::turkic(), c.turkic);
        EXPECT_EQ(TextCase::upper("istanbul"), c.upper_of_istanbul);
        EXPECT_EQ(TextCase::lower("IİI"), c.lower_of_iii);
        EXPECT_EQ(TextCase::decimal("1.5"), c.decimal_of_1_5);
        EXPECT_EQ(TextCase::initial("izmir"), c.initial_of_izmir);
    }
}

TEST(TextCase, WholeTextsAndEdges)
{
    tavik::test::ScopedTranslations scope;
    speak("az");
    EXPECT_EQ(TextCase::upper("Yüklənir..."), "YÜKLƏNİR...");
    EXPECT_EQ(TextCase::lower("İLİN IŞIĞI"), "ilin ışığı");
    EXPECT_EQ(TextCase::decimal("v1.2.3"), "v1,2,3");
    EXPECT_EQ(TextCase::initial(""), "");
    EXPECT_EQ(TextCase::initial("ılıq"), "I");
    // The combining accent stays with its base letter, so initial() returns two code points here.
    EXPECT_EQ(TextCase::initial("e\u0301cole"), "E\u0301");
}

TEST(TextCase, CaseFollowsTheLastRefreshWhileDecimalReadsTheLocaleNow)
{
    tavik::test::ScopedTranslations scope;
    speak("tr");
    engine::translations().set_locale("en");
    EXPECT_EQ(TextCase::upper("i"), "İ");
    EXPECT_EQ(TextCase::decimal("0.5"), "0.5");
    TextCase::refresh();
    EXPECT_EQ(TextCase::upper("i"), "I");
}
