#pragma once

// The match stand-in's HUD (group "hud", a canvas layer over the top-down view): what a player needs to play,
// drawn from the last match frame it saw:
// - top left, the heroes: each in its team's colour with its player's name and its health, the player's own
//   ringed white and marked as theirs;
// - bottom centre, the player's health over the four ability slots, each with its key, its ability, its rank
//   and, while it cools, the share of the cooldown left and the seconds to go; over a slot that can take a
//   rank, a "+" button that ranks it up;
// - above them, while a choice arc is open, one button per choice (keys 1 to 6);
// - the leave menu (Escape, or a moment's staging through the leave button), with its two rows;
// - once the match has ended, the end panel: won, lost or drawn, and its "Davam".
// Its buttons take the pointer; what they ask for goes to the HUD's callables, which the stand-in hands on to
// its controls (controls.h).
//
// It also keeps what a moment's staging asked of it, in order, for the dumps and tests. Main thread.

#include "engine/draw/button.h"
#include "engine/draw/canvas_item.h"
#include "engine/value/value.h"
#include "native/match_scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::contract {
class Frame;
}

namespace native::match {

// What the HUD shows of one frame, read through the client contract's views; what the frame lacks reads as its
// zero.
struct HudPicture {
    struct Hero {
        std::int64_t team { 0 };
        std::string name;
        std::string character;
        std::int64_t health { 0 };
        std::int64_t max_health { 0 };
        bool alive { false };
        bool mine { false };
    };
    struct Slot {
        std::string slot;
        std::string name;
        std::string state;
        std::int64_t rank { 0 };
        std::int64_t max_rank { 0 };
        // Seconds left of the cooldown, and that share of the whole; 0 when ready.
        double cooling_s { 0.0 };
        double cooling_share { 0.0 };
        // It can take a rank now.
        bool rankable { false };
        // Learned (rank 1 or more).
        bool learned() const { return rank > 0; }
    };
    enum class Result { Playing, Won, Lost, Drawn };

    // The heroes (units with a player, owner above 0), in the frame's order.
    std::vector<Hero> heroes;
    std::vector<Slot> slots;
    // The open choice arc's choice words, in order; empty when no arc is open.
    std::vector<std::string> choices;
    Result result { Result::Playing };

    static HudPicture of(engine::Dict const& frame);
    static HudPicture of(tavik::contract::Frame const& frame);
    Hero const* mine() const;
};

// The HUD's controls that a moment's staging presses: the leave button with its menu, and the shop's tabs.
class HudRegion final : public engine::Node, public MatchRegion {
public:
    static constexpr std::string_view LEAVE = "LeaveButton";
    static constexpr std::string_view SHOP = "Shop";

    explicit HudRegion(std::string_view name);
    bool toggle_menu() override;
    bool try_row(std::string const& row) override;
    bool press_tab(std::string const& tab) override;

    bool menu_open() const { return m_menu_open; }
    void close_menu() { m_menu_open = false; }
    std::vector<std::string> const& tried() const { return m_tried; }
    std::string const& tab() const { return m_tab; }

private:
    bool m_menu_open { false };
    std::vector<std::string> m_tried;
    std::string m_tab;
};

class Hud final : public MatchHud, public native::MatchHudGlow {
public:
    // Its buttons, by name.
    static constexpr std::string_view LEAVE_ROW = "Leave";
    static constexpr std::string_view STAY_ROW = "Stay";
    static constexpr std::string_view DAVAM = "Davam";
    // "Choice1" to "Choice6".
    static constexpr std::string_view CHOICE = "Choice";
    static constexpr std::size_t MOST_CHOICES = 6;
    // "RankQ" to "RankR": over a slot that can take a rank.
    static constexpr std::string_view RANK = "Rank";
    static constexpr std::size_t SLOTS = 4;

    // Texts, translation keys.
    static constexpr std::string_view WON_KEY = "MATCH_WON";
    static constexpr std::string_view LOST_KEY = "MATCH_LOST";
    static constexpr std::string_view DRAWN_KEY = "MATCH_DRAWN";
    static constexpr std::string_view DAVAM_KEY = "MATCH_DAVAM";
    static constexpr std::string_view LEAVE_KEY = "MATCH_LEAVE";
    static constexpr std::string_view STAY_KEY = "MATCH_STAY";
    static constexpr std::string_view YOU_KEY = "MATCH_YOU";
    static constexpr std::string_view KEYS_KEY = "MATCH_KEYS";

    Hud();
    bool fingers_only() const override { return false; }
    bool shows_end_panel() const override { return m_picture.result != HudPicture::Result::Playing; }
    engine::Value plate_glow() const override { return engine::Value(); }
    engine::Node* region(std::string_view name) const override;
    void want(std::string const& word, engine::Value const& value) override;
    engine::Rect tip_rect(engine::Dict const& subject) const override;
    void show_tip(engine::Dict const& subject, engine::Rect rect) override;

    // Takes the frame to show; off the match screen the HUD hides.
    void see(engine::Dict const& frame);
    // The same, through a view of the frame the caller reads too.
    void see(tavik::contract::Frame const& frame);
    HudPicture const& picture() const { return m_picture; }

    bool menu_open() const { return m_leave->menu_open(); }
    void toggle_menu();
    void close_menu() { m_leave->close_menu(); }
    // The button of that name, or nullptr.
    engine::Button* button(std::string_view name) const;
    // Where the button lies on the canvas (the HUD may be drawn smaller than its own size).
    engine::Rect on_canvas(engine::Button const& button) const;
    // Lays the HUD out for a canvas of that size: where its buttons go, and how much smaller than its own size
    // it is drawn on a small canvas.
    void lay_out(engine::Vec2 canvas);

    // What its buttons ask for; an empty one does nothing.
    std::function<void()> on_leave;
    std::function<void(std::string const& word)> on_choice;
    std::function<void(std::string const& slot)> on_rank_up;
    std::function<void()> on_davam;

    // One text per ask: the word, or "word=<value as JSON>"; a tip as "tip=<subject as JSON>".
    std::vector<std::string> const& staged() const { return m_staged; }

private:
    engine::Button& add_button(std::string_view name, std::string_view key);
    void show_buttons();

    HudRegion* m_leave;
    HudPicture m_picture;
    std::vector<std::string> m_staged;
    std::array<engine::Button*, MOST_CHOICES> m_choices {};
    std::array<engine::Button*, SLOTS> m_ranks {};
    // The HUD's items, under one transform that fits the HUD to the canvas.
    engine::CanvasItem* m_scaled;
    std::vector<engine::Connection> m_presses;
};

// The HUD's drawing, in canvas pixels, from the picture; the buttons draw themselves.
void draw_hud(engine::Canvas& canvas, HudPicture const& picture, engine::Vec2 size, bool menu_open);

}
