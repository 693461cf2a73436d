/*
 * Sets up the sound buses on the audio server and keeps a volume share for each in one static map.
 * Settings and single changes both go through set_share(), which updates the map, the volume and
 * the mute together. Streams find their bus by tag first, then by path.
 */
#include "src/app/buses.h"

#include <algorithm>
#include <cmath>

namespace tavik::app {

std::map<std::string, int, std::less<>>& Buses::shares()
{
    static std::map<std::string, int, std::less<>> remembered;
    return remembered;
}

void Buses::ensure()
{
    engine::AudioServer& server = engine::audio_server();
    for (std::string_view const bus : UNDER) {
        if (!server.add_bus(std::string(bus)))
            continue;
        server.set_send(bus, std::string(MASTER));
        // Music starts muted and stays so until set_share() gives it a share above 0.
        if (bus == MUSIC)
            server.set_mute(bus, true);
        else if (bus == SFX || bus == VOICE)
            server.set_volume_db(bus, db_of(share(bus)));
    }
}

std::string Buses::on(std::string_view bus)
{
    ensure();
    return std::string(bus);
}

std::string Buses::of_file(std::string_view path)
{
    // Without this cut every packaged line would match "voice/": "content/voice/a.ogg" becomes
    // "a.ogg" and goes to SFX.
    if (path.starts_with(VOICE_DIR))
        path.remove_prefix(VOICE_DIR.size());
    bool const voice = path.starts_with("voice/") || path.find("/voice/") != std::string_view::npos;
    return std::string(voice ? VOICE : SFX);
}

engine::AudioStream Buses::tag(engine::AudioStream stream, std::string_view path)
{
    if (!stream.is_empty())
        stream.set_meta(std::string(META), of_file(path));
    return stream;
}

std::string Buses::of(engine::AudioStream const& stream)
{
    ensure();
    if (auto const* bus = stream.meta(META).if_string())
        return *bus;
    if (!stream.path().empty())
        return of_file(stream.path());
    return std::string(SFX);
}

double Buses::db_of(std::int64_t share)
{
    if (share <= 0)
        return SILENT_DB;
    // A share of 100 gives 0 dB, 50 about -6 dB; zero was handled above because its logarithm is
    // not finite.
    return 20.0 * std::log10(static_cast<double>(std::min<std::int64_t>(share, 100)) / 100.0);
}

void Buses::set_share(std::string_view bus, std::int64_t share)
{
    ensure();
    int const held = static_cast<int>(std::clamp<std::int64_t>(share, 0, 100));
    shares().insert_or_assign(std::string(bus), held);
    engine::AudioServer& server = engine::audio_server();
    server.set_volume_db(bus, db_of(held));
    server.set_mute(bus, held == 0);
}

int Buses::share(std::string_view bus)
{
    auto const it = shares().find(bus);
    return it == shares().end() ? DEFAULT : it->second;
}

void Buses::adopt(engine::Value const& settings)
{
    engine::Dict const* record = settings.if_dict();
    for (auto const& [bus, key] : KEPT) {
        engine::Value const& value = record ? record->get(key) : engine::null_value();
        // A missing key resets the bus to 80 rather than keeping its earlier share. NaN would pass
        // through the clamp, so it is refused here.
        double const share = value.is_number() && std::isfinite(value.number_or()) ? value.number_or() : DEFAULT;
        // std::round takes halves away from zero; the clamp keeps a huge number from overflowing.
        set_share(bus, static_cast<std::int64_t>(std::round(std::clamp(share, -1e6, 1e6))));
    }
}

}
