/*
 * Supplies the two kinds of cue player behind one interface: one that only remembers a volume, and
 * one that forwards to an engine audio player. Each factory returns a maker that builds a new
 * player per cue. The engine maker reads and decodes the sound while building, so playing later
 * needs no file access.
 */
#include "src/app/splash/cue_players.h"

#include "engine/audio/audio.h"
#include "engine/os/log.h"
#include "src/app/buses.h"

#include <fmt/format.h>

#include <cmath>

namespace tavik::app {

namespace {

class SilentCue final : public CuePlayer {
public:
    // Converts the linear volume to decibels, the unit the getter and setter use.
    explicit SilentCue(double volume)
        : m_db(engine::AudioServer::db(volume))
    {
    }

    void play(double) override { }
    void stop() override { }
    bool playing() const override { return false; }
    double position() const override { return 0.0; }
    void set_volume_db(double db) override { m_db = db; }
    double volume_db() const override { return m_db; }
    // Takes the target volume at once, ignoring length and wait, since nothing is sounding.
    void fade_out(double to_db, double, double) override { m_db = to_db; }

private:
    double m_db;
};

class EngineCue final : public CuePlayer {
public:
    EngineCue(engine::AudioStream stream, double volume, std::string const& bus)
    {
        m_player.set_stream(std::move(stream));
        m_player.set_bus(Buses::on(bus));
        m_player.set_volume(volume);
    }

    void play(double from) override { m_player.play(from); }
    void stop() override { m_player.stop(); }
    bool playing() const override { return m_player.playing(); }
    double position() const override { return m_player.position(); }
    void set_volume_db(double db) override { m_player.set_volume_db(db); }
    double volume_db() const override { return m_player.volume_db(); }
    void fade_out(double to_db, double seconds, double wait) override
    {
        m_player.tween_volume(to_db, seconds, wait, true);
    }

private:
    engine::AudioPlayer m_player;
};

}

MakeCuePlayer silent_cue_players()
{
    return [](std::string const&, std::string const&, double volume, std::string const&) {
        return std::make_unique<SilentCue>(volume);
    };
}

MakeCuePlayer engine_cue_players(engine::Resources const& resources)
{
    // The resources are captured by reference and used at every call of the maker, not just here.
    return [&resources](std::string const&, std::string const& path, double volume, std::string const& bus) {
        // Stays empty when reading or decoding fails, so the caller still gets a player, never
        // null. Only a decoding failure is logged here.
        engine::AudioStream stream;
        auto bytes = resources.read_bytes(path);
        if (bytes.ok()) {
            auto decoded = engine::AudioStream::decode(bytes.value(), path);
            if (decoded.ok())
                stream = decoded.value();
            else
                engine::fault(fmt::format("splash: {} stays silent ({})", path, decoded.why()));
        }
        return std::make_unique<EngineCue>(std::move(stream), volume, bus);
    };
}

}
