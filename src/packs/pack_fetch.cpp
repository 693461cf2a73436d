#include "src/packs/pack_fetch.h"

#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_rules.h"
#include "src/packs/held_packs.h"

#include <algorithm>
#include <vector>

namespace tavik::packs {

namespace {

// A slice a task hashes at most, so that a wait for one never holds the frame long.
constexpr std::uint64_t MOST_SLICE = std::uint64_t { 64 } << 20;
constexpr std::size_t READ_CHUNK = std::size_t { 1 } << 20;

}

void StallWatch::reset()
{
    m_seen = 0;
    m_quiet = 0.0;
}

bool StallWatch::stalled(std::int64_t got, double delta)
{
    if (got != m_seen) {
        m_seen = got;
        m_quiet = 0.0;
        return false;
    }
    m_quiet += delta;
    if (m_quiet < STALL_SECONDS)
        return false;
    m_quiet = 0.0;
    return true;
}

std::string pack_url(std::string_view base, std::string_view file)
{
    std::string url(base);
    if (!url.ends_with('/'))
        url += '/';
    url += file;
    return url;
}

std::filesystem::path part_path(std::filesystem::path const& dir, Pack const& pack)
{
    return dir / (pack.file + std::string(HeldPacks::PART));
}

// Touched by one task at a time, or by the main thread while no task is out.
struct PackCheck::State {
    std::filesystem::path path;
    Pack pack;
    std::optional<engine::FileReader> file;
    engine::Hasher sha { engine::DigestKind::Sha256 };
    std::uint64_t hashed { 0 };
    bool unreadable { false };

    // Hashes the file from where it stopped up to `until` bytes, or to its end.
    void hash_to(std::optional<std::uint64_t> until)
    {
        if (unreadable)
            return;
        if (!file) {
            auto opened = engine::FileReader::open(path);
            if (!opened.ok()) {
                unreadable = true;
                return;
            }
            file.emplace(std::move(opened.value()));
        }
        std::vector<std::uint8_t> buffer(READ_CHUNK);
        while (!until || hashed < *until) {
            std::size_t const want = until ? static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *until - hashed))
                                           : buffer.size();
            auto got = file->read_at(hashed, std::span(buffer.data(), want));
            if (!got.ok()) {
                unreadable = true;
                return;
            }
            if (got.value() == 0)
                return;
            sha.update(std::span(buffer.data(), got.value()));
            hashed += got.value();
        }
    }

    // The packs folder's rule: the length, the SHA-256 as text, then the directory's digest.
    bool judge()
    {
        hash_to(std::nullopt);
        std::error_code error;
        auto const length = std::filesystem::file_size(path, error);
        if (unreadable || error || length != static_cast<std::uint64_t>(pack.size) || hashed != length)
            return false;
        if (sha.finish_hex() != pack.sha256)
            return false;
        std::vector<Entry> entries = PackFile::entries(path.string());
        if (entries.empty())
            return false;
        PackRules::Pack const cut { pack.id, pack.flavour, std::move(entries), {} };
        return cut.digest() == pack.hash;
    }
};

PackCheck::PackCheck(engine::WorkerPool& pool, std::filesystem::path path, Pack pack)
    : m_pool(pool)
    , m_state(std::make_shared<State>())
{
    m_state->path = std::move(path);
    m_state->pack = std::move(pack);
}

PackCheck::~PackCheck()
{
    m_slice.wait();
    m_final.wait();
}

void PackCheck::grown(std::int64_t bytes)
{
    if (m_finishing || bytes <= 0 || (m_slice.valid() && !m_slice.finished()))
        return;
    m_slice.wait();
    std::uint64_t const hashed = m_state->hashed;
    std::uint64_t const until = std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), hashed + MOST_SLICE);
    if (until <= hashed)
        return;
    m_slice = m_pool.post([state = m_state, until] {
        state->hash_to(until);
        return true;
    });
}

void PackCheck::finish()
{
    m_finishing = true;
    (void)finished();
}

bool PackCheck::finished()
{
    if (!m_finishing)
        return false;
    if (!m_final.valid()) {
        if (m_slice.valid() && !m_slice.finished())
            return false;
        m_slice.wait();
        m_final = m_pool.post([state = m_state] { return state->judge(); });
    }
    return m_final.finished();
}

bool PackCheck::verdict()
{
    if (!m_finishing)
        return false;
    m_slice.wait();
    (void)finished();
    return m_final.take().value_or(false);
}

}
