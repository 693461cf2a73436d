#pragma once

// The screen kit: builders of themed items from the screen theme's roles (src/app/screen_theme.h): flat
// boxes, plates, the call-to-action button, plain buttons, labels, pictures, the home backdrop, and covering
// an area with a picture. `r` is the caller's screen unit in pixels. Static. Main thread.

#include "engine/draw/button.h"
#include "engine/draw/canvas_item.h"
#include "src/app/screen_theme.h"

#include <string>
#include <string_view>

namespace tavik::app {

class Kit {
public:
    static constexpr std::string_view BACKDROP = "home/background.jpg";

    // A flat, anti-aliased box: fill, an edge of `width` on every side, `radius` on every corner.
    static engine::StyleBox box(engine::Color fill, engine::Color edge, double width, double radius);
    // The corner radius rem("corner") × r, cut to whole pixels (within ±1e9, 0 when not finite).
    static int corner(ScreenTheme const& theme, double r);
    // Normal is `plain`; hover, pressed and hover-pressed are `hover`.
    static void style(engine::Button& button, engine::StyleBox const& plain, engine::StyleBox const& hover);
    // A plate: box(fill, edge, width, corner(r)) with the left margin `left` (and a right one of 1.6 × r when
    // `left` is above 0); hovered, the fill is "plate_hover".
    static void plate(engine::Button& button, ScreenTheme const& theme, engine::Color fill, engine::Color edge,
        double width, double r, double left);
    // The call-to-action box: "accent_play_bottom" blended 0.55 of the way to "accent_play_top", edged
    // "accent_play_edge" px("edge") wide, with the "accent_play_shadow" 0.6 × r under it, 0.3 × r down.
    static engine::StyleBox red(ScreenTheme const& theme, double r);
    // The call to action: red(r) with the left margin; hovered "accent_play_hover_top" blended 0.45 of the way
    // to "accent_play_hover_bottom"; disabled a plain plate without shadow.
    static void primary(engine::Button& button, ScreenTheme const& theme, double r, double left);
    // A button with the text in "ink" ("ink_dim" when disabled) and no focus look, added to `parent`.
    static engine::Button& button(engine::Node& parent, ScreenTheme const& theme, std::string text);
    // A label in the tint's colour, taking no pointer, added to `parent`.
    static engine::Label& label(engine::Node& parent, ScreenTheme const& theme, std::string text, std::string_view tint);
    // A picture named `name` of the packaged picture at `path` (none for an empty path), covering its box with its
    // aspect kept, taking no pointer, added to `parent`.
    static engine::Picture& picture(engine::Node& parent, std::string_view path, std::string name);
    // The home backdrop `Background` and the full-size `Veil` of "veil" over it, both under every other child
    // of `parent`; gives the picture.
    static engine::Picture& backdrop(engine::Node& parent, ScreenTheme const& theme);
    // Sizes and places the picture to cover a w × h area: scaled by the larger of w / width and h / height,
    // centred. Nothing when it has no picture.
    static void cover(engine::Picture& picture, double w, double h);
};

}
