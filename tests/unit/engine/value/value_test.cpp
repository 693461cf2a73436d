/*
 * Tests the engine's value types on two fronts: containers built in code and containers that read
 * from a tape. The first group fills Dict and Array through their own calls and pins down sharing,
 * order, fallbacks, whole-number reads, equality and saturating arithmetic. The second group sends
 * a Value through on_tape, where a TapeWriter turns it into 64-bit words and a string buffer, and
 * read() copies both into a Tape. What comes back is then held against the value it was laid from,
 * or changed through one handle and looked at through another.
 */
#include "engine/value/value.h"

#include "engine/value/saturating.h"
#include "engine/value/tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using engine::Array;
using engine::Dict;
using engine::Value;

TEST(Value, HandlesShareAndDeepCopiesDoNot)
{
    Dict a;
    a.set("list", Array { 1, 2 });
    // Copying a Dict copies a handle, so a and shared are one map and the set on shared shows
    // through a. deep_copy() makes new storage at every level tested here.
    Dict shared = a;
    Dict copy = a.deep_copy();

    shared.set("x", 5);
    // Pushed through a alone, yet shared must count three items and copy two, so nested storage is
    // checked and not just the top map.
    a.find("list")->if_array()->push_back(3);

    EXPECT_EQ(a.get("x").int_or(), 5);
    EXPECT_TRUE(a.same(shared));
    EXPECT_FALSE(copy.contains("x"));
    EXPECT_EQ(copy.get("list").if_array()->size(), 2u);
    EXPECT_EQ(shared.get("list").if_array()->size(), 3u);
}

TEST(Value, DictKeepsInsertionOrderAndPlaceOnOverwrite)
{
    Dict d;
    for (auto key : { "zeta", "alpha", "mid" })
        d.set(key, key);
    // Overwriting changes the value and leaves the place: alpha stays second of three. An
    // overwrite done as erase and append would put it last.
    d.set("alpha", 1);
    std::vector<std::string> expected { "zeta", "alpha", "mid" };
    EXPECT_EQ(d.keys(), expected);
    EXPECT_EQ(d.get("alpha").int_or(), 1);
    EXPECT_TRUE(d.erase("zeta"));
    EXPECT_FALSE(d.erase("zeta"));
    expected = { "alpha", "mid" };
    EXPECT_EQ(d.keys(), expected);
}

TEST(Value, DictFromItemsActsAsSetInTurn)
{
    struct Case {
        std::vector<std::pair<std::string, int>> items;
    };
    std::vector<std::pair<std::string, int>> many;
    // Twenty items over twelve keys: k0 to k7 come twice. So k0 ends as 12 and k7 as 19, while k8
    // keeps its only value, 8.
    for (int i = 0; i < 20; ++i)
        many.emplace_back("k" + std::to_string(i % 12), i);
    // In the third row a comes three times; it must keep first place and end as 5, giving the
    // order a, b, c.
    Case const cases[] = {
        { {} },
        { { { "a", 1 }, { "b", 2 } } },
        { { { "a", 1 }, { "b", 2 }, { "a", 3 }, { "c", 4 }, { "a", 5 } } },
        { many },
    };
    for (auto const& c : cases) {
        // The same pairs go into an item list and, one at a time, through set. The dict filled by
        // set is the reference for what the constructor must do with repeated keys.
        Dict::Items items;
        Dict expected;
        for (auto const& [key, value] : c.items) {
            items.push_back(Dict::Item { key, value });
            expected.set(key, value);
        }
        Dict const made(std::move(items));
        // Order is compared separately because Dict equality ignores it.
        EXPECT_EQ(made.keys(), expected.keys());
        EXPECT_EQ(made, expected);
        for (auto const& key : expected.keys())
            EXPECT_EQ(made.get(key), expected.get(key)) << key;
    }
}

TEST(Value, LargeDictLookupsSurviveGrowthAndErase)
{
    Dict d;
    for (int i = 0; i < 1000; ++i)
        d.set("key" + std::to_string(i), i);
    // Each erase closes a gap in the insertion order, so every later lookup depends on the
    // remaining keys still leading to their own items.
    for (int i = 0; i < 1000; i += 2)
        ASSERT_TRUE(d.erase("key" + std::to_string(i)));
    EXPECT_EQ(d.size(), 500u);
    for (int i = 0; i < 1000; ++i) {
        auto const* v = d.find("key" + std::to_string(i));
        if (i % 2 == 0)
            EXPECT_EQ(v, nullptr) << i;
        else
            ASSERT_TRUE(v && v->int_or() == i) << i;
    }
    EXPECT_EQ(d.item_at(0).key, "key1");
    EXPECT_EQ(d.deep_copy(), d);
}

TEST(Value, LookupsWithTheHashMadeBeforehand)
{
    // Made when the program is built, it must be the hash made at run time.
    constexpr std::uint64_t BUILT = engine::key_hash("stat_12345678");
    EXPECT_EQ(BUILT, engine::key_hash(std::string("stat_12345678")));
    for (std::size_t size : { 3u, 40u }) {
        SCOPED_TRACE(size);
        Dict d;
        for (std::size_t i = 0; i < size; ++i)
            d.set("stat_" + std::to_string(i), static_cast<int>(i));
        // Runs one past the end: the last key, stat_3 or stat_40, is not in the dict, so both
        // finds must give nullptr and the value check compares -1 with -1.
        for (std::size_t i = 0; i <= size; ++i) {
            std::string const key = "stat_" + std::to_string(i);
            auto const* v = std::as_const(d).find(key, engine::key_hash(key));
            // Compares addresses, so both finds must reach the same stored value and not just
            // equal ones.
            EXPECT_EQ(v, std::as_const(d).find(key)) << key;
            EXPECT_EQ(v ? v->int_or(-1) : -1, i < size ? static_cast<std::int64_t>(i) : -1) << key;
        }
    }
}

TEST(Value, ReadsOfAnotherTypeGiveTheFallback)
{
    // Text is not parsed as a number: int_or gives back its argument, and number_or without one
    // gives 0.0.
    Value s("3");
    EXPECT_EQ(s.int_or(7), 7);
    EXPECT_EQ(s.number_or(), 0.0);
    EXPECT_FALSE(s.bool_or());
    EXPECT_EQ(Value(2).string_or("none"), "none");
    // An int does read as a real, unlike the other mixed reads here.
    EXPECT_EQ(Value(2).number_or(), 2.0);
    EXPECT_EQ(Dict().get("missing").type(), engine::Type::Null);
    EXPECT_EQ(Array { 1 }.get(5).type(), engine::Type::Null);
}

TEST(Value, WholeNumbers)
{
    struct Case {
        Value value;
        std::optional<std::int64_t> whole;
    };
    // The real -2^63 fits int64 exactly, while the largest int64 has no exact real and ends up one
    // too high. Fractions, NaN, text and null have no whole value; -0.0 gives plain 0.
    Case const cases[] = {
        { Value(3), 3 },
        { Value(3.0), 3 },
        { Value(-0.0), 0 },
        { Value(1.5), std::nullopt },
        { Value(9223372036854775807.0), std::nullopt }, // rounds to 2^63
        { Value(-9223372036854775808.0), INT64_MIN },
        { Value(1e19), std::nullopt },
        { Value(std::nan("")), std::nullopt },
        { Value("3"), std::nullopt },
        { Value(), std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.number_or());
        EXPECT_EQ(c.value.whole(), c.whole);
    }
}

TEST(Value, EqualityIsDeepAndTyped)
{
    Dict a { { "a", 1 }, { "b", Array { "x", Dict { { "y", true } } } } };
    Dict b { { "b", Array { "x", Dict { { "y", true } } } }, { "a", 1 } };
    EXPECT_EQ(a, b);
    // Only the type changes, from 1 to 1.0, and that alone must make the dicts unequal.
    b.set("a", 1.0);
    EXPECT_NE(Value(a), Value(b));
}

TEST(Value, SaturatingArithmeticHoldsAtTheEndsOfTheRange)
{
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    struct Case {
        char op;
        std::int64_t a;
        std::int64_t b;
        std::int64_t result;
    };
    // MAX + MIN is exactly -1 and must not be clamped. 0 - MIN would be 2^63, one past MAX, so it
    // gives MAX. MAX / 2 + 1 is 2^62, which doubled is again 2^63. The sign of the true result
    // picks the end: -3 * MAX gives MIN, MIN * -1 gives MAX.
    Case const cases[] = {
        { '+', 2, 3, 5 },
        { '+', MAX, 1, MAX },
        { '+', MIN, -1, MIN },
        { '+', MAX, MIN, -1 },
        { '-', 2, 3, -1 },
        { '-', MIN, 1, MIN },
        { '-', MAX, -1, MAX },
        { '-', 0, MIN, MAX },
        { '*', -4, 5, -20 },
        { '*', MAX / 2 + 1, 2, MAX },
        { '*', MIN, -1, MAX },
        { '*', MIN, 2, MIN },
        { '*', -3, MAX, MIN },
        { '*', 0, MIN, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.op << " " << c.b);
        std::int64_t const got = c.op == '+' ? engine::saturating_add(c.a, c.b)
            : c.op == '-'                    ? engine::saturating_sub(c.a, c.b)
                                             : engine::saturating_mul(c.a, c.b);
        EXPECT_EQ(got, c.result);
    }
}

// ---- Containers that read from a tape

namespace {

using engine::detail::Tape;

// Lays values onto a tape as the JSON reader does; a test-only writer, so the containers are tried apart from
// the reader.
struct TapeWriter {
    // One word for each scalar, key and container head; string words point into strings by offset.
    std::vector<std::uint64_t> words;
    std::string strings;

    void string(std::string_view s)
    {
        std::uint32_t size = static_cast<std::uint32_t>(s.size());
        // The tag's size field cannot tell sizes from MANY upward, so a long text has its size
        // written as four bytes, low byte first, ahead of its characters. A size of 70,000 goes in
        // as 0x70, 0x11, 0x01, 0x00.
        if (size >= Tape::MANY) {
            for (int k = 0; k < 4; ++k)
                strings.push_back(static_cast<char>(size >> (8 * k)));
            size = Tape::MANY;
        }
        // The offset is taken after those size bytes were pushed, so it points at the first
        // character and a long size lies in the four bytes before it.
        words.push_back(Tape::tag(Tape::STRING, size, static_cast<std::uint32_t>(strings.size())));
        strings += s;
    }

    // Writes a container's head, its count cut to MANY when larger, and returns the head's index.
    // An index stays good while words grows and moves; a pointer would not.
    std::size_t open(Tape::Kind kind, std::size_t count)
    {
        words.push_back(Tape::tag(kind, static_cast<std::uint32_t>(std::min<std::size_t>(count, Tape::MANY))));
        return words.size() - 1;
    }

    // Puts the index one past the container's last word into the low half of its head: 1 for an
    // empty array at word 0. The OR needs those bits still unset, so close a head once, after its
    // last item.
    void close(std::size_t at) { words[at] |= static_cast<std::uint32_t>(words.size()); }

    // Writes one value, calling itself for nested containers. A real goes in as its raw bits
    // without a tag. No branch takes whole numbers by themselves, so documents meant for the tape
    // use reals such as 1.0.
    void value(Value const& v)
    {
        if (auto const* d = v.if_real()) {
            std::uint64_t w;
            std::memcpy(&w, d, sizeof w);
            words.push_back(w);
        } else if (auto const* b = v.if_bool()) {
            words.push_back(Tape::tag(*b ? Tape::TRUE : Tape::FALSE));
        } else if (auto const* s = v.if_string()) {
            string(*s);
        } else if (auto const* a = v.if_array()) {
            auto const at = open(Tape::ARRAY, a->size());
            for (auto const& item : *a)
                value(item);
            close(at);
        } else if (auto const* o = v.if_dict()) {
            members(Dict::Items(o->begin(), o->end()));
        } else {
            words.push_back(Tape::tag(Tape::NUL));
        }
    }

    // Writes a head, then a key and a value for each item in the order given. It takes an item
    // list and not a Dict so that a key can come twice; a, b, a makes a head with count 3.
    void members(Dict::Items const& items)
    {
        auto const at = open(Tape::OBJECT, items.size());
        for (auto const& item : items) {
            string(item.key);
            value(item.value);
        }
        close(at);
    }

    // The tape's value; the tape itself lives as long as a container reads from it.
    Value read()
    {
        auto* tape = new Tape;
        tape->words = static_cast<std::uint64_t*>(::operator new(words.size() * sizeof(std::uint64_t)));
        std::memcpy(tape->words, words.data(), words.size() * sizeof(std::uint64_t));
        tape->size = words.size();
        tape->strings = static_cast<char*>(::operator new(strings.size() + 1));
        std::memcpy(tape->strings, strings.data(), strings.size());
        tape->strings_size = strings.size();
        Value value = engine::detail::tape_value(*tape, 0);
        // Given up only after the root value is made; released earlier, the tape could be gone
        // before tape_value reads it.
        tape->release();
        return value;
    }
};

Value on_tape(Value const& v)
{
    TapeWriter writer;
    writer.value(v);
    return writer.read();
}

// Built anew on each call, so a test may change one and compare with another. It nests an empty
// array and an empty dict beside filled ones.
Dict sample()
{
    return Dict { { "name", "warden" }, { "hp", 1500.5 }, { "alive", true }, { "target", Value {} },
        { "pos", Array { 1.0, 2.0, Array {} } }, { "buffs", Array { Dict { { "left", 3.0 } }, Dict {} } } };
}

}

TEST(TapeContainers, ReadAsTheValuesTheyHold)
{
    Dict const d = sample();
    Value const read = on_tape(d);
    EXPECT_EQ(read, Value(d));
    EXPECT_EQ(on_tape(Array {}), Value(Array {}));
    EXPECT_EQ(on_tape("a\0b"), Value("a\0b"));
    // -0.0 == 0.0 holds, so equality alone would not show a lost sign.
    EXPECT_EQ(on_tape(-0.0).type(), engine::Type::Real);
    EXPECT_TRUE(std::signbit(*on_tape(-0.0).if_real()));

    // Long strings and containers with a count past the tag's field.
    std::string const long_text(70'000, 'x');
    Array many;
    for (int i = 0; i < 70'000; ++i)
        many.push_back(static_cast<double>(i));
    Dict wide;
    for (int i = 0; i < 70'000; ++i)
        wide.set("k" + std::to_string(i), Array { static_cast<double>(i) });
    // The outer count is only three, but each part is 70,000 long, so reaching the third means
    // stepping over the first two correctly.
    Value const big = on_tape(Array { long_text, many, wide });
    ASSERT_EQ(big.if_array()->size(), 3u);
    EXPECT_EQ((*big.if_array())[0].string_or(), long_text);
    EXPECT_EQ((*big.if_array())[1], Value(many));
    EXPECT_EQ((*big.if_array())[2].if_dict()->get("k69999"), Value(Array { 69999.0 }));
    EXPECT_EQ((*big.if_array())[2], Value(wide));
}

TEST(TapeContainers, AKeyGivenTwiceKeepsItsFirstPlaceAndTakesTheLastValue)
{
    for (int extra : { 0, 10 }) {
        Dict::Items items { { "a", 1.0 }, { "b", 2.0 } };
        for (int i = 0; i < extra; ++i)
            items.push_back({ "x" + std::to_string(i), Value(static_cast<double>(i)) });
        items.push_back({ "a", 3.0 });
        TapeWriter writer;
        writer.members(items);
        Value const read = writer.read();
        Dict const& d = *read.if_dict();
        // The head on the tape counts 3 or 13 members, while size() must give the different keys:
        // 2 or 12.
        EXPECT_EQ(d.size(), 2u + static_cast<std::size_t>(extra));
        EXPECT_EQ(d.item_at(0).key, "a");
        EXPECT_EQ(d.get("a"), Value(3.0));
        EXPECT_EQ(d.find("x9") != nullptr, extra > 0);
    }
}

TEST(TapeContainers, HandlesShareTheFirstUseAndDeepCopiesDoNot)
{
    Value read = on_tape(sample());
    // Taken before any member is read, so whatever the first use sets up must be seen by both
    // handles.
    Dict shared = *read.if_dict();
    Dict copy = read.if_dict()->deep_copy();
    Value const* pos = shared.find("pos");
    ASSERT_NE(pos, nullptr);
    Array pos_copy = pos->if_array()->deep_copy();

    shared.set("x", 5);
    read.if_dict()->find("pos")->if_array()->push_back(4.0);
    pos_copy.push_back(9.0);

    EXPECT_EQ(read.if_dict()->get("x"), Value(5));
    EXPECT_TRUE(read.if_dict()->same(shared));
    EXPECT_FALSE(copy.contains("x"));
    // pos starts with three items. The push through read makes four for shared as well; pos_copy
    // has its own four, ending in 9.0; copy still has three.
    EXPECT_EQ(copy.get("pos").if_array()->size(), 3u);
    EXPECT_EQ(shared.get("pos").if_array()->size(), 4u);
    EXPECT_EQ(pos_copy.size(), 4u);
    EXPECT_EQ(pos_copy[3], Value(9.0));
    EXPECT_EQ(copy, sample());
}

TEST(TapeContainers, PartsOutliveTheDocumentAndAreFreeToChange)
{
    Array buffs;
    Dict copy;
    {
        // read ends with this block, so buffs and copy must go on working without the document
        // they came from.
        Value read = on_tape(sample());
        buffs = *read.if_dict()->find("buffs")->if_array();
        copy = read.if_dict()->deep_copy();
    }
    ASSERT_EQ(buffs.size(), 2u);
    Dict first = *buffs[0].if_dict();
    // Twenty keys join left, which came from the tape; erasing left then leaves exactly twenty.
    for (int i = 0; i < 20; ++i)
        first.set("k" + std::to_string(i), i);
    first.erase("left");
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.get("k19"), Value(19));
    EXPECT_EQ(copy, sample());

    // Cleared before they are used, they read nothing more of the tape.
    Value read = on_tape(sample());
    Array pos = *read.if_dict()->find("pos")->if_array();
    pos.clear();
    pos.push_back(1);
    // pos shares storage with the document, so the parent sees the cleared array with its one new
    // item.
    EXPECT_EQ(read.if_dict()->get("pos"), Value(Array { 1 }));
    Value again = on_tape(sample());
    Dict untouched = *again.if_dict();
    untouched.clear();
    EXPECT_TRUE(again.if_dict()->empty());
}

TEST(TapeContainers, DeepCopiesMayBeReadOnAnotherThread)
{
    Value read = on_tape(sample());
    std::vector<Value> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(read.deep_copy());
    // The source is dropped before a thread starts, leaving the copies to stand by themselves.
    read = Value {};
    std::vector<std::thread> threads;
    std::atomic<int> equal { 0 };
    // Moving each copy into its closure leaves the thread as its only holder. The threads just
    // count matches, and the check waits until all are joined.
    for (auto& copy : copies)
        threads.emplace_back([&equal, copy = std::move(copy)]() mutable {
            if (copy == Value(sample()))
                ++equal;
            // Dropped here so that the copy's storage is let go on this thread too, not only read
            // on it.
            copy = Value {};
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(equal.load(), 4);
}
