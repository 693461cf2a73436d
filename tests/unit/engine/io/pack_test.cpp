/*
 * Builds pack files with chosen defects or layouts and checks how they mount into a stack of
 * resource layers. A Layout describes how the pack is to be written, make_pack writes it, and
 * mount or open_layer reads it back. Entries are stored under content/ and looked up without that
 * prefix, with later layers hiding earlier ones file by file. A refused pack must leave the stack
 * as it was, and readers on other threads must get whole texts while it changes.
 */
#include "engine/io/pack.h"

#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using tavik::packtool::Layout;
using tavik::test::make_pack;
using tavik::test::PackFiles;

// The well-formed base for most cases, with entries of 1 and 2 bytes. Tests that need another
// entry copy it and append, so theirs comes last.
PackFiles const GOOD { { "content/a.txt", "A" }, { "content/b/c.txt", "BC" } };

// A failed lookup comes back as its reason in angle brackets, such as "<missing>", so one
// comparison covers both outcomes.
std::string text_of(engine::Resources const& resources, std::string_view path)
{
    auto text = resources.read_text(path);
    return text.ok() ? text.value() : "<" + text.why() + ">";
}

void write_file(std::filesystem::path const& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}

// Each case spoils one thing in an otherwise good pack. Since the other entries stay valid, the
// test also shows that a pack is not mounted in part.
TEST(Pack, BrokenPacksAreRefusedWhole)
{
    struct Case {
        std::string_view name;
        PackFiles files;
        // Receives the length of the unspoiled pack, so that a case can place something exactly at
        // its end or cut it to a given size: n - 31 bytes cut leaves 31.
        std::function<void(Layout&, std::uint64_t length)> shape;
        std::string_view why;
    };
    // Adds the bad path after two good ones, so a reader that mounted entries as it went would
    // already have taken those.
    auto const with_last = [](std::string path) {
        PackFiles files = GOOD;
        files.emplace_back(std::move(path), "X");
        return files;
    };
    // The paths are ones that could leave the content folder or be read differently by different
    // code. The one with a NUL is given its length of 18, since a plain C string would end at
    // "content/x". 18446744073709551600 is 2^64 - 16, so adding a small number of 16 or more wraps
    // round to the start of the file.
    Case const cases[] = {
        { "other magic", GOOD, [](Layout& l, auto) { l.magic = 0x21212121; }, "not_a_pack" },
        { "31 bytes", GOOD, [](Layout& l, std::uint64_t n) { l.cut = n - 31; }, "not_a_pack" },
        { "version 1", GOOD, [](Layout& l, auto) { l.version = 1; }, "bad_version" },
        { "version 5", GOOD, [](Layout& l, auto) { l.version = 5; }, "bad_version" },
        { "enciphered", GOOD, [](Layout& l, auto) { l.flags |= engine::pack::DIR_ENCRYPTED; }, "enciphered" },
        { "sparse, not the app's own", GOOD, [](Layout& l, auto) { l.flags |= engine::pack::SPARSE; }, "sparse" },
        { "directory at 0", GOOD, [](Layout& l, auto) { l.directory = 0; }, "bad_directory" },
        { "directory at the end", GOOD, [](Layout& l, std::uint64_t n) { l.directory = n; }, "bad_directory" },
        { "path of 4097 bytes", GOOD, [](Layout& l, auto) { l.last_path_length = 4097; }, "bad_path_length" },
        { "last entry cut short", GOOD, [](Layout& l, auto) { l.cut = 1; }, "truncated" },
        { "more entries counted than held", GOOD, [](Layout& l, auto) { l.count = 3; }, "truncated" },
        { "climbs out", with_last("content/../../etc/passwd"), [](Layout&, auto) {}, "bad_path" },
        { "absolute", with_last("/content/x"), [](Layout&, auto) {}, "bad_path" },
        { "backslash", with_last("content\\x"), [](Layout&, auto) {}, "bad_path" },
        { "NUL inside", with_last(std::string("content/x\0/../../y", 18)), [](Layout&, auto) {}, "bad_path" },
        { "empty part", with_last("content//x"), [](Layout&, auto) {}, "bad_path" },
        { "data past the end", GOOD, [](Layout& l, std::uint64_t n) { l.last_offset = n; }, "bad_range" },
        { "size past the end", GOOD, [](Layout& l, auto) { l.last_size = ~std::uint64_t { 0 }; }, "bad_range" },
        // Offsets that wrap past 2^64 would land on the pack's own header bytes.
        { "offset wraps", GOOD, [](Layout& l, auto) { l.last_offset = 18446744073709551600u; }, "bad_range" },
        { "base wraps", GOOD, [](Layout& l, auto) { l.base = 18446744073709551600u; }, "bad_range" },
        { "base and offset wrap to 0", GOOD,
            [](Layout& l, auto) {
                // Each half is 2^63, so the 64-bit sum is 0: a check on the sum alone would see a
                // valid offset.
                l.base = std::uint64_t { 1 } << 63;
                l.last_offset = std::uint64_t { 1 } << 63;
            },
            "bad_range" },
        { "size wraps with the offset", GOOD,
            [](Layout& l, auto) {
                // 1 + (2^64 - 1) wraps to 0, so an end computed by plain addition would seem to
                // lie within the file.
                l.last_offset = 1;
                l.last_size = ~std::uint64_t { 0 };
            },
            "bad_range" },
    };
    tavik::test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        // The pack is built once with the default layout just to learn its length, then built
        // again below with the altered layout.
        c.shape(layout, tavik::packtool::pack_bytes(tavik::test::pack_inputs(c.files)).size());
        auto const path = make_pack(dir / "broken.pck", c.files, layout);

        engine::Resources resources({ engine::folder_layer(dir.path()) });
        // Taken before the mount, for the comparison that shows a refusal left the stack alone.
        auto const before = resources.layers();
        auto mounted = engine::pack::mount(path, resources);
        EXPECT_FALSE(mounted.ok());
        EXPECT_EQ(mounted.why(), c.why) << mounted.detail();
        EXPECT_EQ(resources.layers(), before) << "a refused mount changed the resources";
    }
}

// The stack is the folder, then the first pack, then the second. a.txt is in all three and the
// last one wins, while names that a later pack lacks still come from the layers below.
TEST(Pack, LaterMountWinsFileByFile)
{
    tavik::test::TempDir dir;
    write_file(dir / "content/a.txt", "folder a");
    write_file(dir / "content/only.txt", "folder only");
    auto const first = make_pack(dir / "first.pck",
        { { "content/a.txt", "first a" }, { "content/b/c.txt", "first c" }, { "content/first.txt", "1" } });
    auto const second = make_pack(dir / "second.pck",
        { { "content/a.txt", "second a" }, { "server.txt", "not a resource" }, { "content/b/d.txt", "second d" } });

    engine::Resources resources({ engine::folder_layer(dir / "content") });
    ASSERT_TRUE(engine::pack::mount(first, resources).ok());
    ASSERT_TRUE(engine::pack::mount(second, resources).ok());

    EXPECT_EQ(text_of(resources, "a.txt"), "second a");
    EXPECT_EQ(text_of(resources, "b/c.txt"), "first c");
    EXPECT_EQ(text_of(resources, "first.txt"), "1");
    EXPECT_EQ(text_of(resources, "only.txt"), "folder only");
    // The entry is in the pack but outside content/, so it cannot be reached as a resource.
    EXPECT_EQ(text_of(resources, "server.txt"), "<missing>");
    EXPECT_EQ(resources.size("b/d.txt"), 8u);
    auto names = resources.list("b");
    ASSERT_TRUE(names.ok());
    // c.txt comes from the first pack and d.txt from the second: a listing merges the layers.
    EXPECT_EQ(names.value(), (std::vector<std::string> { "c.txt", "d.txt" }));
    auto root = resources.list("");
    ASSERT_TRUE(root.ok());
    // Names are listed once however many layers hold them, in sorted order, and folders end with a
    // slash.
    EXPECT_EQ(root.value(), (std::vector<std::string> { "a.txt", "b/", "first.txt", "only.txt" }));
}

// The same files are packed in different ways and must read alike, so the checks in the loop do
// not depend on the case.
TEST(Pack, EveryLayoutReadsTheSame)
{
    struct Case {
        std::string_view name;
        std::function<void(Layout&)> shape;
    };
    Case const cases[] = {
        { "version 4", [](Layout&) {} },
        { "version 3, offsets from the file start",
            [](Layout& l) {
                l.version = 3;
                // Without this flag the entry offsets count from the start of the file instead of
                // from the base.
                l.flags &= ~engine::pack::REL_FILEBASE;
            } },
        { "version 2", [](Layout& l) { l.version = 2; } },
        { "a base ignored without its flag",
            [](Layout& l) {
                l.flags &= ~engine::pack::REL_FILEBASE;
                // A base that would send the reads to the wrong place if it were added despite the
                // cleared flag.
                l.base = 12345;
            } },
        { "scheme and padding",
            [](Layout& l) {
                l.scheme = true;
                l.pad = 9;
            } },
    };
    PackFiles files = GOOD;
    // Repeats the path of the first entry, so the lookup must choose between two entries in one
    // pack.
    files.emplace_back("content/a.txt", "the later entry of one path wins");
    tavik::test::TempDir dir;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        c.shape(layout);
        engine::Resources resources;
        auto mounted = engine::pack::mount(make_pack(dir / "p.pck", files, layout), resources);
        ASSERT_TRUE(mounted.ok()) << mounted.detail();
        EXPECT_EQ(text_of(resources, "a.txt"), "the later entry of one path wins");
        EXPECT_EQ(text_of(resources, "b/c.txt"), "BC");
        // The entry holds 2 bytes, so the caller's limit applies to packed files as well.
        EXPECT_EQ(resources.read_bytes("b/c.txt", 1).why(), "too_big");
    }
}

// A sparse pack lists files whose data lies in the folder beside it. It is accepted only when
// opened as the program's own, and only if the listed files are there with the listed lengths.
TEST(Pack, OnlyTheOwnPackMayBeSparse)
{
    tavik::test::TempDir dir;
    write_file(dir / "content/a.txt", "A");
    write_file(dir / "content/b/c.txt", "BC");
    Layout layout;
    layout.flags |= engine::pack::SPARSE;
    auto const path = make_pack(dir / "own.pck", GOOD, layout);

    // Without a stated use the pack counts as a foreign one and is refused, although its files are
    // in place.
    EXPECT_EQ(engine::pack::open_layer(path).why(), "sparse");
    auto own = engine::pack::open_layer(path, engine::pack::PackUse::Own);
    ASSERT_TRUE(own.ok()) << own.detail();
    engine::Resources resources({ own.value() });
    EXPECT_EQ(text_of(resources, "b/c.txt"), "BC");

    // 14 bytes where the directory says 2; a file of the wrong length is treated like one that is
    // not there.
    write_file(dir / "content/b/c.txt", "changed length");
    EXPECT_EQ(engine::pack::open_layer(path, engine::pack::PackUse::Own).why(), "missing_file");
    std::filesystem::remove(dir / "content/a.txt");
    EXPECT_EQ(engine::pack::open_layer(path, engine::pack::PackUse::Own).why(), "missing_file");
}

TEST(Pack, ACutPackGivesAnErrorNotGarbage)
{
    tavik::test::TempDir dir;
    Layout layout;
    layout.version = 2; // data last, so cutting the file cuts the data
    auto const path = make_pack(dir / "p.pck", { { "content/big.txt", std::string(4000, 'x') } }, layout);
    engine::Resources resources;
    ASSERT_TRUE(engine::pack::mount(path, resources).ok());
    // Cut after the mount, so the directory was checked against the full length. The read finds
    // 100 bytes fewer than promised and must report that, not return a short or padded text.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
    EXPECT_EQ(resources.read_bytes("big.txt").why(), "unreadable");
}

// Four threads read one path while this thread mounts packs and resets the stack. The folder and
// each pack hold shared.txt, so at no moment may a read fail or give anything but one of their
// texts.
TEST(Pack, ReadersOnOtherThreadsStaySafeWhileMounting)
{
    tavik::test::TempDir dir;
    write_file(dir / "content/shared.txt", "base");
    std::vector<std::filesystem::path> packs;
    for (int i = 0; i < 8; ++i) {
        packs.push_back(make_pack(dir / ("p" + std::to_string(i) + ".pck"),
            { { "content/shared.txt", "pack " + std::to_string(i) }, { "content/n.txt", std::to_string(i) } }));
    }
    engine::Resources resources({ engine::folder_layer(dir / "content") });

    std::atomic<bool> stop { false };
    // The readers just count, and the result is checked on this thread after they have been
    // joined.
    std::atomic<int> bad { 0 };
    std::atomic<int> reads { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto text = resources.read_text("shared.txt");
                bool const good = text.ok() && (text.value() == "base" || text.value().starts_with("pack "));
                bad += good ? 0 : 1;
                ++reads;
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        for (auto const& pack : packs)
            ASSERT_TRUE(engine::pack::mount(pack, resources).ok());
        // Drops the packs in one step while a reader may be in the middle of using one.
        resources.set_layers(std::make_shared<engine::Resources::Layers const>(
            engine::Resources::Layers { engine::folder_layer(dir / "content") }));
    }
    for (auto const& pack : packs)
        ASSERT_TRUE(engine::pack::mount(pack, resources).ok());
    // Let the readers see the last stack before they stop, with a bound.
    for (int i = 0; i < 1000 && reads.load() < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
    // The packs were mounted in order after the last reset, so the eighth is on top.
    EXPECT_EQ(text_of(resources, "shared.txt"), "pack 7");
}
