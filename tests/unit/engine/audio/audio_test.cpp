// The audio layer: decoding the four formats, the bus graph's gains, players in the mix read back from memory,
// the volume tween, and the outputs (SDL's disk driver as a device; no device at all).

#include "engine/audio/audio.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::AudioPlayer;
using engine::AudioServer;
using engine::AudioStream;
using engine::MemorySink;

// Interleaved samples with the same value on every channel. Half a second at 44100 Hz in stereo
// gives 22050 frames and 44100 samples; at 440 Hz that is 220 whole periods, so the RMS is the
// amplitude divided by the square root of two.
std::vector<float> sine(int channels, int rate, double seconds, double amplitude = 0.5, double hz = 440.0)
{
    auto const frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        auto const value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
    return samples;
}

// A sound file written by libsndfile, as an outside tool would.
bool write_sound(std::filesystem::path const& path, int format, std::vector<float> const& samples, int channels, int rate)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The caller prints sf_strerror(nullptr), which gives libsndfile's reason for a failed open.
    if (!file)
        return false;
    // The writef calls count frames, not samples, hence the division by the channels.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    // Closing flushes the coder and completes the header, so the file may be read back only after
    // this.
    sf_close(file);
    return true;
}

// Takes the level over all channels together, which equals the level of one channel when they
// carry the same signal. The divisor is at least 1, so an empty span gives the level of zero
// instead of a division by zero.
double rms_db(std::span<float const> samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return AudioServer::db(std::sqrt(sum / std::max<std::size_t>(1, samples.size())));
}

// A steady level the mix can be measured by: every sample the same.
AudioStream steady(double level, double seconds = 1.0, int rate = AudioServer::RATE)
{
    // One channel, and by default at the mix's own rate, so no resampling disturbs the level.
    return AudioStream::from_samples(
        std::vector<float>(static_cast<std::size_t>(seconds * rate), static_cast<float>(level)), 1, rate);
}

// Collects log lines for as long as it lives. The sink holds this object's address, so the object
// must stay where it was built, and the destructor removes the sink before the lines go away.
// There is one sink at a time, so two of these must not overlap.
struct Lines {
    std::vector<std::string> said;
    Lines()
    {
        engine::set_log_sink([this](engine::Channel, std::string_view line) { said.emplace_back(line); });
    }
    ~Lines() { engine::set_log_sink({}); }
};

TEST(AudioStream, DecodesTheFourFormatsFromFilesAnotherToolWrote)
{
    tavik::test::TempDir dir;
    struct Case {
        char const* name;
        int format;
        // Lossy coders move the level a little and pad the length.
        double level_within_db;
        double length_within_s;
    };
    // The lossless pair may differ only by 16-bit rounding and must keep the exact length. The MP3
    // allowance of 0.1 s is 4410 frames, a little under four coder frames of 1152.
    Case const cases[] = {
        { "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.01, 0.0 },
        { "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.01, 0.0 },
        { "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5, 0.01 },
        { "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.5, 0.1 },
    };
    auto const source = sine(2, 44100, 0.5);
    double const want_db = rms_db(source);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_sound(dir / c.name, c.format, source, 2, 44100)) << sf_strerror(nullptr);
        auto read = AudioStream::read_file(dir / c.name);
        ASSERT_TRUE(read.ok()) << read.detail();
        EXPECT_EQ(read->channels(), 2);
        EXPECT_EQ(read->rate(), 44100);
        // The tiny addition leaves room for floating-point error where the allowed difference is
        // zero.
        EXPECT_NEAR(read->seconds(), 0.5, c.length_within_s + 1e-9);
        EXPECT_NEAR(rms_db(read->samples()), want_db, c.level_within_db);
        EXPECT_EQ(read->path(), (dir / c.name).string());
    }
}

TEST(AudioStream, MissingBrokenAndEmptyFilesAreRefusedWithAWhy)
{
    tavik::test::TempDir dir;
    // Starts with the real Ogg signature, so the file looks like the format and fails only when
    // its contents are decoded.
    std::ofstream(dir / "broken.ogg") << "OggS but nothing a decoder can take";
    // The temporary stream creates a file of zero bytes and closes it at once; that case has its
    // own word, apart from undecodable data.
    std::ofstream(dir / "empty.wav");
    EXPECT_EQ(AudioStream::read_file(dir / "absent.wav").why(), "missing");
    EXPECT_EQ(AudioStream::read_file(dir / "broken.ogg").why(), "bad_sound");
    EXPECT_EQ(AudioStream::read_file(dir / "empty.wav").why(), "empty");
    EXPECT_EQ(AudioStream::read_resource("no/such/sound.wav").why(), "missing");
}

TEST(AudioStream, LoadSaysOneLineAndGivesSilenceForWhatCannotBeRead)
{
    tavik::test::TempDir dir;
    std::ofstream(dir / "broken.wav") << "RIFF....WAVEfmt junk";
    // Two ways to fail: a file that is not there, and one that is there but cannot be decoded.
    for (auto const& path : { (dir / "absent.mp3").string(), (dir / "broken.wav").string() }) {
        SCOPED_TRACE(path);
        // New on each pass and in place before the load, so the count of one belongs to this path
        // alone.
        Lines lines;
        AudioStream const stream = AudioStream::load(path);
        EXPECT_TRUE(stream.is_empty());
        ASSERT_EQ(lines.said.size(), 1u);
        EXPECT_TRUE(lines.said[0].starts_with("audio: " + path + " stays silent (")) << lines.said[0];
    }
    // A player of the silent stream plays nothing and never fails.
    AudioServer server;
    // Declared after the server it plays through, and so destroyed before it; the other tests keep
    // the same order.
    AudioPlayer player(server);
    player.set_stream(AudioStream::load((dir / "absent.mp3").string()));
    player.play();
    EXPECT_FALSE(player.playing());
    MemorySink sink(server);
    EXPECT_EQ(MemorySink::peak_db(sink.pull(480)), AudioServer::SILENT_DB);
}

TEST(AudioStream, TagsAreSharedByEveryCopy)
{
    AudioStream a = steady(0.1, 0.01);
    AudioStream b = a;
    b.set_meta("bus", "Voice");
    // The tag was set through the copy and is read through the original, so both must refer to the
    // same stored tags.
    EXPECT_EQ(a.meta("bus").string_or(), "Voice");
    EXPECT_TRUE(a.same(b));
    // A stream that holds nothing still answers a tag lookup, with null.
    EXPECT_TRUE(AudioStream().meta("bus").is_null());
}

TEST(AudioServer, GainFollowsTheSendChainToMaster)
{
    AudioServer server;
    EXPECT_EQ(server.buses(), (std::vector<std::string> { "Master" }));
    ASSERT_TRUE(server.add_bus("SFX"));
    ASSERT_TRUE(server.add_bus("Group"));
    // A name already taken and an empty name are both turned down.
    EXPECT_FALSE(server.add_bus("SFX"));
    EXPECT_FALSE(server.add_bus(""));
    EXPECT_EQ(server.send("SFX"), "Master");
    server.set_volume_db("Master", -6.0);
    server.set_volume_db("Group", -3.0);
    server.set_volume_db("SFX", -2.0);
    server.set_send("SFX", "Group");

    struct Case {
        char const* bus;
        double db;
    };
    // Decibels add up along the sends: SFX is -2 - 3 - 6 = -11, Group is -3 - 6 = -9. A bus that
    // does not exist is heard as Master, at -6.
    Case const chain[] = { { "SFX", -11.0 }, { "Group", -9.0 }, { "Master", -6.0 }, { "Nowhere", -6.0 } };
    for (auto const& c : chain)
        EXPECT_NEAR(AudioServer::db(server.gain(c.bus)), c.db, 1e-9) << c.bus;

    server.set_mute("Group", true);
    // Muting a bus in the middle silences what is sent through it, as an exact zero rather than a
    // very low level.
    EXPECT_EQ(server.gain("SFX"), 0.0);
    server.set_mute("Group", false);
    // A loop, and a send to a bus that is not there, go on to Master.
    server.set_send("Group", "SFX");
    // SFX and Group now send to each other. Each counts once before Master is applied, so the
    // result is again -2 - 3 - 6 = -11.
    EXPECT_NEAR(AudioServer::db(server.gain("SFX")), -11.0, 1e-9);
    server.set_send("Group", "Gone");
    EXPECT_NEAR(AudioServer::db(server.gain("Group")), -9.0, 1e-9);
    // Master is the end of every chain, so giving it a send has no effect.
    server.set_send("Master", "SFX");
    EXPECT_EQ(server.send("Master"), "");

    server.reset();
    EXPECT_EQ(server.buses(), (std::vector<std::string> { "Master" }));
    EXPECT_EQ(server.volume_db("Master"), 0.0);
}

TEST(AudioServer, TheMixIsTheStreamTimesPlayerAndBusGains)
{
    AudioServer server;
    ASSERT_TRUE(server.add_bus("UI"));
    server.set_volume_db("UI", -6.0);
    AudioPlayer player(server);
    player.set_stream(steady(0.5));
    player.set_bus("UI");
    player.set_volume(0.8);
    player.play();
    MemorySink sink(server);
    auto const mixed = sink.pull(4800);
    // The player's volume is a linear factor here and the bus volume is in decibels, so the latter
    // is converted before multiplying.
    double const want = 0.5 * 0.8 * AudioServer::linear(-6.0);
    // Every sample is checked, so the mono stream must reach each output channel at full level.
    for (float s : mixed)
        ASSERT_NEAR(s, want, 1e-6);
    // 4800 frames are 0.1 s, since the mix runs at 48000 frames a second.
    EXPECT_NEAR(player.position(), 0.1, 1e-9);

    // Two players add up; a muted bus adds nothing.
    AudioPlayer other(server);
    other.set_stream(steady(0.25));
    other.play();
    // The second player has no bus set and is heard through Master at 0 dB, so its 0.25 is added
    // unscaled.
    EXPECT_NEAR(sink.pull(10)[0], want + 0.25, 1e-6);
    server.set_mute("UI", true);
    EXPECT_NEAR(sink.pull(10)[0], 0.25, 1e-6);
}

TEST(AudioPlayer, PlaysToTheEndStopsAndStartsWhereAsked)
{
    AudioServer server;
    AudioPlayer player(server);
    // Half the mix's rate: the sound is stretched to its own length.
    player.set_stream(steady(0.5, 0.1, AudioServer::RATE / 2));
    EXPECT_FALSE(player.playing());
    player.play();
    EXPECT_TRUE(player.playing());
    MemorySink sink(server);
    (void)sink.pull(2400);
    // The source has 2400 frames at half rate, which fill 4800 frames of the mix; 2400 mixed
    // frames are therefore half of the sound. Without the rate conversion it would already have
    // ended here.
    EXPECT_NEAR(player.position(), 0.05, 1e-9);
    (void)sink.pull(2400);
    EXPECT_FALSE(player.playing());
    // At the end the position stays at the sound's length and does not jump back to zero.
    EXPECT_NEAR(player.position(), 0.1, 1e-9);
    EXPECT_EQ(MemorySink::peak_db(sink.pull(100)), AudioServer::SILENT_DB);

    player.play(0.08);
    // The start position shows at once, before anything is mixed.
    EXPECT_NEAR(player.position(), 0.08, 1e-9);
    player.stop();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(server.playing(), 0);
    player.play(5.0);
    EXPECT_FALSE(player.playing()) << "past the end there is nothing to play";
}

TEST(AudioPlayer, VolumeTweenRunsInMixedTimeAndMayStopThePlayer)
{
    AudioServer server;
    AudioPlayer player(server);
    player.set_stream(steady(0.5, 2.0));
    player.play();
    // Wait 0.1 s, then -60 dB over 0.2 s, then stop.
    player.tween_volume(-60.0, 0.2, 0.1, true);
    // Tween time advances only as frames are pulled, so the test needs no real clock and gives the
    // same result on every run.
    MemorySink sink(server);
    auto const waiting = sink.pull(AudioServer::RATE / 10);
    // These 0.1 s are just the delay, so even the last sample is still at full level.
    EXPECT_NEAR(AudioServer::db(waiting.back()), AudioServer::db(0.5), 1e-4);
    EXPECT_TRUE(player.tweening());
    (void)sink.pull(AudioServer::RATE / 10);
    // Half of the 0.2 s has run. The tween is linear in decibels, so from 0 to -60 it stands at
    // -30.
    EXPECT_NEAR(player.volume_db(), -30.0, 0.01);
    (void)sink.pull(AudioServer::RATE / 10 + 1);
    // The one extra frame in the pull above carries the mix past the tween's end, where the stop
    // happens.
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.tweening());
    EXPECT_NEAR(player.volume_db(), -60.0, 1e-9);
    // Setting the volume ends a tween.
    player.play();
    player.tween_volume(0.0, 1.0);
    // The tween started just before would run for another second, so only this call can have ended
    // it.
    player.set_volume_db(-12.0);
    EXPECT_FALSE(player.tweening());
}

TEST(AudioPlayer, FreeingThePlayerEndsItsSound)
{
    AudioServer server;
    // The sink outlives the player, so it can show that the mix is silent after the player is
    // gone.
    MemorySink sink(server);
    {
        AudioPlayer player(server);
        player.set_stream(steady(0.5));
        player.play();
        // Nothing has been pulled yet and the sound lasts a second, so it is the destructor that
        // ends it, not the end of the stream.
        EXPECT_EQ(server.playing(), 1);
    }
    EXPECT_EQ(server.playing(), 0);
    EXPECT_EQ(MemorySink::peak_db(sink.pull(100)), AudioServer::SILENT_DB);
}

TEST(AudioOutput, HeadlessMixesIntoMemoryPacedByTheFrames)
{
    AudioServer server;
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto output = engine::AudioOutput::open(tree, true, server);
    ASSERT_EQ(output->kind(), engine::AudioOutput::Kind::Memory);
    EXPECT_EQ(output->driver(), "memory");
    AudioPlayer player(server);
    player.set_stream(steady(0.5, 0.05));
    player.play();
    // The first step comes before the clock moves, so the next one sees exactly 20 ms.
    tree.step();
    clock.advance_us(20'000);
    tree.step();
    // 20 ms at 48000 frames a second are 960 frames.
    EXPECT_EQ(output->memory()->mixed(), AudioServer::RATE / 50);
    EXPECT_NEAR(player.position(), 0.02, 1e-9);
    // A long stall mixes a quarter of a second, not all of it.
    clock.advance_us(5'000'000);
    tree.step();
    // The 5 s step adds only 12000 frames, for 12960 in all. That is still more than the 2400
    // frames of the sound, so the player has finished.
    EXPECT_EQ(output->memory()->mixed(), AudioServer::RATE / 50 + AudioServer::RATE / 4);
    EXPECT_FALSE(player.playing());
}

// Sets an environment variable for one test.
class Env {
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the object; string
    // literals do. It has to be built before the output opens, because SDL reads these variables
    // when audio starts.
    Env(char const* name, std::string const& value)
        : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    // Removes the variable; a value it held before the test is not put back.
    ~Env() { ::unsetenv(m_name); }

private:
    char const* m_name;
};

TEST(AudioOutput, WithoutADeviceItSaysOneLineAndGoesOnSilent)
{
    Env driver("SDL_AUDIODRIVER", "no-such-driver");
    Lines lines;
    AudioServer server;
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    // Asks for a real device, and the unknown driver name makes SDL fail to start one.
    auto output = engine::AudioOutput::open(tree, false, server);
    EXPECT_EQ(output->kind(), engine::AudioOutput::Kind::Memory);
    ASSERT_EQ(lines.said.size(), 1u);
    EXPECT_TRUE(lines.said[0].starts_with("audio: no sound device (")) << lines.said[0];
    // Only the two ends of the line are compared, which leaves the reason between the brackets
    // free.
    EXPECT_TRUE(lines.said[0].ends_with("); the game goes on silent")) << lines.said[0];
}

TEST(AudioOutput, SdlsDiskDriverIsADeviceThatGetsTheMix)
{
    tavik::test::TempDir dir;
    Env driver("SDL_AUDIODRIVER", "disk");
    Env file("SDL_DISKAUDIOFILE", (dir / "mixed.raw").string());
    AudioServer server;
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    AudioPlayer player(server);
    // Five seconds of sound outlast the wait below, which gives up after 100 naps of 10 ms, so the
    // player cannot run out first.
    player.set_stream(steady(0.5, 5.0));
    player.play();
    {
        // The output lives in a block of its own so that the device is closed, and its file
        // complete, before the file is read.
        auto output = engine::AudioOutput::open(tree, false, server);
        ASSERT_EQ(output->kind(), engine::AudioOutput::Kind::Device);
        EXPECT_EQ(output->driver(), "disk");
        EXPECT_EQ(output->memory(), nullptr);
        // The disk driver pulls at the sound's own pace.
        for (int i = 0; i < 100 && player.position() < 0.05; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(player.position(), 0.05);
    std::ifstream raw(dir / "mixed.raw", std::ios::binary);
    std::vector<char> const bytes { std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>() };
    std::vector<float> written(bytes.size() / sizeof(float));
    // Copied instead of cast, since a char buffer need not be aligned for floats.
    std::memcpy(written.data(), bytes.data(), written.size() * sizeof(float));
    // SDL writes silence for a device that pulls before it is unpaused; the mix follows it.
    auto const first = std::find_if(written.begin(), written.end(), [](float s) { return s != 0.0f; });
    // Makes sure there is enough after the leading silence for the loop below to stay within the
    // data.
    ASSERT_GE(written.end() - first, 1024);
    for (auto s = first; s != first + 1024; ++s)
        ASSERT_NEAR(*s, 0.5, 1e-6);
}

}
