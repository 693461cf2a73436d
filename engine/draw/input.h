#pragma once

// Input events from the window: mouse, touch and keys. Positions are window pixels, the canvas's own. Beside
// them, what became of the window and the app (AppEvent).

#include "engine/draw/geometry.h"

#include <string>

namespace engine {

struct InputEvent {
    enum class Kind {
        MouseMotion,
        MouseButton,
        MouseWheel,
        // A finger down or up.
        Touch,
        // A finger moving.
        TouchDrag,
        Key,
    };

    Kind kind { Kind::MouseMotion };
    Vec2 position;
    // Motion and drag: the move since the last event; wheel: the turn (x across, y away from the user).
    Vec2 relative;
    // Mouse buttons 1 (left), 2 (middle), 3 (right) and on.
    int button { 0 };
    // Button, touch or key: down (true) or up.
    bool pressed { false };
    // Touch: which finger, from 0.
    int finger { 0 };
    // Key: the key's name as the system gives it ("A", "Escape", "Space", "Left").
    std::string key;
    bool repeat { false };
    // Made by the system from another kind: a mouse event from a touch, or a touch from the mouse.
    bool emulated { false };

    // Mouse and touch events, which land on whatever lies under them.
    bool is_pointer() const { return kind != Kind::Key; }
};

// The window took or lost the keyboard's focus, or the app was paused (on a desktop: its window minimised;
// on a phone: sent to the background) or resumed.
enum class AppEvent { FocusGained, FocusLost, Paused, Resumed };

}
