/*
 * Checks that a debugger is recognised from the text of a process status, and that the platform
 * facts are detected from the running build but can be replaced for the length of a scope.
 */
#include "engine/os/platform.h"

#include <gtest/gtest.h>

TEST(Platform, TracerPidNamesADebugger)
{
    struct Case {
        char const* status;
        bool attached;
    };
    // Only a number other than zero after a label that starts its line counts as attached. So 4242
    // and 17 without a line end do, while 0, an empty value, a word and the label inside
    // NotTracerPid do not.
    Case const cases[] = {
        { "Name:\ttavik\nState:\tR (running)\nTracerPid:\t0\nUid:\t1000\n", false },
        { "Name:\ttavik\nTracerPid:\t4242\nUid:\t1000\n", true },
        { "TracerPid:\t17", true },
        { "Name:\ttavik\n", false },
        { "TracerPid:\t\n", false },
        { "TracerPid:\tnone\n", false },
        { "NotTracerPid:\t5\n", false },
        { "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(engine::tracer_attached(c.status), c.attached);
    }
}

TEST(Platform, DetectsThisBuildAndLetsTestsSetTheFacts)
{
    auto facts = engine::detect_platform();
    EXPECT_EQ(facts.os_name, "Linux");
    EXPECT_FALSE(facts.web);
    EXPECT_FALSE(facts.headless);
#if defined(TAVIK_EXPORTED)
    EXPECT_TRUE(facts.exported);
#else
    EXPECT_FALSE(facts.exported);
#endif

    // Read before the override, so the last check shows that the end of the scope brings back the
    // earlier value.
    auto const before = engine::platform().os_name;
    {
        engine::ScopedPlatform phone({ .os_name = "iOS", .model = "iPad13,1", .exported = true });
        EXPECT_EQ(engine::platform().os_name, "iOS");
        EXPECT_EQ(engine::platform().model, "iPad13,1");
        EXPECT_TRUE(engine::platform().exported);
    }
    EXPECT_EQ(engine::platform().os_name, before);
}
