#pragma once

// The renderer: draws the scene tree's canvas layers and surfaces once a frame (engine/draw/canvas_item.h says
// in which order), shows the frame in the window when there is one, and keeps the last frame as the viewport's
// image. It takes the tree's draw step and its viewport saver while it lives, and reads the window's input at
// the start of every frame.
//
// Displays: a headless run draws nothing and has no renderer; without a display the engine draws offscreen (a
// raster canvas and no window); with one it opens a window (open_drawing).
// Main thread only.

#include "engine/draw/canvas.h"
#include "engine/draw/display.h"
#include "engine/draw/image.h"
#include "engine/draw/input.h"
#include "engine/scene/signal.h"
#include "engine/value/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneTree;
class CanvasItem;

class Renderer {
public:
    // The screen's colour under everything.
    static constexpr Color BACKGROUND { 0.0, 0.0, 0.0, 1.0 };
    // The rate an uncapped run is paced at when no panel says its own.
    static constexpr int PANEL_RATE = 60;

    // Draws the tree with the canvas (a raster canvas, or a recording one in tests), showing each frame on the
    // display when one is given; the display's size is the canvas's from then on. Nothing waits for the panel
    // between frames, so while it lives an uncapped run is paced at the panel's refresh rate (60 without one).
    Renderer(SceneTree& tree, std::unique_ptr<Canvas> canvas, std::unique_ptr<Display> display = nullptr);
    // Gives the tree its draw step and viewport saver back empty, and its uncapped rate as it was.
    ~Renderer();
    Renderer(Renderer const&) = delete;
    Renderer& operator=(Renderer const&) = delete;

    // The renderer drawing this tree, or nullptr.
    static Renderer* of(SceneTree const& tree);

    Canvas& canvas() { return *m_canvas; }
    Display* display() const { return m_display.get(); }
    Vec2 size() const { return m_canvas->size(); }
    // The commands and shapes of the last frame, its surfaces included.
    DrawStats const& last_stats() const { return m_stats; }
    std::uint64_t frames_drawn() const { return m_frames; }

    // One frame: what the tree's draw step runs.
    void draw_frame();
    // The last frame drawn: "not_drawn" before the first, "no_pixels" when the canvas keeps none.
    [[nodiscard]] Result<Image> viewport_image() const;
    [[nodiscard]] Result<void> save_viewport_png(std::filesystem::path const& path) const;

    // Hands one event to the scene: first to `input`, then (pointer events) to the items under it, topmost
    // first, then, unless an item stopped it, to `unhandled_input`. The window's events come this way.
    void push_input(InputEvent const& event);
    Vec2 mouse_position() const { return m_mouse; }
    // The topmost visible item taking pointer input at the point (what an event there would reach first), or
    // nullptr.
    CanvasItem* item_at(Vec2 position) const;

    Signal<InputEvent const&> input;
    Signal<InputEvent const&> unhandled_input;
    // The window's focus and the app's pause and resume, after the frame's input events.
    Signal<AppEvent> app_event;
    // The canvas took a new size (the window was resized), before the frame drawn at it.
    Signal<Vec2> size_changed;

    // From the display; -1 without one.
    double refresh_rate() const;
    void set_mouse_visible(bool visible);
    void set_cursor(Image const* picture, Vec2 hotspot);

private:
    void poll_display();
    void draw_surfaces();
    void follow_display_size();

    SceneTree& m_tree;
    std::unique_ptr<Canvas> m_canvas;
    std::unique_ptr<Display> m_display;
    Connection m_frame_started;
    int m_uncapped_before { 0 };
    DrawStats m_stats;
    std::uint64_t m_frames { 0 };
    Vec2 m_mouse { -1.0, -1.0 };
    std::vector<InputEvent> m_events;
    std::vector<AppEvent> m_app_events;
};

struct DrawingOptions {
    std::string title { "Tavik" };
    int width { 1280 };
    int height { 720 };
};

enum class DisplayKind {
    // No drawing at all.
    None,
    Offscreen,
    Window,
};

// The kind a run asks for: none when headless, a window when the environment names a display (DISPLAY or
// WAYLAND_DISPLAY), else offscreen.
DisplayKind wanted_display(bool headless, bool display_named);

// The renderer for this run (engine::platform().headless and the environment decide): nullptr when headless;
// a window when one opens, else offscreen, with a line saying why no window opened.
std::unique_ptr<Renderer> open_drawing(SceneTree& tree, DrawingOptions const& options = {});

}
