// The loading screen's download: the packs of a fetch plan one after another (from the fast address while it
// serves them whole, else from the site box), each checked, moved into place and recorded as it lands; then
// settling: mounted at once, or a fresh start the app makes itself or the player makes in the restart window.

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/packs/later_packs.h"
#include "src/packs/loading.h"
#include "src/packs/packs.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace tavik::packs {

namespace {

// Tells the packs on the Launch::BOOT list from the rest. landed() uses it to hold new boot packs
// back from the record until settle().
bool boot_key(std::string_view key)
{
    return std::find(Launch::BOOT.begin(), Launch::BOOT.end(), key) != Launch::BOOT.end();
}

}

LaterPacks* Loading::fetching_later() const
{
    // The later download is a sibling found by its name, not a pointer kept here. One already
    // queued for deletion counts as none, so callers get null for it.
    auto* later = parent() ? parent()->find_child_as<LaterPacks>(LaterPacks::NAME) : nullptr;
    return later && !later->is_queued_for_deletion() ? later : nullptr;
}

void Loading::download()
{
    show_state(DOWNLOADING);
    // The fetching_later() test keeps a second call of download() from putting a second LaterPacks
    // beside one that still runs. Without a base address or a parent there is nowhere to fetch
    // from or to hang it, so only the main packs are fetched.
    if (m_plan && !m_plan->later.empty() && !m_base.empty() && !fetching_later() && parent()) {
        auto made = std::make_unique<LaterPacks>();
        made->dir = dir;
        made->online = online;
        made->check_off_thread = check_off_thread;
        made->make_http = make_http;
        // Paths are only collected as they land; mount_now() mounts them together with the main
        // packs.
        m_later_landed = made->landed.connect([this](std::string const& path) { m_landed_later.push_back(path); });
        // Beside the screen, so it outlives it.
        LaterPacks& later = parent()->add_child(std::move(made));
        later.fetch(m_base, m_plan->later, binary(), m_box);
    }
    fetch_next();
}

void Loading::fetch_next()
{
    if (!m_plan)
        return;
    // m_counter is both the index of the pack being fetched and the number already landed. With
    // three packs to fetch, a counter of 3 means all are in place; a plan with nothing to fetch
    // settles at once.
    if (m_counter >= m_plan->fetch.size()) {
        settle();
        return;
    }
    show_state(DOWNLOADING);
    Pack const& pack = m_plan->fetch[m_counter];
    // A longer body can never be the pack: it stops at the recorded size instead of filling the disk.
    request({ pack_url(m_base, pack.file), part_path(dir, pack), {}, pack.size });
}

bool Loading::from_fast() const
{
    // True while there is still another address to fall back to. Once verdict() has set m_base to
    // m_box this turns false, so a second bad arrival of the same pack ends in fail() instead of a
    // loop.
    return m_state == DOWNLOADING && !m_box.empty() && m_base != m_box;
}

std::int64_t Loading::arrived_now() const
{
    if (!m_http || !m_plan || m_counter >= m_plan->fetch.size())
        return 0;
    return Launch::arrived(m_http->bytes_received(), m_http->body_size(), m_plan->fetch[m_counter].size);
}

void Loading::heard_pack(bool good)
{
    if (!m_plan || m_counter >= m_plan->fetch.size())
        return;
    // With a running check the answer comes later: finish() closes it, and poll_check() passes its
    // result to verdict(). Otherwise the file is checked here, on the calling thread, and a
    // transfer already known to be bad skips the reading.
    if (good && check_off_thread && m_check) {
        m_check->finish();
        m_checking = true;
        return;
    }
    Pack const& pack = m_plan->fetch[m_counter];
    verdict(good && HeldPacks::matches(part_path(dir, pack), pack));
}

void Loading::poll_check(bool wait)
{
    // Without `wait` this returns at once until the check has finished, so it can be called
    // repeatedly. With `wait` it goes straight on to take the verdict.
    if (!m_checking || (!wait && !m_check->finished()))
        return;
    bool const verified = m_check->verdict();
    // The check is dropped before verdict() is called, because verdict() can start the next pack's
    // download and must not find the old check still in place.
    m_checking = false;
    m_check.reset();
    verdict(verified);
}

void Loading::verdict(bool verified)
{
    Pack const pack = m_plan->fetch[m_counter];
    std::filesystem::path const part = part_path(dir, pack);
    std::error_code error;
    // A bad body is deleted. If it came from the fast address, m_counter stays where it is, so the
    // same pack is asked for again: with a failure at index 2 of 5, packs 2, 3 and 4 all come from
    // the site box.
    if (!verified) {
        std::filesystem::remove(part, error);
        if (from_fast()) {
            engine::say(fmt::format("packs: {} did not come whole from the fast address {}: it and every later pack "
                                    "this run come from {}",
                engine::outside_text(pack.file), engine::outside_text(m_base), engine::outside_text(m_box)));
            m_fast_off = true;
            m_base = m_box;
            m_asked_again = false;
            fetch_next();
            return;
        }
        fail(Launch::WHY_BROKEN, pack.file + " did not arrive whole");
        return;
    }
    // The pack gets its final name only after it passed the check, so a partial or bad body never
    // stands under that name.
    std::filesystem::rename(part, dir / pack.file, error);
    if (error) {
        fail(Launch::WHY_BROKEN, pack.file + " could not be kept");
        return;
    }
    m_landed_bytes += pack.size;
    ++m_counter;
    m_broken_in_row = 0;
    m_asked_again = false;
    // The record is rewritten after each landed pack, so a break later in the list keeps those
    // before it. It comes after the rename, so it never names a file that is not yet in place.
    if (m_plan->records) {
        std::vector<Pack> const record = landed();
        if (!HeldPacks::write(dir, binary(), record)) {
            fail(Launch::WHY_NO_ROOM, "its record could not be written");
            return;
        }
    }
    fetch_next();
}

std::vector<Pack> Loading::landed() const
{
    std::vector<Pack> out = m_old_boot;
    if (!m_plan)
        return out;
    // New boot packs join the record only when settling: a break halfway keeps the boot the app started with.
    for (auto const& pack : Launch::held_part(m_plan->keep)) {
        if (!boot_key(pack.key()))
            out.push_back(pack);
    }
    // Only the first m_counter packs have landed: with a counter of 2 and five packs to fetch, the
    // span covers indexes 0 and 1. The min keeps it inside the list.
    std::span<Pack const> const fetched(m_plan->fetch.data(), std::min(m_counter, m_plan->fetch.size()));
    for (auto const& pack : Launch::held_part(fetched)) {
        if (!boot_key(pack.key()))
            out.push_back(pack);
    }
    return out;
}

// Cuts the extension and everything from the last hyphen on: "big-map-12.pck" gives "big-map", and
// "map.pck", with no hyphen, gives "map". This lets two files of one pack be matched though their
// names differ.
std::string Loading::key_of(std::string_view path)
{
    std::string const stem = std::filesystem::path(path).stem().string();
    std::size_t const hyphen = stem.rfind('-');
    return hyphen == std::string::npos ? stem : stem.substr(0, hyphen);
}

// Sorts the held packs that are not mounted in this run. Those that can simply be added go into
// `paths`; one that would replace content already loaded sets `owes`, since that takes a fresh
// start.
Loading::Unmounted Loading::held_unmounted() const
{
    Unmounted out;
    Packs const* packs = packs_node();
    std::vector<std::string> const none;
    std::vector<std::string> const& mounted = packs ? packs->mounted() : none;
    std::vector<std::string> mounted_keys;
    for (auto const& path : mounted)
        mounted_keys.push_back(key_of(path));
    std::vector<std::string> fetched;
    if (m_plan) {
        for (auto const& pack : m_plan->fetch)
            fetched.push_back(pack.key());
    }
    engine::Dict const ship = shipped();
    bool const pinned = packs && packs->pinned();
    bool const loop = packs && !packs->loop().empty();
    auto const has = [](std::vector<std::string> const& list, std::string const& word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    for (auto const& [key, pack] : held_now(binary(), packs ? packs->refused() : none)) {
        std::string const path = (dir / pack.file).string();
        // Packs of this plan are skipped because mount_now() adds them itself. Mounted ones are
        // matched by their full path, so another file of the same key passes this test and is
        // caught by the key test below.
        if (has(fetched, key) || has(mounted, path) || Launch::optional(pack.id))
            continue;
        if (has(mounted_keys, key) || ship.contains(key) || Launch::carried(pack.id, pinned, loop))
            out.owes = true;
        else
            out.paths.push_back(path);
    }
    return out;
}

// Runs once every pack of the plan has landed; fetch_next() has already made sure that m_plan is
// set. The order matters: the full record is written first, and if that fails nothing is mounted
// and no restart begins.
void Loading::settle()
{
    Plan& plan = *m_plan;
    if (plan.records) {
        // Metal shader packs are never recorded, whichever list they came in.
        std::vector<Pack> listed = plan.keep;
        listed.insert(listed.end(), plan.fetch.begin(), plan.fetch.end());
        // Unlike the records written by landed(), this one takes in the new boot packs, as the
        // whole set is now in place.
        if (!HeldPacks::write(dir, binary(), Launch::held_part(listed))) {
            fail(Launch::WHY_NO_ROOM, "its record could not be written");
            return;
        }
    }
    cancel_request();
    Unmounted const held = held_unmounted();
    if (held.owes && !plan.restart) {
        engine::say("packs: a pack this run had loaded landed in a try that failed: the fresh start is owed after all");
        plan.restart = true;
        plan.reload_page = false;
    }
    if (!plan.restart) {
        mount_now(held.paths);
        return;
    }
    // restart_app() adds this argument, so a run that was itself started that way is told apart
    // when the kind of fresh start is chosen.
    bool const restarted = std::find(args.begin(), args.end(), ARG_RESTARTED) != args.end();
    if (Launch::fresh_start(os_name, restarted) == Launch::RESTART_SELF) {
        show_state(RESTARTING);
        restart_app();
        return;
    }
    show_state(RESTART);
    engine::say("packs: the update is in: nothing is played until this Tavik is closed and opened again");
    try_raise();
}

void Loading::mount_now(std::vector<std::string> const& held_paths)
{
    std::vector<std::string> paths = held_paths;
    for (auto const& pack : m_plan->fetch)
        paths.push_back((dir / pack.file).string());
    // The hook runs once, before the first mount, and not at all when there is nothing to mount.
    paths.insert(paths.end(), m_landed_later.begin(), m_landed_later.end());
    if (!paths.empty() && before_mount)
        before_mount();
    if (Packs* packs = packs_node()) {
        for (auto const& path : paths)
            packs->mount(path);
    }
    // The first number is the total of all three lists: 5 mounted with 1 held and 1 of the shaders
    // means 3 came from this plan's fetch list.
    engine::say(fmt::format("packs: {} pack(s) mounted at once ({} held from a try that failed, {} of the shaders), "
                            "no fresh start owed{}",
        paths.size(), held_paths.size(), m_landed_later.size(),
        m_plan->reload_page ? "; the page is loaded again" : ""));
    // Called ahead of finish(), which ends the screen.
    if (m_plan->reload_page && on_page)
        on_page();
    finish();
}

void Loading::restart_app()
{
    m_restart_asked = true;
    if (!tree())
        return;
    if (online) {
        // The engine's own arguments go first, then the separator, then the game's, so each group
        // is read by its own side after the restart. Offline, the app only quits.
        std::vector<std::string> words = engine::arguments().own();
        words.emplace_back(engine::Arguments::END_OF_OPTIONS);
        words.insert(words.end(), args.begin(), args.end());
        words.emplace_back(ARG_RESTARTED);
        tree()->restart(std::move(words));
        return;
    }
    tree()->quit(0);
}

}
