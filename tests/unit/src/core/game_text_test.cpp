/*
 * Checks how names, texts, fields, glossary terms and hints are looked up by id in the table of
 * the spoken language, and what stands in when that table has no usable text. Most tests run on
 * two small tables, Azerbaijani and English, which the fixture installs before each test and
 * forgets afterwards; speak() then picks the language. Tables and locale are shared by the whole
 * process, so every test has to put them back. The last two tests read table files instead, first
 * from a temporary content folder and then from the shipped content.
 */
#include "src/core/game_text.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/text/catalogue.h"
#include "engine/value/json.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::core::GameText;

namespace {

// A text that does not parse is recorded as a test failure with the parser's detail. The empty map
// returned then keeps value() from being called on a failed result.
engine::Dict json(std::string_view text)
{
    auto dict = engine::json::parse_dict(text);
    EXPECT_TRUE(dict.ok()) << dict.detail();
    return dict.ok() ? dict.value() : engine::Dict();
}

// The locale has to be set before refresh(), so that GameText works from the new language and not
// the one before.
void speak(std::string_view locale)
{
    engine::translations().set_locale(std::string(locale));
    GameText::refresh();
}

// The gaps in this table lead to the fallbacks: iron_wall has an empty name, a number where the
// tooltip object belongs and an empty range template, the "odd" entries are a string and an array,
// and "slow" has an empty name.
constexpr std::string_view AZ = R"({
  "abilities": {
    "ember_bolt": { "fields": {
      "name": { "text": "Köz Oxu" }, "tooltip": { "text": "Od oxu atır." },
      "damage": { "template": "{damage} zərər", "values": { "damage": [60, 90] } },
      "hints": { "template": "|  Qabağa nişan alın. |Yavaşları yandırın." } } },
    "iron_wall": { "fields": { "name": { "text": "" }, "tooltip": 7, "range": { "template": "" } } },
    "odd": "not an ability"
  },
  "items": {
    "swift_boots": { "name": "Cəld Çəkmələr", "description": "" },
    "odd": []
  },
  "glossary": { "stun": { "name": { "text": "Sərsəmləmə" } }, "slow": { "name": { "text": "" } } }
})";

// English fills what the other table leaves empty for iron_wall and "slow", so a test can tell an
// English text from the caller's fallback. It has no damage field for ember_bolt.
constexpr std::string_view EN = R"({
  "abilities": {
    "ember_bolt": { "fields": { "name": { "text": "Ember Bolt" }, "tooltip": { "text": "Hurls fire." } } },
    "iron_wall": { "fields": {
      "name": { "text": "Iron Wall" },
      "range": { "template": "{range} m", "values": { "range": 7 } },
      "hints": { "template": "Block the lane." } } }
  },
  "items": { "swift_boots": { "name": "Swift Boots", "description": "+40 speed." } },
  "glossary": { "stun": { "name": { "text": "Stun" } }, "slow": { "name": { "text": "Slow" } } }
})";

class GameTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forgetting comes first, so no table that an earlier test installed or loaded is still
        // held beside these two.
        GameText::forget_tables();
        GameText::set_table("az", json(AZ));
        GameText::set_table("en", json(EN));
    }
    void TearDown() override
    {
        GameText::forget_tables();
        engine::translations().set_locale(std::string(engine::Catalogue::DEFAULT_LOCALE));
        GameText::refresh();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it encloses every
    // change of locale a test makes.
    tavik::test::ScopedTranslations m_scope;
};

}

TEST_F(GameTextTest, NamesAndTextsOfTheSpokenLanguageElseTheFallback)
{
    speak("az");
    // "?" stands in neither table, so a right answer here can only come from the table.
    EXPECT_EQ(GameText::ability_name("ember_bolt", "?"), "Köz Oxu");
    EXPECT_EQ(GameText::ability_text("ember_bolt", "?"), "Od oxu atır.");
    EXPECT_EQ(GameText::item_name("swift_boots", "?"), "Cəld Çəkmələr");
    // Empty texts, parts of another type and unknown ids give the fallback.
    EXPECT_EQ(GameText::ability_name("iron_wall", "Iron Wall?"), "Iron Wall?");
    EXPECT_EQ(GameText::ability_text("iron_wall", "none"), "none");
    // English has "+40 speed." for this item, yet the caller's fallback is expected: these lookups
    // by id do not go on to the English table.
    EXPECT_EQ(GameText::item_text("swift_boots", "none"), "none");
    EXPECT_EQ(GameText::ability_name("odd", "none"), "none");
    EXPECT_EQ(GameText::item_name("odd", "none"), "none");
    EXPECT_EQ(GameText::ability_name("nobody", ""), "");
}

TEST_F(GameTextTest, UnderEnglishTheLookupsByIdGiveTheFallbackButFieldsAndTermsReadEnglish)
{
    speak("en");
    // The English table does hold "Ember Bolt". Under English the caller's own text wins all the
    // same.
    EXPECT_EQ(GameText::ability_name("ember_bolt", "fallback"), "fallback");
    EXPECT_EQ(GameText::item_name("swift_boots", "fallback"), "fallback");
    EXPECT_EQ(GameText::glossary_name("stun"), "Stun");
    auto const range = GameText::ability_field("iron_wall", "range");
    EXPECT_EQ(range.get("template").string_or(), "{range} m");
    // The 7 of the JSON text has to compare equal to the double 7.0.
    EXPECT_EQ(range.get("values"), engine::Value(engine::Dict { { "range", 7.0 } }));
}

TEST_F(GameTextTest, FieldsFallBackToEnglishByThemselves)
{
    speak("az");
    auto const damage = GameText::ability_field("ember_bolt", "damage");
    EXPECT_EQ(damage.get("template").string_or(), "{damage} zərər");
    EXPECT_EQ(damage.get("values"), engine::Value(engine::Dict { { "damage", engine::Array { 60.0, 90.0 } } }));
    // An empty template in the spoken language: the English one.
    EXPECT_EQ(GameText::ability_field("iron_wall", "range").get("template").string_or(), "{range} m");
    // A template without values: an empty map of them.
    auto const hints = GameText::ability_field("iron_wall", "hints");
    // The spoken table has no hints for iron_wall, so this map comes from the English one, whose
    // entry has a template alone.
    EXPECT_EQ(hints.get("values"), engine::Value(engine::Dict {}));
    // A known ability without the field and an unknown ability give the same empty map, so a
    // caller cannot tell them apart.
    EXPECT_TRUE(GameText::ability_field("ember_bolt", "nothing").empty());
    EXPECT_TRUE(GameText::ability_field("nobody", "damage").empty());
    // What a caller does with the map does not reach the cached table.
    auto changed = GameText::ability_field("ember_bolt", "damage");
    // The nested map is cleared, not the outer one: if only the outer map were copied, the inner
    // one would still be shared with the table and the next check would fail.
    changed.find("values")->if_dict()->clear();
    EXPECT_FALSE(GameText::ability_field("ember_bolt", "damage").get("values").if_dict()->empty());
}

TEST_F(GameTextTest, GlossaryNames)
{
    speak("az");
    // The three steps in turn: a text in the spoken language, an empty one there that gives way to
    // English, and a term in neither table, which gives an empty string.
    EXPECT_EQ(GameText::glossary_name("stun"), "Sərsəmləmə");
    EXPECT_EQ(GameText::glossary_name("slow"), "Slow");
    EXPECT_EQ(GameText::glossary_name("burn"), "");
}

TEST_F(GameTextTest, TheFirstHint)
{
    struct HintCase {
        std::string_view hints; // the template; empty: no hints field
        std::string_view first;
    };
    // The template is cut at each "|", empty pieces are passed over and the chosen piece is
    // trimmed. "||a" cuts into "", "" and "a" and gives "a"; "  spaced out \t|b" gives "spaced
    // out".
    constexpr HintCase cases[] = {
        { "|a|b", "a" },
        { "a|b", "a" },
        { "  spaced out \t|b", "spaced out" },
        { "||a", "a" },
        { "only", "only" },
        { "|", "" },
        // The first piece that is not empty decides, even when it is only white space.
        { " |a", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.hints);
        // The name keeps the ability a valid one, so the last case tests a missing hints field and
        // not an ability without fields.
        engine::Dict fields { { "name", engine::Dict { { "text", "X" } } } };
        if (!c.hints.empty())
            fields.set("hints", engine::Dict { { "template", c.hints } });
        // Each case replaces the "tr" table of the one before. The English table has no ability
        // "x", so no English hint can stand in where "" is expected.
        GameText::set_table(
            "tr", engine::Dict { { "abilities", engine::Dict { { "x", engine::Dict { { "fields", fields } } } } } });
        speak("tr");
        EXPECT_EQ(GameText::ability_hint("x"), c.first);
    }
}

TEST_F(GameTextTest, TheLanguageIsTheFirstTwoLettersOfTheLocale)
{
    // The table was installed as "az", so it is found only if "az_AZ" is shortened first.
    speak("az_AZ");
    EXPECT_EQ(GameText::ability_name("ember_bolt", "?"), "Köz Oxu");
    EXPECT_EQ(GameText::ability_hint("ember_bolt"), "Qabağa nişan alın.");
}

TEST(GameTextFiles, MissingAndBrokenTablesAreEmptyAndKeptForTheRun)
{
    tavik::test::TempDir content;
    std::filesystem::create_directories(content / "text");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a table is asked for.
    std::ofstream(content / "text/ru.json") << R"({"items": {"swift_boots": {"name": "Быстрые сапоги"}}})";
    // This is valid JSON but an array, not a map; the next file does not parse at all. Both have
    // to end as an empty table.
    std::ofstream(content / "text/tr.json") << "[1, 2]";
    std::ofstream(content / "text/cs.json") << "{ broken";
    engine::set_content_dir(content.path());
    GameText::forget_tables();
    std::vector<std::string> lines;
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
        EXPECT_EQ(channel, engine::Channel::Error);
        lines.emplace_back(line);
    });

    // The size counts top-level keys, here just "items".
    EXPECT_EQ(GameText::table("ru").size(), 1u);
    EXPECT_TRUE(GameText::table("tr").empty());
    EXPECT_TRUE(GameText::table("cs").empty());
    EXPECT_TRUE(GameText::table("az").empty());
    EXPECT_TRUE(GameText::table("../etc").empty());
    // The broken two and the refused name; a missing table is no fault.
    EXPECT_EQ(lines.size(), 3u);
    for (auto const& line : lines)
        EXPECT_TRUE(line.starts_with("game text: ")) << line;

    // Read once: a later change of the file is not seen this run.
    std::ofstream(content / "text/ru.json") << "{}";
    // Reading the file again would give 0, since it now holds an empty map.
    EXPECT_EQ(GameText::table("ru").size(), 1u);

    // The sink refers to the local `lines`, so it must be gone before the test returns. The
    // content folder is likewise reset before the temporary one is deleted.
    engine::set_log_sink({});
    engine::set_content_dir({});
    GameText::forget_tables();
}

TEST(GameTextFiles, TheShippedTablesGiveNamesInEveryLanguage)
{
    tavik::test::ScopedTranslations scope;
    GameText::forget_tables();
    // English is left out because under it the lookups by id give the fallback, here an empty
    // string, and the checks would fail.
    for (auto const language : { "az", "ru", "tr", "cs" }) {
        SCOPED_TRACE(language);
        speak(language);
        EXPECT_NE(GameText::ability_name("ember_bolt", ""), "");
        EXPECT_NE(GameText::item_name("swift_boots", ""), "");
        EXPECT_NE(GameText::glossary_name("stun"), "");
        EXPECT_NE(GameText::ability_hint("iron_wall"), "");
    }
    GameText::forget_tables();
    speak("en");
}
