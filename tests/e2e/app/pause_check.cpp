// The app's pause and resume in a window under an X server, as the app wires them (src/app/app_pause.h): the
// window loses the keyboard's focus to another window and gets it back (the core hears "app_resumed"), then
// is unmapped, as a desktop minimises it (the core hears "app_paused"), and mapped again ("app_resumed").
// Exit 0 when the core heard just that, 1 otherwise.

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/draw/window_display.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/app_pause.h"
#include "src/net/net.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int ignore_x_errors(Display*, XErrorEvent*)
{
    // Focus may not be set on a window the server has not mapped yet; the next try sets it.
    return 0;
}

}

int main()
{
    auto opened = engine::WindowDisplay::open("pause check", 160, 120);
    if (!opened.ok()) {
        std::fprintf(stderr, "pause check: no window (%s)\n", opened.detail().c_str());
        return 1;
    }
    std::uint64_t const ours = opened.value()->x11_window();
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(160, 120), std::move(opened.value()));
    auto& net = tree.root().add_child(std::make_unique<tavik::net::Net>());
    std::vector<std::string> heard;
    tavik::net::CorePort core;
    core.flow = [&heard](engine::Dict const& input) { heard.emplace_back(input.get("kind").string_or()); };
    net.core = core;
    auto pauses = tavik::app::hand_pauses(renderer, [&net] { net.app_paused(); }, [&net] { net.app_resumed(); });

    Display* x = XOpenDisplay(nullptr);
    if (!x || ours == 0) {
        std::fprintf(stderr, "pause check: cannot reach the X server or the window\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    Window const other = XCreateSimpleWindow(x, DefaultRootWindow(x), 200, 0, 50, 50, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);

    // Steps frames (which poll the window) until the core has heard `count` inputs, redoing `act` now and then.
    auto until = [&](std::size_t count, std::function<void()> const& act) {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int tries = 0;
        while (heard.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (tries++ % 20 == 0) {
                act();
                XSync(x, False);
            }
            tree.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return heard.size() >= count;
    };
    auto focus = [&](Window window) { XSetInputFocus(x, window, RevertToParent, CurrentTime); };

    // The window may start with the focus, which is a resume too: begin from what it says then.
    until(1, [&] { focus(static_cast<Window>(ours)); });
    heard.clear();
    // Away to the other window, and back.
    for (int i = 0; i < 30 && heard.empty(); ++i) {
        focus(other);
        XSync(x, False);
        for (int j = 0; j < 10; ++j) {
            tree.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        until(1, [&] { focus(static_cast<Window>(ours)); });
    }
    bool const focused = heard == std::vector<std::string> { "app_resumed" };
    heard.clear();
    bool const paused = until(1, [&] { XUnmapWindow(x, static_cast<Window>(ours)); });
    bool const resumed = until(2, [&] { XMapWindow(x, static_cast<Window>(ours)); });
    XDestroyWindow(x, other);
    XCloseDisplay(x);

    std::vector<std::string> const want { "app_paused", "app_resumed" };
    if (focused && paused && resumed && heard == want) {
        std::printf("pause check: focus regained gave app_resumed; unmapped gave app_paused, mapped app_resumed\n");
        return 0;
    }
    std::string got;
    for (auto const& word : heard)
        got += " " + word;
    std::fprintf(stderr, "pause check: focus %s; after the focus the core heard:%s\n",
        focused ? "gave app_resumed" : "gave nothing", got.c_str());
    return 1;
}
