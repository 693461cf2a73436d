#pragma once

// Where the screen's pixels go: a window on a display. Without one the renderer draws offscreen, and nothing
// is shown. Main thread only.

#include "engine/draw/geometry.h"
#include "engine/draw/image.h"
#include "engine/draw/input.h"
#include "engine/draw/texture.h"

#include <vector>

namespace engine {

class Display {
public:
    virtual ~Display() = default;

    // The drawable size in pixels, as it is now (the user may resize the window).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Shows an opaque frame of premultiplied pixels as they are; a frame of another size than the window's
    // shows in its top-left corner.
    virtual void present(Texture const& frame) = 0;
    // Appends the events since the last poll, in order. True while the window stays open; false once the user
    // asked to close it.
    virtual bool poll(std::vector<InputEvent>& events) = 0;
    // Moves the app events that the last poll saw to `events`, in order; a display without any has none.
    virtual void take_app_events(std::vector<AppEvent>& events) { (void)events; }
    // The panel's refresh rate in Hz, or -1 when the system does not say.
    virtual double refresh_rate() const = 0;
    virtual void set_mouse_visible(bool visible) = 0;
    // The system's arrow becomes the picture, with the hotspot in its pixels; nullptr gives the arrow back.
    virtual void set_cursor(Image const* picture, Vec2 hotspot) = 0;
};

}
