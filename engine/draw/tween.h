#pragma once

// Tweens: a number moved from one value to another over a time, by the frame's delta, linearly. A tween is a
// node: it runs while it is in the tree (under the node it changes, normally), and frees itself at the end.

#include "engine/scene/node.h"
#include "engine/scene/signal.h"

#include <functional>
#include <string>

namespace engine {

class CanvasItem;

class Tween : public Node {
public:
    using Apply = std::function<void(double value)>;

    // `apply` gets `from` at the tween's first frame, then each frame's value, and `to` last. A time of 0 or
    // less ends it at its first frame.
    Tween(std::string name, Apply apply, double from, double to, double seconds);

    // Fades the item's alpha from what it is now to `to` over `seconds`, through a tween added as the item's
    // child; the reference holds until the tween ends.
    static Tween& fade(CanvasItem& item, double to, double seconds);

    // 0 to 1 of the time passed.
    double progress() const;
    bool done() const { return m_done; }

    // Emitted once, at the end, after the last value was applied; the tween is freed at the end of that frame.
    Signal<> finished;

protected:
    void process(double delta) override;

private:
    Apply m_apply;
    double m_from;
    double m_to;
    double m_seconds;
    double m_elapsed { 0.0 };
    bool m_started { false };
    bool m_done { false };
};

}
