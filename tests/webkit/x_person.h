#pragma once

// A person at the X server's keyboard and mouse, for the tests that play through the windows: the pointer moved,
// buttons and keys pressed and let go through the XTest extension, as the devices themselves would, so each
// event lands in whatever window lies under the pointer. Windows are found by their title and placed by where
// the server put them. Main thread.

#include <cstdint>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace tavik::test {

struct ScreenPoint {
    int x { 0 };
    int y { 0 };
};

class XPerson {
public:
    XPerson();
    ~XPerson();
    XPerson(XPerson const&) = delete;
    XPerson& operator=(XPerson const&) = delete;

    // Connected to the server of $DISPLAY and it has XTest.
    bool ready() const { return m_display != nullptr && m_xtest; }

    // The first viewable window with this title, searched from the root; nothing when none shows.
    std::optional<std::uint64_t> window_titled(std::string const& title) const;
    // Where the window's top-left corner lies on the screen.
    std::optional<ScreenPoint> origin(std::uint64_t window) const;

    void move_to(ScreenPoint at);
    // Button 1 is the left one.
    void button(int button, bool down);
    // Moves there, presses and lets go.
    void click(ScreenPoint at, int button = 1);
    // A key by its X name ("q", "space", "Escape", "Return", "Right").
    void key(std::string const& name, bool down);
    void tap(std::string const& name);

private:
    void flush();

    Display* m_display { nullptr };
    bool m_xtest { false };
};

}
