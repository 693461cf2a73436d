// The cursor's words and its waking.

#include "src/app/cursor.h"

#include <gtest/gtest.h>

using tavik::app::Cursor;

TEST(Cursor, TheWordForWhatIsUnderTheMouse)
{
    struct Case {
        engine::Dict state;
        std::string_view word;
    };
    Case const cases[] = {
        { { { "ui", true }, { "aim", true } }, "ui" },
        { { { "aim", true }, { "aim_kind", "target" } }, "aim" },
        { { { "aim", true }, { "aim_kind", "target" }, { "carried", 0.0 } }, "target" },
        { { { "aim", true }, { "aim_kind", "target" }, { "carried", -1.0 } }, "aim" },
        { { { "unit", "self" } }, "self" },
        { { { "unit", "ally" } }, "ally" },
        { { { "unit", "enemy" }, { "ground", true } }, "attack" },
        { { { "ground", true } }, "move" },
        { { { "ground", false } }, "blocked" },
        { { { "ground", nullptr } }, "default" },
        { {}, "default" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Cursor::word(c.state), c.word);
}

TEST(Cursor, OnlyARealMouseMotionWakesIt)
{
    Cursor cursor;
    engine::InputEvent emulated;
    emulated.emulated = true;
    emulated.position = { 3, 4 };
    cursor.hear(emulated);
    EXPECT_FALSE(cursor.awake);
    engine::InputEvent motion;
    motion.position = { 5, 6 };
    cursor.hear(motion);
    EXPECT_TRUE(cursor.awake);
    EXPECT_EQ(cursor.at.x, 5);
    engine::InputEvent touch;
    touch.kind = engine::InputEvent::Kind::Touch;
    cursor.hear(touch);
    EXPECT_TRUE(cursor.resting());
}
