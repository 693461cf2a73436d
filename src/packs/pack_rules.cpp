/*
 * Cuts the packaged files of a build into content packs and derives the digests that packs are
 * named and compared by. The way in is split: it traces entries back to source paths through the
 * import and remap texts, picks a pack id from the source path and a flavour from the texture name
 * or import text, then groups by both. Owners and unit ids come from the full entry list, so they
 * are gathered before the first entry is placed. The digests hash sorted text lines, so a change
 * to a line's form, separator or sorting changes the resulting names. No state is kept between
 * calls.
 */
#include "src/packs/pack_rules.h"

#include "engine/digest/digest.h"
#include "engine/value/json.h"

#include <algorithm>
#include <map>

namespace tavik::packs {

namespace {

template<std::size_t N>
bool is_one_of(std::string_view word, std::array<std::string_view, N> const& words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Prefixes are compared as plain text, so how a list entry ends matters: "scenes/main." takes in
// files named "main" with some extension, but not "scenes/main_menu.x".
template<std::size_t N>
bool begins_with_one_of(std::string_view path, std::array<std::string_view, N> const& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return path.starts_with(p); });
}

std::string_view file_name_of(std::string_view path)
{
    std::size_t const slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last full stop of whatever it is given. It does not look for slashes, so a whole
// path may be passed only when its last element is known to hold a full stop, as in source_of;
// other callers pass a bare file name.
std::string_view without_extension(std::string_view name)
{
    std::size_t const dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The path element at `index` (0 first), or empty past the end.
std::string_view element_of(std::string_view path, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        std::size_t const slash = path.find('/', start);
        if (slash == std::string_view::npos)
            return {};
        start = slash + 1;
    }
    std::size_t const end = path.find('/', start);
    return path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The lines are views into `text`, which must outlive them. A text with n line feeds gives n + 1
// lines, so an empty text gives one empty line and a final line feed gives an empty last line;
// import_for relies on this to rebuild a text exactly. A carriage return stays part of its line.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Keeps 16 of the 64 digits of the SHA-256. The digests of packs, of their sources and of shaders
// all pass through here, so they share one length.
std::string short_sha(std::string_view text)
{
    return engine::sha256_hex(text).substr(0, PackRules::HASH_LEN);
}

// Adds no separator, so callers end each line with its own line feed. Strings compare byte by
// byte, not by locale, which keeps the order the same on every machine.
std::string sorted_joined(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto const& line : lines)
        out += line;
    return out;
}

// The flavour a "path.<word>=" line of an import text names, or empty.
std::string line_flavour(std::string_view line)
{
    if (!line.starts_with("path."))
        return {};
    std::size_t const equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    // Builds a file name ending from the word so that flavour_of stays the one place that maps
    // words to flavours. "path.bptc=" gives ".bptc.ctex" and so "s3tc"; an unknown word gives the
    // empty flavour.
    std::string probe = ".";
    probe += line.substr(5, equals - 5);
    probe += ".ctex";
    return PackRules::flavour_of(probe);
}

bool lower_word(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// A packaged-resource path in double quotes at the start of `text`: the path after the scheme, up to the
// closing quote; empty when there is none (or it is empty).
std::string_view quoted_resource(std::string_view text)
{
    std::string_view const open = "\"";
    if (!text.starts_with(open) || !text.substr(1).starts_with(PackRules::SCHEME))
        return {};
    std::string_view const rest = text.substr(1 + PackRules::SCHEME.size());
    std::size_t const close = rest.find('"');
    if (close == std::string_view::npos)
        return {};
    return rest.substr(0, close);
}

// The path of a "path=" or "path.<word>=" line, or empty.
std::string_view path_line(std::string_view line)
{
    if (!line.starts_with("path"))
        return {};
    std::string_view rest = line.substr(4);
    if (rest.starts_with('.')) {
        // After the cut, `rest` starts at the equals sign, so "path.s3tc=" and "path=" continue
        // alike. A word with anything but lower-case letters and digits, or an empty one, rejects
        // the line.
        std::size_t const equals = rest.find('=');
        if (equals == std::string_view::npos || !lower_word(rest.substr(1, equals - 1)))
            return {};
        rest = rest.substr(equals);
    }
    if (!rest.starts_with('='))
        return {};
    return quoted_resource(rest.substr(1));
}

// Maps a text's entry path to the file it describes: "content/icons/a.png.import" gives
// "content/icons/a.png". The second check runs on what the first one left, so a name ending in
// ".remap.import" loses both endings.
std::string source_of_text(std::string_view entry_path)
{
    std::string_view source = entry_path;
    if (source.ends_with(".import"))
        source.remove_suffix(7);
    if (source.ends_with(".remap"))
        source.remove_suffix(6);
    return std::string(source);
}

}

std::string PackRules::value_text(engine::Value const& value)
{
    if (auto const* text = value.if_string())
        return *text;
    return engine::json::write(value);
}

// Looks for the full stop in the file name alone, so a folder such as "v1.2/readme" does not yield
// an extension.
std::string_view PackRules::extension_of(std::string_view path)
{
    std::string_view const name = file_name_of(path);
    std::size_t const dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view {} : name.substr(dot + 1);
}

std::string PackRules::Pack::key() const
{
    return flavour.empty() ? id : id + "." + flavour;
}

// Covers the path and MD5 of the entries, not the pack's id or flavour: two packs with the same
// contents share a digest and differ in file name only through the key. The entry order has no
// effect.
std::string PackRules::Pack::digest() const
{
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (auto const& entry : entries)
        lines.push_back(entry.path + " " + entry.md5 + "\n");
    return short_sha(sorted_joined(std::move(lines)));
}

std::string PackRules::Pack::file() const
{
    return key() + "-" + digest() + ".pck";
}

// NOT_SHELL lies inside the "scripts/" prefix of SHELL_CODE, so it has to be taken out again:
// "scripts/menu.script" is shell code, "scripts/input/touch.script" is not.
bool PackRules::shell(std::string_view source)
{
    return begins_with_one_of(source, SHELL_CODE) && !source.starts_with(NOT_SHELL);
}

// Two compression formats share each flavour: BPTC textures travel with S3TC ones, ASTC textures
// with ETC2 ones. A path with none of these endings belongs to every device and gets the empty
// flavour.
std::string PackRules::flavour_of(std::string_view path)
{
    if (path.ends_with(".s3tc.ctex") || path.ends_with(".bptc.ctex"))
        return "s3tc";
    if (path.ends_with(".etc2.ctex") || path.ends_with(".astc.ctex"))
        return "etc2";
    return {};
}

std::vector<std::string> PackRules::import_flavours(std::string_view text)
{
    std::vector<std::string> flavours;
    for (auto line : lines_of(text)) {
        if (std::string flavour = line_flavour(line); !flavour.empty())
            flavours.push_back(std::move(flavour));
    }
    // Several lines can name one flavour, such as "path.s3tc=" and "path.bptc=". Without the
    // removal of duplicates, split would put the same import text into a pack twice; unique needs
    // the sort before it.
    std::sort(flavours.begin(), flavours.end());
    flavours.erase(std::unique(flavours.begin(), flavours.end()), flavours.end());
    return flavours;
}

// Drops the path lines of other flavours and keeps the rest in place, those without a flavour
// included. For "s3tc", a "path.etc2=" line goes while "path.s3tc=", "path.bptc=" and a plain
// "path=" stay.
std::string PackRules::import_for(std::string_view text, std::string_view flavour)
{
    std::string out;
    bool first = true;
    for (auto line : lines_of(text)) {
        std::string const named = line_flavour(line);
        if (!named.empty() && named != flavour)
            continue;
        // The flag is needed because `out` can still be empty after a kept empty line, and that
        // line's line feed must not be lost.
        if (!first)
            out += '\n';
        out += line;
        first = false;
    }
    return out;
}

engine::Dict PackRules::owners(Texts const& texts)
{
    engine::Dict owners;
    for (auto const& [entry_path, value] : texts) {
        std::string const source = source_of_text(entry_path);
        std::string_view const text = value.string_or();
        // Path lines are the stronger claim and overwrite: when two texts name one produced file
        // in such a line, the later text owns it.
        for (auto line : lines_of(text)) {
            if (std::string_view const produced = path_line(line); !produced.empty())
                owners.set(produced, source);
        }
        // The second pass catches produced files named elsewhere in the text, for instance in a
        // list. It tries every quote mark, closing ones too, and takes just paths in the imported
        // folder that have no owner yet, so a mention never displaces a path line already read.
        for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
            std::string_view const produced = quoted_resource(text.substr(at));
            if (produced.starts_with(IMPORTED) && !owners.contains(produced))
                owners.set(produced, source);
        }
    }
    return owners;
}

// An import or remap text belongs to the file it is named after, a produced file to the owner
// found in the texts, and anything else is its own source.
std::string PackRules::source_of(std::string_view entry_path, engine::Dict const& owners)
{
    if (entry_path.ends_with(".import") || entry_path.ends_with(".remap"))
        return std::string(without_extension(entry_path));
    if (auto const* owner = owners.find(entry_path))
        return std::string(owner->string_or());
    return std::string(entry_path);
}

// The result runs parallel to `entries`, one source at the same index; split and ids_of depend on
// that.
std::vector<std::string> PackRules::sources_of(std::span<Entry const> entries, Texts const& texts)
{
    engine::Dict const owned = owners(texts);
    std::vector<std::string> sources;
    sources.reserve(entries.size());
    for (auto const& entry : entries)
        sources.push_back(source_of(entry.path, owned));
    return sources;
}

std::string PackRules::source_line(Entry const& entry, std::string_view source, engine::Dict const& table)
{
    // The export stores the project settings in binary form while the table lists the written
    // text, so the lookup goes by the text's name.
    std::string_view const name = entry.path == PROJECT_BINARY ? PROJECT_TEXT : source;
    if (auto const* value = table.find(name))
        return std::string(name) + " " + value_text(*value) + "\n";
    // These files have no line unless the table lists them: an empty return tells source to leave
    // the entry out, so a change in them alone does not alter the source digest. Any other
    // unlisted file is represented by its own MD5.
    if (is_one_of(entry.path, DERIVED) || std::string_view(entry.path).starts_with(SHADER_CACHE))
        return {};
    return entry.path + " md5 " + entry.md5 + "\n";
}

std::string PackRules::source(Pack const& pack, engine::Dict const& table)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < pack.entries.size(); ++i) {
        // A pack whose `sources` is shorter than its `entries` is allowed; the entries beyond it
        // get an empty source.
        std::string_view const from = i < pack.sources.size() ? std::string_view(pack.sources[i]) : std::string_view {};
        std::string line = source_line(pack.entries[i], from, table);
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // An import text and the texture made from it lead to the same source and so to the same line,
    // which must count once. The presets line joins afterwards, and sorted_joined then puts it in
    // its sorted place.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (auto const* presets = table.find(PRESETS))
        lines.push_back(std::string(PRESETS) + " " + value_text(*presets) + "\n");
    // The key opens the hashed text, so two flavours made from the same sources still get
    // different source digests.
    return short_sha(pack.key() + "\n" + sorted_joined(std::move(lines)));
}

engine::Dict PackRules::table_of(std::string const& pack_path, std::span<Entry const> entries)
{
    for (auto const& entry : entries) {
        if (entry.path != SOURCES_FILE)
            continue;
        engine::Bytes const bytes = PackFile::bytes(pack_path, entry);
        std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        auto parsed = engine::json::parse(text, { .max_bytes = engine::json::RECORD_BYTES });
        // A sources entry that does not parse, or has no object under "files", does not end the
        // search; a later entry with the same path may still supply the table.
        if (!parsed.ok())
            continue;
        if (auto const* object = parsed->if_dict()) {
            if (auto const* files = object->get("files").if_dict())
                return *files;
        }
    }
    return {};
}

// The switches only add packs: `pinned` adds "match" and "base", `loop` adds "match", and
// `carry_all` takes in any id.
bool PackRules::bundled(std::string_view id, bool pinned, bool carry_all, bool loop)
{
    return carry_all || is_one_of(id, BUNDLED) || (pinned && is_one_of(id, PINNED)) || (loop && id == MATCH);
}

std::vector<std::string> PackRules::unit_ids(std::span<std::string const> sources)
{
    std::vector<std::string> ids;
    for (auto const& source : sources) {
        if (!std::string_view(source).starts_with("content/models/") || !std::string_view(source).ends_with(".glb"))
            continue;
        std::string_view const name = file_name_of(source);
        // A hyphen marks a file that defines no unit of its own: "knight.glb" gives the id
        // "knight", while "knight-gold.glb" gives none and is later matched to "knight" by
        // unit_of.
        if (name.find('-') == std::string_view::npos)
            ids.emplace_back(without_extension(name));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::string PackRules::unit_of(std::string_view source, std::span<std::string const> unit_ids)
{
    std::string name;
    constexpr std::array<std::string_view, 4> BY_FILE { "content/models/", "content/portraits/", "content/cards/",
        "content/skins/" };
    constexpr std::array<std::string_view, 2> BY_FOLDER { "content/icons/", "content/voice/" };
    if (begins_with_one_of(source, BY_FILE))
        name = file_name_of(source);
    else if (begins_with_one_of(source, BY_FOLDER))
        name = std::string(element_of(source, 2)) + "/";
    else
        return {};
    std::string const* best = nullptr;
    for (auto const& id : unit_ids) {
        // The id must be followed by a separator, so the name has to be longer than the id. That
        // keeps "firefly.png" away from the unit "fire".
        if (name.size() <= id.size() || !name.starts_with(id))
            continue;
        char const next = name[id.size()];
        if (next != '.' && next != '-' && next != '_' && next != '/')
            continue;
        // The longest match wins whatever the order of the ids: "fire_mage.png" fits both "fire"
        // and "fire_mage" and goes to "fire_mage".
        if (!best || id.size() > best->size())
            best = &id;
    }
    return best ? *best : std::string();
}

// The first rule that fits decides, so the order is part of the rules; moving one sends files to
// another pack. Every source gets an id, with "base" for whatever no rule claims.
std::string PackRules::pack_of(
    std::string_view source, std::span<std::string const> unit_ids, Placement const& placement)
{
    std::string_view const extension = extension_of(source);
    // Comes first because these files would otherwise fall under the data rule and land in
    // "scripts".
    if (is_one_of(source, IDENTITY_FILES))
        return std::string(BUILD);
    // Scripts and shaders outside the shell go to "match"; those of the shell pass on to the CODE
    // rule below and end in "scripts".
    if (is_one_of(extension, SCRIPT) && !shell(source))
        return std::string(MATCH);
    // Has to precede the PROJECT_DATA rule, whose folder contains the shader cache. The slash test
    // demands the exact folder name, so "mobile_scene_x/" does not count.
    if (source.starts_with(SHADER_CACHE) && source.substr(SHADER_CACHE.size()).starts_with(SCENE_SHADERS)
        && source.substr(SHADER_CACHE.size() + SCENE_SHADERS.size()).starts_with('/'))
        return std::string(SHADERS);
    if (source.starts_with(PROJECT_DATA) || is_one_of(extension, CODE) || source == EARLY)
        return std::string(MAIN);
    // The map and unit rules stand before the data rule so that a map's or unit's JSON travels
    // with it: "content/maps/harbor.json" goes to "map.harbor", not to "scripts".
    if (source.starts_with("scenes/maps/"))
        return "map." + std::string(element_of(source, 2));
    if (source.starts_with("content/maps/"))
        return "map." + std::string(without_extension(file_name_of(source)));
    if (source.starts_with("assets/map-look/")) {
        std::string_view name = file_name_of(source);
        // Cuts at the first full stop, then at the first hyphen, so variants share their map's
        // pack: "harbor-night.png" gives "map.harbor".
        name = name.substr(0, name.find('.'));
        name = name.substr(0, name.find('-'));
        return "map." + std::string(name);
    }
    if (std::string unit = unit_of(source, unit_ids); !unit.empty())
        return "unit." + unit;
    // Without a placement set this rule is skipped and kit scenes reach "kit" below. A set that is
    // present but empty sends every kit scene that gets this far to "palette".
    if (placement && source.starts_with(KIT_SCENES) && !placement->contains(source))
        return std::string(PALETTE);
    if (is_one_of(extension, DATA))
        return std::string(MAIN);
    if (source.starts_with("content/stamps/"))
        return "stamps";
    if (source.starts_with("content/splash/"))
        return "splash";
    if (source.starts_with(PAGE_DIR))
        return std::string(PAGE);
    if (shell(source) || begins_with_one_of(source, SHELL_ART))
        return std::string(SHELL);
    if (begins_with_one_of(source, KIT))
        return "kit";
    if (begins_with_one_of(source, SHOP))
        return "shop";
    return std::string(BASE);
}

// Places entries as split does, but reports one id per entry in entry order and leaves flavours
// aside.
std::vector<std::string> PackRules::ids_of(
    std::span<Entry const> entries, Texts const& texts, Placement const& placement)
{
    std::vector<std::string> const sources = sources_of(entries, texts);
    std::vector<std::string> const units = unit_ids(sources);
    std::vector<std::string> ids;
    ids.reserve(sources.size());
    for (auto const& source : sources)
        ids.push_back(pack_of(source, units, placement));
    return ids;
}

std::vector<PackRules::Pack> PackRules::split(
    std::span<Entry const> entries, Texts const& texts, Placement const& placement)
{
    std::vector<std::string> const sources = sources_of(entries, texts);
    std::vector<std::string> const units = unit_ids(sources);
    std::map<std::string, Pack> packs;
    auto const put = [&](std::string const& id, std::string flavour, Entry entry, std::string const& source) {
        // Must have the same form as Pack::key, since the map's order by this key becomes the
        // order of the result. It is built before `flavour` is moved from.
        std::string const key = flavour.empty() ? id : id + "." + flavour;
        auto [it, made] = packs.try_emplace(key);
        if (made) {
            it->second.id = id;
            it->second.flavour = std::move(flavour);
        }
        it->second.entries.push_back(std::move(entry));
        it->second.sources.push_back(source);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry const& entry = entries[i];
        std::string const id = pack_of(sources[i], units, placement);
        auto const* text = texts.find(entry.path);
        std::vector<std::string> const flavours
            = text ? import_flavours(text->string_or()) : std::vector<std::string> {};
        if (flavours.empty()) {
            put(id, flavour_of(entry.path), entry, sources[i]);
            continue;
        }
        // One import text becomes several entries, one in each flavour's pack, cut down to the
        // path lines that pack can serve. The entry is made anew from the shortened text instead
        // of reusing the packaged one.
        for (auto const& flavour : flavours)
            put(id, flavour, Entry::of_text(entry.path, import_for(text->string_or(), flavour)), sources[i]);
    }
    std::vector<Pack> out;
    out.reserve(packs.size());
    // "scripts" is taken out of the map and erased before the loop, which would otherwise add it a
    // second time as a moved-from pack.
    if (auto main = packs.find(std::string(MAIN)); main != packs.end()) {
        out.push_back(std::move(main->second));
        packs.erase(main);
    }
    for (auto& [key, pack] : packs)
        out.push_back(std::move(pack));
    return out;
}

// Lists sources that are neither in `allowed` nor among the files the build itself produces:
// project data, the stored project settings and the identity files. Only the keys of `allowed`
// matter.
std::vector<std::string> PackRules::strays(std::span<std::string const> sources, engine::Dict const& allowed)
{
    std::vector<std::string> out;
    for (auto const& source : sources) {
        if (allowed.contains(source) || std::string_view(source).starts_with(PROJECT_DATA) || source == PROJECT_BINARY
            || is_one_of(source, IDENTITY_FILES))
            continue;
        out.push_back(source);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool PackRules::left_out(std::string_view id, engine::Dict const& flags)
{
    if (is_one_of(id, LEFT_OUT))
        return true;
    if (!id.starts_with("unit."))
        return false;
    // Flags are keyed by the bare unit id, so "unit.knight" looks up "knight". A unit without a
    // flag is not left out.
    auto const* flag = flags.find(id.substr(5));
    return flag && value_text(*flag) == HIDDEN;
}

// The length limit is inclusive: 96 characters pass, 97 do not. Upper-case letters, slashes and
// spaces fail, as does an empty key.
bool PackRules::plain_key(std::string_view key)
{
    return !key.empty() && key.size() <= LONGEST_KEY && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

std::vector<std::pair<std::string, std::string>> PackRules::shader_table(engine::Dict const& table)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& [path, value] : table) {
        if (is_one_of(extension_of(path), SHADER_FILES))
            out.emplace_back(path, value_text(value));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string PackRules::shader_source(std::string_view key,
    std::span<std::pair<std::string, std::string> const> shader_table, std::string_view bake,
    std::span<std::string const> variants)
{
    std::vector<std::string> lines;
    lines.reserve(shader_table.size());
    for (auto const& [path, value] : shader_table)
        lines.push_back(path + " " + value + "\n");
    // Sorted so that the order in which variants are given does not matter; duplicates are kept
    // and do change the digest.
    std::vector<std::string> names(variants.begin(), variants.end());
    std::sort(names.begin(), names.end());

    constexpr std::string_view SPACE = " \t\n\r\v\f";
    std::size_t const first = bake.find_first_not_of(SPACE);
    // When `first` is found, find_last_not_of finds something too, so the length cannot wrap. A
    // bake text that is empty or all white space gives an empty view.
    std::string_view const trimmed = first == std::string_view::npos
        ? std::string_view {}
        : bake.substr(first, bake.find_last_not_of(SPACE) - first + 1);
    // Folds the settings into one line so they cannot be mistaken for further lines of the hashed
    // text: "a=1\nb=2\n" becomes "a=1; b=2".
    std::string settings;
    for (char c : trimmed) {
        if (c == '\n')
            settings += "; ";
        else
            settings += c;
    }

    std::string text(key);
    text += '\n';
    text += sorted_joined(std::move(lines));
    text += "bake " + settings + "\n";
    // The word and its space are written even without variants, so that case hashes "variants "
    // and a line feed.
    text += "variants ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += names[i];
    }
    text += '\n';
    return short_sha(text);
}

}
