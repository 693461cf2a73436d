// Where the mix goes: SDL2's sound device, pulled on its own thread, or memory, mixed once a frame.

#include "engine/audio/audio.h"

#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

// A frame loop that stalls longer than this does not make the memory mix catch up all at once.
constexpr std::int64_t MOST_FRAMES_AT_ONCE = AudioServer::RATE / 4;

void pull_from_server(void* user, Uint8* stream, int length)
{
    auto* server = static_cast<AudioServer*>(user);
    server->mix(std::span<float>(reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)));
}

// The ALSA library prints every failure of a machine without a sound card to the error channel itself, a
// dozen lines; the output says the one line that matters. SDL opens the library at run time, so it is opened
// here first (the same copy) and its printer turned off.
void quiet_alsa(char const*, int, char const*, int, char const*, ...) { }

void hush_alsa()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa)
        return;
    using Printer = void (*)(char const*, int, char const*, int, char const*, ...);
    using SetPrinter = int (*)(Printer);
    if (auto set = reinterpret_cast<SetPrinter>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(quiet_alsa);
    // The library stays open for the process, as SDL keeps it.
}

}

MemorySink::MemorySink(AudioServer& server, std::int64_t keep_frames)
    : m_server(server)
    , m_keep(std::max<std::int64_t>(keep_frames, 0) * AudioServer::CHANNELS)
{
}

std::span<float const> MemorySink::pull(std::int64_t frames)
{
    m_last.assign(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0) * AudioServer::CHANNELS), 0.0f);
    m_server.mix(m_last);
    m_mixed += std::max<std::int64_t>(frames, 0);
    m_kept.insert(m_kept.end(), m_last.begin(), m_last.end());
    if (static_cast<std::int64_t>(m_kept.size()) > m_keep)
        m_kept.erase(m_kept.begin(), m_kept.end() - m_keep);
    return m_last;
}

double MemorySink::peak_db(std::span<float const> samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return AudioServer::db(peak);
}

struct AudioOutput::Device {
    SDL_AudioDeviceID id { 0 };

    ~Device()
    {
        if (id != 0) {
            // Closing waits for the callback that runs, so the server is never mixed after this.
            SDL_CloseAudioDevice(id);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
};

AudioOutput::AudioOutput(SceneTree& tree, AudioServer& server)
    : m_tree(tree)
    , m_server(server)
{
}

AudioOutput::~AudioOutput() = default;

std::unique_ptr<AudioOutput> AudioOutput::open(SceneTree& tree, bool memory, AudioServer& server)
{
    std::unique_ptr<AudioOutput> out(new AudioOutput(tree, server));
    if (!memory && !platform().headless) {
        // The app handles its own signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        hush_alsa();
        std::string why;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            SDL_AudioSpec want {};
            want.freq = AudioServer::RATE;
            want.format = AUDIO_F32SYS;
            want.channels = AudioServer::CHANNELS;
            want.samples = 1024;
            want.callback = pull_from_server;
            want.userdata = &server;
            SDL_AudioSpec have {};
            // No changes allowed: SDL converts to what the device takes.
            SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (id != 0) {
                out->m_device = std::make_unique<Device>();
                out->m_device->id = id;
                out->m_kind = Kind::Device;
                char const* driver = SDL_GetCurrentAudioDriver();
                out->m_driver = driver ? driver : "device";
                SDL_PauseAudioDevice(id, 0);
                return out;
            }
            why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        say("audio: no sound device (" + outside_text(why.empty() ? "none found" : why)
            + "); the game goes on silent");
    }
    // Half a second kept: enough for a look at what was mixed, never a growing heap in a long run.
    out->m_sink = std::make_unique<MemorySink>(server, AudioServer::RATE / 2);
    out->m_frames = tree.frame_started.connect([raw = out.get()] { raw->pace(); });
    return out;
}

void AudioOutput::pace()
{
    std::int64_t const now = m_tree.clock().now_us();
    if (m_paced_us < 0) {
        m_paced_us = now;
        return;
    }
    std::int64_t frames = (now - m_paced_us) * AudioServer::RATE / 1'000'000;
    if (frames <= 0)
        return;
    if (frames > MOST_FRAMES_AT_ONCE) {
        frames = MOST_FRAMES_AT_ONCE;
        m_paced_us = now;
    } else {
        m_paced_us += frames * 1'000'000 / AudioServer::RATE;
    }
    m_sink->pull(frames);
}

}
