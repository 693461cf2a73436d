/*
 * Checks the 2D renderer from the outside: a test builds a node tree, advances it with
 * SceneTree::step(), then looks at what came out. Tests about order, transforms or text read back
 * the commands held by a RecordingCanvas, while tests about pixels use a RasterCanvas and read the
 * viewport image. A renderer is attached to a tree by being constructed on it and draws as part of
 * step(), so nothing can be read until a step has run. Time comes from a ManualClock, which keeps
 * fades exact, and window behaviour comes from a fake display that the test drives by hand.
 */
#include "engine/draw/renderer.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/tween.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using engine::Blend;
using engine::CanvasItem;
using engine::CanvasLayer;
using engine::Color;
using engine::ColorRect;
using engine::DrawCommand;
using engine::DrawOp;
using engine::InputEvent;
using engine::Label;
using engine::ManualClock;
using engine::MouseFilter;
using engine::Node;
using engine::Offscreen;
using engine::Painter;
using engine::Picture;
using engine::RecordingCanvas;
using engine::Renderer;
using engine::SceneTree;
using engine::Texture;
using engine::Transform2D;
using engine::Vec2;

namespace {

// A tree drawn on a recording canvas of 320 x 200.
struct Stage {
    // Declaration order matters: the tree takes the clock and the renderer takes the tree, so each
    // must be built after, and destroyed before, the one it refers to.
    ManualClock clock;
    SceneTree tree { clock };
    Renderer renderer { tree, std::make_unique<RecordingCanvas>(320, 200) };

    // The cast holds because the renderer above is always given a RecordingCanvas; with another
    // canvas type this would be undefined behaviour.
    RecordingCanvas& canvas() { return static_cast<RecordingCanvas&>(renderer.canvas()); }
    Node& root() { return tree.root(); }
};

// A rectangle whose width tells which item drew it.
std::unique_ptr<ColorRect> marked(double mark)
{
    // The name drops any fraction while the width keeps it, so whole numbers keep the two in step.
    auto rect = std::make_unique<ColorRect>("r" + std::to_string(int(mark)));
    rect->set_size({ mark, 1 });
    return rect;
}

// Reads the marks back as the widths of the recorded rectangles, in the order they were drawn.
// Other kinds of command are left out.
std::vector<double> marks(RecordingCanvas const& canvas)
{
    std::vector<double> found;
    for (auto const* c : canvas.of(DrawOp::Rect))
        found.push_back(c->rect.size.x);
    return found;
}

// The parent takes ownership of the new layer, and the reference returned is good for as long as
// the layer stays in the tree.
CanvasLayer& layer(Node& parent, int number)
{
    return parent.add_child(std::make_unique<CanvasLayer>("layer", number));
}

// A display that shows nothing: it keeps what it was given and hands out the events it was told.
class FakeDisplay final : public engine::Display {
public:
    int w { 200 };
    int h { 100 };
    std::vector<InputEvent> pending;
    bool open { true };
    int presented { 0 };
    Texture last_frame;

    int width() const override { return w; }
    int height() const override { return h; }
    void present(Texture const& frame) override
    {
        // Counts frames as well as keeping the last one, so a test can tell one present per step
        // from none or several.
        ++presented;
        last_frame = frame;
    }
    bool poll(std::vector<InputEvent>& events) override
    {
        // Appends to the caller's list and then empties its own, so an event is handed out once
        // and not again on the next step.
        events.insert(events.end(), pending.begin(), pending.end());
        pending.clear();
        // False tells the renderer that the window was closed; events still waiting are delivered
        // in the same call.
        return open;
    }
    double refresh_rate() const override { return 144.0; }
    void set_mouse_visible(bool) override { }
    void set_cursor(engine::Image const*, Vec2) override { }
};

InputEvent click(Vec2 at)
{
    InputEvent e;
    e.kind = InputEvent::Kind::MouseButton;
    e.position = at;
    e.button = 1;
    e.pressed = true;
    return e;
}

}

// The expected list follows from the numbers: layer -5 gives 5, layer 0 gives 1, 2, 3, then 100,
// then the two layers numbered 110 in tree order, then 128. Marks 50, 4 and 6 are missing because
// hiding a layer or an item hides what is under it too.
TEST(Renderer, LayersDrawByNumberThenInTreeOrder)
{
    Stage s;
    s.root().add_child(marked(1));
    layer(s.root(), 128).add_child(marked(128));
    auto& overlay = layer(s.root(), 110);
    overlay.add_child(marked(110));
    // A layer inside a layer is a layer of its own.
    layer(overlay, -5).add_child(marked(5));
    layer(s.root(), 100).add_child(marked(100));
    layer(s.root(), 110).add_child(marked(111));
    auto& hidden = layer(s.root(), 50);
    hidden.add_child(marked(50));
    hidden.set_visible(false);
    // Items under a plain node belong to the layer above them: here layer 0, after the first one.
    auto& plain = s.root().add_child(std::make_unique<Node>("plain"));
    auto& parent = plain.add_child(marked(2));
    parent.add_child(marked(3));
    auto& gone = s.root().add_child(marked(4));
    gone.add_child(marked(6));
    gone.set_visible(false);

    s.tree.step();
    EXPECT_EQ(marks(s.canvas()), (std::vector<double> { 5, 1, 2, 3, 100, 110, 111, 128 }));
    EXPECT_EQ(s.canvas().background(), Renderer::BACKGROUND);
    // One call for each mark in the list above, so hidden items cost no draw calls.
    EXPECT_EQ(s.renderer.last_stats().draw_calls, 8u);
}

TEST(Renderer, TransformsAndModulationPassToChildrenButBlendDoesNot)
{
    Stage s;
    auto& parent = s.root().add_child(std::make_unique<Painter>("parent"));
    // The scaling applies first and the translation second. The child's origin (1, 1) becomes (2,
    // 2) and then (12, 7); with the factors swapped it would end at (22, 12).
    parent.set_transform(Transform2D::translation({ 10, 5 }) * Transform2D::scaling({ 2, 2 }));
    parent.set_modulate({ 1, 0.5, 1, 0.5 });
    parent.set_blend(Blend::Add);
    // A plain node sits between the two items to show that transform and colour pass through nodes
    // that draw nothing themselves.
    auto& child = parent.add_child(std::make_unique<Node>("plain")).add_child(marked(7));
    child.set_position({ 1, 1 });
    child.set_alpha(0.5);
    auto& screen = s.root().add_child(std::make_unique<ColorRect>("veil"));
    screen.set_fills_canvas(true);

    s.tree.step();
    auto rects = s.canvas().of(DrawOp::Rect);
    ASSERT_EQ(rects.size(), 2u);
    DrawCommand const& c = *rects[0];
    EXPECT_EQ(c.transform.apply({ 0, 0 }), (Vec2 { 12, 7 }));
    // Colours multiply channel by channel down the tree: the parent's alpha 0.5 times the child's
    // 0.5 gives 0.25, while green stays at the parent's 0.5.
    EXPECT_EQ(c.modulate, (Color { 1, 0.5, 1, 0.25 }));
    EXPECT_EQ(c.blend, Blend::Mix);
    // The second rectangle never had a size set; filling the canvas gives it the full 320 x 200.
    EXPECT_EQ(rects[1]->rect.size, (Vec2 { 320, 200 }));
    EXPECT_TRUE(child.is_visible_in_tree());
    // Only the parent's flag changes, so the child's answer has to come from walking up its
    // ancestors.
    parent.set_visible(false);
    EXPECT_FALSE(child.is_visible_in_tree());
}

TEST(Renderer, SurfacesAreDrawnFirstDeepestFirstAndKeepTheirPictureWhenStopped)
{
    Stage s;
    std::vector<std::string> log;
    auto& fx = layer(s.root(), 128).add_child(std::make_unique<Offscreen>("fx", 64, 32));
    auto& light = fx.add_child(std::make_unique<Painter>("light", [&log](engine::Canvas& canvas, Painter&) {
        // Logging the canvas width proves that the painter was handed the 64 wide surface and not
        // the 320 wide screen.
        log.push_back("fx " + std::to_string(canvas.width()));
        canvas.fill_circle({ 32, 16 }, 10, { 1, 0.6, 0.2, 1 });
    }));
    light.set_blend(Blend::Add);
    auto& inner = fx.add_child(std::make_unique<Offscreen>("inner", 8, 8));
    inner.add_child(std::make_unique<Painter>("deep", [&log](engine::Canvas&, Painter&) { log.push_back("inner"); }));
    s.root().add_child(
        std::make_unique<Painter>("screen", [&log](engine::Canvas&, Painter&) { log.push_back("screen"); }));
    auto& view = s.root().add_child(std::make_unique<Picture>("view", fx.texture()));
    view.set_fills_canvas(true);

    s.tree.step();
    // A surface must be finished before anything samples it. The inner one therefore comes before
    // the one that contains it, and the screen comes last, whatever the order in the tree.
    EXPECT_EQ(log, (std::vector<std::string> { "inner", "fx 64", "screen" }));
    auto* surface = dynamic_cast<RecordingCanvas*>(fx.canvas());
    ASSERT_NE(surface, nullptr);
    // Surfaces start out transparent, unlike the screen, so what lies behind a picture of one can
    // show through.
    EXPECT_EQ(surface->background(), engine::colors::TRANSPARENT);
    ASSERT_EQ(surface->of(DrawOp::Circle).size(), 1u);
    EXPECT_EQ(surface->of(DrawOp::Circle)[0]->blend, Blend::Add);
    auto pictures = s.canvas().of(DrawOp::Texture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->texture, "fx");

    log.clear();
    fx.set_updating(false);
    s.tree.step();
    // Stopping a surface skips its own painters only: the surface nested inside it is still
    // redrawn.
    EXPECT_EQ(log, (std::vector<std::string> { "inner", "screen" }));
    fx.set_size(128, 64);
    EXPECT_EQ(fx.texture().width(), 128);
    // The picture was given the texture once, before the resize, yet reports the new width, so it
    // shares the surface's texture and needs no second assignment.
    EXPECT_EQ(view.texture().width(), 128);
}

TEST(Renderer, StoppedSurfacesKeepTheirPixels)
{
    ManualClock clock;
    SceneTree tree(clock);
    Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(16, 16));
    auto& road = tree.root().add_child(std::make_unique<Offscreen>("road", 16, 16));
    auto& paint = road.add_child(std::make_unique<ColorRect>("mark", Color { 0, 1, 0, 1 }));
    paint.set_size({ 8, 16 });
    tree.root().add_child(std::make_unique<Picture>("view", road.texture())).set_fills_canvas(true);
    // The surface has to be drawn once while it is still updating, or there would be no green to
    // keep.
    tree.step();
    road.set_updating(false);
    // Changes the item but not the stored pixels; red at (2, 2) would mean that the stopped
    // surface had been redrawn.
    paint.set_color({ 1, 0, 0, 1 });
    tree.step();
    auto image = renderer.viewport_image();
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->pixel(2, 2), Color::rgb8(0, 255, 0));
    // The mark covers only the left 8 of 16 columns. Column 12 of the surface is empty, so the
    // black background comes through.
    EXPECT_EQ(image->pixel(12, 2), Color::rgb8(0, 0, 0));
}

TEST(Renderer, LabelsPlaceTheirTextInTheirBox)
{
    Stage s;
    auto& label = s.root().add_child(std::make_unique<Label>("words", "LOADING"));
    label.style().size = 20;
    label.style().outline_size = 2;
    label.style().letter_spacing = 6;
    label.set_size({ 300, 40 });
    label.set_align(Label::Align::Center, Label::Align::Center);
    s.tree.step();
    auto texts = s.canvas().of(DrawOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    DrawCommand const& t = *texts[0];
    EXPECT_EQ(t.text, "LOADING");
    EXPECT_EQ(t.text_style.letter_spacing, 6);
    EXPECT_EQ(t.font, "DejaVuSans.ttf");
    // Centred across and down: the text's box (its outline around it) sits in the middle of the label's.
    Vec2 box = label.text_size();
    // The outline of 2 surrounds the text, so the box is 4 wider than the text itself, and the
    // text starts 2 inside the box on each axis. The spare room is split evenly before that 2 is
    // added.
    EXPECT_NEAR(t.rect.position.x, (300 - box.x) / 2 + 2, 1e-9);
    EXPECT_NEAR(t.rect.position.y, (40 - box.y) / 2 + 2, 1e-9);
    EXPECT_NEAR(box.x, t.rect.size.x + 4, 1e-9);

    // Shrinking replaces the 300 x 40 size, so the size has to be set again below before end
    // alignment has any room to work in.
    label.shrink_to_text();
    EXPECT_EQ(label.size(), box);
    label.set_align(Label::Align::End, Label::Align::Start);
    label.set_size({ 300, 40 });
    // Aligned to the end, the box touches the right edge at 300, so it starts at 300 - box.x, and
    // the text 2 further in for the outline.
    EXPECT_NEAR(label.baseline().x, 300 - box.x + 2, 1e-9);
}

TEST(Renderer, PicturesFitTheirRectangle)
{
    // No tree or renderer is needed here, since both rectangles are worked out from the picture's
    // size, its fit and its texture alone.
    Picture picture("cover", Texture::make(100, 50, "pic"));
    picture.set_size({ 300, 300 });
    struct Case {
        Picture::Fit fit;
        engine::Rect destination;
        engine::Rect source;
    };
    // Stretch scales by 3 across and 6 down and so loses the aspect. Cover takes the larger factor
    // for both axes, which shows 300 / 6 = 50 source pixels across, starting at (100 - 50) / 2 =
    // 25. Keep leaves the texture at its own 100 x 50.
    Case const cases[] = {
        { Picture::Fit::Stretch, { {}, { 300, 300 } }, { {}, { 100, 50 } } },
        // Scaled 6 times to 600 x 300, so the middle 50 x 50 shows.
        { Picture::Fit::Cover, { {}, { 300, 300 } }, { { 25, 0 }, { 50, 50 } } },
        { Picture::Fit::Keep, { {}, { 100, 50 } }, { {}, { 100, 50 } } },
    };
    for (auto const& c : cases) {
        picture.set_fit(c.fit);
        EXPECT_EQ(picture.destination(), c.destination);
        EXPECT_EQ(picture.source(), c.source);
    }
}

TEST(Renderer, PointerEventsReachTheTopmostItemsFirst)
{
    Stage s;
    std::vector<std::string> heard;
    auto listen = [&heard](CanvasItem& item) {
        // The connection is not stored anywhere, so it is released to go on listening after this
        // call returns. The item is captured by reference and must stay in the tree while events
        // are sent.
        item.gui_input.connect([&heard, &item](InputEvent const&) { heard.push_back(item.name()); }).release();
    };
    auto& game = s.root().add_child(std::make_unique<ColorRect>("game"));
    game.set_fills_canvas(true);
    game.set_mouse_filter(MouseFilter::Pass);
    listen(game);
    auto& overlay = layer(s.root(), 110);
    auto& veil = overlay.add_child(std::make_unique<ColorRect>("veil"));
    veil.set_fills_canvas(true);
    veil.set_mouse_filter(MouseFilter::Stop);
    listen(veil);
    // Keeps its default mouse filter. The first case clicks inside its 100 to 150 by 100 to 120
    // area, and only the veil below it is heard.
    auto& label = overlay.add_child(std::make_unique<ColorRect>("label"));
    label.set_size({ 50, 20 });
    label.set_position({ 100, 100 });
    listen(label);
    auto& badge = layer(s.root(), 128).add_child(std::make_unique<ColorRect>("badge"));
    badge.set_size({ 20, 20 });
    badge.set_mouse_filter(MouseFilter::Pass);
    listen(badge);

    std::vector<std::string> unhandled;
    // This signal hears every event, and the next one only those that no item stopped, which is
    // why "input" comes before "game" in the lists below.
    auto all = s.renderer.input.connect([&unhandled](InputEvent const&) { unhandled.push_back("input"); });
    auto rest = s.renderer.unhandled_input.connect([&unhandled](InputEvent const&) { unhandled.push_back("game"); });
    s.tree.step();

    struct Case {
        char const* what;
        std::function<void()> set_up;
        InputEvent event;
        std::vector<std::string> heard;
        std::vector<std::string> unhandled;
    };
    InputEvent key;
    key.kind = InputEvent::Kind::Key;
    key.key = "Escape";
    // The cases run in order on one stage, and hiding the overlay in the third lasts into the
    // fourth. Passing lets an event go on to the next item below and still counts as unhandled;
    // stopping ends it there.
    Case const cases[] = {
        { "the veil stops what lands on the label too", [] {}, click({ 110, 105 }), { "veil" }, { "input" } },
        { "a passing badge hears first", [] {}, click({ 5, 5 }), { "badge", "veil" }, { "input" } },
        { "a hidden veil lets the game hear", [&] { overlay.set_visible(false); }, click({ 110, 105 }), { "game" },
            { "input", "game" } },
        { "keys go past the items", [] {}, key, {}, { "input", "game" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        unhandled.clear();
        c.set_up();
        s.renderer.push_input(c.event);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(unhandled, c.unhandled);
    }
    // Left by the third case, the last click: the key event after it does not move the pointer.
    EXPECT_EQ(s.renderer.mouse_position(), (Vec2 { 110, 105 }));
}

TEST(Renderer, FadeMovesAlphaOverItsTimeThenEnds)
{
    Stage s;
    auto& cover = layer(s.root(), 128).add_child(std::make_unique<Picture>("cover", Texture::make(4, 4, "boot")));
    auto& fade = engine::Tween::fade(cover, 0.0, 0.4);
    int finished = 0;
    auto done = fade.finished.connect([&] { ++finished; });
    std::vector<double> alphas;
    for (int frame = 0; frame < 7; ++frame) {
        // Each frame is drawn before the clock moves, so the first one still shows the full alpha.
        s.tree.step();
        alphas.push_back(s.canvas().of(DrawOp::Texture)[0]->modulate.a);
        s.clock.advance_us(100'000);
    }
    // Every frame advances 0.1 s of a 0.4 s fade, so alpha falls by 0.25 each time and reaches 0
    // on the fifth frame. The two frames after that show that it stays there and that the end is
    // signalled just once.
    std::vector<double> want { 1.0, 0.75, 0.5, 0.25, 0.0, 0.0, 0.0 };
    ASSERT_EQ(alphas.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(alphas[i], want[i], 1e-9) << i;
    EXPECT_EQ(finished, 1);
    // No tween is left under the picture once the fade has ended, so the fade reference must not
    // be used from here on.
    EXPECT_EQ(cover.child_count(), 0u);
}

TEST(Renderer, TheViewportImageIsTheLastFrame)
{
    tavik::test::TempDir dir;
    {
        Stage s;
        s.tree.step();
        // A recording canvas holds commands and no pixels, so there is no image to give even after
        // a step.
        EXPECT_EQ(s.renderer.viewport_image().why(), "no_pixels");
        EXPECT_EQ(s.tree.save_viewport_png(dir / "none.png").why(), "no_pixels");
    }
    ManualClock clock;
    SceneTree tree(clock);
    // Each state has its own reason: no renderer on the tree here, and further down a renderer
    // that has yet to draw its first frame.
    EXPECT_EQ(tree.save_viewport_png(dir / "headless.png").why(), "no_viewport");
    {
        Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(40, 30));
        EXPECT_EQ(Renderer::of(tree), &renderer);
        EXPECT_EQ(tree.save_viewport_png(dir / "early.png").why(), "not_drawn");
        auto& rect = tree.root().add_child(std::make_unique<ColorRect>("mark", Color { 1, 0.5, 0, 1 }));
        rect.set_size({ 10, 10 });
        tree.step();
        ASSERT_TRUE(tree.save_viewport_png(dir / "shot.png").ok());
    }
    // Destroying the renderer detaches it from the tree, which lives on and can be stepped or
    // given another renderer.
    EXPECT_EQ(Renderer::of(tree), nullptr);
    EXPECT_FALSE(tree.draw);
    auto shot = engine::read_image(dir / "shot.png");
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot->width(), 40);
    // Half intensity is 0.5 x 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(shot->pixel(5, 5), Color::rgb8(255, 128, 0));
    EXPECT_EQ(shot->pixel(20, 20), Color::rgb8(0, 0, 0));
}

TEST(Renderer, TheWindowGivesSizeEventsAndCloseAndShowsEveryFrame)
{
    ManualClock clock;
    SceneTree tree(clock);
    auto display = std::make_unique<FakeDisplay>();
    // Taken before the renderer takes ownership, so that the test can go on changing the display.
    // It is valid only while the renderer lives.
    FakeDisplay& window = *display;
    Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(10, 10), std::move(display));
    std::vector<Vec2> sizes;
    auto resized = renderer.size_changed.connect([&sizes](Vec2 size) { sizes.push_back(size); });
    std::vector<std::string> keys;
    auto typed = renderer.unhandled_input.connect([&keys](InputEvent const& e) { keys.push_back(e.key); });
    InputEvent key;
    key.kind = InputEvent::Kind::Key;
    key.key = "Space";
    window.pending.push_back(key);

    tree.step();
    // The canvas began at 10 x 10, so the first step takes over the window's size and reports it
    // once. The frame presented is already 200 wide, so the resize comes before the drawing.
    EXPECT_EQ(sizes, (std::vector<Vec2> { { 200, 100 } }));
    EXPECT_EQ(keys, (std::vector<std::string> { "Space" }));
    EXPECT_EQ(window.presented, 1);
    EXPECT_EQ(window.last_frame.width(), 200);
    EXPECT_EQ(renderer.refresh_rate(), 144.0);

    window.w = 300;
    // Size and closing change in the same step, and both must be noticed: the new size is reported
    // even though the run is ending.
    window.open = false;
    tree.step();
    EXPECT_EQ(sizes.back(), (Vec2 { 300, 100 }));
    EXPECT_TRUE(tree.quitting());
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST(Renderer, PacesAnUncappedRunAtThePanelsRateWhileItDraws)
{
    ManualClock clock;
    SceneTree tree(clock);
    EXPECT_EQ(tree.paced_rate(), 0);
    {
        Renderer offscreen(tree, std::make_unique<engine::RasterCanvas>(10, 10));
        // With no display to ask, the renderer supplies a fixed rate, so that an uncapped run is
        // still paced.
        EXPECT_EQ(tree.paced_rate(), Renderer::PANEL_RATE);
        tree.set_frame_cap(30);
        EXPECT_EQ(tree.paced_rate(), 30) << "a cap wins";
        // A cap of 0 means no cap, which hands pacing back to the renderer.
        tree.set_frame_cap(0);
    }
    // The rate goes away with the renderer, so a tree that draws nothing runs unpaced again.
    EXPECT_EQ(tree.paced_rate(), 0);
    Renderer window(tree, std::make_unique<engine::RasterCanvas>(10, 10), std::make_unique<FakeDisplay>());
    EXPECT_EQ(tree.paced_rate(), 144);
}

TEST(Renderer, DisplaysFollowTheRunAndTheEnvironment)
{
    struct Case {
        bool headless;
        bool named;
        engine::DisplayKind want;
    };
    // Headless wins over a named display. Only when the run is not headless does the name decide
    // between a window and an offscreen canvas.
    Case const cases[] = {
        { true, true, engine::DisplayKind::None },
        { true, false, engine::DisplayKind::None },
        { false, false, engine::DisplayKind::Offscreen },
        { false, true, engine::DisplayKind::Window },
    };
    for (auto const& c : cases)
        EXPECT_EQ(engine::wanted_display(c.headless, c.named), c.want);

    ManualClock clock;
    SceneTree tree(clock);
    {
        engine::Platform facts = engine::platform();
        facts.headless = true;
        // The override ends with this block, so the second call to open_drawing sees the real
        // platform facts again.
        engine::ScopedPlatform scoped(facts);
        EXPECT_EQ(engine::open_drawing(tree), nullptr);
    }
    // X11 and Wayland programs find their display through these two variables. Setting both here
    // keeps the result from depending on the desktop the test runs on.
    engine::set_env("DISPLAY", "");
    engine::set_env("WAYLAND_DISPLAY", std::nullopt);
    auto offscreen = engine::open_drawing(tree, { .title = "t", .width = 64, .height = 48 });
    // Restored before the first assertion, because a failing ASSERT returns at once and would
    // leave the changed environment to later tests.
    engine::reset_env();
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->display(), nullptr);
    EXPECT_EQ(offscreen->size(), (Vec2 { 64, 48 }));
    // Without a display there is no rate to report, and -1 says so.
    EXPECT_EQ(offscreen->refresh_rate(), -1.0);
}

TEST(Renderer, ASceneOfLayersSurfacesAndShadersMatchesItsGoldenPicture)
{
    ManualClock clock;
    SceneTree tree(clock);
    Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(200, 120));
    // The backdrop: a JPEG covering the screen with its aspect kept.
    auto photo = engine::read_image(std::filesystem::path(TAVIK_TEST_FIXTURES) / "halves.jpg");
    ASSERT_TRUE(photo.ok());
    // Layer -1 puts the photo below everything in layer 0, and its alpha of 0.6 lets the
    // background darken it.
    auto& back = layer(tree.root(), -1)
                     .add_child(std::make_unique<Picture>("back", Texture::from_image(photo.value(), "halves")));
    back.set_fills_canvas(true);
    back.set_fit(Picture::Fit::Cover);
    back.set_alpha(0.6);
    // Light drawn additively into a surface, shown through a shader that brightens what lies beneath it.
    auto& light = tree.root().add_child(std::make_unique<Offscreen>("light", 200, 120));
    light
        .add_child(std::make_unique<Painter>("glow",
            [](engine::Canvas& canvas, Painter&) {
                // The centres are 50 apart and the radius is 30, so neighbouring circles overlap
                // in a strip up to 10 wide. Additive blending makes these strips brighter, which a
                // plain mix would not.
                for (int i = 0; i < 3; ++i)
                    canvas.fill_circle({ 50.0 + 50 * i, 60 }, 30, Color { 0.5, 0.3, 0.1, 1 });
            }))
        .set_blend(Blend::Add);
    auto& fx = layer(tree.root(), 10);
    // Must come before the view that uses the shader: it captures what has been drawn so far, and
    // the shader reads that as its screen.
    fx.add_child(std::make_unique<engine::ScreenCopy>("under"));
    auto lighten = std::make_shared<engine::Shader const>("lighten", std::vector<std::string> { "strength" },
        [](engine::Fragment const& f, engine::ShaderParams const& p) {
            // Falls back to black when there is no screen copy, so the shader then shows the light
            // alone.
            Color under = f.screen ? f.screen->sample(f.screen_uv) : engine::colors::BLACK;
            double k = p.number("strength", 1.0);
            // Adds the scaled light to what lies beneath: a red of 0.5 at strength 0.8 adds 0.4.
            // The result is opaque, since the picture beneath is already part of it.
            return Color { under.r + f.color.r * k, under.g + f.color.g * k, under.b + f.color.b * k, 1.0 };
        });
    engine::Material material(lighten);
    // The name has to be one that the shader declared in its list; the assertion catches a
    // mismatch that would leave the strength unset.
    ASSERT_TRUE(material.set("strength", 0.8));
    auto& view = fx.add_child(std::make_unique<Picture>("view", light.texture()));
    view.set_fills_canvas(true);
    view.set_material(material);
    // A themed plate with a title over it, at the overlay's layer.
    auto& overlay = layer(tree.root(), 110);
    auto& plate = overlay.add_child(std::make_unique<Painter>("plate", [](engine::Canvas& canvas, Painter&) {
        canvas.draw_box({ { 40, 80 }, { 120, 30 } },
            engine::BoxStyle { .fill = Color::rgb8(20, 24, 40, 220),
                .edge = Color::rgb8(240, 212, 154),
                .edge_width = 2,
                .corner_radius = 8 });
    }));
    // As a child of the plate, the title is drawn after it and so on top. Its position and size
    // repeat the box's numbers, so the two have to be changed together.
    auto& title = plate.add_child(std::make_unique<Label>("title", "Reconnecting"));
    title.style() = engine::TextStyle { .size = 15, .color = Color::rgb8(240, 212, 154), .outline_size = 1 };
    title.set_position({ 40, 80 });
    title.set_size({ 120, 30 });
    title.set_align(Label::Align::Center, Label::Align::Center);
    tree.step();
    auto image = renderer.viewport_image();
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(tavik::test::golden_mismatch(image.value(), "draw_scene", 8, 40), "");
}
