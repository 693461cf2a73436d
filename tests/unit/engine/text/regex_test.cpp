/*
 * Runs engine::Regex over whole texts, checking captured groups, refused patterns and a very long
 * input. Patterns meant to compile pass through one helper, while bad ones call Regex::compile
 * directly and check its error code.
 */
#include "engine/text/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Regex;

namespace {

Regex compiled(std::string_view pattern)
{
    auto regex = Regex::compile(pattern);
    EXPECT_TRUE(regex.ok()) << regex.detail();
    return std::move(regex.value());
}

using Groups = std::vector<std::string_view>;

}

TEST(Regex, MatchesTheWholeTextOnly)
{
    auto const place = compiled(R"((.+) is out, (\d+(?:st|nd|rd|th))\.)");
    EXPECT_EQ(place.group_count(), 2);
    EXPECT_EQ(place.full_match("Ayla is out, 3rd."), std::optional<Groups>(Groups { "Ayla", "3rd" }));
    EXPECT_EQ(place.full_match("Ayla is out, 3rd. Again"), std::nullopt);
    EXPECT_EQ(place.full_match("Ayla is out, 3rd"), std::nullopt);
    EXPECT_TRUE(place.matches("x is out, 10th."));
    EXPECT_FALSE(place.matches(""));
}

TEST(Regex, GreedyGroupsAndGroupsThatTookNoPart)
{
    auto const address = compiled(R"(^at (.+):(\d+)$)");
    // The greedy .+ runs to the last colon, so the address keeps its own colons.
    EXPECT_EQ(address.full_match("at fe80::1:4433"), std::optional<Groups>(Groups { "fe80::1", "4433" }));
    auto const optional = compiled(R"(a(b)?(c*))");
    // b took no part and c* matched nothing, yet both come back as empty views.
    EXPECT_EQ(optional.full_match("a"), std::optional<Groups>(Groups { "", "" }));
}

TEST(Regex, RefusesABadPattern)
{
    for (auto const pattern : { "(", "a)", "(?<=x)y", R"((a)\1)" }) {
        SCOPED_TRACE(pattern);
        auto const regex = Regex::compile(pattern);
        EXPECT_FALSE(regex.ok());
        EXPECT_EQ(regex.why(), "bad_pattern");
    }
}

TEST(Regex, LongTextsMatchWithoutRecursion)
{
    // Nested groups over a long text are where a backtracking matcher recurses once a character.
    auto const nested = compiled(R"(^(?:(a|b)+)+c$)");
    std::string text(200000, 'a');
    // Failing is the hard half: no c ends the run, which a backtracking matcher learns only after
    // trying its splits.
    EXPECT_FALSE(nested.matches(text));
    text.push_back('c');
    EXPECT_TRUE(nested.matches(text));
}
