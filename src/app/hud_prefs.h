#pragma once

// The HUD preferences: five choices about the match HUD, kept in their own file. Start-up only sets the
// switch below; the preferences themselves come with the HUD.

namespace tavik::app {

class HudPrefs {
public:
    // The preferences file is read and written; false in runs that keep no player choices.
    static inline bool kept = true;
};

}
