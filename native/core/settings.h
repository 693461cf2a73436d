#pragma once

// The player's game settings as the stand-in core keeps them, in the shape of the client's Settings record:
// the key bindings, sound, render delay, aim assist, tap aiming, the attack priority, touch, aim and HUD
// numbers. Kept for the run, not on disk.

#include "engine/value/value.h"

#include <string>
#include <string_view>

namespace native::core {

class Settings {
public:
    Settings();

    // A copy of the record now.
    engine::Dict record() const;
    // One top-level setting; null when there is none.
    engine::Value const& value(std::string_view key) const { return m_record.get(key); }

    // Takes a value for a setting: a SettingKey word or "aim_" and the name of an aim setting. The value is a
    // text ("true", "false", a whole number written out, a word) or the plain value itself. False, changing
    // nothing, for an unknown key or a value the setting cannot hold.
    bool set(std::string_view key, engine::Value const& value);

    // The settings the touch loop may change: a JSON list of {"name", "value", "default"}, values as texts.
    std::string live() const;

private:
    engine::Dict m_record;
    engine::Dict m_defaults;
};

}
