/*
 * A scene node that downloads a list of packs one at a time. fetch() stores the list and starts
 * the first request; process() then polls the client each frame, feeds the worker check and
 * watches for stalls. Each outcome passes through heard() to verdict(), which keeps or drops the
 * file and calls fetch_current() again. m_index names the pack in hand and moves on only in
 * verdict(), so a second try elsewhere is for the same pack.
 */
#include "src/packs/later_packs.h"

#include "engine/io/atomic_file.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"

#include <fmt/format.h>

namespace tavik::packs {

LaterPacks::LaterPacks()
    : Node(std::string(NAME))
{
}

LaterPacks::~LaterPacks() = default;

void LaterPacks::fetch(std::string base, std::vector<Pack> packs, std::string binary, std::string fallback)
{
    m_base = std::move(base);
    m_packs = std::move(packs);
    m_binary = std::move(binary);
    m_fallback = std::move(fallback);
    m_index = 0;
    fetch_current();
}

PackMap LaterPacks::held(std::filesystem::path const& folder, std::string_view binary)
{
    return HeldPacks::entries(HeldPacks::record(folder, HeldPacks::EXTRA), binary, folder);
}

Pack const* LaterPacks::current() const
{
    return m_index < m_packs.size() ? &m_packs[m_index] : nullptr;
}

void LaterPacks::fetch_current()
{
    // Both belong to one request; carried over, they would judge the next file by the last one's
    // bytes.
    m_stall.reset();
    m_check.reset();
    Pack const* pack = current();
    if (!pack) {
        queue_free();
        return;
    }
    std::string const url = pack_url(m_base, pack->file);
    asked.push_back(url);
    // Offline, process() has no client to poll, so the list moves on only when heard() or watch()
    // is called from outside.
    if (!online)
        return;
    if (!m_http) {
        m_http = make_http();
        // One client serves every pack. Capturing `this` holds because the node owns the client.
        m_http->on_completed = [this](engine::HttpResponse const& response) { heard(response.ok_200()); };
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    engine::HttpRequest request;
    request.url = url;
    request.download_to = part_path(dir, *pack);
    request.read_chunk = DOWNLOAD_CHUNK;
    // A longer body can never be the pack: it stops at the recorded size instead of filling the disk.
    request.body_limit = pack->size;
    if (!m_http->request(std::move(request)).ok()) {
        // This may already have started the next request, so nothing after it may touch this
        // pack's state.
        heard(false);
        return;
    }
    // Otherwise m_check stays empty and heard() hashes the file on the main thread.
    if (check_off_thread && tree())
        m_check = std::make_unique<PackCheck>(tree()->workers(), part_path(dir, *pack), *pack);
}

void LaterPacks::heard(bool good)
{
    Pack const* pack = current();
    if (!pack)
        return;
    if (good && m_check) {
        m_check->finish();
        m_checking = true;
        return;
    }
    verdict(good && HeldPacks::matches(part_path(dir, *pack), *pack));
}

void LaterPacks::watch(std::int64_t got, double delta)
{
    Pack const* pack = current();
    if (!m_stall.stalled(got, delta) || !pack)
        return;
    engine::say(fmt::format("packs: nothing for {} s of {}", static_cast<int>(STALL_SECONDS),
        engine::outside_text(pack->file)));
    // Cancel before heard(), which may start the next request on this same client; the other order
    // would cut that one off.
    if (m_http)
        m_http->cancel();
    heard(false);
}

void LaterPacks::process(double delta)
{
    if (m_http)
        m_http->poll();
    if (m_checking) {
        // Returning here also keeps the wait for the check from counting as a stall.
        if (!m_check->finished())
            return;
        bool const verified = m_check->verdict();
        // Cleared before verdict(), which may start the next request with a check of its own;
        // clearing afterwards would destroy that one.
        m_checking = false;
        m_check.reset();
        verdict(verified);
        return;
    }
    // poll() can run through to the verdict on the last pack, so current() is asked again.
    if (m_http && current()) {
        if (m_check)
            m_check->grown(m_http->bytes_received());
        watch(m_http->bytes_received(), delta);
    }
}

void LaterPacks::exit_tree()
{
    if (m_http)
        m_http->cancel();
    m_check.reset();
    // Left true, process() would use the check just dropped.
    m_checking = false;
}

void LaterPacks::verdict(bool verified)
{
    // Needs a current pack: heard() tests for one before it comes here or sets m_checking.
    Pack const pack = *current();
    std::filesystem::path const part = part_path(dir, pack);
    std::error_code error;
    if (verified) {
        // Moved first and recorded second, so the record does not name a file that is not yet in
        // place.
        std::filesystem::rename(part, dir / pack.file, error);
        if (!error && record(pack)) {
            kept.push_back(pack);
            engine::say(fmt::format("packs: {} kept ({:.1f} MB): mounted with this start's packs if they have not "
                                    "settled, else from the next start",
                engine::outside_text(pack.file), static_cast<double>(pack.size) / 1'000'000.0));
            landed.emit((dir / pack.file).string());
        } else {
            // A file moved into place but not recorded goes at the next start's prune.
            std::filesystem::remove(part, error);
            left.push_back(pack.file);
            engine::say(fmt::format(
                "packs: {} could not be kept; it is optional, so the next start asks again", engine::outside_text(pack.file)));
        }
    } else {
        std::filesystem::remove(part, error);
        // The switch lasts for the rest of the list. If "a" fails at the first base, "a" and then
        // "b" are asked from the fall-back; a second failure of "a" finds the bases equal and
        // gives it up.
        if (!m_fallback.empty() && m_base != m_fallback) {
            engine::say(fmt::format("packs: {} did not come whole from the fast address {}: it and every later "
                                    "optional pack this run come from {}",
                engine::outside_text(pack.file), engine::outside_text(m_base), engine::outside_text(m_fallback)));
            m_base = m_fallback;
            fetch_current();
            return;
        }
        left.push_back(pack.file);
        engine::say(fmt::format("packs: {} did not arrive whole; it is optional, so the next start asks again (the "
                                "shaders compile as they are first drawn)",
            engine::outside_text(pack.file)));
    }
    ++m_index;
    fetch_current();
}

bool LaterPacks::record(Pack const& pack) const
{
    std::vector<Pack> packs;
    // Starting from held() drops packs of another binary key or without their file. A pack with
    // the same key is replaced and moves to the end: x, y with a new x becomes y, x.
    for (auto const& [key, held_pack] : held(dir, m_binary)) {
        if (key != pack.key())
            packs.push_back(held_pack);
    }
    packs.push_back(pack);
    auto file = engine::AtomicFile::create(dir / HeldPacks::EXTRA, engine::FileMode::Normal, HeldPacks::TEMP);
    if (!file.ok() || !file->write(PackManifest::held_text(m_binary, packs)).ok())
        return false;
    return file->commit().ok();
}

}
