/*
 * Exercises the records that say which pack files a folder holds: which packs count for a given
 * binary key, what a cleanup may delete, how a record is replaced, and whether a file is really
 * the pack its record describes. Small helpers put records and loose files straight on disk, and
 * HeldPacks then reads them as it finds them. Two records share a folder, the main RECORD and a
 * second one, EXTRA, beside a cached table called SHIPPED. One test compares digests with
 * sha256sum and md5sum, so it needs those commands, a shell and the packtool program.
 */
#include "src/packs/held_packs.h"

#include "engine/digest/digest.h"
#include "engine/os/worker_pool.h"
#include "engine/value/json.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_rules.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using tavik::packs::HeldPacks;
using tavik::packs::Pack;
using tavik::packs::PackFile;
using tavik::packs::PackManifest;
using tavik::packs::PackRules;
using tavik::test::held_pack;
using tavik::test::PackFiles;

namespace fs = std::filesystem;

// Goes around HeldPacks::write so that a test can place a record of any binary key under either
// record name. The stream is a temporary that closes at the end of the statement, so the text is
// on disk before the next call reads it.
void write_record(
    fs::path const& folder, std::string_view name, std::string_view binary, std::vector<Pack> const& packs)
{
    fs::create_directories(folder);
    std::ofstream(folder / name) << PackManifest::held_text(binary, packs);
}

void touch(fs::path const& path, std::string_view text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Pack file names contain a hash, so their alphabetical order is not plain from the test; expected
// lists are sorted the same way as names_in sorts the real ones.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A directory iterator promises no order, hence the sort. Folders get a closing slash and are not
// entered, so a kept subfolder shows up as "kept/" and its contents need a check of their own.
std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string() + (item.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The first word a shell command prints.
std::string first_word_of(std::string const& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer {};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        ::pclose(pipe);
    }
    // The digest tools print the digest, a space and then the file name. Without a space, find
    // gives npos and the whole output is returned; if the pipe could not be opened the result is
    // empty, which makes the comparison fail.
    return out.substr(0, out.find(' '));
}

}

TEST(HeldPacks, RecordMapForTheBinaryKey)
{
    tavik::test::TempDir dir;
    Pack const a = held_pack(dir.path(), "base", "", { { "content/a.txt", "1" } });
    // Shares the key "base" with the pack above but has other content, so its hash tells which of
    // the two the map kept.
    Pack const a2 = held_pack(dir.path(), "base", "", { { "content/a.txt", "2" } });
    Pack const b = held_pack(dir.path(), "map.dunes", "s3tc", { { "content/b.txt", "b" } });
    Pack short_one = held_pack(dir.path(), "shell", "", { { "content/c.txt", "c" } });
    // Cuts one byte off the file while the Pack still states the full size, so a lookup that
    // compares sizes on disk drops it and one that goes by the record alone does not.
    fs::resize_file(dir / short_one.file, static_cast<std::uintmax_t>(short_one.size - 1));

    tavik::packs::Manifest record;
    record.format = 1;
    record.binary = "k1";
    record.packs = { a, b, a2, short_one };
    // Without a folder, entries trusts the record and looks at no file, so the shortened shell
    // pack is still listed. Given the folder, as further down, it leaves that pack out.
    auto const map = HeldPacks::entries(record, "k1");
    EXPECT_EQ(map.keys(), (std::vector<std::string> { "base", "map.dunes.s3tc", "shell" }));
    EXPECT_EQ(map.find("base")->hash, a2.hash) << "the later pack of a key, in the earlier one's place";
    EXPECT_FALSE(HeldPacks::entries(record, "k1", dir.path()).contains("shell")) << "one byte short";
    EXPECT_TRUE(HeldPacks::entries(record, "k2").empty());
    EXPECT_TRUE(HeldPacks::entries(std::nullopt, "k1").empty());
    // Two empty keys are equal as text, so comparing them would let this record through; an empty
    // key has to be refused by itself.
    record.binary = "";
    EXPECT_TRUE(HeldPacks::entries(record, "").empty()) << "no binary key, no held packs";

    write_record(dir.path(), HeldPacks::RECORD, "k1", { a, b, short_one });
    // Asked for in the opposite order to the record, which lists base before shell. The result
    // follows the record, not this list.
    std::vector<std::string> const keys { "shell", "base" };
    auto const held = HeldPacks::held_of(dir.path(), "k1", keys);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].id, "base");
    EXPECT_EQ(held[1].id, "shell") << "files are not looked at";
    EXPECT_TRUE(HeldPacks::held_of(dir.path(), "k2", keys).empty());
    // paths does look at the files: shell is in the record under the right key, yet its short file
    // keeps it out.
    EXPECT_EQ(HeldPacks::paths(dir.path(), "k1"),
        (std::vector<std::string> { (dir / a.file).string(), (dir / b.file).string() }));

    // Refused packs are named by the full path of their file, the same form that paths returns,
    // and not by key.
    std::vector<std::string> const refused { (dir / b.file).string() };
    // The map is built here without the folder, so shell survives its short file and the refused
    // path is the one thing that removes a pack.
    auto const kept = HeldPacks::without(HeldPacks::entries(HeldPacks::record(dir.path()), "k1"), dir.path(), refused);
    EXPECT_EQ(kept.keys(), (std::vector<std::string> { "base", "shell" }));
}

TEST(HeldPacks, PathsOfBothRecords)
{
    tavik::test::TempDir dir;
    Pack const old = held_pack(dir.path(), "base", "", { { "content/a.txt", "old" } });
    Pack const shaders = held_pack(dir.path(), "shaders", "metal-ios", { { "content/s.bin", "s" } });
    write_record(dir.path(), HeldPacks::RECORD, "older", { old });
    write_record(dir.path(), HeldPacks::EXTRA, "now", { shaders });
    // Each record is judged by its own binary key: the main one is of "older" and adds nothing,
    // while the extra one still counts.
    EXPECT_EQ(HeldPacks::paths(dir.path(), "now"), std::vector<std::string> { (dir / shaders.file).string() });

    write_record(dir.path(), HeldPacks::RECORD, "now", { shaders, old });
    // With both keys right, the main record's files come first and the extra record's after them.
    // Nothing is merged, so the shaders pack that both records name appears twice.
    EXPECT_EQ(HeldPacks::paths(dir.path(), "now"),
        (std::vector<std::string> {
            (dir / shaders.file).string(), (dir / old.file).string(), (dir / shaders.file).string() }));
    // A main record that cannot be parsed counts as no record, and must not take the extra one
    // down with it.
    std::ofstream(dir.path() / HeldPacks::RECORD) << "{ broken";
    EXPECT_EQ(HeldPacks::paths(dir.path(), "now"), std::vector<std::string> { (dir / shaders.file).string() });
}

TEST(HeldPacks, PruneKeepsWhatARecordNames)
{
    tavik::test::TempDir dir;
    fs::path const folder = dir / "packs";
    Pack const main = held_pack(folder, "base", "", { { "content/a.txt", "a" } });
    Pack const older = held_pack(folder, "map.old", "", { { "content/o.txt", "o" } });
    Pack const extra = held_pack(folder, "shaders", "metal-ios", { { "content/s.bin", "s" } });
    write_record(folder, HeldPacks::RECORD, "older", { main, older });
    // The main pack is named by both records and the shaders pack by this one alone, which is what
    // tells the two apart once this record is dropped.
    write_record(folder, HeldPacks::EXTRA, "older", { extra, main });
    // Neither this file nor the unfinished .part below is named by a record, so both go. The
    // temporary record, the shipped table and the subfolder are not pack files of this folder and
    // have to stay.
    touch(folder / "stray.pck");
    touch(folder / "base-0123456789abcdef.pck.part");
    touch(folder / "held.json.tmp");
    touch(folder / HeldPacks::SHIPPED);
    touch(folder / "kept/inside.pck");

    HeldPacks::prune(folder);
    EXPECT_EQ(names_in(folder),
        sorted({ extra.file, main.file, older.file, "held-extra.json", "held.json", "held.json.tmp", "kept/",
            "shipped.json" }))
        << "no binary key: the extra record stays, whatever its key";

    // held.json is of "older" too, yet it still protects its files here, although paths would give
    // none of them for "now". The base pack therefore survives losing the extra record, and the
    // shaders pack does not.
    HeldPacks::prune(folder, "now");
    EXPECT_EQ(
        names_in(folder), sorted({ main.file, older.file, "held.json", "held.json.tmp", "kept/", "shipped.json" }))
        << "the extra record of another key goes, with the file only it named; held.json's stay";
    EXPECT_TRUE(fs::exists(folder / "kept/inside.pck"));

    // Pruning a folder that does not exist does nothing, and above all does not create it.
    HeldPacks::prune(dir / "absent");
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(HeldPacks, WriteReplacesTheRecordWhole)
{
    tavik::test::TempDir dir;
    fs::path const folder = dir / "user/packs";
    // The pack file lies outside the folder written to, so write records what it is told without
    // looking for the files. It also has to create both missing levels of user/packs.
    Pack const pack = held_pack(dir.path(), "base", "", { { "content/a.txt", "a" } });
    std::vector<Pack> const packs { pack };
    ASSERT_TRUE(HeldPacks::write(folder, "k", packs));
    auto record = HeldPacks::record(folder);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->binary, "k");
    EXPECT_EQ(record->packs, packs);
    EXPECT_FALSE(fs::exists(folder / "held.json.tmp"));

    fs::path const blocked = dir / "blocked";
    touch(blocked);
    EXPECT_FALSE(HeldPacks::write(blocked, "k", packs)) << "the folder is a file";
    // A folder with something in it now occupies the temporary name, so the new text cannot be put
    // there. As held.json is replaced only after that step, it still reads as key "k".
    fs::create_directories(folder / "held.json.tmp/in-the-way");
    EXPECT_FALSE(HeldPacks::write(folder, "k2", packs));
    EXPECT_EQ(HeldPacks::record(folder)->binary, "k") << "the old record stays";
}

TEST(HeldPacks, MatchesChecksSizeDigestAndDirectory)
{
    tavik::test::TempDir dir;
    Pack const good = held_pack(dir.path(), "map.dunes", "etc2", { { "content/a.txt", "a" }, { "content/b", "b" } });
    fs::path const path = dir / good.file;

    tavik::packtool::Layout damaged;
    damaged.cut = 1;
    Pack broken = held_pack(dir / "broken", "base", "", { { "content/a.txt", "a" } });
    // Writes the same pack again, this time damaged, over the good file. The size and SHA-256 are
    // then taken from the damaged file, so both of those checks pass and only reading its
    // directory can refuse it.
    tavik::test::make_pack(dir / "broken" / broken.file, { { "content/a.txt", "a" } }, damaged);
    broken.size = static_cast<std::int64_t>(fs::file_size(dir / "broken" / broken.file));
    broken.sha256 = engine::sha256_file_hex(dir / "broken" / broken.file).value();

    tavik::packtool::Layout none;
    none.count = 0;
    // Here the layout goes in when the pack is first made, so the record fits the file from the
    // start; a directory with no entries is still not accepted as a match.
    Pack empty = held_pack(dir / "empty", "base", "", { { "content/a.txt", "a" } }, none);

    struct Case {
        std::string_view name;
        fs::path path;
        Pack pack;
        bool matches;
    };
    Pack other_size = good;
    other_size.size += 1;
    Pack other_sha = good;
    // Picks a digit that surely differs from the present one, so the digest keeps its length and
    // form but can no longer be equal.
    other_sha.sha256[0] = other_sha.sha256[0] == '0' ? '1' : '0';
    Pack other_hash = good;
    other_hash.hash = "0000000000000000";
    // The flavour is a label in the record and not something the file is compared with, so this
    // case still matches. The size, the SHA-256 and the directory digest decide.
    Pack other_flavour = good;
    other_flavour.flavour = "s3tc";
    Case const cases[] = {
        { "the pack", path, good, true },
        { "another size", path, other_size, false },
        { "another SHA-256", path, other_sha, false },
        { "another directory digest", path, other_hash, false },
        { "another flavour, same digest", path, other_flavour, true },
        { "right size and SHA-256, damaged directory", dir / "broken" / broken.file, broken, false },
        { "right size and SHA-256, no entries", dir / "empty" / empty.file, empty, false },
        { "no file", dir / "absent.pck", good, false },
    };
    engine::WorkerPool workers(2);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeldPacks::matches(c.path, c.pack), c.matches);
        // The job owns copies of the path and the pack. If the wait below times out, ASSERT leaves
        // the test while the job may still be running, and it must not depend on the loop's
        // variables.
        auto job = workers.post([path = c.path, pack = c.pack] { return HeldPacks::matches(path, pack); });
        // Waits with a limit before taking the result, so a job that hangs fails the test instead
        // of blocking the run.
        ASSERT_TRUE(job.wait_for(std::chrono::seconds(10)));
        EXPECT_EQ(job.take(), std::optional<bool>(c.matches)) << "on a worker";
    }
}

TEST(HeldPacks, DigestsAgreeWithTheSystemTools)
{
    tavik::test::TempDir dir;
    touch(dir / "content/text/en.json", R"({"hello": "Salam"})");
    // At 70000 bytes this is longer than 65536, so code that hashes in blocks of 64 KiB needs a
    // second, partly filled one.
    touch(dir / "content/sky.bin", std::string(70000, '\x7f'));
    fs::path const pack_path = dir / "p.pck";
    // PACKTOOL is a macro holding a string literal, joined to its neighbours by the compiler. The
    // single quotes keep paths with spaces in one piece for the shell, and the exit status is all
    // that is looked at.
    std::string const packtool_make = "'" PACKTOOL "' make '" + pack_path.string() + "' --from='"
        + (dir / "content").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(packtool_make.c_str()), 0);

    auto const manifest_sha = engine::sha256_file_hex(pack_path);
    ASSERT_TRUE(manifest_sha.ok());
    EXPECT_EQ(manifest_sha.value(), first_word_of("sha256sum '" + pack_path.string() + "'"));
    auto const entries = PackFile::entries(pack_path.string());
    ASSERT_EQ(entries.size(), 2u);
    for (auto const& entry : entries) {
        SCOPED_TRACE(entry.path);
        // An entry's path keeps its leading "content/", so joined to the temporary folder it names
        // the very source file that was packed, and md5sum can be run on that.
        EXPECT_EQ(entry.md5, first_word_of("md5sum '" + (dir / entry.path).string() + "'"));
    }
}

TEST(HeldPacks, ShippedTableIsCachedUnderTheStamp)
{
    tavik::test::TempDir dir;
    fs::path const folder = dir / "packs";
    // The import text points from sky.png to its imported s3tc file, which is how the picture ends
    // up in a pack with that flavour.
    std::string const import = "path.s3tc=\"app://content/engine/imported/sky.s3tc.ctex\"\n";
    tavik::test::PackFiles const files {
        { "content/sources.json", R"({"files": {"content/sky.png": "sky-1", "content/text/en.json": "en-1"}})" },
        { "content/text/en.json", "{}" },
        { "content/sky.png.import", import },
        { "content/engine/imported/sky.s3tc.ctex", "S" },
    };
    std::string const own = tavik::test::make_pack(dir / "tavik.pck", files).string();

    // With no pack path there is nothing to cut or to cache, and the folder must not be created as
    // a side effect.
    EXPECT_TRUE(HeldPacks::shipped("", folder).empty());
    EXPECT_FALSE(fs::exists(folder)) << "nothing written for no pack";

    engine::Dict const first = HeldPacks::shipped(own, folder);
    EXPECT_EQ(first.keys(), (std::vector<std::string> { "scripts", "base.s3tc", "build" }));
    // A pack's hash is the first 16 hex digits of a SHA-256 over its key on one line and then a
    // line with the path and source digest. The digest sky-1 comes from content/sources.json, not
    // from the bytes of the picture.
    EXPECT_EQ(
        first.get("base.s3tc").string_or(), engine::sha256_hex("base.s3tc\ncontent/sky.png sky-1\n").substr(0, 16));
    auto const cache_text = engine::read_text(folder / HeldPacks::SHIPPED, 1 << 20).value();
    // The cache is compared as exact text: the table and the stamp of the pack it was cut from,
    // and nothing else.
    EXPECT_EQ(cache_text, engine::json::write(engine::Dict { { "packs", first }, { "stamp", HeldPacks::stamp(own) } }));
    EXPECT_TRUE(HeldPacks::stamp(own).starts_with("source " + own + " " + std::to_string(fs::file_size(own)) + " "));

    // A second call reads the cache: a table planted under the same stamp comes back as it is.
    engine::Dict const planted { { "planted", "0000000000000000" } };
    std::ofstream(folder / HeldPacks::SHIPPED)
        << engine::json::write(engine::Dict { { "packs", planted }, { "stamp", HeldPacks::stamp(own) } });
    EXPECT_EQ(HeldPacks::shipped(own, folder), planted);

    // Only the modification time moves, by an hour; the bytes stay the same. The stamp changes
    // with it, so the planted table is thrown away and cutting again gives the first table back.
    fs::last_write_time(own, fs::last_write_time(own) - std::chrono::hours(1));
    EXPECT_EQ(HeldPacks::shipped(own, folder), first) << "a new stamp cuts the pack again";
    EXPECT_NE(engine::read_text(folder / HeldPacks::SHIPPED, 1 << 20).value(), cache_text);
}

TEST(HeldPacks, SparseOwnPackStampsItsDigest)
{
    tavik::test::TempDir dir;
    // The flagged pack is made from the same path and text as this loose file, which lies next to
    // it on disk.
    touch(dir / "content/text/en.json", "{}");
    tavik::packtool::Layout layout;
    layout.flags |= engine::pack::SPARSE;
    std::string const own
        = tavik::test::make_pack(dir / "assets.sparsepck", { { "content/text/en.json", "{}" } }, layout).string();
    // For a sparse pack the stamp ends in the MD5 of the pack file, so here the cache follows the
    // file's content and not its modification time.
    EXPECT_EQ(HeldPacks::stamp(own),
        "source " + own + " " + std::to_string(fs::file_size(own)) + " " + engine::md5_file_hex(own).value());
    // This pack has no content/sources.json, and the table comes down to the scripts entry; the
    // pack in the test before this one also gave base.s3tc and build.
    EXPECT_EQ(HeldPacks::shipped(own, dir / "packs").keys(), std::vector<std::string> { "scripts" });
}
