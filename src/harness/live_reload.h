#pragma once

// Live reload beside desk play: every EVERY_MS the content folder on disk is looked at again.
// - Scripts are the content files the client reads at run time: the JSON tables (game texts, the presentation
//   artifact, the rig-role registry, the theme and the rest) and the .po catalogues. A changed one that
//   compiles (parses) is taken in place by its reader; one that does not is reported and the one the game has
//   stays. A file no reader has kept in this run needs nothing: its next read takes the new text.
// - Map stamps ("ground_stamps.json", "grade.json" in scenes/maps and scenes/arena and their direct folders)
//   and map scenes (scenes/maps/<name>/<name>.scene): when one changed, the changed scenes are loaded again in
//   place of the cached ones and every node of the group "arena" lays the map again (`relay`).
// A new file counts as changed; a deleted one is never noticed. The looks are a rescan of modification times,
// which costs a few microseconds for the content folder (bench/src/harness/live_reload_bench.cpp).
//
// Paths are resource paths under the content folder (engine::content_dir()). Main thread.

#include "engine/scene/node.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SceneTree;
}

namespace tavik::harness {

class DeskReload final : public engine::Node {
public:
    static constexpr std::string_view NAME = "DeskReload";
    // Where scripts are watched, with all subfolders: the whole content folder.
    static constexpr std::string_view DIRS[] = { "" };
    static constexpr std::string_view SCRIPT_ENDINGS[] = { ".json", ".po" };
    static constexpr std::int64_t EVERY_MS = 500;
    // Where map stamps are watched, with their direct subfolders.
    static constexpr std::string_view STAMP_DIRS[] = { "scenes/maps", "scenes/arena" };
    static constexpr std::string_view STAMP_FILES[] = { "ground_stamps.json", "grade.json" };
    static constexpr std::string_view MAPS_DIR = "scenes/maps";
    static constexpr std::string_view ARENA_GROUP = "arena";
    // A script larger than this is not read (the game's are some tens of kilobytes).
    static constexpr std::uint64_t MOST_BYTES = 16u << 20;

    // Resource path to modification time (nanoseconds of the file clock).
    using Times = std::map<std::string, std::int64_t, std::less<>>;

    DeskReload();
    ~DeskReload() override;

    // A desk play, without the debugger, in a build that is not exported.
    static bool wanted(bool desk, bool debugger, bool shipped);
    // Reloads one script; true when it took (or needs nothing, never having been read in this run). The
    // tree's nodes that keep a script (the screen theme) are those of `tree`.
    static bool reload(std::string const& path, engine::SceneTree const* tree = nullptr);
    // Every script file in the folders and, depth first, all their subfolders.
    static Times times_under(std::span<std::string_view const> dirs);
    // For each folder and each of its direct subfolders, each stamp file that exists there.
    static Times stamp_times(std::span<std::string_view const> dirs);
    // For each subfolder of the folder, the map scene named like it, when it exists.
    static Times scene_times(std::string_view dir);
    // The paths of `now` whose time differs from `before` (a path absent before differs), sorted.
    static std::vector<std::string> changed(Times const& before, Times const& now);
    // Whether the text parses as what its path says: a .po catalogue, else JSON.
    static bool compiles(std::string_view source, std::string_view path = {});
    // Whether the path names a script file (STAMP_FILES are the map's, not scripts).
    static bool is_script(std::string_view path);

    // Runs a check now, whatever the time.
    void check();

    Times const& scripts() const { return m_scripts; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    std::int64_t now_ms() const;

    Times m_scripts;
    Times m_stamps;
    Times m_scenes;
    std::int64_t m_next_ms { 0 };
};

}
