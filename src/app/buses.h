#pragma once

// The sound buses: four buses under Master (SFX, Voice, UI, Music), a volume share in percent for each with its
// mapping to decibels and muting, the two shares the device file keeps (SFX under "sfx", Voice under "voice"),
// and the rule that sends a stream to Voice or SFX by its file path. The kept client settings adopt the
// shares; the splash and the match scene play on the buses named through on().
//
// Static, over the engine's audio server (engine/audio/audio.h). Main thread.

#include "engine/audio/audio.h"
#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace tavik::app {

class Buses {
public:
    static constexpr std::string_view MASTER = engine::AudioServer::MASTER;
    static constexpr std::string_view SFX = "SFX";
    static constexpr std::string_view VOICE = "Voice";
    static constexpr std::string_view UI = "UI";
    static constexpr std::string_view MUSIC = "Music";
    // The buses made here, in this order; each sends to Master.
    static constexpr std::array<std::string_view, 4> UNDER { SFX, VOICE, UI, MUSIC };
    // The key under which a stream carries its bus's name.
    static constexpr std::string_view META = "bus";
    static constexpr double SILENT_DB = -80.0;
    // The share of a bus never set.
    static constexpr int DEFAULT = 80;
    // The buses whose shares live in the device file's settings, with their keys.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> KEPT { {
        { SFX, "sfx" },
        { VOICE, "voice" },
    } };
    // The packaged folder of voice lines; its own name never makes a stream a voice line.
    static constexpr std::string_view VOICE_DIR = "content/voice/";

    // Makes every bus of UNDER that does not exist yet; a bus that exists is left as it is.
    static void ensure();
    // ensure(), then the same name: the bus a player is to play on.
    static std::string on(std::string_view bus);
    // "Voice" or "SFX" by the path.
    static std::string of_file(std::string_view path);
    // Stores of_file(path) on the stream under META and gives the stream; the empty stream stays untagged.
    static engine::AudioStream tag(engine::AudioStream stream, std::string_view path);
    // The bus a stream plays on: its tag, else of_file of the path it was read from, else SFX (also for the
    // empty stream). Makes the buses first.
    static std::string of(engine::AudioStream const& stream);
    // -80 dB for 0 or less, else 20·log10(share / 100) with the share held to 0..100.
    static double db_of(std::int64_t share);
    // Makes the buses, holds the share to 0..100, remembers it, sets the bus's volume to db_of(share) and mutes
    // the bus exactly when the share is 0.
    static void set_share(std::string_view bus, std::int64_t share);
    // The remembered share; DEFAULT when none.
    static int share(std::string_view bus);
    // For SFX then Voice: the settings' "sfx" or "voice" when it is a number, else DEFAULT, rounded half away
    // from zero, through set_share. Settings that are not an object count as empty.
    static void adopt(engine::Value const& settings);

    // Forgets the remembered shares (tests; the buses stay).
    static void forget() { shares().clear(); }

private:
    static std::map<std::string, int, std::less<>>& shares();
};

}
