/*
 * Tests the plain file helpers: whole reads under a size limit, reads at an offset, overwriting in
 * place and appending. Failures come back as short reason words, which the tests compare with the
 * expected one. The files are real ones in a temporary folder, plus one from /proc whose size is
 * not known beforehand.
 */
#include "engine/io/file.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

void put(std::filesystem::path const& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// stat follows links, and if it fails the zeroed struct yields mode 0.
unsigned mode_of(std::filesystem::path const& path)
{
    struct stat info { };
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

}

TEST(File, ReadsWithinTheLimit)
{
    tavik::test::TempDir dir;
    struct Case {
        std::string_view content;
        std::uint64_t limit;
        std::string_view why; // empty when read
    };
    // The limit is inclusive: 10 bytes pass with limit 10 and fail with 9, and an empty file
    // passes with 0. The largest limit is there because adding 1 to it would wrap to 0 and refuse
    // everything.
    Case const cases[] = {
        { "", 0, "" },
        { "0123456789", 10, "" },
        { "0123456789", 9, "too_big" },
        { "0123456789", 0, "too_big" },
        { "0123456789", UINT64_MAX, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.size() << " bytes, limit " << c.limit);
        // Truncates the file left by the previous case, so one name serves them all.
        put(dir / "f", c.content);
        auto const text = engine::read_text(dir / "f", c.limit);
        auto const bytes = engine::read_bytes(dir / "f", c.limit);
        EXPECT_EQ(text.ok() ? "" : text.why(), c.why);
        EXPECT_EQ(bytes.ok() ? "" : bytes.why(), c.why);
        if (text.ok()) {
            EXPECT_EQ(text.value(), c.content);
            EXPECT_EQ(bytes->size(), c.content.size());
        }
    }
}

// System files report no size; the limit must still hold while reading on.
TEST(File, FilesWithoutASizeStillObeyTheLimit)
{
    auto const whole = engine::read_text("/proc/self/status", 1 << 20);
    ASSERT_TRUE(whole.ok()) << whole.detail();
    EXPECT_NE(whole->find("Name:"), std::string::npos);
    // The reported size cannot reveal that the file exceeds 16 bytes, so the refusal has to come
    // from counting what is read.
    EXPECT_EQ(engine::read_bytes("/proc/self/status", 16).why(), "too_big");
}

TEST(File, ReadFailuresGiveWhyWords)
{
    tavik::test::TempDir dir;
    put(dir / "plain", "x");
    // An assertion, as the pipe case below means nothing if the pipe was not made.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string_view why;
    };
    // A path that goes through a plain file counts as missing, the same as a name that is not
    // there.
    Case const cases[] = {
        { "absent", "missing" }, { "plain/below", "missing" }, { ".", "not_a_file" },
        { "pipe", "not_a_file" }, // and it does not wait for a writer
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const read = engine::read_bytes(dir / c.name, 100);
        EXPECT_EQ(read.ok() ? "" : read.why(), c.why);
    }
}

TEST(File, ReaderReadsAtOffsets)
{
    tavik::test::TempDir dir;
    put(dir / "f", "0123456789");
    auto reader = engine::FileReader::open(dir / "f");
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->size(), 10u);
    std::array<std::uint8_t, 4> four {};
    // Only bytes 8 and 9 are left, so a buffer of four gets two; a short read at the end is a
    // success with a smaller count.
    auto got = reader->read_at(8, four);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), 2u);
    EXPECT_EQ(four[0], '8');
    got = reader->read(four);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), 4u);
    EXPECT_EQ(four[0], '0'); // read_at left the position alone
}

TEST(File, WritesInPlaceAndAppends)
{
    tavik::test::TempDir dir;
    // Longer than the new text, so without truncation the old tail would follow "{}".
    put(dir / "session.json", "an old and longer text");
    ::chmod((dir / "session.json").c_str(), 0644);
    ASSERT_TRUE(engine::write_in_place(dir / "session.json", "{}", engine::FileMode::Private).ok());
    EXPECT_EQ(engine::read_text(dir / "session.json", 100).value(), "{}");
    EXPECT_EQ(mode_of(dir / "session.json"), 0600u); // narrowed, not left as it was

    // The first append creates the file, the second must keep what is there.
    ASSERT_TRUE(engine::append_to(dir / "trace", "-\tone\n").ok());
    ASSERT_TRUE(engine::append_to(dir / "trace", "-\ttwo\n").ok());
    EXPECT_EQ(engine::read_text(dir / "trace", 100).value(), "-\tone\n-\ttwo\n");

    EXPECT_EQ(engine::write_in_place(dir / "absent" / "f", "x").why(), "no_folder");
}
