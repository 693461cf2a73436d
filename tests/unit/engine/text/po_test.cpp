/*
 * Checks the reader of gettext PO text and the loader built on it. read_po turns a whole text into
 * a Translation or fails with a short reason and a detail that starts with the line. load_po reads
 * through Resources, puts the path before that detail and takes the locale from the file name if
 * the header gives none. One long sample covers the accepted syntax, and a table of small broken
 * texts covers the refusals.
 */
#include "engine/text/po.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using engine::Translation;

namespace {

Translation read(std::string_view text)
{
    auto table = engine::read_po(text);
    EXPECT_TRUE(table.ok()) << table.detail();
    // EXPECT_TRUE does not stop the test, so a failed read must return an empty table instead of
    // touching a value that is not there.
    return table.ok() ? std::move(table.value()) : Translation();
}

// Lets a lookup that found nothing be compared and printed like any text, without dereferencing
// null.
std::string text_of(std::string const* text)
{
    return text ? *text : "(none)";
}

// In a raw literal the backslashes reach the reader untouched, so it is the PO reader that decodes
// the escapes. The Plural-Forms header is split over two strings and makes sense only once they
// are joined.
constexpr std::string_view RUSSIAN = R"po(# The game's texts.
msgid ""
msgstr ""
"Language: ru\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : "
"n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n"

#: a reference comment
#. an extracted comment
msgid "GREETING"
msgstr "Привет, "
"мир"

msgctxt "menu"
msgid "GREETING"
msgstr "Меню"

msgid "ESCAPES"
msgstr "tab\there \"quoted\" back\\slash\nline \101\x42 \'q\' \?"

msgid "LEFT"
msgid_plural "LEFT_MANY"
msgstr[0] "%d секунда"
msgstr[1] "%d секунды"
msgstr[2] "%d секунд"

msgid "HALF"
msgid_plural "HALF"
msgstr[0] "одна"
msgstr[1] ""
msgstr[2] "много"

msgid "UNTRANSLATED"
msgstr ""

#, fuzzy, c-format
msgid "GUESS"
msgstr "догадка"

#~ msgid "OLD"
#~ msgstr "старое"
)po";

}

TEST(Po, ReadsMessagesContextsPluralsEscapesAndLines)
{
    auto const table = read(RUSSIAN);
    EXPECT_EQ(table.locale(), "ru");
    EXPECT_EQ(table.plural_rule().forms(), 3u);
    EXPECT_EQ(text_of(table.find("GREETING")), "Привет, мир");
    // The context is part of the key, so the same msgid holds two texts.
    EXPECT_EQ(text_of(table.find("GREETING", "menu")), "Меню");
    // Octal \101 is 65, "A", and hex \x42 is 66, "B".
    EXPECT_EQ(text_of(table.find("ESCAPES")), "tab\there \"quoted\" back\\slash\nline AB 'q' ?");
    EXPECT_EQ(text_of(table.find_plural("LEFT", 1)), "%d секунда");
    EXPECT_EQ(text_of(table.find_plural("LEFT", 3)), "%d секунды");
    // 11 ends in 1 but is excluded by the n%100 test, so it takes form 2, while 21 goes back to
    // form 0.
    EXPECT_EQ(text_of(table.find_plural("LEFT", 11)), "%d секунд");
    EXPECT_EQ(text_of(table.find_plural("LEFT", 21)), "%d секунда");
    // An empty form is no translation: the caller's English is used for that count.
    EXPECT_EQ(text_of(table.find_plural("HALF", 2)), "(none)");
    EXPECT_EQ(text_of(table.find_plural("HALF", 5)), "много");
}

TEST(Po, LeavesOutWhatACompiledTableWouldNotHold)
{
    auto const table = read(RUSSIAN);
    // GREETING twice (two contexts), ESCAPES, LEFT, HALF; not the header, the untranslated, the fuzzy or the
    // obsolete entry.
    EXPECT_EQ(table.message_count(), 5u);
    // Left-out entries read as null, the same as keys that were never in the text.
    EXPECT_EQ(table.find("UNTRANSLATED"), nullptr);
    EXPECT_EQ(table.find("GUESS"), nullptr);
    EXPECT_EQ(table.find("OLD"), nullptr);
}

TEST(Po, WithoutHeaderTheRuleIsEnglishAndTheLocaleEmpty)
{
    // A leading byte order mark and CRLF line ends are both accepted.
    auto const table = read("\xEF\xBB\xBFmsgid \"A\"\r\nmsgstr \"a\"\r\n");
    EXPECT_EQ(table.locale(), "");
    EXPECT_EQ(table.plural_rule().form(1), std::optional<std::size_t>(0));
    EXPECT_EQ(text_of(table.find("A")), "a");
}

TEST(Po, RefusesBrokenTables)
{
    struct BadCase {
        std::string_view text;
        std::string_view why;
        std::string_view line;
    };
    BadCase const cases[] = {
        { "msgid \"A\"\nmsgstr \"a\nmsgid \"B\"", "bad_string", "line 2: " },
        { "msgid \"A\"\nmsgstr \"a\" tail\n", "bad_string", "line 2: " },
        { "msgid \"A\"\nmsgstr \"\\q\"\n", "bad_string", "line 2: " },
        { "msgid \"A\"\nmsgstr \"\\x\"\n", "bad_string", "line 2: " },
        { "msgid \"A\"\nmsgstr \"\\777\"\n", "bad_string", "line 2: " },
        { "msgid \"A\"\nmsgstr a\n", "bad_syntax", "line 2: " },
        { "\"orphan\"\n", "bad_syntax", "line 1: " },
        { "msgid \"A\"\n", "bad_syntax", "line 1: " },
        { "msgid \"A\"\nmsgid \"B\"\nmsgstr \"b\"\n", "bad_syntax", "line 2: " },
        { "msgctxt \"c\"\nmsgstr \"x\"\n", "bad_syntax", "line 2: " },
        { "msgstr \"x\"\n", "bad_syntax", "line 1: " },
        { "msgid \"A\"\nmsgstr \"a\"\nmsgstr \"b\"\n", "bad_syntax", "line 3: " },
        { "msgid \"A\"\nmsgstr[0] \"a\"\n", "bad_syntax", "line 2: " },
        { "msgid \"A\"\nmsgid_plural \"As\"\nmsgstr \"a\"\n", "bad_syntax", "line 3: " },
        { "msgid \"A\"\nmsgid_plural \"As\"\nmsgstr[1] \"a\"\n", "bad_syntax", "line 3: " },
        { "msgid \"A\"\nmsgstr \"a\"\nmsgtext \"x\"\n", "bad_syntax", "line 3: " },
        { "msgid \"A\"\nmsgstr \"a\"\n\nmsgid \"A\"\nmsgstr \"b\"\n", "duplicate", "line 4: " },
        { "msgid \"A\"\nmsgstr \"\xc3\"\n", "bad_utf8", "line 1: " },
        { "msgid \"A\"\nmsgstr \"\\303\"\n", "bad_utf8", "line 1: " },
        { "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-2\\n\"\n", "charset", "line 1: " },
        { "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=2; plural=n+;\\n\"\n", "bad_plural", "line 1: " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const table = engine::read_po(c.text);
        // Must stop on success, since the reason and detail below belong to a failure.
        ASSERT_FALSE(table.ok());
        EXPECT_EQ(table.why(), c.why);
        EXPECT_TRUE(table.detail().starts_with(c.line)) << table.detail();
    }
}

TEST(Po, LoadsFromResourcesWithTheFileNameAsFallbackLocale)
{
    tavik::test::TempDir dir;
    std::filesystem::create_directories(dir / "i18n");
    std::ofstream(dir / "i18n/tr.po") << "msgid \"A\"\nmsgstr \"a\"\n";
    // The header's pt_BR wins over the pt of the file name.
    std::ofstream(dir / "i18n/pt.po") << "msgid \"\"\nmsgstr \"Language: pt_BR\\n\"\n\nmsgid \"A\"\nmsgstr \"á\"\n";
    std::ofstream(dir / "i18n/bad.po") << "msgid \"A\"\n";
    engine::Resources resources({ engine::folder_layer(dir.path()) });

    auto const turkish = engine::load_po(resources, "i18n/tr.po");
    ASSERT_TRUE(turkish.ok()) << turkish.detail();
    EXPECT_EQ(turkish->locale(), "tr");
    auto const brazilian = engine::load_po(resources, "i18n/pt.po");
    ASSERT_TRUE(brazilian.ok()) << brazilian.detail();
    EXPECT_EQ(brazilian->locale(), "pt_BR");

    auto const missing = engine::load_po(resources, "i18n/cs.po");
    // An absent file has its own reason, apart from those for broken syntax.
    EXPECT_EQ(missing.why(), "missing");
    auto const bad = engine::load_po(resources, "i18n/bad.po");
    EXPECT_EQ(bad.why(), "bad_syntax");
    EXPECT_EQ(bad.detail(), "i18n/bad.po: line 1: msgid without msgstr");
}
