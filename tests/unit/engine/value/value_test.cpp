#include "engine/value/value.h"

#include "engine/value/saturating.h"

#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <limits>

using engine::Array;
using engine::Dict;
using engine::Value;

TEST(Value, HandlesShareAndDeepCopiesDoNot)
{
    Dict a;
    a.set("list", Array { 1, 2 });
    Dict shared = a;
    Dict copy = a.deep_copy();

    shared.set("x", 5);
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
    for (int i = 0; i < 20; ++i)
        many.emplace_back("k" + std::to_string(i % 12), i);
    Case const cases[] = {
        { {} },
        { { { "a", 1 }, { "b", 2 } } },
        { { { "a", 1 }, { "b", 2 }, { "a", 3 }, { "c", 4 }, { "a", 5 } } },
        { many },
    };
    for (auto const& c : cases) {
        Dict::Items items;
        Dict expected;
        for (auto const& [key, value] : c.items) {
            items.push_back(Dict::Item { key, value });
            expected.set(key, value);
        }
        Dict const made(std::move(items));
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
        for (std::size_t i = 0; i <= size; ++i) {
            std::string const key = "stat_" + std::to_string(i);
            auto const* v = std::as_const(d).find(key, engine::key_hash(key));
            EXPECT_EQ(v, std::as_const(d).find(key)) << key;
            EXPECT_EQ(v ? v->int_or(-1) : -1, i < size ? static_cast<std::int64_t>(i) : -1) << key;
        }
    }
}

TEST(Value, ReadsOfAnotherTypeGiveTheFallback)
{
    Value s("3");
    EXPECT_EQ(s.int_or(7), 7);
    EXPECT_EQ(s.number_or(), 0.0);
    EXPECT_FALSE(s.bool_or());
    EXPECT_EQ(Value(2).string_or("none"), "none");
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
