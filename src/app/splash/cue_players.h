#pragma once

// The splash's sound players, one a cue: all the splash layer asks of the engine's audio. The maker is given
// each cue's name, its sound file (a packaged resource path), its linear volume and the bus it plays on.
// Main thread only.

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
};

using MakeCuePlayer = std::function<std::unique_ptr<CuePlayer>(
    std::string const& cue, std::string const& path, double volume, std::string const& bus)>;

// Players that sound nothing and are never playing: the splash with no audio.
MakeCuePlayer silent_cue_players();

// Decibels of a linear volume (-80 for none), and back.
double db_of_linear(double volume);
double linear_of_db(double db);

}
