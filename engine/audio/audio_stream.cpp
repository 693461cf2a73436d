// Decoding through libsndfile, from bytes in memory, so a sound in a mounted pack reads as one on disk does.

#include "engine/audio/audio.h"

#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// A sound file bigger than this is refused before it is decoded.
constexpr std::uint64_t MOST_BYTES = 64ull << 20;

struct Memory {
    std::span<std::uint8_t const> bytes;
    sf_count_t at { 0 };
};

sf_count_t memory_length(void* user)
{
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    sf_count_t const size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to = m->at + offset;
    else if (whence == SEEK_END)
        to = size + offset;
    m->at = std::clamp<sf_count_t>(to, 0, size);
    return m->at;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    sf_count_t const size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t const n = std::clamp<sf_count_t>(size - m->at, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(out, m->bytes.data() + m->at, static_cast<std::size_t>(n));
    m->at += n;
    return n;
}

sf_count_t memory_write(void const*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memory_tell(void* user)
{
    return static_cast<Memory*>(user)->at;
}

}

Result<AudioStream> AudioStream::decode(std::span<std::uint8_t const> bytes, std::string path)
{
    using R = Result<AudioStream>;
    if (bytes.empty())
        return R::failure("empty", "no bytes");
    if (bytes.size() > MOST_BYTES)
        return R::failure("too_long", "the file is over 64 MiB");
    Memory memory { bytes };
    SF_VIRTUAL_IO io { memory_length, memory_seek, memory_read, memory_write, memory_tell };
    SF_INFO info {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return R::failure("bad_sound", outside_text(sf_strerror(nullptr)));
    auto close = [file] { sf_close(file); };
    if (info.channels <= 0 || info.samplerate <= 0) {
        close();
        return R::failure("bad_sound", "no channels or no rate");
    }
    // A header may claim any length (and MP3 gives none): read in blocks up to the limit.
    auto const most_frames = static_cast<sf_count_t>(MOST_SECONDS * info.samplerate);
    std::vector<float> samples;
    constexpr sf_count_t BLOCK = 4096;
    std::vector<float> block(static_cast<std::size_t>(BLOCK * info.channels));
    sf_count_t frames = 0;
    for (;;) {
        sf_count_t const got = sf_readf_float(file, block.data(), BLOCK);
        if (got <= 0)
            break;
        frames += got;
        if (frames > most_frames) {
            close();
            return R::failure("too_long", "over " + std::to_string(static_cast<int>(MOST_SECONDS)) + " s");
        }
        samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
    }
    int const error = sf_error(file);
    std::string const error_text = error ? outside_text(sf_strerror(file)) : std::string();
    close();
    if (error && frames == 0)
        return R::failure("bad_sound", error_text);
    if (frames == 0)
        return R::failure("empty", "no frames");
    // Decoders may overshoot full scale a little; the mix expects -1..1.
    for (float& s : samples)
        s = std::clamp(s, -1.0f, 1.0f);
    return from_samples(std::move(samples), info.channels, info.samplerate, std::move(path));
}

Result<AudioStream> AudioStream::read_resource(std::string_view path)
{
    auto bytes = resources().read_bytes(path, MOST_BYTES);
    if (!bytes.ok())
        return Result<AudioStream>::failure(bytes.why(), bytes.detail());
    return decode(bytes.value(), std::string(path));
}

Result<AudioStream> AudioStream::read_file(std::filesystem::path const& path)
{
    auto bytes = read_bytes(path, MOST_BYTES);
    if (!bytes.ok())
        return Result<AudioStream>::failure(bytes.why(), bytes.detail());
    return decode(bytes.value(), path.string());
}

AudioStream AudioStream::load(std::string_view path)
{
    auto read = check_resource_path(path).ok() ? read_resource(path)
                                               : Result<AudioStream>::failure("missing", "not a resource path");
    if (read.why() == "missing") {
        auto plain = read_file(std::filesystem::path(path));
        if (plain.ok() || plain.why() != "missing")
            read = std::move(plain);
    }
    if (read.ok())
        return std::move(read.value());
    say("audio: " + outside_text(path) + " stays silent (" + read.why()
        + (read.detail() != read.why() ? ": " + read.detail() : std::string()) + ")");
    return {};
}

AudioStream AudioStream::from_samples(std::vector<float> interleaved, int channels, int rate, std::string path)
{
    AudioStream stream;
    if (channels <= 0 || rate <= 0)
        return stream;
    auto data = std::make_shared<Data>();
    data->frames = static_cast<std::int64_t>(interleaved.size()) / channels;
    interleaved.resize(static_cast<std::size_t>(data->frames * channels));
    data->samples = std::move(interleaved);
    data->channels = channels;
    data->rate = rate;
    data->path = std::move(path);
    stream.m_data = std::move(data);
    return stream;
}

std::string const& AudioStream::path() const
{
    static std::string const none;
    return m_data ? m_data->path : none;
}

std::span<float const> AudioStream::samples() const
{
    return m_data ? std::span<float const>(m_data->samples) : std::span<float const> {};
}

Value const& AudioStream::meta(std::string_view key) const
{
    static Value const none;
    return m_data ? m_data->meta.get(key) : none;
}

bool AudioStream::has_meta(std::string_view key) const
{
    return m_data && m_data->meta.contains(key);
}

void AudioStream::set_meta(std::string key, Value value)
{
    // The empty stream has nowhere to keep a tag: it gets a sound of no frames of its own.
    if (!m_data)
        m_data = std::make_shared<Data>();
    m_data->meta.set(std::move(key), std::move(value));
}

}
