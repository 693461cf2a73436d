// The bus graph, the voices and the mix.

#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace detail {

// What a player plays, as the mix sees it. Every field is read and written under the server's lock.
struct Voice {
    AudioStream stream;
    std::string bus { AudioServer::MASTER };
    double volume_db { 0.0 };
    bool playing { false };
    // Where the sound is, in the stream's own frames (fractional while resampling).
    double at { 0.0 };

    struct Tween {
        double from_db { 0.0 };
        double to_db { 0.0 };
        // In mixed frames.
        std::int64_t wait { 0 };
        std::int64_t length { 0 };
        std::int64_t done { 0 };
        bool then_stop { false };
    };
    std::optional<Tween> tween;

    // One mixed frame of the tween: the volume now, and whether the tween has ended.
    double step_tween()
    {
        Tween& t = *tween;
        if (t.wait > 0) {
            --t.wait;
            return volume_db;
        }
        ++t.done;
        double const share = t.length > 0 ? std::min(1.0, static_cast<double>(t.done) / t.length) : 1.0;
        volume_db = t.from_db + (t.to_db - t.from_db) * share;
        return volume_db;
    }
    bool tween_ended() const { return tween && tween->wait == 0 && tween->done >= tween->length; }
};

}

namespace {

std::int64_t mixed_frames(double seconds)
{
    return seconds > 0.0 ? static_cast<std::int64_t>(std::llround(seconds * AudioServer::RATE)) : 0;
}

}

AudioServer& audio_server()
{
    static AudioServer server;
    return server;
}

AudioServer::AudioServer()
{
    m_buses.push_back(Bus { std::string(MASTER), 0.0, false, {} });
}

AudioServer::~AudioServer() = default;

void AudioServer::reset()
{
    std::lock_guard lock(m_lock);
    m_buses.clear();
    m_buses.push_back(Bus { std::string(MASTER), 0.0, false, {} });
    for (auto const& voice : m_voices) {
        voice->playing = false;
        voice->tween.reset();
    }
}

AudioServer::Bus const* AudioServer::find(std::string_view name) const
{
    auto it = std::find_if(m_buses.begin(), m_buses.end(), [name](Bus const& b) { return b.name == name; });
    return it == m_buses.end() ? nullptr : &*it;
}

AudioServer::Bus* AudioServer::find(std::string_view name)
{
    return const_cast<Bus*>(static_cast<AudioServer const*>(this)->find(name));
}

std::vector<std::string> AudioServer::buses() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (auto const& bus : m_buses)
        names.push_back(bus.name);
    return names;
}

bool AudioServer::has_bus(std::string_view name) const
{
    std::lock_guard lock(m_lock);
    return find(name) != nullptr;
}

bool AudioServer::add_bus(std::string name)
{
    std::lock_guard lock(m_lock);
    if (name.empty() || find(name))
        return false;
    m_buses.push_back(Bus { std::move(name), 0.0, false, std::string(MASTER) });
    return true;
}

void AudioServer::set_volume_db(std::string_view bus, double db)
{
    std::lock_guard lock(m_lock);
    if (Bus* b = find(bus); b && std::isfinite(db))
        b->volume_db = db;
}

double AudioServer::volume_db(std::string_view bus) const
{
    std::lock_guard lock(m_lock);
    Bus const* b = find(bus);
    return b ? b->volume_db : 0.0;
}

void AudioServer::set_mute(std::string_view bus, bool mute)
{
    std::lock_guard lock(m_lock);
    if (Bus* b = find(bus))
        b->mute = mute;
}

bool AudioServer::muted(std::string_view bus) const
{
    std::lock_guard lock(m_lock);
    Bus const* b = find(bus);
    return b && b->mute;
}

void AudioServer::set_send(std::string_view bus, std::string send)
{
    std::lock_guard lock(m_lock);
    if (Bus* b = find(bus); b && b->name != MASTER)
        b->send = std::move(send);
}

std::string AudioServer::send(std::string_view bus) const
{
    std::lock_guard lock(m_lock);
    Bus const* b = find(bus);
    if (!b)
        return std::string(MASTER);
    return b->send;
}

double AudioServer::gain(std::string_view bus) const
{
    std::lock_guard lock(m_lock);
    return gain_locked(bus);
}

double AudioServer::gain_locked(std::string_view bus) const
{
    Bus const* b = find(bus);
    if (!b)
        b = &m_buses.front();
    std::vector<Bus const*> seen;
    double gain = 1.0;
    for (;;) {
        if (b->mute)
            return 0.0;
        gain *= linear(b->volume_db);
        seen.push_back(b);
        if (b->name == MASTER)
            return gain;
        Bus const* next = find(b->send);
        // A send nowhere, or one that loops, goes to Master.
        if (!next || std::find(seen.begin(), seen.end(), next) != seen.end())
            next = &m_buses.front();
        if (std::find(seen.begin(), seen.end(), next) != seen.end())
            return gain;
        b = next;
    }
}

double AudioServer::linear(double db)
{
    if (!(db > SILENT_DB))
        return 0.0;
    return std::pow(10.0, db / 20.0);
}

double AudioServer::db(double linear)
{
    if (!(linear > 0.0))
        return SILENT_DB;
    return std::max(SILENT_DB, 20.0 * std::log10(linear));
}

int AudioServer::playing() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(
        std::count_if(m_voices.begin(), m_voices.end(), [](auto const& voice) { return voice->playing; }));
}

void AudioServer::mix(std::span<float> out)
{
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard lock(m_lock);
    std::size_t const frames = out.size() / CHANNELS;
    for (auto const& voice : m_voices) {
        if (!voice->playing)
            continue;
        detail::Voice& v = *voice;
        auto const samples = v.stream.samples();
        int const channels = v.stream.channels();
        std::int64_t const length = v.stream.frames();
        if (length == 0 || channels == 0) {
            v.playing = false;
            continue;
        }
        double const bus_gain = gain_locked(v.bus);
        double const step = static_cast<double>(v.stream.rate()) / RATE;
        double amplitude = linear(v.volume_db) * bus_gain;
        int const right = channels > 1 ? 1 : 0;
        for (std::size_t i = 0; i < frames; ++i) {
            if (v.tween) {
                amplitude = linear(v.step_tween()) * bus_gain;
                if (v.tween_ended()) {
                    bool const stop = v.tween->then_stop;
                    v.tween.reset();
                    if (stop) {
                        v.playing = false;
                        break;
                    }
                }
            }
            auto const whole = static_cast<std::int64_t>(v.at);
            if (whole >= length) {
                v.playing = false;
                v.at = static_cast<double>(length);
                break;
            }
            // Linear between this frame and the next; the last frame holds.
            double const part = v.at - static_cast<double>(whole);
            std::int64_t const next = std::min(whole + 1, length - 1);
            auto sample = [&](int channel) {
                double const a = samples[static_cast<std::size_t>(whole * channels + channel)];
                double const b = samples[static_cast<std::size_t>(next * channels + channel)];
                return a + (b - a) * part;
            };
            out[i * CHANNELS] += static_cast<float>(sample(0) * amplitude);
            out[i * CHANNELS + 1] += static_cast<float>(sample(right) * amplitude);
            v.at += step;
        }
        if (v.playing && static_cast<std::int64_t>(v.at) >= length) {
            v.playing = false;
            v.at = static_cast<double>(length);
        }
    }
    for (float& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
}

AudioPlayer::AudioPlayer(AudioServer& server)
    : m_server(server)
    , m_voice(std::make_shared<detail::Voice>())
{
    std::lock_guard lock(m_server.m_lock);
    m_server.m_voices.push_back(m_voice);
}

AudioPlayer::~AudioPlayer()
{
    std::lock_guard lock(m_server.m_lock);
    std::erase(m_server.m_voices, m_voice);
}

void AudioPlayer::set_stream(AudioStream stream)
{
    m_stream = std::move(stream);
    std::lock_guard lock(m_server.m_lock);
    m_voice->stream = m_stream;
    m_voice->playing = false;
    m_voice->at = 0.0;
}

void AudioPlayer::set_bus(std::string bus)
{
    m_bus = std::move(bus);
    std::lock_guard lock(m_server.m_lock);
    m_voice->bus = m_bus;
}

void AudioPlayer::set_volume_db(double db)
{
    if (!std::isfinite(db))
        return;
    std::lock_guard lock(m_server.m_lock);
    m_voice->volume_db = db;
    m_voice->tween.reset();
}

double AudioPlayer::volume_db() const
{
    std::lock_guard lock(m_server.m_lock);
    return m_voice->volume_db;
}

void AudioPlayer::play(double from_s)
{
    std::lock_guard lock(m_server.m_lock);
    std::int64_t const length = m_voice->stream.frames();
    if (length == 0)
        return;
    double const at = std::isfinite(from_s) ? std::max(0.0, from_s) * m_voice->stream.rate() : 0.0;
    m_voice->at = std::min(at, static_cast<double>(length));
    m_voice->playing = m_voice->at < static_cast<double>(length);
}

void AudioPlayer::stop()
{
    std::lock_guard lock(m_server.m_lock);
    m_voice->playing = false;
}

bool AudioPlayer::playing() const
{
    std::lock_guard lock(m_server.m_lock);
    return m_voice->playing;
}

double AudioPlayer::position() const
{
    std::lock_guard lock(m_server.m_lock);
    int const rate = m_voice->stream.rate();
    return rate > 0 ? m_voice->at / rate : 0.0;
}

void AudioPlayer::tween_volume(double to_db, double seconds, double delay_s, bool then_stop)
{
    if (!std::isfinite(to_db))
        return;
    std::lock_guard lock(m_server.m_lock);
    m_voice->tween = detail::Voice::Tween {
        m_voice->volume_db, to_db, mixed_frames(delay_s), mixed_frames(seconds), 0, then_stop };
}

bool AudioPlayer::tweening() const
{
    std::lock_guard lock(m_server.m_lock);
    return m_voice->tween.has_value();
}

}
