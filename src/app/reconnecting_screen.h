#pragma once

// The reconnecting overlay as far as the main scene needs it: the last of its screens, named `Reconnecting`,
// a layer at 110 that shows only while the frame's screen is "match" and the frame carries a non-empty
// `reconnecting` record. The server link's own overlay, with its texts and veil, takes this place when it is
// built (MainScene::Setup::reconnecting makes it).

#include "engine/draw/canvas_item.h"
#include "native/match_scene.h"

#include <string_view>

namespace tavik::app {

class ReconnectingScreen final : public engine::CanvasLayer, public native::Screen {
public:
    static constexpr std::string_view NAME = "Reconnecting";
    static constexpr int LAYER = 110;

    ReconnectingScreen()
        : CanvasLayer(std::string(NAME), LAYER)
    {
        set_visible(false);
    }

    // Shows for a match frame with a reconnecting record; an empty frame hides it.
    static bool shows(engine::Dict const& frame)
    {
        auto const* record = frame.get("reconnecting").if_dict();
        return native::shows_match(frame) && record && !record->empty();
    }

    void show_frame(engine::Dict const& frame, double) override { set_visible(shows(frame)); }
    bool visible() const override { return CanvasLayer::visible(); }
};

}
