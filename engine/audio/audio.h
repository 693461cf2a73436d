#pragma once

// Sound: decoded streams, a graph of named buses under "Master", players that play a stream on a bus, and the
// output the mix goes to.
//
// - AudioStream: a sound decoded whole (WAV, Ogg, MP3, FLAC) into floats, with the path it was read from and a
//   map of tags of the caller's (`meta`); a shared handle, so tagging a copy tags the stream.
// - AudioServer: the buses and the voices. A bus has a volume in dB, a mute switch and a send (the bus its sound
//   goes on to); every send chain ends at "Master", which sends to the output. The mix is stereo floats at
//   RATE; the bus chain's gain and each player's volume multiply.
// - AudioPlayer: plays one stream on one bus: play, stop, playing, position, and a volume tween that runs in
//   mixed time (so it holds without a frame loop).
// - MemorySink and AudioOutput: where the mix goes. A run with a sound device mixes through SDL2 on the
//   device's own thread; a headless run, a test, or a run without a device mixes into memory, where a test can
//   read what was actually mixed. Without a device the output says one line and the game goes on silent.
//
// Buses and players belong to the main thread; the mix may run on the device's thread, and reads the state
// they set under the server's lock.

#include "engine/scene/signal.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneTree;

// A decoded sound: interleaved float samples (-1..1) at its own rate, one or more channels. The empty stream
// plays nothing.
class AudioStream {
public:
    // A sound longer than this, decoded, is refused (it would hold hundreds of megabytes).
    static constexpr double MOST_SECONDS = 600.0;

    AudioStream() = default;

    // Why words: "empty" (no bytes, or no frames), "bad_sound" (the decoder refused the bytes; detail() says
    // why), "too_long" (over MOST_SECONDS).
    [[nodiscard]] static Result<AudioStream> decode(std::span<std::uint8_t const> bytes, std::string path = {});
    // A packaged resource (engine/io/resources.h: mounted packs first); "missing" and the why words of decode.
    [[nodiscard]] static Result<AudioStream> read_resource(std::string_view path);
    // A plain file; the why words of read_bytes (engine/io/file.h) and of decode.
    [[nodiscard]] static Result<AudioStream> read_file(std::filesystem::path const& path);
    // The packaged resource of that path, else a plain file of that path. When neither gives a sound it says
    // one line ("audio: <path> stays silent (<why>)") and gives the empty stream: a missing or broken sound
    // never stops the game.
    static AudioStream load(std::string_view path);
    // Samples made in memory (tests, tones); channels and rate must be above 0.
    static AudioStream from_samples(std::vector<float> interleaved, int channels, int rate, std::string path = {});

    bool is_empty() const { return !m_data || m_data->frames == 0; }
    // The path it was read from; empty for one made in memory without a path.
    std::string const& path() const;
    int channels() const { return m_data ? m_data->channels : 0; }
    int rate() const { return m_data ? m_data->rate : 0; }
    std::int64_t frames() const { return m_data ? m_data->frames : 0; }
    double seconds() const { return rate() > 0 ? static_cast<double>(frames()) / rate() : 0.0; }
    std::span<float const> samples() const;

    // Tags of the caller's, shared by every copy of the handle. Main thread.
    Value const& meta(std::string_view key) const;
    bool has_meta(std::string_view key) const;
    void set_meta(std::string key, Value value);

    // The same sound (both empty, or one handle).
    bool same(AudioStream const& other) const { return m_data == other.m_data; }

private:
    struct Data {
        std::vector<float> samples;
        int channels { 0 };
        int rate { 0 };
        std::int64_t frames { 0 };
        std::string path;
        Dict meta;
    };
    std::shared_ptr<Data> m_data;

    friend class AudioServer;
};

namespace detail {
struct Voice;
}

class AudioServer {
public:
    static constexpr std::string_view MASTER = "Master";
    // The mix: stereo, interleaved, at this rate.
    static constexpr int RATE = 48000;
    static constexpr int CHANNELS = 2;
    // Below this a volume is silence.
    static constexpr double SILENT_DB = -80.0;

    // Master alone.
    AudioServer();
    ~AudioServer();
    AudioServer(AudioServer const&) = delete;
    AudioServer& operator=(AudioServer const&) = delete;

    // Back to Master alone at 0 dB; every voice stops (tests start from here).
    void reset();

    // The buses in their order, Master first.
    std::vector<std::string> buses() const;
    bool has_bus(std::string_view name) const;
    // Appends a bus at the end: 0 dB, not muted, sending to Master. False (and nothing changes) when the name is
    // empty or a bus of that name exists.
    bool add_bus(std::string name);

    // A bus that does not exist is left alone by the setters and answers 0 dB, not muted, Master.
    void set_volume_db(std::string_view bus, double db);
    double volume_db(std::string_view bus) const;
    void set_mute(std::string_view bus, bool mute);
    bool muted(std::string_view bus) const;
    // Master's send cannot be set. A send to a bus that does not exist, or one that would loop back, goes to
    // Master when the sound is mixed.
    void set_send(std::string_view bus, std::string send);
    std::string send(std::string_view bus) const;
    // The linear gain from a bus to the output: each bus's volume along its send chain, multiplied; 0 when any
    // of them is muted. A bus that does not exist is mixed as Master.
    double gain(std::string_view bus) const;

    // Mixes the next frames into `out` (interleaved stereo, its size a multiple of CHANNELS), overwriting it,
    // and moves every playing voice on. The output calls it; tests call it through a MemorySink.
    void mix(std::span<float> out);
    // Voices playing now.
    int playing() const;

    // Decibels to a linear factor and back; SILENT_DB and below are 0.
    static double linear(double db);
    static double db(double linear);

private:
    friend class AudioPlayer;

    struct Bus {
        std::string name;
        double volume_db { 0.0 };
        bool mute { false };
        std::string send;
    };

    Bus const* find(std::string_view name) const;
    Bus* find(std::string_view name);
    double gain_locked(std::string_view bus) const;

    mutable std::mutex m_lock;
    std::vector<Bus> m_buses;
    std::vector<std::shared_ptr<detail::Voice>> m_voices;
    std::vector<float> m_scratch;
};

// The app's one server. Any thread may mix it; its buses and players belong to the main thread.
AudioServer& audio_server();

// Plays one stream on one bus. Freeing the player stops its sound.
class AudioPlayer {
public:
    explicit AudioPlayer(AudioServer& server = audio_server());
    ~AudioPlayer();
    AudioPlayer(AudioPlayer const&) = delete;
    AudioPlayer& operator=(AudioPlayer const&) = delete;

    // A new stream stops the sound of the old one.
    void set_stream(AudioStream stream);
    AudioStream const& stream() const { return m_stream; }
    // Master by default; a bus that does not exist is mixed as Master.
    void set_bus(std::string bus);
    std::string const& bus() const { return m_bus; }
    // The player's own volume; a tween under way moves it.
    void set_volume_db(double db);
    double volume_db() const;
    void set_volume(double linear) { set_volume_db(AudioServer::db(linear)); }

    // Plays from `from_s` seconds into the stream, from wherever it was; nothing with the empty stream.
    void play(double from_s = 0.0);
    void stop();
    // Sounding: started and not yet at the stream's end or stopped.
    bool playing() const;
    // Seconds into the stream: where the sound is now, or where it stopped.
    double position() const;

    // Moves the volume from where it is to `to_db` over `seconds` of mixed sound, after `delay_s`; with
    // `then_stop` the player stops when it gets there. A new tween, or set_volume_db, replaces the one under way.
    void tween_volume(double to_db, double seconds, double delay_s = 0.0, bool then_stop = false);
    bool tweening() const;

private:
    AudioServer& m_server;
    AudioStream m_stream;
    std::string m_bus { AudioServer::MASTER };
    std::shared_ptr<detail::Voice> m_voice;
};

// The mix kept in memory: each pull mixes that many frames from the server and keeps the last `keep_frames`.
class MemorySink {
public:
    explicit MemorySink(AudioServer& server = audio_server(), std::int64_t keep_frames = AudioServer::RATE * 10);

    // Mixes the next frames and gives them (interleaved stereo).
    std::span<float const> pull(std::int64_t frames);
    // Every frame kept, oldest first, and how many were mixed in all.
    std::vector<float> const& kept() const { return m_kept; }
    std::int64_t mixed() const { return m_mixed; }
    void clear() { m_kept.clear(); }

    // The loudest sample's size in dB (SILENT_DB for silence), over the given samples.
    static double peak_db(std::span<float const> samples);

private:
    AudioServer& m_server;
    std::int64_t m_keep;
    std::vector<float> m_kept;
    std::vector<float> m_last;
    std::int64_t m_mixed { 0 };
};

// Where a run's mix goes.
class AudioOutput {
public:
    enum class Kind {
        // Through SDL2 to a sound device (SDL's "disk" driver counts as one).
        Device,
        // Into memory, paced by the tree's frames: headless runs, and runs without a device.
        Memory,
    };

    // The output for this run: memory when the platform is headless or `memory` is asked; else SDL's device,
    // and when there is none, one line ("audio: no sound device (<why>); the game goes on silent") and memory.
    // Memory is mixed at the start of every frame of the tree for the clock time since the last, so players
    // move on as they would on a device; the tree must outlive the output.
    static std::unique_ptr<AudioOutput> open(SceneTree& tree, bool memory = false, AudioServer& server = audio_server());
    ~AudioOutput();
    AudioOutput(AudioOutput const&) = delete;
    AudioOutput& operator=(AudioOutput const&) = delete;

    Kind kind() const { return m_kind; }
    // SDL's driver name, or "memory".
    std::string const& driver() const { return m_driver; }
    // The sink of a memory output; nullptr on a device.
    MemorySink* memory() const { return m_sink.get(); }

private:
    struct Device;
    AudioOutput(SceneTree& tree, AudioServer& server);
    void pace();

    SceneTree& m_tree;
    AudioServer& m_server;
    Kind m_kind { Kind::Memory };
    std::string m_driver { "memory" };
    std::unique_ptr<MemorySink> m_sink;
    std::unique_ptr<Device> m_device;
    std::int64_t m_paced_us { -1 };
    Connection m_frames;
};

}
