#pragma once

// The cursor: on devices with a mouse, a picture that says what a click would do. The main scene owns one,
// sets it up at start, hands it every input event and, every frame, the word for what is under the mouse.
//
// This holds the words, waking and following the mouse, the applied word and the set-up's two modes; the
// pictures and their hotspots come with the cursor issue (the setter then gets them).
//
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/draw/geometry.h"
#include "engine/draw/input.h"
#include "engine/value/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavik::app {

class Cursor {
public:
    static constexpr std::string_view DIR = "cursors";
    static constexpr double BASE = 48.0;
    static constexpr double SCALE = 1.5;
    static constexpr std::string_view LAYER_NAME = "Cursor";
    static constexpr int LAYER = 128;

    enum class Mode { Drawn, System };

    double scale { SCALE };
    Mode mode { Mode::Drawn };
    std::string word_now { "default" };
    // A real mouse has moved since start.
    bool awake { false };
    engine::Vec2 at { -1.0, -1.0 };

    // The word for a cursor state map: "ui", "target", "aim", "self", "ally", "attack", "default", "move" or
    // "blocked".
    static std::string word(engine::Dict const& state);

    // The drawn mode's layer, named `Cursor`, at 128.
    std::unique_ptr<engine::CanvasLayer> layer();
    void apply(std::string_view word);
    void follow(engine::Vec2 position) { at = position; }
    // A mouse motion not emulated from a touch wakes the cursor and moves it.
    void hear(engine::InputEvent const& event);
    void rest() { m_resting = true; }
    bool resting() const { return m_resting; }

private:
    bool m_resting { false };
};

}
