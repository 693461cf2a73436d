// The page address's query, and what the bridge of a run outside the browser answers.

#include "src/app/bridge_contract.h"

#include "src/app/native_bridge.h"

#include <gtest/gtest.h>

using tavik::app::BridgeContract;

TEST(BridgeContract, QueryOfAnAddress)
{
    struct Case {
        std::string_view href;
        engine::Dict query;
    };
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
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(BridgeContract::query_of(c.href), c.query);
    }
}

TEST(NativeBridge, AnswersFromItsNativeAddressOnly)
{
    tavik::app::NativeBridge bridge;
    EXPECT_EQ(bridge.query("moment"), "");
    EXPECT_FALSE(bridge.dumping());
    bridge.publish({ { "a", 1 } });
    EXPECT_TRUE(bridge.published().empty()) << "kept only while a native address is set";
    bridge.set_native_address("http://127.0.0.1/?moment=m@1");
    EXPECT_EQ(bridge.query("moment"), "m@1");
    EXPECT_TRUE(bridge.dumping()) << "a moment asks for dumps";
    EXPECT_FALSE(bridge.public_build());
    EXPECT_EQ(bridge.version(), "0.1");
    auto const dump = bridge.dump("core 7", "0.1", { { "screen", "match" }, { "units", engine::Array {} } }, {}, {});
    EXPECT_EQ(dump.get("boot"), (engine::Value(engine::Dict { { "hello", "core 7" }, { "version", "0.1" } })));
    EXPECT_TRUE(dump.contains("units"));
    EXPECT_FALSE(dump.contains("camera"));
}
