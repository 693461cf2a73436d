/*
 * Checks the catalogue, which holds one translation table per locale and answers lookups for the
 * current one. Lookups go from the exact locale to a table of the same language and end at the key
 * itself, so a missing text still yields something to show. The later tests fill it from PO files
 * through load_tables, which skips unreadable files, logs each and returns how many were loaded.
 */
#include "engine/text/catalogue.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/text/po.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

using engine::Catalogue;
using tavik::test::table_of;

namespace {

// Moves the table into shared, read-only ownership, the form in which these tests hand tables to
// the catalogue.
std::shared_ptr<engine::Translation const> shared(engine::Translation table)
{
    return std::make_shared<engine::Translation const>(std::move(table));
}

}

TEST(Catalogue, LooksUpInTheTableOfTheLocale)
{
    Catalogue catalogue;
    EXPECT_EQ(catalogue.locale(), "en");
    catalogue.add(shared(table_of({ "az", { { "HELLO", "Salam" } } })));
    catalogue.add(shared(table_of({ "pt_BR", { { "HELLO", "Olá" } } })));

    struct LookupCase {
        std::string_view locale;
        std::string_view key;
        std::string_view text;
    };
    // "az_AZ" falls back to "az", and both "pt" and "pt-PT" reach "pt_BR" because the language
    // agrees. With no table, or no such key in it, the key comes back.
    constexpr LookupCase cases[] = {
        { "az", "HELLO", "Salam" },
        { "az_AZ", "HELLO", "Salam" },
        { "pt", "HELLO", "Olá" },
        { "pt-PT", "HELLO", "Olá" },
        { "az", "MISSING", "MISSING" },
        { "ru", "HELLO", "HELLO" },
        { "", "HELLO", "HELLO" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.locale);
        catalogue.set_locale(std::string(c.locale));
        EXPECT_EQ(catalogue.translate(c.key), c.text);
    }
}

TEST(Catalogue, TellsAnExactTableFromOneOfTheSameLanguage)
{
    Catalogue catalogue;
    catalogue.add(shared(table_of({ "ru_RU", { { "A", "а" } } })));
    // has() wants the exact locale, while table_for() also accepts another region of the language.
    EXPECT_TRUE(catalogue.has("ru_RU"));
    EXPECT_FALSE(catalogue.has("ru"));
    ASSERT_NE(catalogue.table_for("ru"), nullptr);
    EXPECT_EQ(catalogue.table_for("ru")->locale(), "ru_RU");
    EXPECT_EQ(catalogue.table_for("cs"), nullptr);
}

TEST(Catalogue, ATableReplacesTheOneOfItsLocaleAndClearForgetsAll)
{
    Catalogue catalogue;
    catalogue.add(shared(table_of({ "tr", { { "A", "bir" }, { "B", "iki" } } })));
    // The second "tr" table replaces the first as a whole. Nothing is merged, so "B" is gone and
    // one message remains.
    catalogue.add(shared(table_of({ "tr", { { "A", "yeni" } } })));
    catalogue.set_locale("tr");
    EXPECT_EQ(catalogue.translate("A"), "yeni");
    EXPECT_EQ(catalogue.table_for("tr")->message_count(), 1u);
    catalogue.clear();
    // Clearing also puts the locale back to its default, not just the tables.
    EXPECT_EQ(catalogue.locale(), "en");
    EXPECT_FALSE(catalogue.has("tr"));
}

TEST(Catalogue, PluralLookupFallsBackToTheKeysByCount)
{
    // The three forms follow the header's rule: 1 gives form 0, 3 gives form 1 and 7 gives form 2.
    auto table = engine::read_po("msgid \"\"\nmsgstr \"Plural-Forms: nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) "
                                 "? 1 : 2;\\n\"\n\nmsgid \"LEFT\"\nmsgid_plural \"LEFT\"\nmsgstr[0] \"%d sekunda\"\n"
                                 "msgstr[1] \"%d sekundy\"\nmsgstr[2] \"%d sekund\"\n");
    ASSERT_TRUE(table.ok()) << table.detail();
    // The header names no language, so the locale has to be set before the table is added.
    table->set_locale("cs");
    Catalogue catalogue;
    catalogue.add(shared(std::move(table.value())));
    catalogue.set_locale("cs");
    EXPECT_EQ(catalogue.translate_plural("LEFT", "LEFT_MANY", 1), "%d sekunda");
    EXPECT_EQ(catalogue.translate_plural("LEFT", "LEFT_MANY", 3), "%d sekundy");
    EXPECT_EQ(catalogue.translate_plural("LEFT", "LEFT_MANY", 7), "%d sekund");
    // Without an entry, a count of 1 picks the first key and 2 picks the second.
    EXPECT_EQ(catalogue.translate_plural("GONE", "GONE_MANY", 1), "GONE");
    EXPECT_EQ(catalogue.translate_plural("GONE", "GONE_MANY", 2), "GONE_MANY");
}

TEST(Catalogue, LoadsTablesAndReportsThoseItCannotRead)
{
    tavik::test::TempDir dir;
    std::filesystem::create_directories(dir / "i18n");
    std::ofstream(dir / "i18n/az.po") << "msgid \"A\"\nmsgstr \"a\"\n";
    // The stray b after the closing quote makes this file unreadable; ru.po is not written at all.
    std::ofstream(dir / "i18n/en.po") << "msgid \"A\"\nmsgstr \"a\" b\n";
    engine::Resources resources({ engine::folder_layer(dir.path()) });
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so it must be removed before lines goes out of scope.
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
        EXPECT_EQ(channel, engine::Channel::Error);
        lines.emplace_back(line);
    });
    Catalogue catalogue;
    constexpr std::string_view paths[] = { "i18n/az.po", "i18n/en.po", "i18n/ru.po" };
    EXPECT_EQ(engine::load_tables(catalogue, resources, paths), 1u);
    engine::set_log_sink({});
    // az.po has no header, so its locale comes from the file name.
    EXPECT_TRUE(catalogue.has("az"));
    EXPECT_EQ(lines,
        (std::vector<std::string> { "translations: i18n/en.po: line 2: text after the closing quote",
            "translations: no resource \"i18n/ru.po\"" }));
}

TEST(Catalogue, ABrokenTablesBytesReachTheLogEscaped)
{
    tavik::test::TempDir dir;
    std::filesystem::create_directories(dir / "i18n");
    // The length is given because the second byte is NUL, which would otherwise end the string
    // after one byte.
    std::ofstream(dir / "i18n/en.po", std::ios::binary) << std::string("\x04\x00n\x1b[2J\xff", 8);
    engine::Resources resources({ engine::folder_layer(dir.path()) });
    std::vector<std::string> lines;
    engine::set_log_sink([&](engine::Channel, std::string_view line) { lines.emplace_back(line); });
    Catalogue catalogue;
    constexpr std::string_view paths[] = { "i18n/en.po" };
    EXPECT_EQ(engine::load_tables(catalogue, resources, paths), 0u);
    engine::set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("translations: i18n/en.po: line 1: ")) << lines[0];
    // The explicit length 4 keeps the leading NUL in the set of bytes searched for.
    EXPECT_EQ(lines[0].find_first_of(std::string_view("\0\x04\x1b\xff", 4)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\\x1b"), std::string::npos) << lines[0];
}

TEST(Catalogue, TheAppsOwnTablesAreShipped)
{
    Catalogue catalogue;
    // Comparing with the size of APP_TABLES makes a single unreadable table fail the test.
    EXPECT_EQ(engine::load_tables(catalogue, engine::resources(), engine::APP_TABLES), engine::APP_TABLES.size());
    EXPECT_TRUE(catalogue.has("az"));
    EXPECT_TRUE(catalogue.has("en"));
}
