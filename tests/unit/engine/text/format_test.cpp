/*
 * Checks that fill() puts values into the placeholders of a text in order, and that it fails with
 * a reason when the text and the parts do not fit.
 */
#include "engine/text/format.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Value;

namespace {

struct FillCase {
    std::string_view text;
    std::vector<Value> parts;
    std::string_view filled; // when why is empty
    std::string_view why;
};

}

TEST(Fill, FillsPlaceholdersInOrder)
{
    // "%d" cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. It refuses the text "12" and also
    // 1e300, which is far beyond any 64-bit integer. Widths such as "%5d" and a lone "%" at the
    // end are bad placeholders.
    FillCase const cases[] = {
        { "%s is out, %s.", { "Ayla", "3-cü" }, "Ayla is out, 3-cü.", "" },
        { "%s:%d", { "fe80::1", 4433 }, "fe80::1:4433", "" },
        { "%i s", { -12 }, "-12 s", "" },
        { "%d", { 2.9 }, "2", "" },
        { "%d", { -2.9 }, "-2", "" },
        { "%s %s %s", { 7, 1.5, true }, "7 1.5 true", "" },
        { "100%% sure", {}, "100% sure", "" },
        { "no parts", {}, "no parts", "" },
        { "", {}, "", "" },
        // A part is written as it is: its own "%" signs are not placeholders.
        { "[%s]", { "%s %n %d" }, "[%s %n %d]", "" },
        { "%s %s", { "a" }, "", "too_few_parts" },
        { "%s", { "a", "b" }, "", "too_many_parts" },
        { "%n", { 1 }, "", "bad_placeholder" },
        { "%x", { 1 }, "", "bad_placeholder" },
        { "%5d", { 1 }, "", "bad_placeholder" },
        { "50%", {}, "", "bad_placeholder" },
        { "%d", { "12" }, "", "not_a_number" },
        { "%d", { 1e300 }, "", "not_a_number" },
        { "%s", { Value() }, "", "not_a_text" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const result = engine::fill(c.text, c.parts);
        EXPECT_EQ(result.ok() ? result.value() : "", c.filled);
        // Tells a failure from a text that is rightly empty, since both show as "" in the check
        // before.
        EXPECT_EQ(result.ok() ? "" : result.why(), c.why);
    }
}
