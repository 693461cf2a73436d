#pragma once

// The interface sounds: the words that name them, a button's own word, and the two calls that ask the match
// scene's sound player (every node of group "sound", native/match_scene.h) to play them. Which stream and bus
// a word plays on is the sound player's.
//
// Static. Main thread.

#include "engine/draw/button.h"
#include "engine/scene/node.h"

#include <string>
#include <string_view>

namespace tavik::app {

class UiSound {
public:
    static constexpr std::string_view CLICK = "ui_click";
    static constexpr std::string_view HOVER = "ui_hover";
    static constexpr std::string_view TOGGLE = "ui_toggle";
    static constexpr std::string_view PLAY = "ui_play";
    static constexpr std::string_view MATCH_FOUND = "ui_match_found";
    static constexpr std::string_view HERO_PICK = "ui_hero_pick";
    static constexpr std::string_view HERO_LOCK = "ui_hero_lock";
    static constexpr std::string_view VICTORY = "ui_victory";
    static constexpr std::string_view DEFEAT = "ui_defeat";
    static constexpr std::string_view SHOP_OPEN = "ui_shop_open";
    static constexpr std::string_view SHOP_CLOSE = "ui_shop_close";
    static constexpr std::string_view SHOP_TAB = "ui_shop_tab";
    static constexpr std::string_view SHOP_PICK = "ui_shop_pick";
    static constexpr std::string_view SHOP_BUY = "ui_shop_buy";
    static constexpr std::string_view SHOP_BUILD = "ui_shop_build";
    static constexpr std::string_view SHOP_REFUSED = "ui_shop_refused";
    static constexpr std::string_view SHOP_SELL = "ui_shop_sell";
    static constexpr std::string_view SHOP_TOOLTIP = "ui_shop_tooltip";
    static constexpr std::string_view SKILL_UP = "ui_skill_up";
    static constexpr std::string_view NOT_READY = "ui_not_ready";
    static constexpr std::string_view GOLD_GAIN = "ui_gold_gain";
    static constexpr std::string_view BOARD_OPEN = "ui_board_open";
    static constexpr std::string_view CAST_CANCEL = "ui_cast_cancel";
    static constexpr std::string_view DISABLED = "ui_disabled";
    // The key under which a button carries its own word.
    static constexpr std::string_view SOUND = "ui_sound";

    // When the node is in a scene tree, every node of group "sound" there plays the word.
    static void play(engine::Node const* node, std::string_view word);
    // When the button is in a scene tree, every node of group "sound" there hears that the pointer is over it.
    static void hover(engine::Button* button);
    // Gives the button its own word.
    static void voice(engine::Button& button, std::string word);
    // The button's own word; else "ui_toggle" for a toggling button, "ui_click" for any other.
    static std::string word_of(engine::Button const& button);
};

}
