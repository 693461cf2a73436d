#pragma once

// The window: an SDL2 window that shows the raster canvas's frames pixel for pixel (no scaling, no GPU), and
// hands out the system's mouse, touch and key events, and its focus and pause events.

#include "engine/draw/display.h"
#include "engine/value/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;

namespace engine {

class WindowDisplay final : public Display {
public:
    // Why words: "no_video" (SDL's video cannot start: no display), "no_window".
    [[nodiscard]] static Result<std::unique_ptr<WindowDisplay>> open(std::string const& title, int width, int height);
    ~WindowDisplay() override;
    WindowDisplay(WindowDisplay const&) = delete;
    WindowDisplay& operator=(WindowDisplay const&) = delete;

    int width() const override;
    int height() const override;
    void present(Texture const& frame) override;
    bool poll(std::vector<InputEvent>& events) override;
    void take_app_events(std::vector<AppEvent>& events) override;
    double refresh_rate() const override;
    void set_mouse_visible(bool visible) override;
    void set_cursor(Image const* picture, Vec2 hotspot) override;

    // The X11 window's id, 0 on other systems (a screenshot of the window reads it).
    std::uint64_t x11_window() const;

private:
    explicit WindowDisplay(SDL_Window* window);

    SDL_Window* m_window;
    SDL_Cursor* m_cursor { nullptr };
    std::vector<AppEvent> m_app_events;
    bool m_minimised { false };
};

}
