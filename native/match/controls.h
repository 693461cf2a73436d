#pragma once

// The match stand-in's controls: the window's input that no item took (the renderer's unhandled input),
// turned into the core's input calls (native/match_input.h) on the node named `Core` under the root.
//
// - A click on the ground (left or right button) orders a move there; on a unit it orders at that unit, which
//   the core makes an attack when the unit is a foe: press("order", ground, unit or -1). Off the map a click
//   orders nothing.
// - Q, W, E, R: the slot goes down when the key does and up when it is let go, at the ground under the pointer;
//   while it is held the pointer aims it (aim_along, the pointer's offset from the player's hero).
// - Space holds the attack on (attack(true), then attack(false)); while it is held the pointer aims it
//   (attack_aim).
// - The arrow keys push the stick (a direction of length STICK_LENGTH; letting go of the last one lets go).
// - 1 to 6 take that choice of the open choice arc (choose), as its buttons on the HUD do.
// - Escape opens and closes the leave menu; while it is open, and once the match has ended, the match takes no
//   orders. Return presses the end panel's "Davam".
// Nothing is done off the match screen. Main thread.

#include "engine/draw/input.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "native/match_input.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace native::match {

class Hud;
class TopDown;

class Controls final : public engine::Node {
public:
    static constexpr std::string_view NAME = "controls";
    static constexpr std::string_view MENU_KEY = "Escape";
    static constexpr std::string_view ATTACK_KEY = "Space";
    static constexpr std::string_view DAVAM_KEY = "Return";
    static constexpr std::int64_t STICK_LENGTH = 100000;

    Controls(TopDown const& view, Hud& hud);

    // The calls; the node InputCalls::NODE under the root when unset.
    InputCalls* calls { nullptr };

    // One event that no item took.
    void hear(engine::InputEvent const& event);

    // What the HUD's buttons ask for.
    // The leave menu's leave: the core walks out of the match.
    void leave();
    void take_choice(std::string const& word);
    // A "+" over a slot: the slot takes its next rank.
    void rank_up(std::string const& slot);
    // The end panel's "Davam": the page's result hold ends (the node of group "shell_host"); without a page the
    // core walks out of the match.
    void davam();

    // The slot key held down now, or empty.
    std::string const& held_slot() const { return m_held_slot; }

protected:
    void enter_tree() override;
    void process(double delta) override;

private:
    InputCalls* the_calls() const;
    // On the match screen, neither ended nor behind the menu.
    bool playing() const;
    void listen();
    void key(engine::InputEvent const& event);
    void slot_key(std::string const& word, bool down);
    void arrow(std::string const& name, bool down);
    void choice_key(std::size_t index);
    // The pointer's ground on the map, and the unit under it (-1 for none).
    Point ground() const;
    std::int64_t under() const;
    // The pointer's offset from the player's hero on the map, as the aims take it.
    std::pair<std::int64_t, std::int64_t> aimed() const;
    void let_go();

    TopDown const& m_view;
    Hud& m_hud;
    engine::Connection m_input;
    engine::Vec2 m_pointer { -1.0, -1.0 };
    std::string m_held_slot;
    bool m_attacking { false };
    std::set<std::string, std::less<>> m_arrows;
    std::pair<std::int64_t, std::int64_t> m_stick { 0, 0 };
};

}
