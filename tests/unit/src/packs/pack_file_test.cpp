/*
 * Writes small packs into a temporary folder, reads them back through PackFile and checks what
 * comes out. A Layout sets how the pack is written, so one changed field gives one odd or damaged
 * file. PackFile::entries turns the directory into Entry values, and PackFile::bytes takes the
 * same path with one of those entries to fetch its content. An entry can also point at a file of
 * its own, or carry its bytes itself, and then the pack's data is not what is read.
 */
#include "src/packs/pack_file.h"

#include "engine/digest/digest.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using tavik::packs::Entry;
using tavik::packs::PackFile;
using tavik::packtool::Layout;
using tavik::test::make_pack;
using tavik::test::PackFiles;

PackFiles const TWO { { "content/a.txt", "A" }, { "content/b/c.txt", "BC" } };

std::string text_of(engine::Bytes const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> paths_of(std::vector<Entry> const& entries)
{
    std::vector<std::string> paths;
    for (auto const& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

}

TEST(PackFile, ReadsEntriesInDirectoryOrder)
{
    tavik::test::TempDir dir;
    // The names run z, .., a, so a reader that sorted them would fail. The second path climbs out
    // of its folder and must still come back unchanged, which leaves checking of paths to the
    // caller. The third file is empty and must still be listed, with size 0.
    PackFiles const files { { "content/z.txt", "last name, first entry" },
        { "../outside", "the reader does not judge" }, { "content/a.txt", "" } };
    auto const path = make_pack(dir / "p.pck", files).string();
    auto const entries = PackFile::entries(path);
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        EXPECT_EQ(entries[i].path, files[i].first);
        EXPECT_EQ(entries[i].size, files[i].second.size());
        EXPECT_EQ(entries[i].md5, engine::md5_hex(files[i].second));
        EXPECT_FALSE(entries[i].has_data);
        EXPECT_TRUE(entries[i].own.empty());
        EXPECT_EQ(text_of(PackFile::bytes(path, entries[i])), files[i].second);
    }
    EXPECT_FALSE(PackFile::sparse(path));
}

TEST(PackFile, DamagedPacksGiveNoEntriesAtAll)
{
    struct Case {
        std::string_view name;
        std::function<void(Layout&, std::uint64_t length)> shape;
    };
    // Each shape changes the default layout in one respect, apart from the version 2 case, which
    // also needs the shorter file. The cut is taken off the end, so n - 31 leaves 31 bytes.
    Case const cases[] = {
        { "31 bytes", [](Layout& l, std::uint64_t n) { l.cut = n - 31; } },
        { "another magic", [](Layout& l, auto) { l.magic = 0x21212121; } },
        { "version 1", [](Layout& l, auto) { l.version = 1; } },
        { "version 5", [](Layout& l, auto) { l.version = 5; } },
        { "enciphered", [](Layout& l, auto) { l.flags |= engine::pack::DIR_ENCRYPTED; } },
        { "directory at the file's length", [](Layout& l, std::uint64_t n) { l.directory = n; } },
        { "directory at 0", [](Layout& l, auto) { l.directory = 0; } },
        { "last path one above the longest", [](Layout& l, auto) { l.last_path_length = 4097; } },
        { "last path of 0 bytes", [](Layout& l, auto) { l.last_path_length = 0; } },
        { "last entry's trailing bytes past the end", [](Layout& l, auto) { l.cut = 1; } },
        { "version 2 ending before its count",
            [](Layout& l, auto) {
                l.version = 2;
                l.cut = 1000;
            } },
        { "no entries", [](Layout& l, auto) { l.count = 0; } },
    };
    tavik::test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        // The length is that of the undamaged pack, measured before the shape is applied, so a
        // directory at n points just past the last byte.
        c.shape(layout, tavik::packtool::pack_bytes(tavik::test::pack_inputs(TWO)).size());
        // An empty list is the reader's one answer to damage, to a missing file and to a pack with
        // a count of 0, so a caller cannot tell these apart by it.
        EXPECT_TRUE(PackFile::entries(make_pack(dir / "p.pck", TWO, layout).string()).empty());
    }
    EXPECT_TRUE(PackFile::entries((dir / "absent.pck").string()).empty());
}

TEST(PackFile, PathsLoseSchemeAndPadding)
{
    tavik::test::TempDir dir;
    Layout layout;
    layout.scheme = true;
    layout.pad = 7;
    auto const entries = PackFile::entries(make_pack(dir / "p.pck", TWO, layout).string());
    EXPECT_EQ(paths_of(entries), (std::vector<std::string> { "content/a.txt", "content/b/c.txt" }));
}

TEST(PackFile, OffsetsCountFromTheBaseOnlyWithItsFlag)
{
    tavik::test::TempDir dir;
    Layout plain;
    // With no flags set, stored offsets are plain file positions, which makes this pack the
    // reference for the two below.
    plain.flags = 0;
    auto const reference = PackFile::entries(make_pack(dir / "plain.pck", TWO, plain).string());
    ASSERT_EQ(reference.size(), 2u);

    Layout ignored = plain;
    ignored.base = 5000; // written, but the flag is clear
    auto const kept = PackFile::entries(make_pack(dir / "ignored.pck", TWO, ignored).string());
    ASSERT_EQ(kept.size(), 2u);
    // Adding the base in spite of the clear flag would put this offset 5000 too high.
    EXPECT_EQ(kept[1].offset, reference[1].offset);

    Layout based;
    // The flags stay at their defaults here, unlike in the two packs above, so the base counts.
    // Data at position p is stored as p - 64, and the reader must give back p.
    based.base = 64; // below the data, so each stored offset is the distance from it
    auto const path = make_pack(dir / "based.pck", TWO, based).string();
    auto const moved = PackFile::entries(path);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1].offset, reference[1].offset);
    EXPECT_EQ(text_of(PackFile::bytes(path, moved[1])), "BC");
}

TEST(PackFile, VersionTwoReadsItsCountAt96)
{
    tavik::test::TempDir dir;
    Layout layout;
    layout.version = 2;
    auto const path = make_pack(dir / "v2.pck", TWO, layout);
    std::ifstream file(path, std::ios::binary);
    // The raw bytes are read without PackFile, so a writer and a reader that agreed on a wrong
    // position would still be caught. The count is stored low byte first, so two entries put 2 in
    // the first byte.
    file.seekg(96);
    std::array<char, 4> count {};
    file.read(count.data(), 4);
    EXPECT_EQ(count[0], 2);
    auto const entries = PackFile::entries(path.string());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(text_of(PackFile::bytes(path.string(), entries[0])), "A");
}

TEST(PackFile, SparseEntriesReadTheirOwnFiles)
{
    tavik::test::TempDir dir;
    std::filesystem::create_directories(dir / "content/b");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // pack is read. It differs from the "BC" given to the pack, which shows whose bytes come back.
    // No file is written for content/a.txt.
    std::ofstream(dir / "content/b/c.txt") << "beside";
    Layout layout;
    layout.flags |= engine::pack::SPARSE;
    auto const path = make_pack(dir / "own.sparsepck", TWO, layout).string();
    EXPECT_TRUE(PackFile::sparse(path));
    auto const entries = PackFile::entries(path);
    ASSERT_EQ(entries.size(), 2u);
    // The own path is the pack's folder joined with the entry's path.
    EXPECT_EQ(entries[1].own, (dir / "content/b/c.txt").string());
    EXPECT_EQ(text_of(PackFile::bytes(path, entries[1])), "beside");
    EXPECT_TRUE(PackFile::bytes(path, entries[0]).empty()) << "its own file is missing";
}

TEST(PackFile, BytesStopAtTheEndOfTheFile)
{
    tavik::test::TempDir dir;
    auto const path = make_pack(dir / "p.pck", TWO).string();
    auto entries = PackFile::entries(path);
    ASSERT_EQ(entries.size(), 2u);
    Entry claims = entries[1];
    claims.size = std::uint64_t { 1 } << 40; // a directory may claim anything: never allocate it
    // The size is cut to what the file holds after the offset, so a claim of 2^40 bytes yields
    // just the remaining ones.
    EXPECT_EQ(PackFile::bytes(path, claims).size(), std::filesystem::file_size(path) - claims.offset);
    claims.offset = std::filesystem::file_size(path);
    EXPECT_TRUE(PackFile::bytes(path, claims).empty());

    // An offset that wraps past 2^64 reads nothing, not the pack's own header.
    tavik::packtool::Layout wrapping;
    // This is 2^64 - 16, so adding a base of 16 or more would wrap round to a position near the
    // start of the file.
    wrapping.last_offset = 18446744073709551600u;
    auto const wrapped = make_pack(dir / "wrapped.pck", TWO, wrapping).string();
    entries = PackFile::entries(wrapped);
    // The entry is still listed; it is the reading of its bytes that gives nothing.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(PackFile::bytes(wrapped, entries[1]).empty());
}

TEST(PackFile, EntriesOfTextCarryTheirBytes)
{
    Entry const entry = Entry::of_text("content/a.import", "path=\"x\"\n");
    EXPECT_TRUE(entry.has_data);
    EXPECT_EQ(entry.size, 9u);
    EXPECT_EQ(entry.md5, engine::md5_hex("path=\"x\"\n"));
    // The pack does not exist, so the text can only come from the entry itself.
    EXPECT_EQ(text_of(PackFile::bytes("/no/such/pack", entry)), "path=\"x\"\n");
}
