// The cursor: its words, the scale from the page, waking, resolving pictures and hotspots, the two setters,
// and the drawn picture at 72 pixels against its golden picture.

#include "src/app/cursor.h"

#include "engine/draw/raster_canvas.h"
#include "engine/io/resources.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using tavik::app::Cursor;

namespace {

// A window that keeps what the cursor asked of it.
class Window final : public engine::Display {
public:
    // Each call adds one entry, so a test can tell a mouse that was hidden once from one that was
    // never touched.
    std::vector<bool> mouse_shown;
    // The picture is kept as the bare pointer the cursor passed, so a test may look through it
    // only while that cursor still holds the picture. A null pointer is how the cursor gives the
    // arrow back.
    std::vector<std::pair<engine::Image const*, engine::Vec2>> arrows;

    int width() const override { return 120; }
    int height() const override { return 90; }
    void present(engine::Texture const&) override { }
    bool poll(std::vector<engine::InputEvent>&) override { return true; }
    double refresh_rate() const override { return 60.0; }
    void set_mouse_visible(bool visible) override { mouse_shown.push_back(visible); }
    void set_cursor(engine::Image const* picture, engine::Vec2 hotspot) override { arrows.emplace_back(picture, hotspot); }
};

// The members are built from top to bottom: the tree refers to the clock and the renderer to the
// tree, so their order has to stay. A test declares its Screen before its Cursor, which makes the
// cursor go first at the end.
struct Screen {
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    Window* window { nullptr };
    std::unique_ptr<engine::Renderer> renderer;

    Screen()
    {
        auto made = std::make_unique<Window>();
        // The plain pointer has to be taken before the move below, which leaves `made` empty. The
        // renderer owns the window from then on, so `window` is good for as long as the renderer
        // lives.
        window = made.get();
        renderer = std::make_unique<engine::Renderer>(
            tree, std::make_unique<engine::RasterCanvas>(120, 90), std::move(made));
    }
};

// The kind is left at the event's default, which is the mouse motion these tests need; touches and
// drags set their kind themselves.
engine::InputEvent motion(engine::Vec2 at, bool emulated = false)
{
    engine::InputEvent event;
    event.position = at;
    event.emulated = emulated;
    return event;
}

}

TEST(Cursor, TheWordForWhatIsUnderTheMouse)
{
    struct Case {
        engine::Dict state;
        std::string_view word;
    };
    // The rows fix which key wins. "ui" beats "aim", and "aim" gives "target" only when the kind
    // is "target" and "carried" is there and not below zero: 0.0 and 0.5 pass, -1.0 and a missing
    // key do not. A unit of another kind falls through to the ground. Ground that is present but
    // not exactly true blocks, even 1.0 or a text, while null counts as no ground at all.
    Case const cases[] = {
        { { { "ui", true }, { "aim", true } }, "ui" },
        { { { "aim", true }, { "aim_kind", "target" } }, "aim" },
        { { { "aim", true }, { "aim_kind", "target" }, { "carried", 0.0 } }, "target" },
        { { { "aim", true }, { "aim_kind", "target" }, { "carried", -1.0 } }, "aim" },
        { { { "aim", true }, { "aim_kind", "line" }, { "carried", 2.0 } }, "aim" },
        { { { "aim", true }, { "aim_kind", "target" }, { "carried", 0.5 } }, "target" },
        { { { "unit", "self" } }, "self" },
        { { { "unit", "ally" } }, "ally" },
        { { { "unit", "enemy" }, { "ground", true } }, "attack" },
        { { { "unit", "other" }, { "ground", true } }, "move" },
        { { { "ground", false } }, "blocked" },
        { { { "ground", "wall" } }, "blocked" },
        { { { "ground", 1.0 } }, "blocked" },
        { { { "ground", nullptr } }, "default" },
        { {}, "default" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Cursor::word(c.state), c.word);
}

TEST(Cursor, TheScaleFromThePageIsANumberAboveZeroHeldInRange)
{
    // An empty `scale` means the text is refused, which is different from a number that is pulled
    // into the range.
    struct Case {
        std::string_view text;
        std::optional<double> scale;
    };
    // The whole text must be a finite number above zero, so "2x", "inf" and "nan" are refused. A
    // number that is only too large or too small is held instead: "1e9" becomes MOST_SCALE and
    // "0.001" becomes LEAST_SCALE.
    Case const cases[] = { { "2", 2.0 }, { "0.75", 0.75 }, { "0", std::nullopt }, { "-1", std::nullopt },
        { "big", std::nullopt }, { "", std::nullopt }, { "2x", std::nullopt }, { "inf", std::nullopt },
        { "nan", std::nullopt }, { "1e9", Cursor::MOST_SCALE }, { "0.001", Cursor::LEAST_SCALE } };
    for (auto const& c : cases)
        EXPECT_EQ(Cursor::scale_of(c.text), c.scale) << c.text;
}

TEST(Cursor, OnlyARealMouseMotionWakesItAndATouchHidesThePicture)
{
    Screen screen;
    Cursor cursor;
    // Without the renderer the cursor would have no window to ask, and `mouse_shown` could not
    // show whether the system's mouse was hidden.
    cursor.renderer = screen.renderer.get();
    screen.tree.root().add_child(cursor.layer());
    // The emulated motion goes first, while the cursor still sleeps; after a real motion this
    // check could no longer tell the two apart.
    cursor.hear(motion({ 3, 4 }, true));
    EXPECT_FALSE(cursor.awake);
    EXPECT_TRUE(screen.window->mouse_shown.empty());
    cursor.hear(motion({ 5, 6 }));
    EXPECT_TRUE(cursor.awake);
    EXPECT_EQ(cursor.at, (engine::Vec2 { 5, 6 }));
    EXPECT_EQ(screen.window->mouse_shown, (std::vector<bool> { false })) << "drawn mode hides the system's mouse";
    cursor.apply("move");
    EXPECT_TRUE(cursor.sprite()->visible());
    engine::InputEvent touch;
    touch.kind = engine::InputEvent::Kind::Touch;
    touch.pressed = true;
    cursor.hear(touch);
    EXPECT_FALSE(cursor.sprite()->visible());
    cursor.hear(motion({ 7, 8 }));
    EXPECT_TRUE(cursor.sprite()->visible());
    // `pressed` is still true from the first touch, so the emulated mark is the one thing that
    // differs.
    touch.emulated = true;
    cursor.hear(touch);
    EXPECT_FALSE(cursor.sprite()->visible()) << "a touch made from the mouse is a touch too";
    // The picture is brought back before the drag, so that a drag which hid it would be noticed.
    cursor.hear(motion({ 9, 9 }));
    engine::InputEvent drag;
    drag.kind = engine::InputEvent::Kind::TouchDrag;
    cursor.hear(drag);
    EXPECT_TRUE(cursor.sprite()->visible()) << "only a touch hides it, not a drag";
    // Three real motions have been heard by now, at (5, 6), (7, 8) and (9, 9), and only the first
    // of them asked the window.
    EXPECT_EQ(screen.window->mouse_shown.size(), 1u) << "hidden once, for good";
}

TEST(Cursor, WordsResolveToTheirPictureOrDefaultAndTheSetterHearsOnlyChanges)
{
    tavik::test::TempDir dir;
    // Only these two pictures are in the directory, so "move" and "blocked" have none of their own
    // and must fall back to default.png.
    std::filesystem::copy_file(engine::content_dir() / "cursors/default.png", dir / "default.png");
    std::filesystem::copy_file(engine::content_dir() / "cursors/target.png", dir / "target.png");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the cursor reads it.
    std::ofstream(dir / "cursors.json") << R"({"target": {"hotspot": [32, 30]}, "default": {"hotspot": [4, 5]}})";
    Cursor cursor;
    cursor.dir = dir.path().string();
    std::vector<std::pair<std::string, engine::Vec2>> set;
    cursor.setter = [&](Cursor::Picture const* picture, engine::Vec2 hotspot) {
        set.emplace_back(picture ? picture->texture.name() : "none", hotspot);
    };
    EXPECT_EQ(cursor.resolve("target"), (dir / "target.png").string());
    EXPECT_EQ(cursor.resolve("move"), (dir / "default.png").string());
    // Resolving only looks a path up; nothing counts as applied until apply() runs.
    EXPECT_FALSE(cursor.applied_path());
    // Five applies make three calls. "move" sets default.png, "blocked" resolves to the same file
    // and is silent, "target" sets its own picture, the second "target" is silent, and "default"
    // changes back. The comparison is between pictures, not words.
    cursor.apply("move");
    cursor.apply("blocked");
    cursor.apply("target");
    cursor.apply("target");
    cursor.apply("default");
    ASSERT_EQ(set.size(), 3u) << "move, blocked and default share one picture";
    EXPECT_EQ(set[0].second, (engine::Vec2 { 4, 5 }));
    EXPECT_EQ(set[1].second, (engine::Vec2 { 32, 30 }));
    EXPECT_EQ(set[2].second, (engine::Vec2 { 4, 5 }));
    EXPECT_EQ(cursor.word_now, "default");

    // Without default.png a word of its own picture still resolves, and the others give the setter nothing.
    tavik::test::TempDir bare;
    Cursor none;
    none.dir = bare.path().string();
    bool told = false;
    // `told` turns true only if the setter is called and gets a null picture, so the one flag
    // checks both.
    none.setter = [&](Cursor::Picture const* picture, engine::Vec2) { told = picture == nullptr; };
    EXPECT_EQ(none.resolve("ui"), "");
    none.apply("ui");
    EXPECT_TRUE(told) << "the first apply always reaches the setter";
}

TEST(Cursor, AMissingOrBrokenHotspotFileGivesTheCorner)
{
    // The four rounds are a missing file, text that is no JSON, a hotspot of the wrong type, and
    // JSON whose top level is no object.
    for (std::string const text : { "", "{not json", R"({"ui": {"hotspot": "middle"}})", R"([1, 2])" }) {
        tavik::test::TempDir dir;
        if (!text.empty())
            std::ofstream(dir / "cursors.json") << text;
        Cursor cursor;
        cursor.dir = dir.path().string();
        EXPECT_EQ(cursor.hotspot("ui"), (engine::Vec2 {})) << text;
    }
}

TEST(Cursor, DrawnAtTheScaleWithItsHotspotScaledToo)
{
    Screen screen;
    Cursor cursor;
    cursor.scale = 2.0;
    screen.tree.root().add_child(cursor.layer());
    cursor.hear(motion({ 100, 100 }));
    cursor.apply("target");
    engine::Picture const* sprite = cursor.sprite();
    ASSERT_TRUE(sprite->texture());
    // `k` is the drawn width over the texture's own width. For a texture 64 wide it is 96 / 64 =
    // 1.5, so a hotspot at x 32 lands at 48 and a mouse at x 100 puts the sprite's left edge at
    // 52.
    double const k = 96.0 / sprite->texture().width();
    EXPECT_EQ(sprite->size().x, 96.0);
    // The hotspot is asked of the cursor, not written here, so moving it in the content leaves the
    // test valid.
    engine::Vec2 const spot = cursor.hotspot("target");
    EXPECT_EQ(sprite->position(), (engine::Vec2 { 100 - spot.x * k, 100 - spot.y * k }));
    cursor.follow({ 50, 40 });
    EXPECT_EQ(sprite->position(), (engine::Vec2 { 50 - spot.x * k, 40 - spot.y * k }));
}

TEST(Cursor, SystemModeHandsThePictureToTheSystemArrow)
{
    Screen screen;
    Cursor cursor;
    cursor.renderer = screen.renderer.get();
    // Having a setter is what makes this system mode: the cursor hands its picture over and leaves
    // the system's mouse showing. The lambda refers to the cursor itself, so the cursor must stay
    // where it is.
    cursor.setter = [&cursor](Cursor::Picture const* picture, engine::Vec2 hotspot) { cursor.os(picture, hotspot); };
    cursor.warm();
    cursor.hear(motion({ 10, 10 }));
    EXPECT_TRUE(screen.window->mouse_shown.empty()) << "the system's mouse is the cursor";
    cursor.apply("ally");
    // One entry also shows that neither warm() nor the motion set an arrow.
    ASSERT_EQ(screen.window->arrows.size(), 1u);
    ASSERT_NE(screen.window->arrows[0].first, nullptr);
    EXPECT_EQ(screen.window->arrows[0].first->width(), 64);
    EXPECT_EQ(screen.window->arrows[0].second, cursor.hotspot("ally")) << "the system's arrow keeps its own size";
    cursor.dir = "nowhere";
    // A fresh cursor has applied nothing yet, so its first apply must reach the setter even
    // without a picture. It shares the window, so its arrow is the last in the same list.
    Cursor lost;
    lost.renderer = screen.renderer.get();
    lost.dir = "nowhere";
    lost.setter = [&lost](Cursor::Picture const* picture, engine::Vec2 hotspot) { lost.os(picture, hotspot); };
    lost.apply("ui");
    EXPECT_EQ(screen.window->arrows.back().first, nullptr) << "no picture gives the arrow back";
}

TEST(Cursor, The72PixelPictureOverAScene)
{
    Screen screen;
    auto& ground = screen.tree.root().add_child(
        std::make_unique<engine::ColorRect>("Ground", engine::Color::rgb8(40, 70, 52)));
    // The plain colour covers the whole canvas, so the picture's see-through edges are blended
    // over a known background.
    ground.set_fills_canvas(true);
    Cursor cursor;
    screen.tree.root().add_child(cursor.layer());
    cursor.hear(motion({ 60, 45 }));
    cursor.apply("target");
    // The step draws the frame that viewport_image() reads below.
    screen.tree.step();
    // No scale is set here, so this is the default size, against 96 at a scale of 2.0.
    EXPECT_EQ(cursor.sprite()->size().x, 72.0);
    auto image = screen.renderer->viewport_image();
    ASSERT_TRUE(image.ok());
    // The comparison returns a text saying what differs, and an empty one means the images agree.
    EXPECT_EQ(tavik::test::golden_mismatch(image.value(), "cursor_72px", 8, 20), "");
}
