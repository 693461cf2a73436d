/*
 * Plays synthetic mouse and key input into an X server and finds windows by their title. One
 * connection, opened by the constructor and closed by the destructor, serves all the calls. The
 * lookups give nothing without it, but the input methods use it unchecked, so ready() must hold
 * before they are called. click and tap are made of the single steps, and each event sent is
 * synced before the next.
 */
#include "tests/webkit/x_person.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace tavik::test {

namespace {

// Returning takes the place of Xlib's default handler, which would end the process.
int pass_over_x_errors(Display*, XErrorEvent*)
{
    // A window that went between the listing and the question answers nothing.
    return 0;
}

bool viewable(Display* x, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::optional<Window> find(Display* x, Window under, std::string const& title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, under, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::vector<Window> const listed(children, children + count);
    // Copied and freed at once, so the early returns and the recursion below have nothing to
    // release.
    if (children)
        XFree(children);
    // The topmost first: the server lists children bottom to top.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        char* name = nullptr;
        bool const named = XFetchName(x, *it, &name) != 0 && name && title == name;
        if (name)
            XFree(name);
        if (named && viewable(x, *it))
            return *it;
        // A window with the right title that is not viewable still has its children searched.
        if (auto found = find(x, *it, title))
            return found;
    }
    return std::nullopt;
}

}

XPerson::XPerson()
    : m_display(XOpenDisplay(nullptr))
{
    // The handler holds for the whole process, not for this connection alone.
    XSetErrorHandler(pass_over_x_errors);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    m_xtest = m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

XPerson::~XPerson()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<std::uint64_t> XPerson::window_titled(std::string const& title) const
{
    if (!m_display)
        return std::nullopt;
    auto found = find(m_display, DefaultRootWindow(m_display), title);
    return found ? std::optional<std::uint64_t>(*found) : std::nullopt;
}

std::optional<ScreenPoint> XPerson::origin(std::uint64_t window) const
{
    if (!m_display)
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(
            m_display, static_cast<Window>(window), DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenPoint { x, y };
}

void XPerson::move_to(ScreenPoint at)
{
    XTestFakeMotionEvent(m_display, -1, at.x, at.y, CurrentTime);
    flush();
}

void XPerson::button(int button, bool down)
{
    XTestFakeButtonEvent(m_display, static_cast<unsigned int>(button), down ? True : False, CurrentTime);
    flush();
}

void XPerson::click(ScreenPoint at, int which)
{
    move_to(at);
    button(which, true);
    button(which, false);
}

void XPerson::key(std::string const& name, bool down)
{
    KeySym const sym = XStringToKeysym(name.c_str());
    KeyCode const code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
    // An unknown name, or a key the keyboard lacks, sends nothing.
    if (code == 0)
        return;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    flush();
}

void XPerson::tap(std::string const& name)
{
    key(name, true);
    key(name, false);
}

void XPerson::flush()
{
    // Waits until the server has handled the request; False leaves queued events in place.
    XSync(m_display, False);
}

}
