#include "src/app/cursor.h"

namespace tavik::app {

std::string Cursor::word(engine::Dict const& state)
{
    if (state.get("ui").bool_or(false))
        return "ui";
    if (state.get("aim").bool_or(false)) {
        bool const carried = state.get("carried").whole().value_or(-1) >= 0;
        return state.get("aim_kind").string_or() == "target" && carried ? "target" : "aim";
    }
    std::string_view const unit = state.get("unit").string_or();
    if (unit == "self")
        return "self";
    if (unit == "ally")
        return "ally";
    if (unit == "enemy")
        return "attack";
    auto const* ground = state.get("ground").if_bool();
    if (!ground)
        return "default";
    return *ground ? "move" : "blocked";
}

std::unique_ptr<engine::CanvasLayer> Cursor::layer()
{
    auto made = std::make_unique<engine::CanvasLayer>(std::string(LAYER_NAME), LAYER);
    auto& picture = made->add_child(std::make_unique<engine::Picture>("Picture"));
    picture.set_visible(false);
    picture.set_mouse_filter(engine::MouseFilter::Ignore);
    picture.set_fit(engine::Picture::Fit::Stretch);
    return made;
}

void Cursor::apply(std::string_view word)
{
    word_now = std::string(word);
}

void Cursor::hear(engine::InputEvent const& event)
{
    if (event.kind == engine::InputEvent::Kind::MouseMotion && !event.emulated) {
        awake = true;
        m_resting = false;
        follow(event.position);
    } else if (event.kind == engine::InputEvent::Kind::Touch) {
        m_resting = true;
    }
}

}
