#pragma once

// A screenshot of a window through the X server, as a screenshot tool takes it.

#include "engine/draw/image.h"

#include <cstdint>
#include <optional>

typedef struct _XDisplay Display;

namespace tavik::test {

// From now on an X error (a window not yet mapped refuses to be read) is passed over: the next try reads it.
void ignore_unmapped_windows();
// The window's w × h pixels, opaque; nothing when the server would not give them.
std::optional<engine::Image> x_screenshot(Display* x, std::uint64_t window, int w, int h);

// A connection to the X server of $DISPLAY, for callers that keep Xlib's macros out of their own code.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(XServer const&) = delete;
    XServer& operator=(XServer const&) = delete;

    bool connected() const { return m_display != nullptr; }
    // Waits for the server to have done what was asked of it, then takes the screenshot.
    std::optional<engine::Image> screenshot(std::uint64_t window, int w, int h);

private:
    Display* m_display { nullptr };
};

}
