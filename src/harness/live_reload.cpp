/*
 * Polls the content folder and brings changed files into the running game. ready() records the
 * modification times of scripts, map stamps and map scenes; process() calls check() at intervals,
 * which lists them again and compares. A changed script goes through reload(), which parses it and
 * offers it to the taker that keeps that path. Changed stamps or scenes lead to one relay of the
 * arena nodes, after the changed scenes have been loaded again.
 */
#include "src/harness/live_reload.h"

#include "engine/io/file.h"
#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "engine/text/po.h"
#include "engine/value/json.h"
#include "native/match_scene.h"
#include "src/app/screen_theme.h"
#include "src/app/threaded_reads.h"
#include "src/core/game_text.h"
#include "src/core/language.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>

namespace tavik::harness {

namespace {

namespace fs = std::filesystem;

bool ends_with_any(std::string_view path, std::span<std::string_view const> endings)
{
    return std::any_of(endings.begin(), endings.end(), [path](std::string_view e) { return path.ends_with(e); });
}

// The resource path of a file under the content folder.
std::string resource_path(fs::path const& file)
{
    return file.lexically_relative(engine::content_dir()).generic_string();
}

// An unreadable time becomes 0 instead of an exception. It differs from the time recorded before,
// so the file counts as changed, and again once its time can be read.
std::int64_t time_of(fs::path const& file)
{
    std::error_code error;
    auto const written = fs::last_write_time(file, error);
    return error ? 0 : static_cast<std::int64_t>(written.time_since_epoch().count());
}

bool is_file(fs::path const& file)
{
    std::error_code error;
    return fs::is_regular_file(file, error);
}

// The folders directly inside a folder, sorted.
std::vector<fs::path> folders_in(fs::path const& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code forms do not throw on a filesystem error: a missing folder gives an empty
    // list, and a failure midway ends the listing with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Gathers the entries first, so the directory iterator is closed before the recursion opens the
// subfolders. Keys are relative to `root`, the form that the takers' path tests and reload()
// expect.
void scripts_in(fs::path const& root, fs::path const& folder, DeskReload::Times& times)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.path() < b.path(); });
    for (fs::directory_entry const& entry : entries) {
        // The kinds come with the folder's listing; only a script's time asks the disk again.
        if (entry.is_directory(error)) {
            scripts_in(root, entry.path(), times);
            continue;
        }
        std::string path = entry.path().lexically_relative(root).generic_string();
        if (!DeskReload::is_script(path) || !entry.is_regular_file(error))
            continue;
        auto const written = entry.last_write_time(error);
        times.insert_or_assign(std::move(path), error ? 0 : static_cast<std::int64_t>(written.time_since_epoch().count()));
    }
}

// How a reader that keeps a script takes a new text of it: whether it read the path in this run, and taking
// the text (already known to compile) in place; the why word when it did not take.
struct Taker {
    using Tree = engine::SceneTree const*;
    // The first taker in the list that answers true here is the one used; later ones are not
    // asked.
    std::function<bool(std::string_view path)> reads;
    // False means that nothing is held in memory for the path, and reload() then leaves the text
    // alone.
    std::function<bool(std::string_view path, Tree tree)> loaded;
    // Must return exactly "ok" on success, since reload() compares against that word; any other
    // text is logged as the reason. It is called only after `loaded` said true for the same path
    // and tree.
    std::function<std::string(std::string_view path, std::string const& text, Tree tree)> take;
};

// "text/az.json" -> "az"; "i18n/az.po" -> "az".
std::string_view stem_of(std::string_view path)
{
    // The name is cut at its last dot, so "text/a.b.json" gives "a.b"; a name without a dot is
    // kept whole. The result is a view into `path`.
    auto const slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

std::vector<Taker> const& takers()
{
    static std::vector<Taker> const made {
        // The game-text tables, kept per language once read.
        Taker {
            [](std::string_view path) { return path.starts_with("text/") && path.ends_with(".json"); },
            [](std::string_view path, Taker::Tree) { return core::GameText::has_table(stem_of(path)); },
            [](std::string_view path, std::string const& text, Taker::Tree) -> std::string {
                // compiles() asks only for valid JSON, while a table has to be an object, so a
                // text that passed there can still be refused here. The old table then stays,
                // because set_table() has not been reached.
                auto table = engine::json::parse_dict(text, { .max_bytes = DeskReload::MOST_BYTES });
                if (!table.ok())
                    return table.why();
                core::GameText::set_table(stem_of(path), std::move(table.value()));
                core::GameText::refresh();
                return "ok";
            } },
        // The translation tables in the catalogue: the texts made of them are made again in the language spoken.
        Taker {
            [](std::string_view path) { return path.starts_with("i18n/") && path.ends_with(".po"); },
            [](std::string_view path, Taker::Tree) { return engine::translations().has(stem_of(path)); },
            [](std::string_view path, std::string const& text, Taker::Tree) -> std::string {
                auto table = engine::read_po(text);
                if (!table.ok())
                    return table.why();
                // A catalogue that states no locale takes its file's stem, the same name `loaded`
                // looks it up by: "i18n/az.po" becomes "az".
                if (table->locale().empty())
                    table->set_locale(std::string(stem_of(path)));
                engine::translations().add(std::make_shared<engine::Translation const>(std::move(table.value())));
                core::LanguageChoice::speak(engine::translations().locale());
                return "ok";
            } },
        // The screen theme, read once by the node `ScreenTheme` of the tree.
        Taker {
            [](std::string_view path) { return path == app::ScreenTheme::PATH; },
            [](std::string_view path, Taker::Tree tree) {
                // Without a tree there is no theme to find, so a reload called with a null tree
                // succeeds without touching one.
                app::ScreenTheme const* theme = tree ? app::ScreenTheme::of(*tree) : nullptr;
                return theme && theme->path() == path;
            },
            [](std::string_view, std::string const& text, Taker::Tree tree) -> std::string {
                auto data = engine::json::parse_dict(text, { .max_bytes = DeskReload::MOST_BYTES });
                if (!data.ok())
                    return data.why();
                // The pointer needs no test here: `loaded` has just found the theme in this same
                // tree.
                app::ScreenTheme::of(*tree)->adopt(std::move(data.value()));
                return "ok";
            } },
    };
    return made;
}

}

DeskReload::DeskReload()
    : Node(std::string(NAME))
{
}

DeskReload::~DeskReload() = default;

bool DeskReload::wanted(bool desk, bool debugger, bool shipped)
{
    return desk && !debugger && !shipped;
}

bool DeskReload::is_script(std::string_view path)
{
    // "scenes/maps/x/grade.json" ends in ".json" but its name is a stamp file's, so it is left to
    // stamp_times() and does not pass through reload().
    std::string_view const name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    bool const stamp = std::find(std::begin(STAMP_FILES), std::end(STAMP_FILES), name) != std::end(STAMP_FILES);
    return !stamp && ends_with_any(path, SCRIPT_ENDINGS);
}

bool DeskReload::compiles(std::string_view source, std::string_view path)
{
    if (path.ends_with(".po"))
        return engine::read_po(source).ok();
    return engine::json::parse(source, { .max_bytes = MOST_BYTES }).ok();
}

bool DeskReload::reload(std::string const& path, engine::SceneTree const* tree)
{
    auto text = engine::read_text(engine::content_dir() / path, MOST_BYTES);
    // A failed read and a failed parse share one message and both keep the old data. The test
    // comes before the search for a taker, so a broken file is reported even when no taker handles
    // it.
    if (!text.ok() || !compiles(text.value(), path)) {
        engine::say(fmt::format("play: {} does not compile; the game keeps the one it has", path));
        return false;
    }
    auto const& all = takers();
    auto const taker = std::find_if(all.begin(), all.end(), [&path](Taker const& t) { return t.reads(path); });
    if (taker == all.end() || !taker->loaded(path, tree))
        return true;
    std::string const words = taker->take(path, text.value(), tree);
    engine::say(fmt::format("play: reloaded {} ({})", path, words));
    return words == "ok";
}

DeskReload::Times DeskReload::times_under(std::span<std::string_view const> dirs)
{
    Times times;
    fs::path const root = engine::content_dir();
    // The folders share one map keyed by path, so overlapping folders still give one entry for
    // each file.
    for (std::string_view dir : dirs)
        scripts_in(root, root / dir, times);
    return times;
}

DeskReload::Times DeskReload::stamp_times(std::span<std::string_view const> dirs)
{
    Times times;
    for (std::string_view dir : dirs) {
        fs::path const top = engine::content_dir() / dir;
        // The watched folder itself is searched along with its direct subfolders; anything deeper
        // is not.
        std::vector<fs::path> folders { top };
        for (fs::path const& sub : folders_in(top))
            folders.push_back(sub);
        for (fs::path const& folder : folders) {
            for (std::string_view name : STAMP_FILES) {
                if (fs::path const file = folder / name; is_file(file))
                    times.insert_or_assign(resource_path(file), time_of(file));
            }
        }
    }
    return times;
}

DeskReload::Times DeskReload::scene_times(std::string_view dir)
{
    Times times;
    for (fs::path const& folder : folders_in(engine::content_dir() / dir)) {
        // The suffix is appended, not swapped in as an extension, so a folder "a.b" is matched
        // with "a.b.scene".
        fs::path const scene = folder / (folder.filename().string() + ".scene");
        if (is_file(scene))
            times.insert_or_assign(resource_path(scene), time_of(scene));
    }
    return times;
}

std::vector<std::string> DeskReload::changed(Times const& before, Times const& now)
{
    std::vector<std::string> paths;
    for (auto const& [path, time] : now) {
        auto const was = before.find(path);
        // Any difference counts, not just a later time, so restoring an older copy is noticed too.
        // With before {a: 5, b: 7} and now {a: 5, b: 9, c: 1} the result is b and c.
        if (was == before.end() || was->second != time)
            paths.push_back(path);
    }
    return paths;
}

std::int64_t DeskReload::now_ms() const
{
    // A node outside a tree has no tree clock to ask and falls back to the default one.
    engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
    return clock.now_us() / 1000;
}

void DeskReload::ready()
{
    // Without these first snapshots, every file would be absent from the old maps and the first
    // check would treat all of them as changed.
    m_scripts = times_under(DIRS);
    m_stamps = stamp_times(STAMP_DIRS);
    m_scenes = scene_times(MAPS_DIR);
}

void DeskReload::process(double)
{
    std::int64_t const now = now_ms();
    if (now < m_next_ms)
        return;
    // Counted from now and not from the missed due time, so a long frame is followed by one check
    // instead of a burst: due at 1000 and run at 1300, the next is due at 1800.
    m_next_ms = now + EVERY_MS;
    check();
}

void DeskReload::check()
{
    Times const scripts = times_under(DIRS);
    // changed() returns its own list of paths, so m_scripts may be altered inside the loop. The
    // time stored was taken before the text is read; a save that lands in between and moves the
    // time is picked up by the next check.
    for (std::string const& path : changed(m_scripts, scripts)) {
        // The new time is noted whatever came of it, so a broken file is tried again only once it changes.
        m_scripts.insert_or_assign(path, scripts.at(path));
        (void)reload(path, tree());
    }
    Times const stamps = stamp_times(STAMP_DIRS);
    Times const scenes = scene_times(MAPS_DIR);
    std::vector<std::string> const stamps_changed = changed(m_stamps, stamps);
    std::vector<std::string> const scenes_changed = changed(m_scenes, scenes);
    if (stamps_changed.empty() && scenes_changed.empty())
        return;
    // Stored before the loading below, so a scene that fails to load is not tried again until its
    // time changes. Replacing the whole map also drops deleted files, which count as new if they
    // return; m_scripts keeps such entries.
    m_stamps = stamps;
    m_scenes = scenes;
    // Scenes are loaded before the relay so that the arena does not lay the map from the old ones.
    // A failed load is reported and the relay still runs.
    for (std::string const& path : scenes_changed) {
        if (auto again = app::ThreadedReads::reader().load_again(path, engine::PackedScene::TYPE); !again.ok())
            engine::fault(fmt::format("play: {} cannot be read again ({})", path, again.detail()));
    }
    if (tree()) {
        for (engine::Node* node : tree()->nodes_in_group(ARENA_GROUP)) {
            // Group members of another type are passed over.
            if (auto* arena = dynamic_cast<native::MatchArena*>(node))
                (void)arena->relay(engine::Value());
        }
    }
    engine::say("play: the map's stamps, grade or scene changed on disk; the arena lays them again");
}

}
