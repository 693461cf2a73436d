#pragma once

// The cursor: on devices with a mouse, a picture that says what a click would do. The main scene owns one,
// sets it up at start, hands it every input event and, every frame, the word for what is under the mouse.
//
// Pictures are `<dir>/<word>.png` among the packaged resources (a plain file of that path is taken too), with
// hotspots from `<dir>/cursors.json` ({"<word>": {"hotspot": [x, y]}} in the picture's own pixels). Drawn
// mode shows the picture on its own layer at 128, BASE × scale pixels wide; system mode hands it to the
// operating system as its arrow. Asleep until a real mouse moves: nothing is applied until then.
//
// Each frame costs a word and a map lookup: a picture reaches the setter only when the path changes.
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/draw/geometry.h"
#include "engine/draw/image.h"
#include "engine/draw/input.h"
#include "engine/draw/texture.h"
#include "engine/value/value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Renderer;
}

namespace tavik::app {

class Cursor {
public:
    static constexpr std::string_view DIR = "cursors";
    static constexpr std::string_view HOTSPOTS = "cursors.json";
    static constexpr double BASE = 48.0;
    static constexpr double SCALE = 1.5;
    // A scale from outside is held to this range: a picture of millions of pixels a side is nobody's cursor.
    static constexpr double LEAST_SCALE = 0.25;
    static constexpr double MOST_SCALE = 8.0;
    static constexpr std::string_view LAYER_NAME = "Cursor";
    static constexpr int LAYER = 128;

    // A loaded picture: its pixels (for the system cursor) and its texture (for drawing).
    struct Picture {
        engine::Image image;
        engine::Texture texture;
    };
    // Where a chosen picture goes: nullptr for none, with the hotspot in the picture's own pixels.
    using Setter = std::function<void(Picture const* picture, engine::Vec2 hotspot)>;

    Cursor();

    std::string dir { DIR };
    // The drawn picture is BASE × scale pixels wide.
    double scale { SCALE };
    Setter setter;
    std::string word_now { "default" };
    // A real mouse has moved since start.
    bool awake { false };
    engine::Vec2 at { -1.0, -1.0 };
    // The window's mouse and arrow; nullptr leaves them alone.
    engine::Renderer* renderer { nullptr };

    // The word for a cursor state map: "ui", "target", "aim", "self", "ally", "attack", "default", "move" or
    // "blocked".
    static std::string word(engine::Dict const& state);
    // A page query's scale: a number above 0 held to LEAST_SCALE..MOST_SCALE; none for anything else.
    static std::optional<double> scale_of(std::string_view text);

    // The first of `<dir>/<word>.png` and `<dir>/default.png` that exists, or empty; cached per word.
    std::string const& resolve(std::string_view word);
    // Applies the word: the setter hears of it only when its picture's path is not the one applied last.
    void apply(std::string_view word);
    // The drawn mode's layer, named `Cursor`, at 128, holding the hidden picture node (`sprite`).
    std::unique_ptr<engine::CanvasLayer> layer();
    // The setter of system mode: the system's arrow becomes the picture (nothing gives the arrow back).
    void os(Picture const* picture, engine::Vec2 hotspot);
    // The setter of drawn mode (the default).
    void draw(Picture const* picture, engine::Vec2 hotspot);
    // The picture's top-left corner goes to the position minus the scaled hotspot.
    void follow(engine::Vec2 position);
    // Resolves every word and loads its picture ahead of use.
    void warm();
    // Hides the drawn picture.
    void rest();
    // A mouse motion not emulated from a touch wakes the cursor and moves it; a touch hides the picture.
    void hear(engine::InputEvent const& event);

    engine::Picture* sprite() const { return m_sprite; }
    bool drawn_mode() const { return m_sprite != nullptr; }
    // The picture file last handed to the setter; none before the first apply.
    std::optional<std::string> const& applied_path() const { return m_path; }
    // The hotspot of a picture's base name; (0, 0) without one.
    engine::Vec2 hotspot(std::string_view name);
    // The picture of a path, loaded once; nullptr when it cannot be read.
    Picture const* picture(std::string const& path);

private:
    void mouse_visible(bool visible);

    engine::Picture* m_sprite { nullptr };
    std::optional<std::string> m_path;
    engine::Vec2 m_hotspot;
    std::map<std::string, std::string, std::less<>> m_resolved;
    std::map<std::string, std::optional<Picture>, std::less<>> m_pictures;
    std::optional<engine::Dict> m_hotspots;
};

}
