// Outside texts reach a log line escaped and capped, never raw.

#include "engine/os/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct OutsideCase {
    std::string name;
    std::string text;
    std::string line;
};

// Control characters and bytes that are not valid UTF-8 come out as visible escapes, while valid
// printable text passes unchanged.
TEST(OutsideText, EscapesWhatATerminalWouldActOn)
{
    // The "nul" row gives its length because a plain literal would end at the zero byte. The "c1
    // control" literal is split because "b" is a hex digit and would join the escape before it.
    OutsideCase const cases[] = {
        { "plain", "hello, world", "hello, world" },
        { "empty", "", "" },
        { "nul", std::string("a\0b", 3), "a\\x00b" },
        { "newlines and tabs", "one\ntwo\r\tthree", "one\\ntwo\\r\\tthree" },
        { "escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07" },
        { "delete", "a\x7f", "a\\x7f" },
        { "utf-8 kept", "Gözəl Привет 日本 🙂", "Gözəl Привет 日本 🙂" },
        { "c1 control", "a\xc2\x9b" "b", "a\\xc2\\x9bb" },
        { "lone continuation", "a\x80z", "a\\x80z" },
        { "cut sequence", "a\xe6\x97", "a\\xe6\\x97" },
        { "overlong", "\xc0\xaf", "\\xc0\\xaf" },
        { "surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80" },
        { "past the last code point", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::outside_text(c.text), c.line);
    }
}

TEST(OutsideText, ALongTextIsCutAtACharacterAndMarked)
{
    std::string const big(2 << 20, 'x');
    std::string const line = engine::outside_text(big);
    EXPECT_EQ(line, std::string(engine::OUTSIDE_TEXT_MOST, 'x') + "... (2096128 more bytes)");

    // Neither an escape nor a character is split by the cut.
    EXPECT_EQ(engine::outside_text("ab\ncd", 3), "ab... (3 more bytes)");
    EXPECT_EQ(engine::outside_text("aé", 2), "a... (2 more bytes)");
    EXPECT_EQ(engine::outside_text("abc", 3), "abc");
}

}
