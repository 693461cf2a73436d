#pragma once

// The HUD preferences: five choices about the match HUD, held as texts, validated, kept in their own file
// (`hud_prefs.json`, one JSON object of the five keys, written whole under `hud_prefs.json.part` and moved over
// it), and overridable from the page query `hud_prefs` ("stick:floating,text_size:120"), in memory only.
//
// They are read on the first access after start or forget(): the defaults, then the file's valid entries when
// `kept` (a missing or broken file reads as empty), then the page query. `version` grows with every change so a
// reader can tell it must look again. In runs that keep no player choices (`kept` false) the file is neither
// read nor written.
//
// Main thread.

#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {
class SceneTree;
}

namespace tavik::app {

class HudPrefs {
public:
    static constexpr std::string_view FILE = "hud_prefs.json";
    static constexpr std::string_view PART = ".part";
    static constexpr std::string_view WORD = "hud_prefs";
    static constexpr double FADE_S = 0.12;
    static constexpr double FLASH_SHARE = 0.5;
    static constexpr int TEXT_LEAST = 90;
    static constexpr int TEXT_MOST = 130;
    static constexpr int TEXT_STEP = 5;
    // A preferences file is five short entries.
    static constexpr std::size_t MAX_BYTES = 64 << 10;

    struct Key {
        std::string_view name;
        std::string_view fallback;
        // The allowed words; empty for text_size, which is a number.
        std::array<std::string_view, 2> words;
    };
    static constexpr std::array<Key, 5> KEYS { {
        { "stick", "fixed", { "fixed", "floating" } },
        { "cancel_spot", "above", { "above", "beside" } },
        { "less_motion", "false", { "false", "true" } },
        { "left_handed", "false", { "false", "true" } },
        { "text_size", "100", {} },
    } };

    // The file; `hud_prefs.json` in the user data folder when empty.
    static inline std::filesystem::path file;
    // The file is read and written; false in runs that keep no player choices.
    static inline bool kept = true;
    static inline std::int64_t version = 0;
    // Whose root holds the `Bridge` node, for the page query; the main scene sets it.
    static inline engine::SceneTree* tree = nullptr;

    // A copy of the five current values.
    static engine::Dict all();
    // The current value; empty for another key.
    static std::string value(std::string_view key);
    static bool owns(std::string_view key);
    // The stored form of v, or empty when v is not allowed for the key.
    static std::string valid(std::string_view key, std::string_view v);
    // False when not valid; true without change when the value is already that; else stores it, counts the
    // version, writes the file when kept.
    static bool set_value(std::string_view key, std::string_view v);
    // Applies "key:value" pieces separated by commas (bad pieces skipped), counts the version, writes nothing.
    static void say(std::string_view text);
    // Forgets the values; the next access reads them again.
    static void forget();

    static bool floating();
    static bool cancel_beside();
    static bool less_motion();
    static bool left_handed();
    // text_size / 100.
    static double text_scale();

private:
    static void ensure_read();
    static void apply(std::string_view text);
    static void write();
    static std::filesystem::path file_in_use();

    static inline engine::Dict s_values;
    static inline bool s_read = false;
};

}
