/*
 * Checks that values set through engine::set_env cover the process's real environment until
 * engine::reset_env drops them.
 */
#include "engine/os/environment.h"

#include <gtest/gtest.h>

TEST(Environment, TestsSetWhatIsSeenAndResetToTheRealOne)
{
    auto const real_path = engine::env("PATH");
    ASSERT_TRUE(real_path.has_value());
    EXPECT_FALSE(engine::env("TAVIK_TEST_SURELY_UNSET_9f3").has_value());

    engine::set_env("TAVIK_PLAY", "desk");
    engine::set_env("TAVIK_SERVER", "");
    // Setting nullopt hides a variable that really exists; the PATH read at the start proves that
    // the reset brings it back.
    engine::set_env("PATH", std::nullopt);
    EXPECT_EQ(engine::env("TAVIK_PLAY"), "desk");
    EXPECT_EQ(engine::env("TAVIK_SERVER"), "") << "set but empty is not unset";
    EXPECT_FALSE(engine::env("PATH").has_value());

    engine::reset_env();
    EXPECT_FALSE(engine::env("TAVIK_PLAY").has_value());
    EXPECT_EQ(engine::env("PATH"), real_path);
}
