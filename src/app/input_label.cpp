/*
 * Shows the latest input events on screen as lines of JSON, one per event. record() turns an event
 * into a dictionary, adds it to a bounded list and marks the text as out of date. The text is
 * rebuilt at most once per REFRESH_US, either straight from record() or later from process(),
 * which picks up what arrived in between.
 */
#include "src/app/input_label.h"

#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/app/text_lines.h"

#include <cmath>
#include <memory>

namespace tavik::app {

namespace {

using Kind = engine::InputEvent::Kind;

std::int64_t pixel(double at)
{
    // llround() has no defined result for NaN or infinity, so those become 0.
    return std::isfinite(at) ? std::llround(at) : 0;
}

}

std::string_view InputLabel::class_of(Kind kind)
{
    switch (kind) {
    case Kind::MouseMotion:
        return "MouseMotion";
    case Kind::MouseButton:
        return "MouseButton";
    case Kind::MouseWheel:
        return "MouseWheel";
    case Kind::Touch:
        return "Touch";
    case Kind::TouchDrag:
        return "TouchDrag";
    case Kind::Key:
        return "Key";
    }
    return "Input";
}

InputLabel::InputLabel()
    : CanvasLayer(std::string(NAME), LAYER)
{
    auto label = std::make_unique<TextLines>("Label");
    label->set_position(AT);
    label->set_style(engine::TextStyle { .size = FONT_SIZE, .outline_size = OUTLINE });
    label->set_mouse_filter(engine::MouseFilter::Ignore);
    m_label = &add_child(std::move(label));
}

engine::Dict InputLabel::describe(engine::InputEvent const& event)
{
    engine::Dict d {
        { "class", class_of(event.kind) },
        { "device", event.emulated ? EMULATED_DEVICE : 0 },
        { "emulated", event.emulated },
    };
    switch (event.kind) {
    case Kind::MouseButton:
        d.set("button", event.button);
        d.set("pressed", event.pressed);
        break;
    case Kind::Touch:
        d.set("index", event.finger);
        d.set("pressed", event.pressed);
        break;
    case Kind::Key:
        d.set("key", event.key);
        d.set("pressed", event.pressed);
        // Keys, wheel and drags return early; only the kinds that break out of the switch get a
        // position.
        return d;
    case Kind::MouseMotion:
        break;
    case Kind::MouseWheel:
    case Kind::TouchDrag:
        return d;
    }
    d.set("x", pixel(event.position.x));
    d.set("y", pixel(event.position.y));
    return d;
}

void InputLabel::record(engine::InputEvent const& event)
{
    engine::Dict entry = describe(event);
    bool const motion = event.kind == Kind::MouseMotion;
    auto const* last = m_entries.empty() ? nullptr : m_entries[m_entries.size() - 1].if_dict();
    // A run of motions takes one entry, so moving the mouse does not push out the clicks. Motion,
    // motion, button, motion leaves three entries.
    if (motion && last && last->get("class").string_or() == class_of(Kind::MouseMotion)) {
        m_entries[m_entries.size() - 1] = std::move(entry);
    } else {
        m_entries.push_back(std::move(entry));
        // One entry is added per call, so removing the oldest one is enough to keep the bound.
        if (m_entries.size() > MOST)
            m_entries.erase(0);
    }
    m_pending = true;
    show_if_due();
}

void InputLabel::process(double)
{
    show_if_due();
}

std::int64_t InputLabel::now_us() const
{
    if (clock)
        return clock();
    return tree() ? tree()->clock().now_us() : engine::default_clock().now_us();
}

void InputLabel::show_if_due()
{
    if (!m_pending)
        return;
    std::int64_t const now = now_us();
    // Leaves m_pending set, so a later process() shows the entry even if no further event comes.
    // The first text is not delayed, as m_shown_us is still empty.
    if (m_shown_us && now - *m_shown_us < REFRESH_US)
        return;
    m_pending = false;
    m_shown_us = now;
    std::string text;
    for (auto const& e : m_entries) {
        if (!text.empty())
            text += '\n';
        text += engine::json::write(e, { .sort_keys = false });
    }
    m_label->set_text(text);
}

}
