/*
 * Moves a number linearly from m_from to m_to, handing each frame's value to a callback until
 * progress() reaches 1, when the tween applies m_to, queues itself for freeing and emits finished.
 */
#include "engine/draw/tween.h"

#include "engine/draw/canvas_item.h"

#include <algorithm>
#include <memory>

namespace engine {

Tween::Tween(std::string name, Apply apply, double from, double to, double seconds)
    : Node(std::move(name))
    , m_apply(std::move(apply))
    , m_from(from)
    , m_to(to)
    , m_seconds(seconds)
{
}

Tween& Tween::fade(CanvasItem& item, double to, double seconds)
{
    // The callback keeps this bare pointer, so the item must outlive the tween, its child.
    CanvasItem* target = &item;
    auto tween = std::make_unique<Tween>(
        "Fade", [target](double alpha) { target->set_alpha(alpha); }, item.alpha(), to, seconds);
    return item.add_child(std::move(tween));
}

double Tween::progress() const
{
    if (m_done || m_seconds <= 0.0)
        return m_done ? 1.0 : 0.0;
    return std::clamp(m_elapsed / m_seconds, 0.0, 1.0);
}

void Tween::process(double delta)
{
    if (m_done)
        return;
    // The first frame's delta is not counted: 0 to 10 over 2 seconds with deltas of 0.5 gives 0,
    // 2.5, 5, 7.5, 10.
    if (m_started)
        m_elapsed += std::max(0.0, delta);
    m_started = true;
    double p = progress();
    if (m_seconds <= 0.0 || p >= 1.0) {
        m_done = true;
        if (m_apply)
            m_apply(m_to);
        queue_free();
        finished.emit();
        return;
    }
    if (m_apply)
        m_apply(m_from + (m_to - m_from) * p);
}

}
