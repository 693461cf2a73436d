#include "src/packs/screen_look.h"

#include <string_view>
#include <utility>

namespace tavik::packs {

namespace {

using engine::Color;

constexpr std::pair<std::string_view, Color> COLORS[] = {
    { "ink", { 0.96, 0.94, 0.90, 1.0 } },
    { "ink_dim", { 0.73, 0.70, 0.65, 1.0 } },
    { "glow_edge", { 1.0, 0.82, 0.48, 1.0 } },
    { "outline", { 0.0, 0.0, 0.0, 0.55 } },
    { "plate", { 0.08, 0.09, 0.12, 0.9 } },
    { "plate_edge", { 1.0, 1.0, 1.0, 0.16 } },
    { "plate_hover", { 0.14, 0.15, 0.19, 0.94 } },
    { "scrim", { 0.02, 0.02, 0.04, 0.9 } },
    { "veil", { 0.0, 0.0, 0.0, 0.6 } },
    { "accent_play_top", { 0.95, 0.42, 0.25, 1.0 } },
    { "accent_play_bottom", { 0.75, 0.2, 0.12, 1.0 } },
    { "accent_play_edge", { 1.0, 0.7, 0.58, 1.0 } },
    { "accent_play_shadow", { 0.3, 0.05, 0.02, 0.6 } },
    { "accent_play_hover_top", { 1.0, 0.52, 0.33, 1.0 } },
    { "accent_play_hover_bottom", { 0.83, 0.26, 0.16, 1.0 } },
};

// Factors of the 16-pixel unit: "notice" is 0.8125 * 16 = 13 pixels, "dialog_title" 24.
constexpr std::pair<std::string_view, double> REMS[] = {
    { "body", 1.0 },
    { "notice", 0.8125 },
    { "button", 1.0 },
    { "corner", 0.5 },
    { "dialog_title", 1.5 },
    { "dialog_body", 1.0 },
};

// A table of its own, so "outline" can name both a colour and a width.
constexpr std::pair<std::string_view, int> PXS[] = {
    { "edge", 1 },
    { "outline", 2 },
};

constexpr std::string_view BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// T is deduced from the table and from `missing`, so their types must agree exactly: REMS needs
// 0.0, not 0. The first match wins.
template<typename T, std::size_t N>
T role_of(std::pair<std::string_view, T> const (&table)[N], std::string_view role, T missing)
{
    for (auto const& [name, value] : table) {
        if (name == role)
            return value;
    }
    return missing;
}

}

ScreenLook ScreenLook::plain()
{
    ScreenLook look;
    look.color = [](std::string_view role) { return role_of(COLORS, role, Color { 1.0, 0.0, 1.0, 1.0 }); };
    look.rem = [](std::string_view role) { return role_of(REMS, role, 0.0); };
    look.px = [](std::string_view role) { return role_of(PXS, role, 0); };
    look.font = [] {
        // Loaded on the first call of `font`, not in plain(), and shared by every look; after a
        // failed load the fallback font stays for the whole run.
        static engine::Font const bold = [] {
            auto loaded = engine::Font::load(BOLD_FONT);
            return loaded.ok() ? loaded.value() : engine::Font::fallback();
        }();
        return bold;
    };
    return look;
}

}
