#pragma once

// The splash's sound players, one a cue: all the splash layer asks of the engine's audio. The maker is given
// each cue's name, its sound file (a packaged resource path), its linear volume and the bus it plays on. The
// app's players are the engine's (engine/audio/audio.h); tests give their own.
// Main thread only.

#include "engine/io/resources.h"

#include <functional>
#include <memory>
#include <string>

namespace tavik::app {

class CuePlayer {
public:
    virtual ~CuePlayer() = default;

    // From `from` seconds into the sound; a player that plays already starts again.
    virtual void play(double from = 0.0) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Seconds into the sound while it plays.
    virtual double position() const = 0;
    virtual void set_volume_db(double db) = 0;
    virtual double volume_db() const = 0;
    // After `wait` seconds, brings the volume to `to_db` over `seconds`, then stops, in the sound's own time.
    virtual void fade_out(double to_db, double seconds, double wait) = 0;
};

using MakeCuePlayer = std::function<std::unique_ptr<CuePlayer>(
    std::string const& cue, std::string const& path, double volume, std::string const& bus)>;

// Players that sound nothing and are never playing: the splash with no audio.
MakeCuePlayer silent_cue_players();
// The engine's players on the audio server: the sound read from the resources and decoded (silent when it
// cannot be), on the bus named through the audio buses (which makes sure they exist), at the volume. The
// resources must outlive the maker.
MakeCuePlayer engine_cue_players(engine::Resources const& resources);

}
