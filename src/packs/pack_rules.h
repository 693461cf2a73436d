#pragma once

// The rules that cut the app's content into packs: which pack each packaged file belongs to, judged by its
// source path; how texture imports split into one pack per texture flavour; how packs are named; the directory
// digest of what a pack holds, the source digest of what it was made from and a shader pack's source digest;
// and which packs a build carries in its own pack. Pure: entries, texts and tables in; packs, names and
// digests out. The site's records rest on the same rules, so every digest must come out character for
// character the same in the client and in packtool.
//
// Paths are app paths. The names of the engine's own folders and files below are ours (docs/packs.md).

#include "engine/value/value.h"
#include "src/packs/pack_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::packs {

class PackRules {
public:
    // Pack ids.
    static constexpr std::string_view MAIN = "scripts";
    static constexpr std::string_view BASE = "base";
    static constexpr std::string_view SHELL = "shell";
    static constexpr std::string_view MATCH = "match";
    static constexpr std::string_view BUILD = "build";
    static constexpr std::string_view PAGE = "page";
    static constexpr std::string_view SHADERS = "shaders";
    static constexpr std::string_view PALETTE = "palette";

    static constexpr std::string_view BUILD_FILE = "content/build.json";
    static constexpr std::string_view SOURCES_FILE = "content/sources.json";
    static constexpr std::array<std::string_view, 3> IDENTITY_FILES { BUILD_FILE, SOURCES_FILE, "server.txt" };

    // The engine's project data folder and what lies in it.
    static constexpr std::string_view PROJECT_DATA = "content/engine/";
    static constexpr std::string_view UID_CACHE = "content/engine/uid_cache.bin";
    static constexpr std::string_view CLASS_CACHE = "content/engine/class_cache.txt";
    static constexpr std::string_view EXTENSION_LIST = "content/engine/extensions.txt";
    static constexpr std::array<std::string_view, 3> DERIVED { UID_CACHE, CLASS_CACHE, EXTENSION_LIST };
    static constexpr std::string_view SHADER_CACHE = "content/engine/shader_cache/";
    static constexpr std::string_view SCENE_SHADERS = "mobile_scene";
    static constexpr std::string_view IMPORTED = "content/engine/imported/";
    // The project settings, as written and as the export stores them.
    static constexpr std::string_view PROJECT_TEXT = "content/project.cfg";
    static constexpr std::string_view PROJECT_BINARY = "content/project.binary";
    // The packaged-resources scheme of paths inside import texts.
    static constexpr std::string_view SCHEME = "app://";

    static constexpr std::string_view PRESETS = "export_presets.cfg";
    static constexpr std::string_view EARLY = "assets/fonts/FiraSans-SemiBold.ttf";
    static constexpr std::array<std::string_view, 5> SHELL_CODE { "scripts/", "scenes/main.", "scenes/loading/",
        "scenes/screens/reconnecting.", "addons/dornaval_map/nodes/" };
    static constexpr std::string_view NOT_SHELL = "scripts/input/";
    static constexpr std::array<std::string_view, 4> SHELL_ART { "content/home/", "content/cursors/", "assets/fonts/",
        "content/lantern/" };
    static constexpr std::string_view PAGE_DIR = "content/shell/";
    static constexpr std::string_view PAGE_FILE = "content/shell/index.html";
    static constexpr std::array<std::string_view, 4> KIT { "content/arena/", "content/brushes/", "content/fx/",
        "scenes/arena/kit/" };
    static constexpr std::string_view KIT_SCENES = "scenes/arena/kit/";
    static constexpr std::array<std::string_view, 2> SHOP { "content/item_icons/", "assets/hud/shop/" };

    // File extensions: script, compiled script, shader, shader include, native extension descriptor.
    static constexpr std::array<std::string_view, 8> CODE { "script", "scriptc", "shader", "shaderinc", "extension",
        "binary", "cfg", "bin" };
    static constexpr std::array<std::string_view, 4> SCRIPT { "script", "scriptc", "shader", "shaderinc" };
    static constexpr std::array<std::string_view, 2> SHADER_FILES { "shader", "shaderinc" };
    static constexpr std::array<std::string_view, 5> DATA { "json", "po", "translation", "csv", "txt" };

    static constexpr std::size_t HASH_LEN = 16;
    static constexpr std::size_t LONGEST_KEY = 96;
    static constexpr std::array<std::string_view, 5> BUNDLED { "scripts", "shell", "build", "splash", "page" };
    static constexpr std::array<std::string_view, 2> PINNED { "match", "base" };
    static constexpr std::array<std::string_view, 4> LEFT_OUT { "stamps", "map.tavik_v1", "shaders", "palette" };
    static constexpr std::string_view HIDDEN = "hidden";
    static constexpr std::string_view METAL_IOS = "metal-ios";
    static constexpr std::string_view METAL_MACOS = "metal-macos";

    // One pack being cut.
    struct Pack {
        std::string id;
        // Empty, "s3tc" or "etc2".
        std::string flavour;
        std::vector<Entry> entries;
        // The source path of each entry, in the same order.
        std::vector<std::string> sources;

        std::string key() const;
        // The directory digest: 16 lower-case hexadecimal digits over the sorted "<path> <md5>\n" lines.
        std::string digest() const;
        // "<key>-<digest>.pck".
        std::string file() const;
    };

    // Texts by entry path (import and remap texts), in the order given; the sources table: source path to a
    // value standing for its content; the placement set: the kit scenes a placement uses.
    using Texts = engine::Dict;
    using Placement = std::optional<std::set<std::string, std::less<>>>;

    // The entries cut into packs, "scripts" first and the others by key.
    static std::vector<Pack> split(std::span<Entry const> entries, Texts const& texts, Placement const& placement = {});
    // The source digest: the key and the sorted source lines of the pack (and of the export presets).
    static std::string source(Pack const& pack, engine::Dict const& table);
    // The object under "files" of the first "content/sources.json" entry that parses as one; empty otherwise.
    static engine::Dict table_of(std::string const& pack_path, std::span<Entry const> entries);
    static bool bundled(std::string_view id, bool pinned, bool carry_all = false, bool loop = false);
    static std::string pack_of(
        std::string_view source, std::span<std::string const> unit_ids, Placement const& placement = {});
    static bool shell(std::string_view source);
    static std::string flavour_of(std::string_view path);
    static std::vector<std::string> import_flavours(std::string_view text);
    static std::string import_for(std::string_view text, std::string_view flavour);
    // Produced file path to the source path of the text that names it.
    static engine::Dict owners(Texts const& texts);
    static std::string source_of(std::string_view entry_path, engine::Dict const& owners);
    static std::vector<std::string> sources_of(std::span<Entry const> entries, Texts const& texts);
    static std::string source_line(Entry const& entry, std::string_view source, engine::Dict const& table);
    static std::vector<std::string> unit_ids(std::span<std::string const> sources);
    static std::string unit_of(std::string_view source, std::span<std::string const> unit_ids);
    static std::vector<std::string> ids_of(
        std::span<Entry const> entries, Texts const& texts, Placement const& placement = {});
    static std::vector<std::string> strays(std::span<std::string const> sources, engine::Dict const& allowed);
    static bool left_out(std::string_view id, engine::Dict const& flags);
    static bool plain_key(std::string_view key);
    static std::vector<std::pair<std::string, std::string>> shader_table(engine::Dict const& table);
    static std::string shader_source(std::string_view key,
        std::span<std::pair<std::string, std::string> const> shader_table, std::string_view bake,
        std::span<std::string const> variants = {});

    // A table value as it enters digests: a string as itself, anything else as its JSON text.
    static std::string value_text(engine::Value const& value);
    // The text after the last full stop of the file name, case as written; empty without one.
    static std::string_view extension_of(std::string_view path);
};

}
