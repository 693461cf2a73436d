/*
 * Holds json::read_tape to json::parse: for a table of texts, both must refuse, or the tape must
 * walk back to the value parse gave. The table lists fixed texts and then adds generated ones,
 * with small helpers building the long and the deep. Each tape is owned by a handle that releases
 * it, and a refusal is a null handle. Later tests look inside the tape instead, at its exact words
 * and at how large counts and long strings are stored.
 */
#include "engine/value/json_tape.h"

#include "engine/value/json.h"
#include "tests/fakes/tape_walk.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using engine::Value;
using engine::detail::Tape;
namespace json = engine::json;

namespace {

// Gives the tape back through release() and not delete, because a tape carries a reference count,
// which is 1 when read_tape returns it. unique_ptr doesn't call its deleter on null, so a refused
// read needs no check here.
struct Release {
    void operator()(Tape* tape) const { tape->release(); }
};
using Held = std::unique_ptr<Tape, Release>;

Held read(std::string_view text, std::size_t max_depth = json::ParseOptions {}.max_depth)
{
    return Held(json::read_tape(text, max_depth));
}

// Nothing goes between the two halves: nested(3, "[", "]") is [[[]]]. An opener may hold more than
// one container, so depth counts repeats and not levels: 64 repeats of {"k":[ make 128 levels.
std::string nested(std::size_t depth, std::string_view open, std::string_view close)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// For an object, item is only the quote that opens a key, and the loop writes the rest from the
// index, which keeps keys distinct: many(2, "{", "\"", "}") gives {"0":0,"1":1}. For an array,
// item is a whole element.
std::string many(std::size_t count, std::string_view open, std::string_view item, std::string_view close)
{
    std::string text(open);
    for (std::size_t i = 0; i < count; ++i) {
        text += i ? "," : "";
        text += item;
        if (open == "{")
            text += std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + std::string(close);
}

// Nothing is escaped here, so callers pass the inside as JSON source: a backslash and an n reach
// the reader as an escape, while a real newline is a control byte and gets the text refused.
std::string in_quotes(std::string_view inside)
{
    return "\"" + std::string(inside) + "\"";
}

// What read_tape must do with a text: give the value parse gives, give nothing where parse refuses, or (for a
// number the library calls out of range) either give that value or leave it to parse.
enum class Road { Taken, Refused, Either };

struct Case {
    std::string text;
    Road road;
    // A row that names no depth runs at parse's default, and the same figure is handed to both
    // readers.
    std::size_t max_depth { json::ParseOptions {}.max_depth };
};

std::vector<Case> cases()
{
    using enum Road;
    // Texts holding a NUL byte are built with their length, because a plain literal would end at
    // the NUL: "1\0" would shrink to 1, which is taken. The depth rows show that a limit of 5000
    // still stops at 1024 levels. Of the rows past 65535 bytes, the one with 35000 \n and 35000 \t
    // escapes has 140000 bytes of source between its quotes but decodes to 70000, so source and
    // decoded lengths differ.
    std::vector<Case> out = {
        // scalars and whitespace
        { "true", Taken },
        { "false", Taken },
        { "null", Taken },
        { "\"\"", Taken },
        { "0", Taken },
        { " \t\n\r[ 1 , { \"a\" : null } ] \t\n\r", Taken },
        { "", Refused },
        { " \t\n", Refused },
        { "tru", Refused },
        { "True", Refused },
        { "nul", Refused },
        { "nulll", Refused },
        { "falsey", Refused },
        { "1 2", Refused },
        { "[] x", Refused },
        { std::string("1\0", 2), Refused },
        { "\f1", Refused },
        { "\v1", Refused },
        { "\xc2\xa0"
          "1",
            Refused },
        { "//c\n1", Refused },
        { "/*c*/1", Refused },
        { "1 //c", Refused },
        // containers
        { "[]", Taken },
        { "{}", Taken },
        { "[[],[[]],{\"a\":[]},{}]", Taken },
        { R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})", Taken },
        { R"({"a":1,"b":2,"a":3})", Taken },
        { R"({"":{"":[""]}})", Taken },
        { "[1,]", Refused },
        { "[,1]", Refused },
        { "[,]", Refused },
        { R"({"a":1,})", Refused },
        { "{,}", Refused },
        { R"({"a"})", Refused },
        { R"({"a":})", Refused },
        { R"({"a" 1})", Refused },
        { "{1:2}", Refused },
        { "{'a':1}", Refused },
        { "['a']", Refused },
        { "[1 2]", Refused },
        { "[1,2", Refused },
        { R"({"a":1)", Refused },
        { "[", Refused },
        { "{", Refused },
        { "]", Refused },
        { "}", Refused },
        { "[}", Refused },
        { "{]", Refused },
        { "[1]]", Refused },
        { R"({"a":1}})", Refused },
        { R"({"a":1]})", Refused },
        { R"(["a":1])", Refused },
        // escapes
        { R"("\"\\\/\b\f\n\r\t")", Taken },
        { R"("\u0041\u00e9\u00E9\u20ac\uffff")", Taken },
        { R"("\ud83d\ude00 \uD83D\uDE00 \udbff\udfff \ud800\udc00")", Taken },
        { R"("\u0000")", Taken },
        { R"(["a\u0000b",{"\u0000k\n":"\u0000"}])", Taken },
        { R"("\x41")", Refused },
        { R"("\a")", Refused },
        { R"("\')", Refused },
        { R"("\u12")", Refused },
        { R"("\u12G4")", Refused },
        { R"("\u")", Refused },
        { R"("\)", Refused },
        { R"("\ud800")", Refused },
        { R"("\udc00")", Refused },
        { R"("\udfff\ud800")", Refused },
        { R"("\ud800\u0041")", Refused },
        { R"("\ud800x")", Refused },
        { R"("\ud800\n")", Refused },
        { R"("\ud800\ud800")", Refused },
        { R"(["\ud800"])", Refused },
        { R"({"\udc00":1})", Refused },
        // UTF-8 and control bytes
        { "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"", Taken },
        { "\"\xc3\"", Refused },
        { "\"\xff\"", Refused },
        { "\"\xc0\xaf\"", Refused },
        { "\"\xed\xa0\x80\"", Refused },
        { "\"\xf4\x90\x80\x80\"", Refused },
        { "[\"a\",\"\xe2\x82\"]", Refused },
        { "\xff", Refused },
        { "[1]\xc3\xa9", Refused },
        { "[\xc3\xa9]", Refused },
        { "\"a\x01\"", Refused },
        { "\"\t\"", Refused },
        { "\"\n\"", Refused },
        { "\"\x1f\"", Refused },
        { std::string("\"\0\"", 3), Refused },
        { "\"unclosed", Refused },
        { "\"unclosed\\\"", Refused },
        // numbers
        { "-0", Taken },
        { "[-0.0,0.0,-0e5,0e-5]", Taken },
        { "[1,-1,0.5,123.456789,54.535599999999995,0.36579999999999996]", Taken },
        { "[1e5,1E5,1e+5,1e-5,1E-2,2.5e+10,-7.25E-3]", Taken },
        { "[1e22,1e23,1.5e-22,1.5e-23,123456789e-30,4.35e15,9e15,8.999999999999999e15]", Taken },
        { "[9007199254740992,9007199254740993,9007199254740995,-9007199254740993]", Taken },
        { "[9223372036854775807,9223372036854775808,-9223372036854775809,18446744073709551615]", Taken },
        { "[18446744073709551616,123456789012345678901234567890,1234567890123456789]", Taken },
        { "[0.1234567890123456789012345,0.234738010853116309441,-0.0123456789012345678901234e-3]", Taken },
        { "[0.0000000000000000000000001234,1.00000000000000011102230246251565404236316680908203125]", Taken },
        { "[1e0000000000000000000000005,1e-000000000000000000001,12345678901234567890e-20]", Taken },
        { "[1.7976931348623157e308,2.2250738585072014e-308,2.2250738585072011e-308,4.9e-324]", Taken },
        { "0." + std::string(1200, '0') + "1e1201", Taken },
        { "5e-324", Taken },
        { "1e-400", Either },
        { "-1e-400", Either },
        { "2e-324", Either },
        { "1e-99999999999999999999", Either },
        { "1e400", Refused },
        { "-1e400", Refused },
        { "[1.8e308]", Refused },
        { "1e99999999999999999999", Refused },
        { "01", Refused },
        { "-01", Refused },
        { "00", Refused },
        { "[00.5]", Refused },
        { "+1", Refused },
        { ".5", Refused },
        { "-.5", Refused },
        { "1.", Refused },
        { "1.e5", Refused },
        { "1e", Refused },
        { "1e+", Refused },
        { "1e-", Refused },
        { "[1E]", Refused },
        { "-", Refused },
        { "--1", Refused },
        { "-a", Refused },
        { "1.5.5", Refused },
        { "1e5e5", Refused },
        { "0x10", Refused },
        { "1_000", Refused },
        { "NaN", Refused },
        { "Infinity", Refused },
        { "-Infinity", Refused },
        { "[1,NaN]", Refused },
        // depth, past the default and the ceiling
        { "7", Taken, 0 },
        { "[]", Refused, 0 },
        { nested(3, "[", "]"), Taken, 3 },
        { nested(4, "[", "]"), Refused, 3 },
        { nested(128, "[", "]"), Taken },
        { nested(129, "[", "]"), Refused },
        { nested(128, "{\"k\":[", "]}"), Refused },
        { nested(64, "{\"k\":[", "]}"), Taken },
        { nested(1024, "[", "]"), Taken, 5000 },
        { nested(1025, "[", "]"), Refused, 5000 },
        { nested(200, "[1,[", "]]"), Taken, 1024 },
        // lengths and counts at the tape's limits
        { in_quotes(std::string(65534, 'x')), Taken },
        { in_quotes(std::string(65535, 'x')), Taken },
        { in_quotes(std::string(70001, 'x')), Taken },
        { "[" + in_quotes(std::string(70000, 'a')) + "," + in_quotes(std::string(65535, 'b')) + "]", Taken },
        { many(40, "[", in_quotes(std::string(65535, 'x')), "]"), Taken },
        { "{" + in_quotes(std::string(70000, 'k')) + ":" + in_quotes(std::string(70000, 'v')) + "}", Taken },
        { in_quotes(std::string(40000, 'x') + std::string(30000, '\n')), Refused },
        { in_quotes(nested(35000, "\\n", "\\t")), Taken },
        { in_quotes(std::string(70000, 'x') + "\\u00e9\\ud83d\\ude00"), Taken },
        { many(65534, "[", "0", "]"), Taken },
        { many(65535, "[", "0", "]"), Taken },
        { many(70000, "[", "[]", "]"), Taken },
        { many(70000, "{", "\"", "}"), Taken },
        // a record of the kind the game reads every frame
        { R"({"id":"unit-7","hero":"sable","team":1,"pos":[159.3888,54.535599999999995,0.0],)"
          R"("vel":[-1.2,0.36579999999999996,0.0],"hp":2043.5,"alive":true,"target":null,)"
          R"("title":"Sentinel \"of the\" north \u2014 \u00e9clat\n","buffs":[{"name":"buff_3","left":4.25,)"
          R"("stacks":2,"source":{"unit":17,"skill":"s0"}}],"items":["item_12","item_250"],)"
          R"("stats":{"stat_0":4711,"stat_1":12.75},"path":[[105.0946,82.0052],[188.29739999999998,40.8204]]})",
            Taken },
    };
    // Strings ending at every offset around the 16-byte steps of the scan, with a stop byte at each place.
    for (std::size_t size = 0; size < 40; ++size) {
        out.push_back({ in_quotes(std::string(size, 'x')), Taken });
        out.push_back({ "[" + in_quotes(std::string(size, 'x')) + "]", Taken });
        // size % 17 varies the tail after the escaped quote from 0 to 16 bytes, so the scan
        // resumes over runs of differing length.
        out.push_back({ in_quotes(std::string(size, 'x') + "\\\"" + std::string(size % 17, 'y')), Taken });
        out.push_back({ in_quotes(std::string(size, 'x') + "\x01"), Refused });
        out.push_back({ "\"" + std::string(size, 'x'), Refused });
        // The text ends right after a backslash, so there is no byte to say which escape it is.
        out.push_back({ "\"" + std::string(size, 'x') + "\\", Refused });
    }
    // Runs of digits of every length, across the reader's 8-byte steps and up to the text's end.
    std::string const run = "98765432109876543210987654321";
    // run has 29 digits and starts with 9, so no prefix has a leading zero, which JSON forbids.
    // From 20 digits on the value no longer fits 64 bits, as 98765432109876543210 is above
    // 18446744073709551615, yet it must still equal parse's.
    for (std::size_t size = 1; size <= run.size(); ++size) {
        std::string const digits = run.substr(0, size);
        out.push_back({ digits, Taken });
        out.push_back({ "-0." + digits, Taken });
        out.push_back({ "[" + digits + "." + digits + "e-" + std::to_string(size) + "]", Taken });
        out.push_back({ "[1." + digits + "," + digits + "e1]", Taken });
        // Whatever the run's length, the byte after it must be checked: a letter, or a point with
        // no digit behind it, refuses the text.
        out.push_back({ digits + "x", Refused });
        out.push_back({ "[" + digits + ".]", Refused });
    }
    return out;
}

}

TEST(JsonTape, GivesWhatParseGivesOrNothing)
{
    for (auto const& c : cases()) {
        SCOPED_TRACE(testing::Message() << "text " << c.text.substr(0, 60) << " (" << c.text.size() << " bytes)");
        // The byte limit is lifted because read takes none; what is left to refuse a text is its
        // content or its depth.
        auto const parsed
            = json::parse(c.text, { .max_depth = c.max_depth, .max_bytes = std::numeric_limits<std::size_t>::max() });
        Held const tape = read(c.text, c.max_depth);
        if (c.road == Road::Refused) {
            EXPECT_FALSE(parsed.ok());
            EXPECT_EQ(tape, nullptr);
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << parsed.detail();
        // A row marked Either, such as 1e-400, may give no tape, and then the row ends below. If a
        // tape does come back, it is compared like the rest.
        if (c.road == Road::Taken) {
            ASSERT_NE(tape, nullptr);
        }
        if (!tape)
            continue;
        // walk_tape rebuilds a Value from the words, which is what makes the two readers
        // comparable. An empty result means the walk failed.
        auto const walked_or = tavik::test::walk_tape(*tape);
        ASSERT_TRUE(walked_or.has_value());
        Value const& walked = *walked_or;
        EXPECT_EQ(walked, parsed.value());
        // Tells -0.0 from 0.0, and keeps the keys' order.
        json::WriteOptions const in_order { .sort_keys = false };
        EXPECT_EQ(json::write(walked, in_order), json::write(parsed.value(), in_order));
    }
}

TEST(JsonTape, WordsAsWritten)
{
    using T = Tape;
    struct Shape {
        std::string_view text;
        std::vector<std::uint64_t> words;
        std::size_t strings_size;
    };
    // A container's word holds its count and the index just past its last word; a string's holds
    // its byte length and its offset among the strings; a number is the bare bits of its double.
    // In the third row the outer array has 4 items and ends at 7, and the object at word 3 ends at
    // 6. The escape decodes to 2 bytes at offset 1, after the a. In the last row both k entries
    // stay, each with its own string byte.
    Shape const shapes[] = {
        { "7.5", { 0x401e'0000'0000'0000 }, 0 },
        { " \"ab\" ", { T::tag(T::STRING, 2, 0) }, 2 },
        { "[1,[],{\"a\":null},\"\\u00e9\"]",
            { T::tag(T::ARRAY, 4, 7), 0x3ff0'0000'0000'0000, T::tag(T::ARRAY, 0, 3), T::tag(T::OBJECT, 1, 6),
                T::tag(T::STRING, 1, 0), T::tag(T::NUL), T::tag(T::STRING, 2, 1) },
            3 },
        { "{\"k\":{\"j\":[true,false]},\"k\":-0}",
            { T::tag(T::OBJECT, 2, 9), T::tag(T::STRING, 1, 0), T::tag(T::OBJECT, 1, 7), T::tag(T::STRING, 1, 1),
                T::tag(T::ARRAY, 2, 7), T::tag(T::TRUE), T::tag(T::FALSE), T::tag(T::STRING, 1, 2),
                0x8000'0000'0000'0000 },
            3 },
    };
    for (auto const& shape : shapes) {
        SCOPED_TRACE(shape.text);
        Held const tape = read(shape.text);
        ASSERT_NE(tape, nullptr);
        EXPECT_EQ(tape->count.load(), 1u);
        EXPECT_EQ(std::vector<std::uint64_t>(tape->words, tape->words + tape->size), shape.words);
        EXPECT_EQ(tape->strings_size, shape.strings_size);
    }
}

TEST(JsonTape, ManyValuesAndLongStrings)
{
    Held const array = read(many(70000, "[", "0", "]"));
    ASSERT_NE(array, nullptr);
    // One word opens the array and each 0 takes one more, 70001 in all. The count is too large for
    // its field, which holds MANY in its place, but the end index is still exact.
    EXPECT_EQ(array->size, 70001u);
    EXPECT_EQ(array->words[0], Tape::tag(Tape::ARRAY, Tape::MANY, 70001));

    Held const object = read(many(65534, "{", "\"", "}"));
    ASSERT_NE(object, nullptr);
    // 65534 pairs still fit the count. Each pair takes a key word and a value word, so the end
    // index is 2 * 65534 + 1 = 131069.
    EXPECT_EQ(object->words[0], Tape::tag(Tape::OBJECT, 65534, 2 * 65534 + 1));

    // A long string's length stands in the 4 bytes before it; the strings block holds both.
    std::string const text = "[\"x\"," + in_quotes(std::string(70000, 'y')) + "]";
    Held const strings = read(text);
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->size, 3u);
    // x fills byte 0, the length takes bytes 1 to 4, and the y run starts at 5. The word's offset
    // points at the first y, past the length, and string() must find the length by itself when the
    // field says MANY.
    EXPECT_EQ(strings->words[2], Tape::tag(Tape::STRING, Tape::MANY, 1 + 4));
    EXPECT_EQ(strings->string(strings->words[2]), std::string(70000, 'y'));
    EXPECT_EQ(strings->strings_size, 1 + 4 + 70000u);
}

TEST(JsonTape, RefusesTextsPastItsOffsets)
{
    // Never touched: the size alone refuses it.
    std::size_t const size = std::size_t { 1 } << 31;
    // Anonymous pages cost no memory until touched, and MAP_NORESERVE asks for no swap to be set
    // aside, so a 2 GiB text is cheap to pass.
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    EXPECT_EQ(read(std::string_view(static_cast<char const*>(pages), size)), nullptr);
    ::munmap(pages, size);
}
