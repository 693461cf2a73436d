#pragma once

// The reconnecting overlay: while the link is down during a match, the core holds the match for the player and
// its frame carries a `reconnecting` record with the seconds left. The overlay dims the game, keeps every
// pointer event from reaching it, and shows a title and the seconds left. The app adds it to the main scene
// as a child named "Reconnecting", the last of its screens, and routes every frame to show_frame().
//
// The tree under the layer: the veil (fills the screen and stops every pointer event; its opacity is the
// fade), and under it the plain dressing: a dim rectangle and a box with the two centred labels. A dressing of
// the caller's (dress) can replace the plain one. Main thread only.

#include "engine/draw/canvas_item.h"
#include "engine/draw/font.h"
#include "engine/value/value.h"
#include "native/match_scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavik::net {

// The screen theme the plain dressing wears: colour roles, size roles (rem, a factor of 16 pixels) and the bold
// font. The app hands over its screen theme's answers; a member left empty answers as a missing role does
// (magenta, 0, no font).
struct ThemePort {
    std::function<engine::Color(std::string_view role)> color;
    std::function<double(std::string_view role)> rem;
    std::function<engine::Font()> font;
};

// A dressing that replaces the plain one: it builds itself under the veil and gives its two labels.
class Dressing {
public:
    struct Lines {
        engine::Label* title { nullptr };
        engine::Label* left { nullptr };
    };

    virtual ~Dressing() = default;
    // Builds itself under the veil.
    virtual void wear(engine::CanvasItem& veil) = 0;
    // Its two labels: the title, then the seconds line. They must live as long as the dressing is worn.
    virtual Lines lines() = 0;
    // Removes itself from under the veil.
    virtual void take_off() = 0;
    // The texts changed.
    virtual void relay() = 0;
    // Once a visible frame: the seconds shown so far in this spell and the wall clock.
    virtual void breathe(double seconds, double wall_ms) = 0;
};

class Reconnecting final : public engine::CanvasLayer, public native::Screen {
public:
    static constexpr std::string_view NAME = "Reconnecting";
    static constexpr std::string_view GROUP = "reconnecting";
    static constexpr int LAYER = 110;
    static constexpr double FADE_S = 0.18;
    static constexpr std::string_view TITLE_KEY = "RECONNECTING";
    // A plural message holding one number placeholder.
    static constexpr std::string_view LEFT_KEY = "RECONNECTING_LEFT";

    explicit Reconnecting(ThemePort theme);
    ~Reconnecting() override;

    // Shows the overlay for this frame exactly when its screen is "match" and it carries a non-empty
    // `reconnecting` record; hides it otherwise.
    void show_frame(engine::Dict const& frame, double wall_ms) override;
    bool visible() const override { return CanvasLayer::visible(); }
    // The translated title, and the translated seconds line for a whole number of seconds.
    static std::string line();
    static std::string left(std::int64_t seconds);
    // Replaces the dressing (the plain one the first time); the next visible frame starts a new spell.
    void dress(std::unique_ptr<Dressing> dressing);

    engine::CanvasItem& veil() { return *m_veil; }
    engine::Label& title_label() { return *m_title; }
    engine::Label& left_label() { return *m_left; }
    // The veil's opacity: 0 at the first visible frame of a spell, 1 from FADE_S on.
    double opacity() const { return m_veil->alpha(); }
    // When the current spell began, in wall milliseconds; -1 while hidden.
    double first_shown_ms() const { return m_first_shown_ms; }

private:
    ThemePort m_theme;
    engine::CanvasItem* m_veil { nullptr };
    // The plain dressing, until dress() frees it.
    engine::CanvasItem* m_dim { nullptr };
    engine::CanvasItem* m_box { nullptr };
    engine::Label* m_title { nullptr };
    engine::Label* m_left { nullptr };
    std::unique_ptr<Dressing> m_dressing;
    double m_first_shown_ms { -1.0 };
};

}
