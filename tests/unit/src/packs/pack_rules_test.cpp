/*
 * Checks the rules that sort exported files into packs and the digests that name those packs. A
 * produced file is first traced to its source through the import and remap texts; the source
 * decides the pack id, and the file's ending or the import's path lines decide the flavour.
 * PackRules::split joins these steps and returns packs whose entries then go into two digests, one
 * over the packed files and one over their sources. Expected digests are built here from the
 * spelled-out text, so any change to a separator, an order or a line breaks a test.
 */
#include "src/packs/pack_rules.h"

#include "engine/digest/digest.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using tavik::packs::Entry;
using tavik::packs::PackRules;

// Computes the expected short digest directly from a text, without going through PackRules.
std::string sha16(std::string_view text)
{
    return engine::sha256_hex(text).substr(0, 16);
}

std::vector<std::string> keys_of(std::vector<PackRules::Pack> const& packs)
{
    std::vector<std::string> keys;
    for (auto const& pack : packs)
        keys.push_back(pack.key());
    return keys;
}

// Returns a pointer into the given vector, or null when no pack has the key. The pointer holds
// only as long as that vector lives and is not changed.
PackRules::Pack const* find(std::vector<PackRules::Pack> const& packs, std::string_view key)
{
    for (auto const& pack : packs) {
        if (pack.key() == key)
            return &pack;
    }
    return nullptr;
}

}

TEST(PackRules, DirectoryDigestHangsOnPathsAndDigestsOnly)
{
    // The entries stand in the order b, a, while the expected text lists a first: the digest sorts
    // by path before hashing.
    PackRules::Pack pack { "base", "", { Entry::of_text("content/b.txt", "B"), Entry::of_text("content/a.txt", "A") },
        {} };
    std::string const expected
        = sha16("content/a.txt " + engine::md5_hex("A") + "\ncontent/b.txt " + engine::md5_hex("B") + "\n");
    EXPECT_EQ(pack.digest(), expected);
    // Neither the order of the entries nor their offsets may reach the digest, or the same content
    // written in another layout would get a new file name.
    std::swap(pack.entries[0], pack.entries[1]);
    pack.entries[0].offset = 4096;
    EXPECT_EQ(pack.digest(), expected);
    EXPECT_EQ(pack.file(), "base-" + expected + ".pck");

    // A pack with no entries still has a digest and a file name. With a flavour set, the name
    // starts with id.flavour instead of the id alone.
    PackRules::Pack const empty { "unit.ox", "etc2", {}, {} };
    EXPECT_EQ(empty.digest(), "e3b0c44298fc1c14");
    EXPECT_EQ(empty.file(), "unit.ox.etc2-e3b0c44298fc1c14.pck");
}

TEST(PackRules, PackOfASource)
{
    struct Case {
        std::string_view source;
        std::string_view id;
    };
    // Special paths win over the general folder rules: content/shell/strings.json goes to scripts
    // although content/shell/index.html goes to page. Folder names must match in full, so
    // mobile_scenes is not taken for mobile_scene and falls to scripts. A map's id ends at the
    // first hyphen or dot, which turns dunes-day.sky.png into map.dunes. Paths that fit no rule
    // end up in base.
    Case const cases[] = {
        { "content/build.json", "build" },
        { "content/sources.json", "build" },
        { "server.txt", "build" },
        { "scripts/input/touch.script", "match" },
        { "scenes/arena/blast.shader", "match" },
        { "scripts/net.script", "scripts" },
        { "scripts/net.scriptc", "scripts" },
        { "content/engine/shader_cache/mobile_scene/v1.bin", "shaders" },
        { "content/engine/shader_cache/mobile_scenes/v1.bin", "scripts" },
        { "content/engine/imported/x.ctex", "scripts" },
        { "content/project.binary", "scripts" },
        { "native/core.extension", "scripts" },
        { "assets/fonts/FiraSans-SemiBold.ttf", "scripts" },
        { "scenes/maps/dunes/lane.scene", "map.dunes" },
        { "content/maps/dunes.json", "map.dunes" },
        { "assets/map-look/dunes-day.sky.png", "map.dunes" },
        { "content/portraits/ox_red.png", "unit.ox" },
        { "content/icons/ox/q.png", "unit.ox" },
        { "scenes/arena/kit/tree.scene", "kit" },
        { "content/text/en.json", "scripts" },
        { "content/shell/strings.json", "scripts" },
        { "content/stamps/a.png", "stamps" },
        { "content/splash/logo.png", "splash" },
        { "content/shell/index.html", "page" },
        { "scenes/main.scene", "shell" },
        { "scenes/loading/bar.scene", "shell" },
        { "content/home/bg.png", "shell" },
        { "assets/fonts/Other.ttf", "shell" },
        { "content/fx/spark.png", "kit" },
        { "content/item_icons/boots.png", "shop" },
        { "content/misc/thing.png", "base" },
        { "README", "base" },
    };
    // The portrait and icon cases reach unit.ox because "ox" is in this list; the rules take the
    // unit ids from the caller.
    std::vector<std::string> const units { "ox" };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(PackRules::pack_of(c.source, units), c.id);
    }
    // Once a placement is given, files of the kit folder that it does not name move to palette.
    // The loop above passes none, and there tree.scene is in kit as well. The std::less<>
    // comparator lets the set be searched with a string_view without building a string.
    PackRules::Placement const placement = std::set<std::string, std::less<>> { "scenes/arena/kit/tree.scene" };
    EXPECT_EQ(PackRules::pack_of("scenes/arena/kit/tree.scene", units, placement), "kit");
    EXPECT_EQ(PackRules::pack_of("scenes/arena/kit/rock.scene", units, placement), "palette");
}

TEST(PackRules, UnitsOfSources)
{
    // Ids come from .glb files in content/models, each listed once and in order. The rigged model
    // has a hyphen, bee has another ending and the card lies in another folder, so none of them
    // adds an id.
    std::vector<std::string> const sources { "content/models/ox.glb", "content/models/oxen.glb",
        "content/models/ox-rig.glb", "content/models/ox.glb", "content/models/bee.gltf", "content/cards/ox.png" };
    std::vector<std::string> const ids = PackRules::unit_ids(sources);
    EXPECT_EQ(ids, (std::vector<std::string> { "ox", "oxen" }));

    struct Case {
        std::string_view source;
        std::string_view unit;
    };
    // Below content/voice the unit is the folder's own name, so "ox" needs nothing after it there.
    // In content/cards the same bare name belongs to no unit.
    Case const cases[] = {
        { "content/models/ox-rig.glb", "ox" }, // a hyphen gives no id of its own, still belongs to "ox"
        { "content/models/oxen.glb", "oxen" },
        { "content/skins/oxen_gold.png", "oxen" }, // the longest id that fits wins
        { "content/portraits/ox.v2.png", "ox" },
        { "content/cards/oxford.png", "" }, // a letter after the id: no unit
        { "content/cards/ox", "" }, // the name must be longer than the id
        { "content/voice/oxen/hello.ogg", "oxen" },
        { "content/voice/ox", "ox" },
        { "content/sounds/ox.ogg", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(PackRules::unit_of(c.source, ids), c.unit);
    }
}

TEST(PackRules, ImportFlavours)
{
    std::string const text = "[remap]\n"
                             "path.s3tc=\"app://content/engine/imported/sky.s3tc.ctex\"\n"
                             "path.bptc=\"app://content/engine/imported/sky.bptc.ctex\"\n"
                             "[deps]\n";
    // Both lines count as s3tc, because bptc belongs to that flavour, and the flavour is listed
    // once.
    EXPECT_EQ(PackRules::import_flavours(text), (std::vector<std::string> { "s3tc" }));
    EXPECT_EQ(PackRules::import_for(text, "s3tc"), text);
    // Lines of the other flavour are taken out, while section headings stay even when nothing is
    // left below them.
    EXPECT_EQ(PackRules::import_for(text, "etc2"), "[remap]\n[deps]\n");

    // An astc line counts as etc2. It comes last in the text but first in the result, so the
    // flavours are sorted.
    std::string const both = text + "path.astc=\"app://content/engine/imported/sky.astc.ctex\"\n";
    EXPECT_EQ(PackRules::import_flavours(both), (std::vector<std::string> { "etc2", "s3tc" }));
    // A path line without a suffix names no flavour, and neither does a file such as b.ctex below.
    EXPECT_EQ(PackRules::import_flavours("path=\"app://content/x.ctex\"\n"), std::vector<std::string> {});

    EXPECT_EQ(PackRules::flavour_of("a/b.astc.ctex"), "etc2");
    EXPECT_EQ(PackRules::flavour_of("a/b.bptc.ctex"), "s3tc");
    EXPECT_EQ(PackRules::flavour_of("a/b.ctex"), "");
}

TEST(PackRules, OwnersOfProducedFiles)
{
    PackRules::Texts texts;
    texts.set("content/sky.png.import",
        "path.s3tc=\"app://content/engine/imported/sky.s3tc.ctex\"\n"
        "path = \"app://content/engine/imported/spaced.ctex\"\n"
        "dest_files=[\"app://content/engine/imported/sky.etc2.ctex\", \"app://content/other/x.bin\"]\n");
    // The etc2 texture is mentioned first in sky.png.import, under dest_files, but this path line
    // names it directly and so hands it to hero.scene.
    texts.set("content/hero.scene.remap", "path=\"app://content/engine/imported/sky.etc2.ctex\"\n");
    // This is a later mention of a texture that already has an owner through a path line, so
    // sky.png keeps it.
    texts.set("content/late.png.import", "deps=\"app://content/engine/imported/sky.s3tc.ctex\"\n");

    engine::Dict const owned = PackRules::owners(texts);
    EXPECT_EQ(owned.get("content/engine/imported/sky.s3tc.ctex").string_or(), "content/sky.png");
    EXPECT_EQ(owned.get("content/engine/imported/sky.etc2.ctex").string_or(), "content/hero.scene")
        << "a later path line wins over an earlier mention";
    EXPECT_EQ(owned.get("content/engine/imported/spaced.ctex").string_or(), "content/sky.png")
        << "a spaced line is no path line, but the mention counts";
    EXPECT_FALSE(owned.contains("content/other/x.bin")) << "outside the imported folder";

    // An import file leads back to its source by its ending alone, a produced file through the
    // table, and any other path is its own source.
    EXPECT_EQ(PackRules::source_of("content/sky.png.import", owned), "content/sky.png");
    EXPECT_EQ(PackRules::source_of("content/engine/imported/sky.s3tc.ctex", owned), "content/sky.png");
    EXPECT_EQ(PackRules::source_of("content/plain.txt", owned), "content/plain.txt");
}

TEST(PackRules, SplitCutsByIdAndFlavour)
{
    std::string const import = "[remap]\n"
                               "path.s3tc=\"app://content/engine/imported/sky.s3tc.ctex\"\n"
                               "path.etc2=\"app://content/engine/imported/sky.etc2.ctex\"\n";
    std::vector<Entry> const entries {
        Entry::of_text("content/misc/a.png", "a"),
        Entry::of_text("content/text/en.json", "{}"),
        Entry::of_text("content/sky.png.import", import),
        Entry::of_text("content/engine/imported/sky.s3tc.ctex", "S"),
        Entry::of_text("content/engine/imported/sky.etc2.ctex", "E"),
        Entry::of_text("content/build.json", "{}"),
    };
    PackRules::Texts texts;
    texts.set("content/sky.png.import", import);
    auto const packs = PackRules::split(entries, texts);
    // The six entries give five packs. The import file is replaced by one cut copy in base.etc2
    // and one in base.s3tc, each beside its own texture. The packs come in an order of their own,
    // neither alphabetical nor that of the entries.
    EXPECT_EQ(keys_of(packs), (std::vector<std::string> { "scripts", "base", "base.etc2", "base.s3tc", "build" }));

    auto const* s3tc = find(packs, "base.s3tc");
    ASSERT_TRUE(s3tc);
    ASSERT_EQ(s3tc->entries.size(), 2u);
    EXPECT_EQ(s3tc->entries[0].path, "content/sky.png.import");
    // The copy's MD5 must be that of the cut text. If the original import's MD5 were carried over,
    // both flavours would claim the same content and the pack digest would not match what is
    // stored.
    EXPECT_EQ(s3tc->entries[0].md5, engine::md5_hex(PackRules::import_for(import, "s3tc")));
    EXPECT_EQ(s3tc->entries[1].path, "content/engine/imported/sky.s3tc.ctex");
    // Sources run parallel to entries, so index i names the source of entry i, and a source is
    // repeated when several entries come from it.
    EXPECT_EQ(s3tc->sources, (std::vector<std::string> { "content/sky.png", "content/sky.png" }));
    auto const* etc2 = find(packs, "base.etc2");
    ASSERT_TRUE(etc2);
    EXPECT_NE(etc2->entries[0].md5, s3tc->entries[0].md5);
    EXPECT_EQ(find(packs, "base")->entries.size(), 1u) << "the import itself goes into no pack";

    // One id is given for each entry, in the order of the entries and without a flavour, so the
    // import counts as base here although split puts it into no plain base pack.
    EXPECT_EQ(PackRules::ids_of(entries, texts),
        (std::vector<std::string> { "base", "scripts", "base", "base", "base", "build" }));
}

TEST(PackRules, SourceDigest)
{
    engine::Dict table {
        { "content/sky.png", "sky-v1" },
        { "content/project.cfg", "settings-v3" },
    };
    PackRules::Pack pack { "base", "s3tc",
        { Entry::of_text("content/sky.png.import", "x"), Entry::of_text("content/engine/imported/sky.s3tc.ctex", "y") },
        { "content/sky.png", "content/sky.png" } };
    // The hashed text starts with the pack's key, followed by one line for each source. Two
    // entries share sky.png, yet its line appears once.
    EXPECT_EQ(PackRules::source(pack, table), sha16("base.s3tc\ncontent/sky.png sky-v1\n"));
    // The presets file enters the digest as soon as the table knows it, although no entry comes
    // from it, so a change of presets changes the source digest.
    table.set("export_presets.cfg", "presets-2");
    EXPECT_EQ(
        PackRules::source(pack, table), sha16("base.s3tc\ncontent/sky.png sky-v1\nexport_presets.cfg presets-2\n"));

    struct Case {
        std::string_view path;
        std::string_view source;
        std::string line;
    };
    Entry const loose = Entry::of_text("content/loose.txt", "L");
    // The class cache and shader cache give no line, so they do not affect the source digest. The
    // project.binary file stands for project.cfg and takes its mark from there. A file missing
    // from the table falls back to its own MD5, with the word md5 setting it apart from a table
    // mark.
    Case const cases[] = {
        { "content/engine/class_cache.txt", "content/engine/class_cache.txt", "" },
        { "content/engine/shader_cache/mobile_scene/a.bin", "content/engine/shader_cache/mobile_scene/a.bin", "" },
        { "content/project.binary", "content/project.binary", "content/project.cfg settings-v3\n" },
        { "content/loose.txt", "content/loose.txt", "content/loose.txt md5 " + loose.md5 + "\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        Entry entry = Entry::of_text(c.path, "L");
        EXPECT_EQ(PackRules::source_line(entry, c.source, table), c.line);
    }
    // The list of sources is shorter than the list of entries here, which the digest must cope
    // with.
    PackRules::Pack const fewer { "scripts", "", { loose, loose }, {} };
    EXPECT_EQ(PackRules::source(fewer, {}), sha16("scripts\ncontent/loose.txt md5 " + loose.md5 + "\n"))
        << "a missing source is empty, and equal lines count once";
}

TEST(PackRules, SourcesTableOfAPack)
{
    tavik::test::TempDir dir;
    // Two entries share one path. The first is valid JSON but an array, so it is passed over, and
    // the table is the "files" object of the second.
    auto const path = tavik::test::make_pack(dir / "own.pck",
        { { "content/sources.json", "[\"not an object\"]" }, { "content/sources.json", R"({"files": {"a": "1"}})" } });
    auto const entries = tavik::packs::PackFile::entries(path.string());
    engine::Dict const table = PackRules::table_of(path.string(), entries);
    EXPECT_EQ(table.get("a").string_or(), "1") << "the first entry that parses holds";
    EXPECT_TRUE(PackRules::table_of(path.string(), {}).empty());
}

TEST(PackRules, SmallRules)
{
    // The page pack is bundled with no flag set. The second argument brings in match and base, the
    // third brings in the map, and the fourth brings in match but not base.
    EXPECT_TRUE(PackRules::bundled("page", false));
    EXPECT_FALSE(PackRules::bundled("match", false));
    EXPECT_TRUE(PackRules::bundled("match", true));
    EXPECT_TRUE(PackRules::bundled("match", false, false, true));
    EXPECT_FALSE(PackRules::bundled("base", false, false, true));
    EXPECT_TRUE(PackRules::bundled("base", true));
    EXPECT_TRUE(PackRules::bundled("map.dunes", false, true));

    // A plain key has 1 to 96 characters. Lower-case letters, digits, dots, hyphens and
    // underscores pass; a capital does not.
    EXPECT_TRUE(PackRules::plain_key("unit.ox_2-b"));
    EXPECT_TRUE(PackRules::plain_key(std::string(96, 'a')));
    EXPECT_FALSE(PackRules::plain_key(std::string(97, 'a')));
    EXPECT_FALSE(PackRules::plain_key(""));
    EXPECT_FALSE(PackRules::plain_key("Unit.ox"));

    engine::Dict const flags { { "ox", "hidden" }, { "bee", "shown" } };
    // The flag is looked up by the part after "unit.", so a bare "ox" is not left out although its
    // flag says hidden. The palette pack is left out without any flag.
    EXPECT_TRUE(PackRules::left_out("unit.ox", flags));
    EXPECT_FALSE(PackRules::left_out("unit.bee", flags));
    EXPECT_TRUE(PackRules::left_out("palette", flags));
    EXPECT_FALSE(PackRules::left_out("ox", flags));

    // Strays are sources that the table lacks, sorted and listed once. The engine file,
    // project.binary and server.txt are missing from the table too, but are not reported.
    std::vector<std::string> const sources { "content/b.png", "content/a.png", "content/b.png", "content/engine/x",
        "content/project.binary", "server.txt", "content/ok.png" };
    EXPECT_EQ(PackRules::strays(sources, engine::Dict { { "content/ok.png", "1" } }),
        (std::vector<std::string> { "content/a.png", "content/b.png" }));
}

TEST(PackRules, ShaderSourceDigest)
{
    engine::Dict const table {
        { "scenes/z.shader", "z1" },
        { "scenes/a.shaderinc", "a1" },
        { "scenes/a.png", "p" },
    };
    // Only the .shader and .shaderinc files are kept, and they come back sorted by path.
    auto const shaders = PackRules::shader_table(table);
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(shaders[0].first, "scenes/a.shaderinc");
    std::vector<std::string> const variants { "skin", "fog" };
    // The settings lines are trimmed and joined with "; ", and the variants are sorted, so "skin",
    // "fog" is hashed as "fog skin". Changing the indent of a setting or the order of the variants
    // therefore leaves the digest alone.
    EXPECT_EQ(PackRules::shader_source("shaders.metal-ios", shaders, "  quality=high\nmsaa=4\n", variants),
        sha16("shaders.metal-ios\nscenes/a.shaderinc a1\nscenes/z.shader z1\nbake quality=high; msaa=4\n"
              "variants fog skin\n"));
    // With nothing to list, the bake and variants lines stay in the text, each with its trailing
    // space.
    EXPECT_EQ(PackRules::shader_source("shaders", {}, "", {}), sha16("shaders\nbake \nvariants \n"));
}
