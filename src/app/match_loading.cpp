// Loading the match scene, at once or behind the page, and the answers the loading scene and the shell host ask
// of the main scene.

#include "src/app/main_scene.h"

#include "engine/os/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "src/app/loading_contract.h"
#include "native/match_scene.h"
#include "src/app/moment.h"
#include "src/app/shell_host_contract.h"
#include "src/app/threaded_reads.h"

#include <fmt/format.h>

#include <filesystem>

namespace tavik::app {

namespace {

// The name of the folder a scene path lies in ("scenes/maps/yinyang_mid/generated.scene" gives
// "yinyang_mid").
std::string folder_name(std::string_view path)
{
    // A path with no folder part gives an empty string.
    return std::filesystem::path(std::string(path)).parent_path().filename().string();
}

}

// Checks the four paths in a fixed order and names only the first one the loader cannot find. An
// empty answer means all four exist, which callers use as their go-ahead; it does not mean the
// scene will load.
std::string MainScene::match_missing() const
{
    auto& loader = ThreadedReads::reader();
    for (std::string const* path : { &match_scene, &match_script, &map_scene, &look_scene }) {
        if (!loader.exists(*path))
            return "no " + *path;
    }
    return {};
}

std::unique_ptr<engine::Node> MainScene::instantiate(engine::ResourceRef const& scene)
{
    // The cast gives null both for a null reference and for a resource of another type, so callers
    // have one failure to test for.
    auto const* packed = dynamic_cast<engine::PackedScene const*>(scene.get());
    return packed ? packed->instantiate() : nullptr;
}

// Puts an instantiated scene into the tree as the first child and returns it typed. It takes
// ownership either way.
native::MatchScene* MainScene::place_match(std::unique_ptr<engine::Node> scene)
{
    // The type is tested before the move, so a null or wrong scene is destroyed here and never
    // enters the tree.
    if (!dynamic_cast<native::MatchScene*>(scene.get()))
        return nullptr;
    scene->set_name(std::string(MATCH_NAME));
    auto& placed = add_child(std::move(scene));
    move_child(placed, 0);
    return dynamic_cast<native::MatchScene*>(&placed);
}

// The shared last step of make_match() and finish_half(): from here on the rest of the scene sees
// the match. The node must already be in the tree.
void MainScene::become_match(native::MatchScene& match)
{
    m_match = &match;
    m_screens.clear();
    // The match comes first and the reconnecting screen after it. Frames are routed in list order,
    // so this order matters.
    m_screens.push_back(&match);
    if (m_reconnecting)
        m_screens.push_back(m_reconnecting);
    m_moment->match = &match;
    // The moment runner holds its own copy of the list, so each change to m_screens has to be
    // assigned to it again.
    m_moment->screens = m_screens;
    match.start_shader_pass(folder_name(map_scene), m_hosted);
    // A moment opened before the match was there still marks the match.
    if (!m_moment_record.empty())
        match.set_moment(true);
}

void MainScene::free_match()
{
    // A half is a placed node that become_match() has not seen yet, so no screen list holds it and
    // freeing it needs no other cleanup.
    if (m_half) {
        m_half->queue_free();
        m_half = nullptr;
    }
    if (!m_match)
        return;
    m_match->queue_free();
    // queue_free() only marks the node for later deletion, so the pointers and both screen lists
    // are cleared at once to keep later frames from being routed to it.
    m_match = nullptr;
    m_moment->match = nullptr;
    m_screens.clear();
    if (m_reconnecting)
        m_screens.push_back(m_reconnecting);
    m_moment->screens = m_screens;
}

// Loads and builds in the calling frame, blocking it. With a match already present it returns true
// and changes nothing; on a failed check or load the reason is left in m_no_match.
bool MainScene::make_match()
{
    if (m_match)
        return true;
    if (m_gallery)
        return false;
    m_no_match = match_missing();
    if (!m_no_match.empty())
        return false;
    auto loaded = ThreadedReads::reader().load(match_scene, engine::PackedScene::TYPE);
    native::MatchScene* placed = loaded.ok() ? place_match(instantiate(loaded.value())) : nullptr;
    if (!placed) {
        m_no_match = match_scene + " would not load";
        return false;
    }
    become_match(*placed);
    return true;
}

// Only records the wish for a match and, when threaded, starts the read; poll_match() does the
// building on later calls. True therefore means "asked or already made", and repeated calls do not
// ask twice.
bool MainScene::begin_match()
{
    if (m_match || m_match_asked)
        return true;
    if (m_gallery)
        return false;
    m_no_match = match_missing();
    // Without threading nothing is requested here, because poll_match() then runs the whole of
    // make_match() itself.
    if (m_no_match.empty() && match_threaded
        && !ThreadedReads::reader().request(match_scene, engine::PackedScene::TYPE))
        m_no_match = match_scene + " would not load";
    if (!m_no_match.empty())
        return false;
    m_match_asked = true;
    m_match_asked_ms = app_ms();
    // Leftovers of an earlier load are dropped, otherwise poll_match() would see m_taken and build
    // from the old scene.
    m_scene = nullptr;
    m_taken = false;
    return true;
}

// An empty string means success, but of two kinds: when the match is made later it says only that
// the request was accepted, otherwise that the match exists now.
std::string MainScene::match_why()
{
    if (m_match_later)
        return begin_match() ? std::string() : m_no_match;
    if (!m_match) {
        std::int64_t const t0 = app_ms();
        if (make_match())
            engine::say(fmt::format("shell: the match's packs are in: made in {} ms, Play plays", app_ms() - t0));
    }
    return m_match ? std::string() : m_no_match;
}

engine::ResourceRef MainScene::take_scene()
{
    auto& loader = ThreadedReads::reader();
    engine::ResourceRef scene;
    // Status None means no read is registered under this path, so there is nothing to take and the
    // result stays null.
    if (loader.status(match_scene) != engine::ResourceLoader::Status::None) {
        auto taken = loader.take(match_scene);
        if (taken.ok())
            scene = taken.value();
    }
    // Set even when the take failed, so poll_match() goes on with a null scene and reports the
    // failure instead of waiting.
    m_taken = true;
    m_loaded_ms = app_ms() - m_match_asked_ms;
    return scene;
}

// Ends the threaded reads and collects the match's scene if one is still outstanding. The scene is
// parked in m_scene with m_taken set, so the next poll_match() skips the status check and builds
// from it.
void MainScene::finish_load()
{
    ThreadedReads::finish();
    if (!m_match_asked || !match_threaded || m_taken || m_half)
        return;
    std::int64_t const t0 = app_ms();
    m_scene = take_scene();
    engine::say(fmt::format(
        "shell: the match's load was ended before a pack was mounted: the frame held {} ms", app_ms() - t0));
}

// A node queued for deletion still has a non-null pointer, so both are checked before the loading
// scene is asked anything.
bool MainScene::loading_alive() const
{
    return m_loading && !m_loading->is_queued_for_deletion();
}

void MainScene::on_packs_in(std::string const& action)
{
    m_packs_end = action;
    // The store's reason is copied before the pointer is dropped, since packs_end() still needs it
    // afterwards.
    m_packs_why = loading_alive() ? m_loading->store_why() : std::string();
    // The loading scene frees itself right after it finishes.
    m_loading = nullptr;
    m_packs_in.release();
    (void)match_why();
}

engine::Dict MainScene::packs_end() const
{
    // A failed request for the match outranks the packs' own ending: the packs may be in, yet
    // there is no match to play.
    if (m_match_later && !m_match && !m_match_asked && !m_no_match.empty())
        return engine::Dict { { "state", "failed" }, { "why", m_no_match }, { "why_code", WHY_NO_MATCH } };
    if (!m_packs_why.empty())
        return engine::Dict { { "state", m_packs_end }, { "store_why", m_packs_why } };
    return engine::Dict { { "state", m_packs_end } };
}

// A loading scene that is alive is restarted only if it failed, and one still running is left
// alone. Once it is gone the packs are done, so what can be retried is the match.
void MainScene::retry_packs()
{
    if (loading_alive()) {
        if (m_loading->failed())
            m_loading->start();
        return;
    }
    if (m_match_later)
        (void)begin_match();
}

bool MainScene::restart_owed() const
{
    return loading_alive() && m_loading->owes_restart();
}

bool MainScene::update_owed() const
{
    return loading_alive() && m_loading->owes_update();
}

bool MainScene::in_match() const
{
    return !m_last_frame.empty() && native::shows_match(m_last_frame);
}

// Advances a requested match by one stage per call: wait for the read, place the node, then, on
// the next call, announce it. With `wait` set, the shell's conditions and the in-progress check
// are skipped and both building stages run in one call.
void MainScene::poll_match(bool wait)
{
    if (!m_match_asked)
        return;
    if (m_half) {
        finish_half();
        return;
    }
    if (!wait && m_hosted && m_shell) {
        if (match_held(m_shell->splash_up(), in_match()))
            return;
        bool const page_up = m_shell->page_up();
        bool const idle = m_shell->idling();
        // Counts polls in a row with the page up; a single poll with it down starts the count
        // again at zero.
        m_page_frames = page_up ? m_page_frames + 1 : 0;
        if (!match_due(idle, page_up, m_page_frames))
            return;
    }
    if (!match_threaded) {
        m_match_asked = false;
        std::int64_t const t0 = app_ms();
        bool const made = make_match();
        std::int64_t const ms = app_ms() - t0;
        engine::say(fmt::format("shell: the match {} behind the page, all of it in one frame: {} ms{}",
            made ? "made" : "was not made", ms, made ? std::string() : " (" + m_no_match + ")"));
        say_start_line();
        return;
    }
    if (!m_taken) {
        // Only InProgress waits. Any other status falls through to take_scene(), where a failed
        // read becomes a null scene and is reported below.
        if (!wait && ThreadedReads::reader().status(match_scene) == engine::ResourceLoader::Status::InProgress) {
            if (!m_late_said && app_ms() - m_match_asked_ms >= MATCH_LATE_MS) {
                m_late_said = true;
                engine::say(fmt::format("shell: the match's scene has not loaded after {} s: the page waits under its "
                                        "Preparing line, and only closing the app ends it",
                    MATCH_LATE_MS / 1000));
            }
            return;
        }
        m_scene = take_scene();
    }
    // The exchange empties m_scene, so the packed scene is not held by this object after the
    // build.
    engine::ResourceRef const scene = std::exchange(m_scene, nullptr);
    m_taken = false;
    std::int64_t const t0 = app_ms();
    native::MatchScene* placed = scene ? place_match(instantiate(scene)) : nullptr;
    if (!placed) {
        m_no_match = match_scene + " would not load";
        // Clearing the request ends the polling and lets begin_match() be tried again.
        m_match_asked = false;
        engine::say(fmt::format("shell: the match was not made behind the page ({})", m_no_match));
        return;
    }
    m_half = placed;
    m_half_ms = app_ms() - t0;
    if (wait)
        finish_half();
}

// The second building stage. It dereferences m_half unchecked, so callers must make sure a half is
// waiting.
void MainScene::finish_half()
{
    std::int64_t const t0 = app_ms();
    native::MatchScene& half = *std::exchange(m_half, nullptr);
    become_match(half);
    m_match_asked = false;
    engine::say(
        fmt::format("shell: the match's scene loaded behind the page in {} ms; made in two frames of {} and {} ms, "
                    "Play plays",
            m_loaded_ms, m_half_ms, app_ms() - t0));
    say_start_line();
}

void MainScene::say_start_line()
{
    engine::say(
        fmt::format("shell start: the host shown at {} ms, the page's hello at {} ms, the match asked for at {} "
                    "ms, Play lit at {} ms (match_threaded={})",
            m_shell ? m_shell->shown_ms() : 0, m_shell ? m_shell->hello_ms() : 0, m_match_asked_ms, app_ms(),
            match_threaded ? 1 : 0));
}

}
