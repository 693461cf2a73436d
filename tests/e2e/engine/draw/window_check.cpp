// The window under an X server, three checks chosen by the first argument:
// - "shot": draws a scene into the window and, beside it, the same scene offscreen; takes a screenshot of the
//   window through the X server, as a screenshot tool would, and checks that it shows the offscreen pixels
//   (when they differ both pictures are written to the temporary folder);
// - "match": the same with the match stand-in drawing a match frame of twelve units;
// - "input": the system's mouse, touch and key events reach the scene as input events, with the emulated flag
//   on those the system made from another kind, and the system cursor can be set and given back.
// Exit 0 when the check holds, 1 otherwise.

#include "engine/draw/canvas_item.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/draw/window_display.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/match_frames.h"
#include "tests/fakes/x_screenshot.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The window, both canvases, the screenshot and the expected touch positions all use this one
// size, so pixels can be compared one to one without scaling.
constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;

// Runs once for each of the two trees that check_shot compares, so it must give the same picture
// every time: no random values, and nothing taken from the tree it is given.
void build_scene(engine::SceneTree& tree)
{
    using engine::Color;
    auto& back = tree.root().add_child(std::make_unique<engine::ColorRect>("back", Color::rgb8(24, 60, 40)));
    back.set_fills_canvas(true);
    auto& units = tree.root().add_child(
        std::make_unique<engine::Painter>("units", [](engine::Canvas& canvas, engine::Painter&) {
            // Discs alternate between two rows and two colours: i = 0 sits at (40, 90) and i = 5
            // at (280, 120), so with a radius of 16 all stay inside the 320 by 200 canvas.
            for (int i = 0; i < 6; ++i) {
                engine::Vec2 at { 40.0 + 48 * i, 90.0 + (i % 2) * 30 };
                canvas.fill_circle(at, 16, i % 2 ? Color::rgb8(200, 60, 50) : Color::rgb8(60, 120, 220));
                canvas.fill_rect({ at + engine::Vec2 { -16, -26 }, { 32, 4 } }, Color::rgb8(90, 220, 90));
            }
            // The half-transparent ring crosses some of the discs as well as the background, so
            // blending and thin curved edges are part of the comparison too.
            canvas.draw_polyline(engine::circle_points({ 160, 100 }, 80, 128), Color { 1, 1, 1, 0.5 }, 2.0);
        }));
    (void)units;
    auto& layer = tree.root().add_child(std::make_unique<engine::CanvasLayer>("overlay", 110));
    auto& title = layer.add_child(std::make_unique<engine::Label>("title", "Window = offscreen"));
    title.style() = engine::TextStyle { .size = 18, .color = Color::rgb8(255, 255, 191), .outline_size = 2 };
    title.set_size({ WIDTH, 40 });
    title.set_align(engine::Label::Align::Center, engine::Label::Align::Center);
}

void build_match(engine::SceneTree& tree)
{
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    match.show_frame(tavik::test::match_frame(12), 0.0);
}

}

// Returns null once the reason has been printed, so callers only need to return 1. On success the
// caller owns the display and moves it into its renderer.
std::unique_ptr<engine::WindowDisplay> open_window(char const* check)
{
    auto opened = engine::WindowDisplay::open(check, WIDTH, HEIGHT);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s: no window (%s)\n", check, opened.detail().c_str());
        return nullptr;
    }
    return std::move(opened.value());
}

// Events are put on SDL's own queue, one tree step carries them through the renderer's input
// signal into `heard`, and the result is compared by position with what was pushed.
int check_input()
{
    auto window_display = open_window("window input");
    if (!window_display)
        return 1;
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(WIDTH, HEIGHT), std::move(window_display));
    std::vector<engine::InputEvent> heard;
    auto listening = renderer.input.connect([&heard](engine::InputEvent const& e) { heard.push_back(e); });
    // Opening the window can queue events of its own. This step takes them in and the clear drops
    // them, so that they don't shift the indexes compared below.
    tree.step();
    heard.clear();

    // SDL copies the event into its queue, so the same `e` can be altered and pushed again.
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event e {};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.x = 30;
    e.motion.y = 40;
    push(e);
    // The same motion with only its source changed: SDL gives this mouse id to mouse events it
    // makes from touches, so the second one must arrive as emulated.
    e.motion.which = SDL_TOUCH_MOUSEID;
    push(e);
    // SDL_Event is a union, so without this reset the motion's values would be read as fields of
    // the button event.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 31;
    e.button.y = 41;
    push(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 1234;
    // SDL gives finger positions as fractions of the window: 0.5 and 0.25 must come out as (160,
    // 50).
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    push(e);
    // There is no reset here, so the release keeps the finger and position of the press. The touch
    // id marks it as made from the mouse, hence emulated.
    e.type = SDL_FINGERUP;
    e.tfinger.touchId = SDL_MOUSE_TOUCHID;
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    push(e);
    tree.step();

    using Kind = engine::InputEvent::Kind;
    struct Want {
        Kind kind;
        engine::Vec2 position;
        bool pressed;
        bool emulated;
    };
    Want const wants[] = {
        { Kind::MouseMotion, { 30, 40 }, false, false },
        { Kind::MouseMotion, { 30, 40 }, false, true },
        { Kind::MouseButton, { 31, 41 }, true, false },
        { Kind::Touch, { WIDTH * 0.5, HEIGHT * 0.25 }, true, false },
        { Kind::Touch, { WIDTH * 0.5, HEIGHT * 0.25 }, false, true },
        { Kind::Key, {}, true, false },
    };
    // A wrong count skips the loop and the index reads after it, so a short list is never read
    // past its end.
    bool ok = heard.size() == std::size(wants);
    for (std::size_t i = 0; ok && i < heard.size(); ++i) {
        auto const& got = heard[i];
        auto const& want = wants[i];
        ok = got.kind == want.kind && got.position == want.position && got.pressed == want.pressed
            && got.emulated == want.emulated;
        if (!ok)
            std::fprintf(stderr, "window input: event %zu is not the one pushed\n", i);
    }
    // SDL's right button is number 3. The finger pushed with id 1234 is expected as 0, so the
    // scene doesn't see SDL's raw id.
    ok = ok && heard[2].button == 3 && heard[3].finger == 0 && heard[5].key == "Escape";
    engine::Image arrow(8, 8);
    arrow.fill({ 1, 1, 1, 1 });
    // The cursor calls only have to run through; their effect on the screen isn't compared. The
    // null image gives the system cursor back.
    renderer.set_cursor(&arrow, { 2, 2 });
    renderer.set_cursor(nullptr, {});
    renderer.set_mouse_visible(false);
    renderer.set_mouse_visible(true);
    if (!ok) {
        std::fprintf(stderr, "window input: %zu events heard, not the %zu pushed\n", heard.size(), std::size(wants));
        return 1;
    }
    std::printf(
        "window input: %zu events heard as pushed; refresh rate %.0f Hz\n", heard.size(), renderer.refresh_rate());
    return 0;
}

// `build` fills two trees: one drawn offscreen as the reference, one into the window. The window
// is then photographed until it equals the reference or time runs out.
int check_shot(char const* what, void (*build)(engine::SceneTree&))
{
    auto window_display = open_window(what);
    if (!window_display)
        return 1;
    engine::ManualClock clock;
    engine::SceneTree shown(clock);
    engine::Renderer on_screen(shown, std::make_unique<engine::RasterCanvas>(WIDTH, HEIGHT), std::move(window_display));
    build(shown);
    engine::SceneTree hidden(clock);
    engine::Renderer offscreen(hidden, std::make_unique<engine::RasterCanvas>(WIDTH, HEIGHT));
    build(hidden);
    // The step draws the frame, so it has to come before the reference image is taken.
    hidden.step();
    engine::Image want = offscreen.viewport_image().value();
    shown.step();
    // The display was moved into the renderer above, so it is reached from there; the cast holds
    // because open_window gave that very type.
    std::uint64_t window = static_cast<engine::WindowDisplay*>(on_screen.display())->x11_window();
    if (window == 0) {
        std::fprintf(stderr, "%s: the window is not an X11 window\n", what);
        return 1;
    }

    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "%s: cannot reach the X server\n", what);
        return 1;
    }
    // Xlib's default error handler ends the process, so this comes before the first screenshot,
    // which may be tried while the window is still unmapped.
    tavik::test::ignore_unmapped_windows();
    std::optional<engine::Image> got;
    tavik::test::ImageDifference difference;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The server maps and paints the window in its own time, so early shots may be absent or out
    // of date. Each round draws again and retries after 50 ms, for up to 20 s.
    while (std::chrono::steady_clock::now() < deadline) {
        shown.step();
        XSync(x, False);
        got = tavik::test::x_screenshot(x, window, WIDTH, HEIGHT);
        if (got) {
            difference = tavik::test::compare_images(*got, want, 0);
            if (difference.same_size && difference.pixels_over == 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(x);

    // `got` is tested first because `difference` means nothing until a screenshot has been
    // compared.
    if (got && difference.same_size && difference.pixels_over == 0) {
        std::printf("%s: the window shows the offscreen picture, all %d pixels alike\n", what, WIDTH * HEIGHT);
        return 0;
    }
    auto folder = std::filesystem::temp_directory_path();
    std::string stem = what;
    // "window shot" becomes "window-shot", giving window-shot-offscreen.png and
    // window-shot-window.png.
    std::replace(stem.begin(), stem.end(), ' ', '-');
    (void)engine::write_png(want, folder / (stem + "-offscreen.png"));
    if (got)
        (void)engine::write_png(*got, folder / (stem + "-window.png"));
    std::fprintf(stderr, "%s: %s; %zu pixels differ (by %d at most); pictures in %s\n", what,
        got ? "the window differs" : "no screenshot", difference.pixels_over, difference.max_channel,
        folder.string().c_str());
    return 1;
}

int main(int argc, char** argv)
{
    std::string check = argc > 1 ? argv[1] : "";
    if (check == "shot")
        return check_shot("window shot", build_scene);
    if (check == "match")
        return check_shot("window match", build_match);
    if (check == "input")
        return check_input();
    // A missing or unknown argument ends here with 2, which keeps wrong usage apart from a failed
    // check, which gives 1.
    std::fprintf(stderr, "usage: window_check shot|match|input\n");
    return 2;
}
