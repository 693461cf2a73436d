/*
 * Checks which languages the game offers, which one is in effect, and what changes when another is
 * set. A language is offered when its table fills enough messages compared with English; the one
 * in effect comes from the run's own choice, else from a small file, else it is "az". Setting one
 * moves the catalogue's locale, and letter case and server sentences follow. The offer is worked
 * out once and kept, so a test has to put its tables in place before it first asks, and the
 * fixture forgets the offer before and after each test. The last test compares the shipped tables
 * with English.
 */
#include "src/core/language.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/text/catalogue.h"
#include "engine/text/po.h"
#include "src/core/server_words.h"
#include "src/core/text_case.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using tavik::core::LanguageChoice;
using tavik::test::TempDir;

namespace {

// Builds the text of a table: a header entry with an empty msgid that names the language, then the
// numbered messages. po_of("ru", 2) maps K0 to "ru0" and K1 to "ru1"; the header is not one of the
// `messages`.
std::string po_of(std::string_view locale, int messages)
{
    std::string text = "msgid \"\"\nmsgstr \"Language: " + std::string(locale) + "\\n\"\n";
    for (int i = 0; i < messages; ++i)
        text += "\nmsgid \"K" + std::to_string(i) + "\"\nmsgstr \"" + std::string(locale) + std::to_string(i) + "\"\n";
    return text;
}

// Missing parent folders are made first, so a test need not create "i18n" itself. Binary mode
// keeps line ends such as "\r\n" exactly as given.
void write(std::filesystem::path const& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the bytes unchanged, so a stray line end would show in a comparison. A file that cannot
// be opened reads as an empty string.
std::string read(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A content folder of the test's own, an empty catalogue with an English table of `english` messages, and the
// offered languages worked out again; all put back at the end.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::set_content_dir(m_content.path());
        LanguageChoice::forget_offered();
        // This only names the file. It does not exist until a test writes it or set_language()
        // keeps a language.
        m_choice.set_language_file(m_user / "language");
    }

    void TearDown() override
    {
        // A sink set by a test refers to locals of the test body, which are gone by now, so it is
        // removed before any other call could log.
        engine::set_log_sink({});
        engine::set_content_dir({});
        LanguageChoice::forget_offered();
    }

    // Puts the English table straight into the catalogue, without a file. It has to run before
    // languages() is first asked, as its message count is the measure for the others. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void english(int messages)
    {
        auto table = engine::read_po(po_of("en", messages));
        ASSERT_TRUE(table.ok());
        engine::translations().add(std::make_shared<engine::Translation const>(std::move(table.value())));
    }

    // Only writes the file; the table enters the catalogue when the offered languages are worked
    // out.
    void table_file(std::string_view language, int messages)
    {
        write(m_content / ("i18n/" + std::string(language) + ".po"), po_of(language, messages));
    }

    // Members are destroyed in reverse order, so the two folders outlive the translations and the
    // choice that work with them.
    TempDir m_content;
    TempDir m_user;
    tavik::test::ScopedTranslations m_scope;
    LanguageChoice m_choice;
};

using Languages = std::vector<std::string>;

}

TEST(LanguageOffer, MoreThanHalfAsManyMessagesAsEnglish)
{
    struct OfferCase {
        LanguageChoice::Counts filled;
        Languages offered;
    };
    // Exactly half is not enough: of 10 English messages 5 fail and 6 pass, and of 11 again 5 fail
    // (twice 5 is 10) and 6 pass (twice 6 is 12). When English is empty or has no count, a single
    // message is enough but none is not. The lists are compared with their order.
    OfferCase const cases[] = {
        { { { "en", 10 }, { "ru", 5 }, { "tr", 6 }, { "cs", 10 } }, { "az", "en", "tr", "cs" } },
        { { { "en", 11 }, { "ru", 5 }, { "tr", 6 }, { "cs", 0 } }, { "az", "en", "tr" } },
        { { { "en", 0 }, { "ru", 1 }, { "tr", 0 } }, { "az", "en", "ru" } },
        { { { "ru", 1 } }, { "az", "en", "ru" } },
        { {}, { "az", "en" } },
        // "az" and "en" are offered whatever their own counts; languages the game does not know never are.
        { { { "en", 100 }, { "az", 0 }, { "de", 100 }, { "cs", 51 } }, { "az", "en", "cs" } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(LanguageChoice::offered_of(c.filled), c.offered);
    }
}

TEST_F(LanguageTest, OffersTheTablesThatAreFilledWellEnough)
{
    english(10);
    // Twice 6 is more than 10, so "ru" is offered; the 5 messages of "tr" are exactly half and
    // fall short.
    table_file("ru", 6);
    table_file("tr", 5);
    EXPECT_EQ(LanguageChoice::languages(), (Languages { "az", "en", "ru" }));
    // Added from the content folder under the file's name.
    EXPECT_TRUE(engine::translations().has("ru"));
    // The table is held in the catalogue even though the language is not offered.
    EXPECT_TRUE(engine::translations().has("tr"));
    EXPECT_FALSE(engine::translations().has("cs"));
    // Worked out once: a table that arrives later changes nothing this run.
    table_file("cs", 10);
    // "cs" now has as many messages as English and would pass if the offer were worked out again.
    LanguageChoice::add_tables();
    EXPECT_EQ(LanguageChoice::languages(), (Languages { "az", "en", "ru" }));
}

TEST_F(LanguageTest, ATableOfAnotherLocaleOfTheLanguageFillsNothing)
{
    english(2);
    // Two messages of two would be enough for "ru" if this table counted for it, but it is held
    // under "ru_RU".
    m_scope.add({ "ru_RU", { { "A", "а" }, { "B", "б" } } });
    EXPECT_EQ(LanguageChoice::languages(), (Languages { "az", "en" }));
}

TEST_F(LanguageTest, ATableAlreadyHeldIsNotReadAgainAndABrokenOneIsReported)
{
    english(2);
    m_scope.add({ "ru", { { "A", "а" }, { "B", "б" } } });
    // This file must stay unread, as the catalogue already holds "ru". Reading it would add a
    // second line to the log and fail the last check.
    write(m_content / "i18n/ru.po", "not a table");
    write(m_content / "i18n/tr.po", "msgid \"A\"\n");
    std::vector<std::string> lines;
    engine::set_log_sink([&](engine::Channel, std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(LanguageChoice::languages(), (Languages { "az", "en", "ru" }));
    // The report names the file, the line and the reason, and the language is simply not offered.
    EXPECT_EQ(lines, (std::vector<std::string> { "language: i18n/tr.po: line 1: msgid without msgstr" }));
}

TEST_F(LanguageTest, ABrokenTableNeverPutsItsRawBytesIntoTheLine)
{
    english(2);
    write(m_content / "i18n/tr.po", std::string("msgid \"\0\x1b[2J\xff") + std::string(2 << 20, 'x') + "\n");
    std::vector<std::string> lines;
    engine::set_log_sink([&](engine::Channel, std::string_view line) { lines.emplace_back(line); });
    LanguageChoice::languages();
    ASSERT_EQ(lines.size(), 1U);
    // The table is a single line of more than two mebibytes (2 << 20 bytes of 'x'), so the report
    // stays within this bound only if it is cut short.
    EXPECT_LE(lines[0].size(), engine::OUTSIDE_TEXT_MOST + 64);
    // Compared as unsigned, because bytes above 0x7f, as in UTF-8 text, are negative where char is
    // signed and would fail.
    for (char c : lines[0])
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << lines[0].substr(0, 80);
    EXPECT_EQ(lines[0].find('\xff'), std::string::npos);
}

TEST_F(LanguageTest, KeptLanguage)
{
    english(2);
    table_file("ru", 2);
    struct KeptCase {
        std::optional<std::string_view> file; // none: no file
        std::string_view kept;
        bool exists;
    };
    // White space around the code is dropped, but not inside it, so "r u" is no code. Whatever
    // cannot be used gives "az", while has_kept_language() tells only whether something is there:
    // true for an empty file, false for none.
    KeptCase const cases[] = {
        { " ru\n", "ru", true },
        { "ru", "ru", true },
        { "\t en \r\n", "en", true },
        { "tr", "az", true }, // known, but not offered here
        { "xx", "az", true },
        { "r u", "az", true },
        { "", "az", true },
        { std::nullopt, "az", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.file.value_or("(no file)")));
        // Removes the file of the case before. Where there is none, as in the first turn, remove()
        // just returns false.
        std::filesystem::remove(m_choice.language_file());
        if (c.file)
            write(m_choice.language_file(), *c.file);
        // The static function reads the file it is given and language() goes through the object;
        // both must agree.
        EXPECT_EQ(LanguageChoice::kept_language(m_choice.language_file()), c.kept);
        EXPECT_EQ(m_choice.language(), c.kept);
        EXPECT_EQ(m_choice.has_kept_language(), c.exists);
    }
    // A folder where the file should be, or a file too long to be a code: there is a kept language, and it is
    // the default.
    std::filesystem::create_directories(m_choice.language_file());
    EXPECT_TRUE(m_choice.has_kept_language());
    EXPECT_EQ(m_choice.language(), "az");
    std::filesystem::remove(m_choice.language_file());
    // Trimmed, this would be "ru", so it is the length that makes it unusable.
    write(m_choice.language_file(), "ru" + std::string(1000, ' '));
    EXPECT_EQ(m_choice.language(), "az");
}

TEST_F(LanguageTest, SetLanguageKeepsSpeaksAndIgnoresWhatIsNotOffered)
{
    english(2);
    table_file("tr", 2);
    m_choice.set_language("tr");
    // The file holds the bare code, without a line end.
    EXPECT_EQ(read(m_choice.language_file()), "tr");
    EXPECT_FALSE(std::filesystem::exists(m_user / "language.tmp"));
    EXPECT_EQ(m_choice.language(), "tr");
    EXPECT_EQ(engine::translations().locale(), "tr");
    // Letter case and server sentences follow in the same call, with no separate refresh by the
    // caller.
    EXPECT_TRUE(tavik::core::TextCase::turkic());
    EXPECT_FALSE(tavik::core::ServerWords::english());

    // "cs" is known but has no table here, and "de" is not known. Unlike a code read from the
    // file, one passed in is neither trimmed nor matched without regard to case, so " en" and "EN"
    // are refused as well.
    for (auto const code : { "cs", "de", "", " en", "EN" }) {
        SCOPED_TRACE(code);
        m_choice.set_language(code);
        EXPECT_EQ(read(m_choice.language_file()), "tr");
        EXPECT_EQ(m_choice.language(), "tr");
        EXPECT_EQ(engine::translations().locale(), "tr");
    }
}

TEST_F(LanguageTest, UseLanguageKeepsNothing)
{
    english(2);
    table_file("ru", 2);
    // An empty code chooses nothing, so with no file either the default stays in effect.
    m_choice.use_language("");
    EXPECT_EQ(m_choice.language(), "az");
    m_choice.use_language("ru");
    EXPECT_EQ(m_choice.language(), "ru");
    EXPECT_EQ(engine::translations().locale(), "ru");
    EXPECT_FALSE(m_choice.has_kept_language());
    // The run's language wins over the kept one.
    write(m_choice.language_file(), "en");
    EXPECT_EQ(m_choice.language(), "ru");
}

TEST_F(LanguageTest, SpeakingTheLanguageInEffect)
{
    english(2);
    m_choice.speak_in_effect();
    EXPECT_EQ(engine::translations().locale(), "az");
    EXPECT_TRUE(tavik::core::TextCase::turkic());
    write(m_choice.language_file(), "en");
    // Writing the file changes nothing by itself; the new language is spoken once this is called
    // again.
    m_choice.speak_in_effect();
    EXPECT_EQ(engine::translations().locale(), "en");
    EXPECT_TRUE(tavik::core::ServerWords::english());
}

TEST_F(LanguageTest, AFailedWriteSaysSoOnceAndTheLanguageStillChanges)
{
    english(2);
    // The parent folder does not exist, so the file cannot be created there.
    m_choice.set_language_file(m_user / "no such folder" / "language");
    std::vector<std::pair<engine::Channel, std::string>> lines;
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) { lines.emplace_back(channel, line); });
    m_choice.set_language("en");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, engine::Channel::Error);
    // Only the start is compared, as the reason in the brackets may differ between systems.
    EXPECT_TRUE(lines[0].second.starts_with("language: en could not be kept (")) << lines[0].second;
    // Nothing was kept, so this answer comes from the choice held for the run and not from the
    // file.
    EXPECT_EQ(m_choice.language(), "en");
    EXPECT_EQ(engine::translations().locale(), "en");
}

TEST_F(LanguageTest, AnEarlierFileIsReplacedWhole)
{
    english(2);
    table_file("ru", 2);
    // If the bytes were written over the old ones without cutting the file, it would read "rumuch
    // longer earlier text".
    write(m_choice.language_file(), "a much longer earlier text");
    m_choice.set_language("ru");
    EXPECT_EQ(read(m_choice.language_file()), "ru");
}

TEST(ShippedTables, FiveLanguagesWithTheSameKeysAndPlaceholders)
{
    // Every table the app ships, read as the app reads it. Each key's placeholders must be English's, in kind
    // and order, or the game would keep its English sentence (or fill a part into the wrong place).
    auto const placeholders = [](std::string_view text) {
        // Collects the two characters at each "%" and goes on after both, so "%%" counts as one
        // unit and its second sign does not start another. "%s: %d" gives "%s%d", and "100%% %s"
        // gives "%%%s".
        std::string out;
        for (auto at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 2))
            out += text.substr(at, 2);
        return out;
    };
    // The keys are taken from the raw text and not from the parsed table, so the parser's message
    // count can be checked against them further down.
    auto const english_text = engine::resources().read_text("i18n/en.po");
    ASSERT_TRUE(english_text.ok());
    std::vector<std::string> keys;
    std::istringstream lines(english_text.value());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("msgid \"") && line.size() > 8 && line.ends_with('"'))
            keys.push_back(line.substr(7, line.size() - 8));
    // A key that ServerWords can choose but the English table lacks would leave that sentence
    // without a text.
    for (auto const& shaped : tavik::core::ServerWords::SHAPED)
        EXPECT_NE(std::find(keys.begin(), keys.end(), shaped.key), keys.end()) << shaped.key;
    for (auto const& plain : tavik::core::ServerWords::PLAIN)
        EXPECT_NE(std::find(keys.begin(), keys.end(), plain.key), keys.end()) << plain.key;
    for (auto const key : { "HUD_BOT_N", "SPLASH_LOADING", "RECONNECTING", "RECONNECTING_LEFT" })
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;

    auto const english = engine::load_po(engine::resources(), "i18n/en.po");
    ASSERT_TRUE(english.ok()) << english.detail();
    for (auto const language : LanguageChoice::KNOWN) {
        SCOPED_TRACE(language);
        auto const table = engine::load_po(engine::resources(), "i18n/" + std::string(language) + ".po");
        ASSERT_TRUE(table.ok()) << table.detail();
        EXPECT_EQ(table->locale(), language);
        // With the lookup of every key below, an equal count means that the table has neither a
        // missing key nor an extra one.
        EXPECT_EQ(table->message_count(), keys.size());
        for (auto const& key : keys) {
            auto const* text = table->find(key);
            ASSERT_NE(text, nullptr) << key;
            EXPECT_EQ(placeholders(*text), placeholders(*english->find(key))) << key << ": " << *text;
        }
        // These numbers reach the forms for whole numbers in Russian (1 and 21, then 2, then 5)
        // and in Czech (1, then 2, then 5 and 21).
        for (std::uint64_t n : { 1, 2, 5, 21 }) {
            auto const* left = table->find_plural("RECONNECTING_LEFT", n);
            ASSERT_NE(left, nullptr) << n;
            EXPECT_EQ(placeholders(*left), "%d") << n;
        }
    }
}
