// The page address's query.

#include "src/app/bridge_contract.h"

#include <gtest/gtest.h>

using tavik::app::BridgeContract;

// Feeds whole addresses to `BridgeContract::query_of` and compares the dictionary it returns with
// the expected one.
TEST(BridgeContract, QueryOfAnAddress)
{
    struct Case {
        std::string_view href;
        engine::Dict query;
    };
    // Nothing after `#` counts, and a second `?` belongs to the value. Empty pieces are skipped
    // and a later duplicate wins, so `a=1&&a=2` gives only `a` = "2". A bad escape such as `%zz`
    // stays as written.
    Case const cases[] = {
        { "", {} },
        { "http://x/index.html", {} },
        { "http://x/?a=1&b=two", { { "a", "1" }, { "b", "two" } } },
        { "http://x/?flag&a=", { { "flag", "" }, { "a", "" } } },
        { "http://x/?a=1#b=2", { { "a", "1" } } },
        { "http://x/?m=storm%40500&n=%E2%9C%93&bad=%zz",
            { { "m", "storm@500" }, { "n", "\xE2\x9C\x93" }, { "bad", "%zz" } } },
        { "http://x/?a=1&&a=2", { { "a", "2" } } },
        { "http://x/?q=a?b", { { "q", "a?b" } } },
        { "https://x/p?lang=en&moment=a%20b#frag&x=1", { { "lang", "en" }, { "moment", "a b" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(BridgeContract::query_of(c.href), c.query);
    }
}
