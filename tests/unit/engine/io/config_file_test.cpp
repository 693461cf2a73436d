/*
 * Covers the settings format, sections of key=value lines, from text to typed values and back.
 * Parsing, setting and writing are tested in memory first, then loading, saving and the one-key
 * update on real files. Values keep their type through the text, names and values that could not
 * be read back are refused on set, and a file that does not parse is reported by line number.
 */
#include "engine/io/config_file.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>

using engine::ConfigFile;
using engine::Value;

namespace {

// Records a failure with the parser's detail and carries on with an empty file. EXPECT is needed
// here, as the ASSERT macros cannot be used in a function that returns a value.
ConfigFile parsed(std::string_view text)
{
    auto file = ConfigFile::parse(text);
    EXPECT_TRUE(file.ok()) << file.detail();
    return file.ok() ? file.value() : ConfigFile();
}

}

TEST(ConfigFile, ValuesRoundTripExactly)
{
    using namespace std::string_literals;
    // Chosen to be mistaken for something else when written plainly: strings that look like a
    // boolean, number, comment or section, edge spaces that trimming would eat, line breaks, a NUL
    // (kept by the s suffix) and bytes that are not UTF-8. The numbers reach both ends of the
    // 64-bit range and the smallest positive double.
    Value const cases[] = {
        "Player",
        "",
        "say \"hi\"",
        "a=b=c",
        "two\nlines\r\nand\ttabs",
        "back\\slash \\n not a newline",
        "Ayşe Çelik Ђорђе ✓ 🎮",
        "  padded  ",
        "; not a comment",
        "true",
        "42",
        "[section]",
        "\x01\x7f nul:\0 end"s,
        "\xff\xfe not utf-8",
        0,
        -7,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        0.1,
        3.0,
        -0.0,
        1e300,
        5e-324,
        -1.25e-7,
        true,
        false,
    };
    ConfigFile file;
    int n = 0;
    for (auto const& value : cases)
        ASSERT_TRUE(file.set("values", "v" + std::to_string(n++), value).ok());
    ASSERT_TRUE(file.set("performance", "fps_ping", true).ok());

    auto const text = file.text();
    auto const again = parsed(text);
    // Writing what was parsed gives the same text, so repeated load and save cycles do not alter a
    // file.
    EXPECT_EQ(again.text(), text);
    // Counts again from v0, so each case is looked up under the key it was stored by.
    n = 0;
    for (auto const& value : cases) {
        auto const key = "v" + std::to_string(n++);
        SCOPED_TRACE(key);
        auto const read = again.get("values", key);
        EXPECT_EQ(read, value) << "read as " << read.type_name();
        if (auto const* real = value.if_real()) {
            // -0.0 == 0.0 holds, so equality alone would miss a lost sign.
            EXPECT_EQ(std::signbit(*real), std::signbit(read.number_or()));
        }
    }
    EXPECT_EQ(again.get("performance", "fps_ping"), Value(true));
}

TEST(ConfigFile, ReadsHandWrittenLines)
{
    struct Case {
        std::string_view line;
        Value expected;
    };
    // A bare value is a number only if it starts with a digit, or a minus and a digit, and the
    // whole of it fits: 007 is 7, while +5, .5 and 1.5.3 stay strings. Quotes and escapes count
    // only when the value begins with a quote. The first = splits the line, and a semicolon after
    // a value belongs to it.
    Case const cases[] = {
        { "k=1", 1 },
        { "  k  =  hello world  ", "hello world" },
        { "k=1.5", 1.5 },
        { "k=-2", -2 },
        { "k=2E3", 2000.0 },
        { "k=007", 7 },
        { "k=+5", "+5" },
        { "k=1.5.3", "1.5.3" },
        { "k=.5", ".5" },
        { "k=True", "True" },
        { "k=", "" },
        { "k=x=y", "x=y" },
        { "k=  \"quoted\"  ", "quoted" },
        { "k=say \"hi\"", "say \"hi\"" },
        { "k=\"\\x41\\x62\"", "Ab" },
        { "k=inf", "inf" },
        { "k=1 ; no comment here", "1 ; no comment here" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // Wraps the line in a section, since a key before any section is an error.
        auto const file = parsed("[s]\n" + std::string(c.line) + "\n");
        auto const value = file.get("s", "k");
        EXPECT_EQ(value, c.expected) << "read as " << value.type_name();
    }
}

TEST(ConfigFile, ToleratesCommentsBlankLinesAndRepeats)
{
    // Mixes a byte order mark, both comment signs, CRLF and LF endings, a padded section name and
    // a last line without an ending. The second [player] adds to the first, and its name replaces
    // the earlier one.
    auto const file = parsed("\xEF\xBB\xBF; made by hand\r\n"
                             "\r\n"
                             "  # another comment\n"
                             "[ player ]\r\n"
                             "name=Ayla\r\n"
                             "\t\n"
                             "[performance]\n"
                             "fps_ping=false\n"
                             "[player]\n"
                             "level=3\n"
                             "name=\"Ayla B\"");
    // Repeats do not move anything: sections and keys keep the place of their first appearance.
    EXPECT_EQ(file.sections(), (std::vector<std::string> { "player", "performance" }));
    EXPECT_EQ(file.keys("player"), (std::vector<std::string> { "name", "level" }));
    EXPECT_EQ(file.get("player", "name"), Value("Ayla B"));
    EXPECT_EQ(file.get("performance", "fps_ping"), Value(false));
    EXPECT_FALSE(file.has("player", "absent"));
    // An absent section reads as null and lists no keys; neither is an error.
    EXPECT_TRUE(file.get("absent", "name").is_null());
    EXPECT_TRUE(file.keys("absent").empty());
}

TEST(ConfigFile, MalformedLinesNameTheirLine)
{
    struct Case {
        std::string_view text;
        int line;
    };
    // Lines count from 1, with blank lines and comments included and CRLF as one ending. Numbers
    // too large for their type are errors, not strings or rounded values: 99999999999999999999
    // exceeds 64 bits and 1e999 exceeds a double.
    Case const cases[] = {
        { "name=x\n", 1 },
        { "[a]\njust words\n", 2 },
        { "[a\n", 1 },
        { "[]\n", 1 },
        { "[bad name]\n", 1 },
        { "[a]\n\n; fine\nk=\"open\n", 4 },
        { "[a]\nk=\"x\" y\n", 2 },
        { "[a]\nk=\"\\q\"\n", 2 },
        { "[a]\nk=\"\\x4\"\n", 2 },
        { "[a]\nk=99999999999999999999\n", 2 },
        { "[a]\nk=1e999\n", 2 },
        { "[a]\nbad key=1\n", 2 },
        { "[a]\n=1\n", 2 },
        { "[a]\r\nok=1\r\n[b]\r\nno equals\r\n", 4 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const file = ConfigFile::parse(c.text);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.why(), "bad_line");
        EXPECT_TRUE(file.detail().starts_with("line " + std::to_string(c.line) + ": ")) << file.detail();
    }
}

// Setting an existing key changes it in place, a new key goes to the end of its section and a new
// section to the end of the file. The writer quotes strings and puts one blank line between
// sections.
TEST(ConfigFile, SetKeepsOrderAndRefusesWhatCannotBeWritten)
{
    auto file = parsed("[b]\nz=1\na=2\n[a]\nk=3\n");
    ASSERT_TRUE(file.set("b", "z", "changed").ok());
    ASSERT_TRUE(file.set("b", "new", 4).ok());
    ASSERT_TRUE(file.set("c", "k", 2.5).ok());
    EXPECT_EQ(file.text(), "[b]\nz=\"changed\"\na=2\nnew=4\n\n[a]\nk=3\n\n[c]\nk=2.5\n");

    struct Case {
        std::string_view section;
        std::string_view key;
        Value value;
        std::string_view why;
    };
    // Each name here would break the line format: "k=v" would be read back as key k, and a line
    // break would split the entry. Null, arrays and bytes have no written form, and neither do
    // infinity and NaN, since a bare inf reads back as a string.
    Case const cases[] = {
        { "a", "k=v", 1, "bad_name" },
        { "a b", "k", 1, "bad_name" },
        { "a", "", 1, "bad_name" },
        { "a", "k\n", 1, "bad_name" },
        { "a", "k", Value(), "bad_type" },
        { "a", "k", engine::Array { 1 }, "bad_type" },
        { "a", "k", engine::Bytes { 1 }, "bad_type" },
        { "a", "k", std::numeric_limits<double>::infinity(), "not_finite" },
        { "a", "k", std::nan(""), "not_finite" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const set = file.set(c.section, c.key, c.value);
        EXPECT_EQ(set.ok() ? "" : set.why(), c.why);
    }
    // None of the refused calls touched the value already there.
    EXPECT_EQ(file.get("a", "k"), Value(3));
}

TEST(ConfigFile, LoadsAndSavesThroughTheAtomicWriter)
{
    tavik::test::TempDir dir;
    auto const path = dir / "settings.cfg";
    // A missing file has a reason of its own, so a caller can tell a first start from a damaged
    // file.
    EXPECT_EQ(ConfigFile::load(path).why(), "missing");

    // What a settings screen does: load (a failure is an empty file), set one key, save; other keys survive.
    ASSERT_TRUE(parsed("[player]\nname=\"Ayla\"\n").save(path, engine::FileMode::Private).ok());
    auto loaded = ConfigFile::load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.detail();
    ASSERT_TRUE(loaded->set("performance", "fps_ping", true).ok());
    ASSERT_TRUE(loaded->save(path).ok());
    auto const again = ConfigFile::load(path);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->get("player", "name"), Value("Ayla"));
    EXPECT_EQ(again->get("performance", "fps_ping"), Value(true));
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.cfg.tmp"));

    // Writes the text directly, since ConfigFile itself would not produce a line that fails to
    // parse.
    ASSERT_TRUE(engine::write_in_place(path, "[player]\nname=\"Ayla\"\nbroken\n").ok());
    auto const broken = ConfigFile::load(path);
    EXPECT_EQ(broken.why(), "bad_line");
    // Searched for anywhere in the detail, whereas parse puts the line number at the very start.
    EXPECT_NE(broken.detail().find("line 3: "), std::string::npos) << broken.detail();
}

// keep_in loads, sets one key and saves in a single call. A missing file counts as empty, but one
// that fails to parse stops the call before anything is written, so a typo does not cost the user
// the other settings.
TEST(ConfigFile, KeepInChangesOneKeyAndNeverWritesOverAFileThatDoesNotLoad)
{
    tavik::test::TempDir dir;
    auto const path = dir / "settings.cfg";
    ASSERT_TRUE(ConfigFile::keep_in(path, "performance", "fps_ping", true).ok()) << "a missing file starts empty";
    ASSERT_TRUE(engine::write_in_place(path, "[player]\nname=\"Ayla\"\n[performance]\nfps_ping=true\n").ok());
    ASSERT_TRUE(ConfigFile::keep_in(path, "performance", "fps_ping", false).ok());
    auto const kept = ConfigFile::load(path);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->get("player", "name"), Value("Ayla")) << "the other keys survive";
    EXPECT_EQ(kept->get("performance", "fps_ping"), Value(false));

    std::string const broken = "[player]\nname=\"Ayla\"\nbroken\n";
    ASSERT_TRUE(engine::write_in_place(path, broken).ok());
    auto const refused = ConfigFile::keep_in(path, "performance", "fps_ping", true);
    EXPECT_EQ(refused.why(), "bad_line");
    // Compared as raw text, as the file cannot be loaded to check it.
    EXPECT_EQ(engine::read_text(path, 1 << 10).value(), broken) << "left as it was";
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.cfg.tmp"));

    // A missing file is fine but a missing folder is not: it is reported, not created.
    EXPECT_EQ(ConfigFile::keep_in(dir / "no" / "settings.cfg", "performance", "fps_ping", true).why(), "no_folder");
}
