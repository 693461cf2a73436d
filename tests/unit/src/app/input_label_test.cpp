// The input label: how an event is described, and how the list of the last ones is kept.

#include "src/app/input_label.h"

#include "src/app/text_lines.h"

#include <gtest/gtest.h>

#include <string>

using engine::InputEvent;
using tavik::app::InputLabel;

namespace {

// Fills in what the kinds share; a test sets the button, finger or emulated mark itself
// afterwards.
InputEvent event(InputEvent::Kind kind, engine::Vec2 at = {}, bool pressed = false)
{
    InputEvent e;
    e.kind = kind;
    e.position = at;
    e.pressed = pressed;
    return e;
}

// Always a press, with no position given, since the description of a key carries none.
InputEvent key(std::string name)
{
    InputEvent e = event(InputEvent::Kind::Key, {}, true);
    e.key = std::move(name);
    return e;
}

}

// Positions are rounded to whole numbers: 10.4 gives 10, 20.6 gives 21, 1.5 gives 2 and 2.49 gives
// 2. An emulated event reports device -1 in place of 0. The wheel's position is left out although
// the event has one, so its description holds only the three fields common to all kinds.
TEST(InputLabel, DescribeGivesTheClassDeviceAndWhatEachKindCarries)
{
    InputEvent button = event(InputEvent::Kind::MouseButton, { 10.4, 20.6 }, true);
    button.button = 3;
    InputEvent touch = event(InputEvent::Kind::Touch, { 1.5, 2.49 }, false);
    touch.finger = 2;
    InputEvent emulated = event(InputEvent::Kind::MouseMotion, { 7, 8 });
    emulated.emulated = true;
    struct Case {
        InputEvent event;
        engine::Dict described;
    };
    Case const cases[] = {
        { button,
            { { "class", "MouseButton" }, { "device", 0 }, { "emulated", false }, { "button", 3 }, { "pressed", true },
                { "x", 10 }, { "y", 21 } } },
        { touch,
            { { "class", "Touch" }, { "device", 0 }, { "emulated", false }, { "index", 2 }, { "pressed", false },
                { "x", 2 }, { "y", 2 } } },
        { emulated, { { "class", "MouseMotion" }, { "device", -1 }, { "emulated", true }, { "x", 7 }, { "y", 8 } } },
        { key("Escape"),
            { { "class", "Key" }, { "device", 0 }, { "emulated", false }, { "key", "Escape" }, { "pressed", true } } },
        { event(InputEvent::Kind::MouseWheel, { 3, 3 }), { { "class", "MouseWheel" }, { "device", 0 }, { "emulated", false } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(InputLabel::class_of(c.event.kind)));
        EXPECT_EQ(InputLabel::describe(c.event), c.described);
    }
}

TEST(InputLabel, ARunOfMotionsKeepsTheLatestAndTheEleventhEntryDropsTheFirst)
{
    InputLabel label;
    std::int64_t now = 0;
    // Each reading moves the time on by a full refresh interval, so every record may redraw the
    // text. With a still clock the line counts below would lag behind the entries.
    label.clock = [&now] { return now += InputLabel::REFRESH_US; };
    label.record(event(InputEvent::Kind::MouseMotion, { 1, 1 }));
    label.record(event(InputEvent::Kind::MouseMotion, { 2, 2 }));
    label.record(event(InputEvent::Kind::MouseMotion, { 3, 3 }));
    // Three motions in a row share one entry, which holds the last position, so moving the mouse
    // does not push everything else off the list.
    ASSERT_EQ(label.entries().size(), 1u);
    EXPECT_EQ(label.entries()[0].if_dict()->get("x"), engine::Value(3));

    // The click ends the run, so the motion after it starts an entry of its own instead of
    // overwriting the one before the click.
    label.record(event(InputEvent::Kind::MouseButton, { 3, 3 }, true));
    label.record(event(InputEvent::Kind::MouseMotion, { 4, 4 }));
    EXPECT_EQ(label.entries().size(), 3u) << "a click between two motions gives three entries";
    EXPECT_EQ(label.label().lines().size(), 3u);
    EXPECT_EQ(label.label().lines()[1],
        R"({"class":"MouseButton","device":0,"emulated":false,"button":0,"pressed":true,"x":3,"y":3})");

    // Three entries and eight keys make eleven, one over the limit of ten. The oldest goes, which
    // leaves the click at index 0 and K7 at index 9.
    for (int i = 0; i < 8; ++i)
        label.record(key("K" + std::to_string(i)));
    ASSERT_EQ(label.entries().size(), 10u);
    EXPECT_EQ(label.entries()[0].if_dict()->get("class"), engine::Value("MouseButton")) << "the first motion went";
    EXPECT_EQ(label.entries()[9].if_dict()->get("key"), engine::Value("K7"));
    EXPECT_EQ(label.layer(), 100);
    EXPECT_EQ(label.label().position(), (engine::Vec2 { 12, 60 }));
    EXPECT_EQ(label.label().style().size, 14.0);
    EXPECT_EQ(label.label().style().outline_size, 4.0);
}

TEST(InputLabel, TheLabelShowsTheEntriesAtMostEveryTenthOfASecond)
{
    InputLabel label;
    std::int64_t now = 1'000'000;
    // The clock stands still unless the test moves it, so the gaps between records are exact.
    label.clock = [&now] { return now; };
    label.record(key("A"));
    EXPECT_EQ(label.label().lines().size(), 1u) << "the first at once";
    now += 40'000;
    label.record(key("B"));
    EXPECT_EQ(label.entries().size(), 2u) << "the entries at once";
    EXPECT_EQ(label.label().lines().size(), 1u);
    // Now 40,000 and 60,000 microseconds have passed since the text was last drawn, exactly a
    // tenth of a second, and that is enough. The skipped B appears together with C, so an entry
    // that came too early is delayed, not lost.
    now += 60'000;
    label.record(key("C"));
    EXPECT_EQ(label.label().lines().size(), 3u);
}
