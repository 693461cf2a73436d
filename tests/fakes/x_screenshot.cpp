/*
 * Reads a window's pixels through Xlib and turns them into an opaque RGBA image. XServer owns the
 * connection and installs the error handler, then leaves the reading to x_screenshot().
 */
#include "tests/fakes/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavik::test {

namespace {

int ignore_x_errors(Display*, XErrorEvent*)
{
    // A window not yet mapped refuses to be read; the next try reads it.
    return 0;
}

}

void ignore_unmapped_windows()
{
    // The handler holds for the whole process. Xlib's default one would end the program on the
    // first refused read.
    XSetErrorHandler(ignore_x_errors);
}

std::optional<engine::Image> x_screenshot(Display* x, std::uint64_t window, int w, int h)
{
    XImage* shot = XGetImage(x, static_cast<Window>(window), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!shot)
        return std::nullopt;
    engine::Image image(w, h);
    // Scales one colour field to 0..255. Mask 0xF800 gives shift 11 and mask 31, so a field of 16
    // becomes 16 * 255 / 31 = 131; a zero mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < h; ++y) {
        for (int x_ = 0; x_ < w; ++x_) {
            unsigned long p = XGetPixel(shot, x_, y);
            std::uint8_t* out = image.at(x_, y);
            out[0] = channel(p, shot->red_mask);
            out[1] = channel(p, shot->green_mask);
            out[2] = channel(p, shot->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(shot);
    return image;
}

XServer::XServer()
    : m_display(XOpenDisplay(nullptr))
{
    ignore_unmapped_windows();
}

XServer::~XServer()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<engine::Image> XServer::screenshot(std::uint64_t window, int w, int h)
{
    if (!m_display)
        return std::nullopt;
    XSync(m_display, False);
    return x_screenshot(m_display, window, w, h);
}

}
