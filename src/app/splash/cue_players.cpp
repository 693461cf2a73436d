#include "src/app/splash/cue_players.h"

#include <cmath>

namespace tavik::app {

namespace {

class SilentCue final : public CuePlayer {
public:
    explicit SilentCue(double volume)
        : m_db(db_of_linear(volume))
    {
    }

    void play(double) override { }
    void stop() override { }
    bool playing() const override { return false; }
    double position() const override { return 0.0; }
    void set_volume_db(double db) override { m_db = db; }
    double volume_db() const override { return m_db; }

private:
    double m_db;
};

}

MakeCuePlayer silent_cue_players()
{
    return [](std::string const&, std::string const&, double volume, std::string const&) {
        return std::make_unique<SilentCue>(volume);
    };
}

double db_of_linear(double volume)
{
    return volume > 0.0 ? 20.0 * std::log10(volume) : -80.0;
}

double linear_of_db(double db)
{
    return db <= -80.0 ? 0.0 : std::pow(10.0, db / 20.0);
}

}
