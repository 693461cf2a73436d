#pragma once

// The screen theme: one look for the game's own screens (the loading screen, the reconnecting overlay, the
// scenes the app loads), told by roles in `theme.json` among the packaged resources rather than by colours
// and sizes in code. One node, `ScreenTheme` under the tree's root, reads the file when it is made and
// answers roles for the whole run; src/app/kit.h builds themed items from them.
//
// The file is one JSON object: "colors" (role -> "#rrggbb", "#rrggbbaa" or [r, g, b, a] with r, g, b 0..255
// and a 0..1), "rem" (role -> a size factor of the caller's screen unit), "px" (role -> whole pixels) and
// "font_bold" (the base name of `assets/fonts/<name>.ttf`); other objects are reached with section().
//
// Faults go to the error channel and never stop a screen: an unreadable file gives an empty theme, and a role
// that is missing answers magenta or 0 with a line naming it. Main thread.

#include "engine/draw/font.h"
#include "engine/draw/geometry.h"
#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SceneTree;
}

namespace tavik::app {

class ScreenTheme final : public engine::Node {
public:
    static constexpr std::string_view NAME = "ScreenTheme";
    static constexpr std::string_view PATH = "theme.json";
    static constexpr std::string_view FONT_DIR = "assets/fonts/";
    // What a colour that cannot be had looks like: loud, so it is seen.
    static constexpr engine::Color MAGENTA { 1.0, 0.0, 1.0, 1.0 };

    // Reads the theme at `path` (a packaged resource, or a plain file of that path).
    explicit ScreenTheme(std::string path = std::string(PATH));

    // The theme in the app's tree, or nullptr.
    static ScreenTheme* of(engine::SceneTree const& tree);

    // The JSON object of the file; an empty map, with the error "ScreenTheme: %s is missing or not a JSON
    // object", when it is missing or holds anything else.
    static engine::Dict read(std::string_view path);
    // The "section.role" texts of `wanted` whose section is no object in `d`, or lacks the role, in order.
    static std::vector<std::string> missing(engine::Dict const& d, std::vector<std::string> const& wanted);
    // A colour value of the file: a hexadecimal text ("#" optional; rgb, rgba, rrggbb, rrggbbaa) or an array of
    // four numbers; none for anything else.
    static std::optional<engine::Color> color_of(engine::Value const& value);

    // The role's colour under "colors"; magenta when missing or not a colour.
    engine::Color color(std::string_view role) const;
    // The role's number under "rem"; 0.0 when missing.
    double rem(std::string_view role) const;
    // The role's number under "px", cut to a whole number; 0 when missing.
    int px(std::string_view role) const;
    // That top-level object, or an empty map.
    engine::Dict section(std::string_view name) const;
    // The bold font, loaded at the first call; the empty font when the theme names none or its file is
    // missing. Later calls give the same.
    engine::Font const& font();

    engine::Dict const& data() const { return m_data; }
    // A theme read anew (live reload), in place of the one held; the bold font stays the one loaded.
    void adopt(engine::Dict data) { m_data = std::move(data); }
    std::string const& path() const { return m_path; }

private:
    engine::Value const* role(std::string_view section, std::string_view role) const;

    std::string m_path;
    engine::Dict m_data;
    std::optional<engine::Font> m_font;
};

}
