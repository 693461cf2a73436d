/*
 * Pins json::parse, json::parse_dict and json::write from the outside: which value or error code a
 * text gives, and which exact text a value gives. Tests are mostly tables looped over under
 * SCOPED_TRACE, so a failure names its row. Reals are compared by their bits where the sign of
 * zero matters. The last tests chain the two directions, so that writing a value and reading it
 * again must return the same value.
 */
#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using engine::Array;
using engine::Bytes;
using engine::Dict;
using engine::Value;
namespace json = engine::json;

namespace {

// Here depth counts levels: nested(2, '{') is {"k":{"k":1}} and nested(2, '[') is [[]]. inner
// replaces what stands in the middle, and at depth 0 it is the whole text.
std::string nested(std::size_t depth, char open, std::string_view inner = "")
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open == '[' ? "[" : "{\"k\":";
    // An empty array needs nothing inside, but {"k":} is not JSON, so the innermost object gets a
    // 1.
    text += inner.empty() ? (open == '[' ? "" : "1") : inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += open == '[' ? ']' : '}';
    return text;
}

// Same double to the bit, so -0.0 and 0.0 differ.
bool same_real(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}

TEST(JsonRead, KeysKeepDocumentOrderAndLastDuplicateWins)
{
    auto small = json::parse_dict(R"({"zeta":1,"alpha":{"y":1,"x":2},"mid":[],"alpha2":null})");
    ASSERT_TRUE(small.ok()) << small.detail();
    EXPECT_EQ(small->keys(), (std::vector<std::string> { "zeta", "alpha", "mid", "alpha2" }));
    EXPECT_EQ(small->get("alpha").if_dict()->keys(), (std::vector<std::string> { "y", "x" }));

    // Past the size where the dict indexes its keys.
    std::string text = "{";
    std::vector<std::string> order;
    // Counting down makes the document order k20 to k1, which sorting by name would break.
    for (int i = 20; i > 0; --i) {
        order.push_back("k" + std::to_string(i));
        text += (i < 20 ? "," : "") + ("\"" + order.back() + "\":" + std::to_string(i));
    }
    // The second k7 must replace the value, here a real by a string, without moving or adding a
    // key, so keys() still equals order with its 20 names.
    text += R"(,"k7":"again"})";
    auto large = json::parse_dict(text);
    ASSERT_TRUE(large.ok()) << large.detail();
    EXPECT_EQ(large->keys(), order);
    EXPECT_EQ(large->get("k7").string_or(), "again");

    auto twice = json::parse_dict(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice->keys(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(twice->get("a"), Value(3.0));
}

TEST(JsonRead, EveryNumberIsAReal)
{
    struct Case {
        std::string text;
        double expected;
    };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
    // 9007199254740992. Too small an exponent gives zero with the sign kept, not an error. The
    // last row writes 1e-1201 as digits and scales it by 1e1201: neither half alone fits a double,
    // though the result is 1.
    Case const cases[] = {
        { "3", 3.0 },
        { "-0", -0.0 },
        { "-0.0e5", -0.0 },
        { "1e2", 100.0 },
        { "0.1", 0.1 },
        { "0.234738010853116309441", 0.234738010853116309441 },
        { "-0.0123456789012345678901234e-3", -0.0123456789012345678901234e-3 },
        { "1E-2", 0.01 },
        { "1e-400", 0.0 },
        { "1e-000000000000000000001", 0.1 },
        { "-1e-99999999999999999999", -0.0 },
        { "9007199254740993", 9007199254740992.0 },
        { "9223372036854775807", 9223372036854775808.0 },
        { "18446744073709551616", 18446744073709551616.0 },
        { "-9223372036854775809", -9223372036854775808.0 },
        { "123456789012345678901234567890", 1.2345678901234568e29 },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "[2.5]", 2.5 },
        { "0." + std::string(1200, '0') + "1e1201", 1.0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto result = json::parse(c.text);
        ASSERT_TRUE(result.ok()) << result.detail();
        Value const& v = result->is_array() ? (*result->if_array())[0] : result.value();
        ASSERT_TRUE(v.is_real()) << v.type_name();
        EXPECT_TRUE(same_real(*v.if_real(), c.expected)) << *v.if_real();
    }
}

TEST(JsonRead, ScalarsAndEscapes)
{
    struct Case {
        std::string_view text;
        Value expected;
    };
    // A string holding NUL needs its length given, or the literal would end there. The pair d83d,
    // de00 joins as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which is f0 9f 98 80 in UTF-8.
    Case const cases[] = {
        { "true", true },
        { " false ", false },
        { "null", Value {} },
        { R"("\u0000")", std::string(1, '\0') },
        { R"(["a\u0000b"])", Array { std::string("a\0b", 3) } },
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac" },
        { R"("\ud83d\ude00")", "\xf0\x9f\x98\x80" },
        { "\"\xc3\xa9\xf0\x9f\x98\x80\x7f\"", "\xc3\xa9\xf0\x9f\x98\x80\x7f" },
        { R"({"\u0000k\n":[]})", Dict { { std::string_view("\0k\n", 3), Array {} } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = json::parse(c.text);
        ASSERT_TRUE(result.ok()) << result.detail();
        EXPECT_EQ(result.value(), c.expected);
    }
}

TEST(JsonRead, RefusesWithWhyAndOffset)
{
    struct Case {
        std::string_view text;
        std::string_view why;
        std::string_view at; // a part of the detail; empty when not checked
    };
    constexpr Case CASES[] = {
        { "", "empty", "" },
        { " \n\t\r ", "empty", "" },
        { "\xff", "bad_utf8", "byte 0" },
        { "[\"abcd\xff\"]", "bad_utf8", "byte 6" },
        { "\"\xc3\"", "bad_utf8", "" },
        { "\"\xc0\xaf\"", "bad_utf8", "" },
        { "\"\xed\xa0\x80\"", "bad_utf8", "" },
        { "\"\xf4\x90\x80\x80\"", "bad_utf8", "" },
        { R"(["\ud800"])", "bad_utf8", "byte 2" },
        { R"("\udc00")", "bad_utf8", "" },
        { R"("\ud800\u0041")", "bad_utf8", "" },
        { R"("\ude00\ud83d")", "bad_utf8", "" },
        { R"({"\udbff":1})", "bad_utf8", "" },
        { "1 2", "trailing", "byte 2" },
        { "{} x", "trailing", "byte 3" },
        { "[1]]", "trailing", "byte 3" },
        { "1,", "trailing", "" },
        { R"("a""b")", "trailing", "" },
        { "null null", "trailing", "" },
        { "1e400", "bad_number", "too large" },
        { "[0, -1e400]", "bad_number", "byte 4" },
        { "1e99999999999999999999", "bad_number", "" },
        { "0.234738010853116309441e400", "bad_number", "too large" },
        { "01", "bad_number", "" },
        { "[-01]", "bad_number", "" },
        { "1.", "bad_number", "" },
        { "1e", "bad_number", "" },
        { "-", "bad_number", "" },
        { "[1true]", "bad_number", "" },
        { "-Infinity", "bad_number", "" },
        { ".5", "bad_json", "" },
        { "+1", "bad_json", "" },
        { "NaN", "bad_json", "" },
        { "[NaN]", "bad_json", "byte 1" },
        { "Infinity", "bad_json", "" },
        { "'a'", "bad_json", "" },
        { "{'a':1}", "bad_json", "" },
        { "// note\n1", "bad_json", "" },
        { "/* note */ 1", "bad_json", "" },
        { "[1 /* note */]", "bad_json", "" },
        { "[1,]", "bad_json", "" },
        { R"({"a":1,})", "bad_json", "" },
        { R"({"a" 1})", "bad_json", "" },
        { "{1:2}", "bad_json", "" },
        { "[1,2", "bad_json", "" },
        { "[[1]", "bad_json", "" },
        { R"({"a")", "bad_json", "" },
        { "\"abc", "bad_json", "" },
        { "]", "bad_json", "" },
        { "tru", "bad_json", "" },
        { "[nul]", "bad_json", "" },
        { "\"a\tb\"", "bad_json", "" },
        { R"("\x")", "bad_json", "" },
        { R"("\u12")", "bad_json", "" },
    };
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.text);
        auto result = json::parse(c.text);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.why(), c.why) << result.detail();
        // Searching for an empty string succeeds at position 0, so rows with an empty at pass
        // without checking the detail.
        EXPECT_NE(result.detail().find(c.at), std::string::npos) << result.detail();
    }
}

TEST(JsonRead, AFailedReadLeavesNothingForTheNext)
{
    // Refused part way, with arrays and objects still open.
    EXPECT_FALSE(json::parse(R"([[1,2],{"a":[3,{"b":)").ok());
    EXPECT_FALSE(json::parse(R"({"a":[1,2,{"c":"\ud800"}]})").ok());
    // Anything kept from the two refused reads would show up here as extra items or a wrong shape.
    auto next = json::parse(R"([[5],{"d":[]}])");
    ASSERT_TRUE(next.ok()) << next.detail();
    EXPECT_EQ(next.value(), (Array { Array { 5.0 }, Dict { { "d", Array {} } } }));
}

TEST(JsonRead, ThreadsReadAtOnce)
{
    // n picks both the number and the nesting: 1003 % 7 is 2, so the text is
    // {"n":1003,"list":[[[]]]}.
    auto const text_of = [](int n) {
        return "{\"n\":" + std::to_string(n) + ",\"list\":[" + std::string(static_cast<std::size_t>(n % 7), '[')
            + std::string(static_cast<std::size_t>(n % 7), ']') + "]}";
    };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while threads run; the rest is shared by
        // reference and outlives them thanks to the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread has its own range, 3000 to 3299 for the last, so a number leaking in
                // from another thread can't match.
                int const n = t * 1000 + i;
                auto result = json::parse_dict(text_of(n));
                if (!result.ok() || result->get("n") != Value(static_cast<double>(n)))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(JsonRead, DepthLimitCountsContainers)
{
    struct Case {
        std::size_t max_depth;
        std::size_t depth;
        char open;
        bool ok;
    };
    // A limit of 0 still reads a scalar but no container. Asking for 1,000,000 gives MAX_DEPTH and
    // no more, so one level past that is refused. A text 200,000 levels deep must end in too_deep
    // as well.
    constexpr Case CASES[] = {
        { 128, 128, '[', true },
        { 128, 129, '[', false },
        { 128, 128, '{', true },
        { 128, 129, '{', false },
        { 3, 3, '[', true },
        { 3, 4, '{', false },
        { 0, 0, '[', true },
        { 0, 1, '[', false },
        { 1'000'000, json::ParseOptions::MAX_DEPTH, '[', true },
        { 1'000'000, json::ParseOptions::MAX_DEPTH, '{', true },
        { 1'000'000, json::ParseOptions::MAX_DEPTH + 1, '[', false },
        { 128, 200'000, '[', false },
    };
    for (auto const& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.open << c.depth << " limit " << c.max_depth);
        std::string const text = nested(c.depth, c.open, c.depth == 0 ? "7" : "");
        auto result = json::parse(text, { .max_depth = c.max_depth });
        EXPECT_EQ(result.ok() ? "" : result.why(), c.ok ? "" : "too_deep") << result.detail();
    }
    // Depth is nesting, not the count of containers side by side.
    EXPECT_TRUE(json::parse("[[],[[]],{\"a\":[]}]", { .max_depth = 3 }).ok());
}

TEST(JsonRead, SizeLimitCountsEveryByte)
{
    json::ParseOptions const limit { .max_bytes = 10 };
    // Nine bytes of array and one space make exactly 10, which is allowed; a second space makes
    // 11, so blanks after the value count too.
    EXPECT_TRUE(json::parse("[1,2,3,4] ", limit).ok());
    auto result = json::parse("[1,2,3,4]  ", limit);
    EXPECT_EQ(result.why(), "too_big");
    EXPECT_EQ(json::ParseOptions {}.max_bytes, std::size_t { 64 } << 20);
}

TEST(JsonRead, DictOrNotObject)
{
    EXPECT_EQ(json::parse_dict(R"( {"a":1} )").value(), (Dict { { "a", 1.0 } }));
    EXPECT_EQ(json::parse_dict("[1]").why(), "not_object");
    EXPECT_EQ(json::parse_dict(R"("{}")").why(), "not_object");
    // Bad text is reported as such, before the kind of value matters.
    EXPECT_EQ(json::parse_dict("{").why(), "bad_json");
}

TEST(JsonWrite, Scalars)
{
    struct Case {
        Value value;
        std::string_view text;
    };
    // An integer is written without a point and a real with a point or an exponent, so 3 and 3.0
    // stay apart. JSON has no NaN or infinity, so they become null. The number of U+FFFD marks
    // depends on where a sequence breaks: e2 82 is a good start cut short and gets one; c0 can't
    // start a sequence, so c0 and af get one each; ed can't be followed by a0, so its three bytes
    // get three.
    Case const cases[] = {
        { Value {}, "null" },
        { true, "true" },
        { 3, "3" },
        { std::numeric_limits<std::int64_t>::min(), "-9223372036854775808" },
        { 3.0, "3.0" },
        { -0.0, "-0.0" },
        { 100.0, "100.0" },
        { 0.1, "0.1" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 1e20, "1e+20" },
        { 1.5e-7, "1.5e-07" },
        { 5e-324, "5e-324" },
        { std::nan(""), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { "plain /", "\"plain /\"" },
        { "q\"b\\", R"("q\"b\\")" },
        { "\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"" },
        { std::string("a\0b", 3), R"("a\u0000b")" },
        { "\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\"" },
        // Each broken sequence becomes one U+FFFD.
        { "a\xff"
          "b",
            "\"a\xef\xbf\xbd"
            "b\"" },
        { "\xe2\x82", "\"\xef\xbf\xbd\"" },
        { "\xf0\x9f\x98!", "\"\xef\xbf\xbd!\"" },
        { "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"" },
        { "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"" },
        { Bytes { 0, 255, 16 }, "[0,255,16]" },
        { Bytes {}, "[]" },
        { Array {}, "[]" },
        { Dict {}, "{}" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        std::string const text = json::write(c.value);
        EXPECT_EQ(text, c.text);
        // Only readability is checked, not equality, because some values change kind: bytes come
        // back as an array of reals, and NaN as null.
        EXPECT_TRUE(json::parse(text).ok()) << text;
    }
}

TEST(JsonWrite, KeyOrderAndIndent)
{
    Dict inner { { "z", 1 }, { "y", 2 } };
    // The keys pin an order by bytes: B (0x42), a (0x61), aa, b, then é, whose first byte is 0xc3.
    Dict value { { "b", 1 }, { "a", Array { inner, Bytes { 7 } } }, { "B", Array {} }, { "\xc3\xa9", 2 },
        { "aa", Dict {} } };
    struct Case {
        bool sort_keys;
        std::string_view indent;
        std::string_view text;
    };
    // Sorting reaches nested objects as well: y comes before z. With an indent, a space follows
    // each colon, and empty containers stay on one line.
    constexpr Case CASES[] = {
        { true, "", R"({"B":[],"a":[{"y":2,"z":1},[7]],"aa":{},"b":1,"é":2})" },
        { false, "", R"({"b":1,"a":[{"z":1,"y":2},[7]],"B":[],"é":2,"aa":{}})" },
        { true, "  ",
            "{\n"
            "  \"B\": [],\n"
            "  \"a\": [\n"
            "    {\n"
            "      \"y\": 2,\n"
            "      \"z\": 1\n"
            "    },\n"
            "    [\n"
            "      7\n"
            "    ]\n"
            "  ],\n"
            "  \"aa\": {},\n"
            "  \"b\": 1,\n"
            "  \"é\": 2\n"
            "}" },
        { false, "\t",
            "{\n\t\"b\": 1,\n\t\"a\": [\n\t\t{\n\t\t\t\"z\": 1,\n\t\t\t\"y\": 2\n\t\t},\n\t\t[\n\t\t\t7\n\t\t]\n\t],\n"
            "\t\"B\": [],\n\t\"é\": 2,\n\t\"aa\": {}\n}" },
        // Only spaces and tabs indent, so the text stays JSON.
        { true, "x,", R"({"B":[],"a":[{"y":2,"z":1},[7]],"aa":{},"b":1,"é":2})" },
    };
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.indent);
        std::string const text = json::write(value, { .sort_keys = c.sort_keys, .indent = c.indent });
        EXPECT_EQ(text, c.text);
    }
}

TEST(JsonRoundTrip, TextsComeBackCanonical)
{
    struct Case {
        std::string_view text;
        std::string_view canonical;
    };
    // Canonical here means sorted keys, no blanks, reals with a point or an exponent, and escapes
    // only where needed. 12345678901234567890 becomes 12345678901234567168.0, the nearest double,
    // 722 below.
    constexpr Case CASES[] = {
        { R"({"b":[1,2.5,-0,"x\u0000y"],"a":{"d":true,"c":null}})",
            R"({"a":{"c":null,"d":true},"b":[1.0,2.5,-0.0,"x\u0000y"]})" },
        { R"( [ "\u00e9\ud83d\ude00\t", 1E2 , 1e21, 12345678901234567890 ] )",
            "[\"\xc3\xa9\xf0\x9f\x98\x80\\t\",100.0,1e+21,12345678901234567168.0]" },
        { R"({"a":1,"a":{"a":[]}})", R"({"a":{"a":[]}})" },
        { "\"\\u001f\\u007f\"", "\"\\u001f\x7f\"" },
    };
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.text);
        auto first = json::parse(c.text);
        ASSERT_TRUE(first.ok()) << first.detail();
        std::string const text = json::write(first.value());
        EXPECT_EQ(text, c.canonical);
        auto again = json::parse(text);
        ASSERT_TRUE(again.ok()) << again.detail();
        // The second read meets sorted keys while the first kept document order, so equality must
        // not depend on key order.
        EXPECT_EQ(again.value(), first.value());
        EXPECT_EQ(
            json::parse(json::write(first.value(), { .sort_keys = false, .indent = "  " })).value(), first.value());
    }
}

TEST(JsonRoundTrip, RealsComeBackToTheBit)
{
    // Includes the smallest subnormal, the smallest normal and the largest double.
    // 9007199254740993.0 is already rounded as a literal and enters as 9007199254740992.
    double const reals[] = { 0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1.0 / 3,
        -123.456e-78, 9007199254740993.0, 1e16, 1e22, 4.35e15 };
    for (double d : reals) {
        SCOPED_TRACE(d);
        std::string const text = json::write(Array { d });
        auto back = json::parse(text);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_TRUE(same_real(*(*back->if_array())[0].if_real(), d)) << text;
    }
}
