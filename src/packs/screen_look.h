#pragma once

// The screen theme the loading screen wears: colour roles, size roles (rem, a factor of the 16-pixel screen
// unit), pixel widths and the bold font. plain() holds the theme's roles until the app hands its screen theme
// over; every colour and size of the screen is asked for here by role.

#include "engine/draw/font.h"
#include "engine/draw/geometry.h"

#include <functional>
#include <string_view>

namespace tavik::packs {

struct ScreenLook {
    std::function<engine::Color(std::string_view role)> color;
    std::function<double(std::string_view role)> rem;
    std::function<int(std::string_view role)> px;
    std::function<engine::Font()> font;

    static ScreenLook plain();
};

}
