#pragma once

// The loading screen's drawing: a canvas layer that shows what the screen is given, in one of three layouts.
// - full: the cover (the boot splash's ground and picture over the whole screen, darkened towards the bottom by
//   two scrims) with the panel low in the middle, unframed;
// - strip: no cover; the panel is a framed plate at the lower left that grows upward, so what lies beneath
//   stays visible;
// - window: the cover with a wider unframed panel low in the middle.
// The panel holds, top to bottom: the title; the message (wrapping) with the byte text at its right; the steps;
// the note; the progress bar; and a right-aligned row of buttons made by the screen kit (src/app/kit.h). Every
// colour and size comes from the screen theme by role, sized from a screen unit of 16 pixels. Main thread only.

#include "engine/draw/button.h"
#include "engine/draw/canvas_item.h"
#include "engine/draw/texture.h"
#include "engine/scene/signal.h"
#include "src/app/screen_theme.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::packs {

struct LoadingLook {
    enum class Layout { Full, Strip, Window };
    struct Button {
        std::string name;
        std::string label;
        // The screen kit's primary style, else its plate style.
        bool primary { true };
    };

    Layout layout { Layout::Full };
    std::string title;
    std::string message;
    std::string bytes;
    std::string steps;
    std::string note;
    bool bar { false };
    // 0 to 1.
    double fill { 0.0 };
    std::vector<Button> buttons;
};

class LoadingView final : public engine::CanvasLayer {
public:
    static constexpr std::string_view NAME = "Screen";
    static constexpr double UNIT = 16.0;

    // The theme must outlive the view.
    LoadingView(app::ScreenTheme& theme, int layer);

    // Called with a button's name when it is pressed.
    std::function<void(std::string_view name)> pressed;

    void show(LoadingLook look);
    LoadingLook const& shown() const { return m_look; }
    // The cover's picture (none when empty) and ground colour.
    void set_art(engine::Texture art) { m_art = std::move(art); }
    void set_ground(engine::Color ground) { m_ground = ground; }
    // Where the panel was last laid out, in screen pixels.
    engine::Rect panel_rect() const { return m_panel; }
    // The button of that name, or nullptr when none shows.
    engine::Button* button(std::string_view name) const;

private:
    void paint_cover(engine::Canvas& canvas, engine::Vec2 size) const;
    void paint_panel(engine::Canvas& canvas, engine::Vec2 size);

    app::ScreenTheme& m_theme;
    LoadingLook m_look;
    engine::Texture m_art;
    engine::Color m_ground { engine::colors::BLACK };
    engine::CanvasItem* m_cover { nullptr };
    engine::CanvasItem* m_panel_item { nullptr };
    std::vector<engine::Button*> m_buttons;
    std::vector<engine::Connection> m_presses;
    engine::Rect m_panel;
};

}
