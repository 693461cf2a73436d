/*
 * Checks MD5 and SHA-256 against fixed hex digests along every road the tests use: bytes in one
 * call, files read as a stream, files mapped into memory, and a hasher fed in pieces. The file
 * cases are built around a chunk of 1 MiB, where a reading loop is most likely to go wrong. Paths
 * that cannot be read must give a short word for the reason instead of a digest.
 */
#include "engine/digest/digest.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using engine::DigestKind;

namespace {

// The stream closes on return, so the whole content is in the file before a digest function opens
// it.
void write_file(std::filesystem::path const& path, engine::Bytes const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes i % 251: a prime period, so a chunk read twice, skipped or swapped changes the digest.
engine::Bytes pattern(std::size_t size)
{
    engine::Bytes bytes(size);
    // 1 MiB leaves 149 when divided by 251, so the second chunk starts at 149 and not at 0. With a
    // period of 256 all full chunks would be alike, and swapping them would go unseen.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

}

TEST(Digest, KnownVectorsOfBytes)
{
    struct Case {
        std::string_view input;
        std::string_view md5;
        std::string_view sha256;
    };
    // The last input is 56 bytes long. With the padding byte and the 8-byte length it no longer
    // fits one 64-byte block, so the padding has to spill into a second.
    Case const cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(engine::md5_hex(c.input), c.md5);
        EXPECT_EQ(engine::sha256_hex(c.input), c.sha256);
        auto const raw = engine::digest(DigestKind::Sha256, c.input);
        // The raw form is 32 bytes for SHA-256, which to_hex turns into 64 digits.
        EXPECT_EQ(raw.size(), engine::digest_size(DigestKind::Sha256));
        EXPECT_EQ(engine::to_hex(raw), c.sha256);
    }
}

TEST(Digest, FilesAcrossChunkBoundaries)
{
    tavik::test::TempDir dir;
    struct Case {
        std::string_view name;
        engine::Bytes bytes;
        std::string_view md5;
        std::string_view sha256;
    };
    // The sizes cover no data at all, part of a chunk (1,000,000 of 1,048,576 bytes), a chunk with
    // nothing after it, and three full chunks with 7 bytes left over.
    Case const cases[] = {
        { "empty", {}, "d41d8cd98f00b204e9800998ecf8427e",
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "million a", engine::Bytes(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
        { "one chunk exactly", pattern(1 << 20), "8f293a2f6c19b345152f7a49bb4c643c",
            "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769" },
        { "three chunks and a bit", pattern(3 * (1 << 20) + 7), "62a22cb245a4cfdb1a8a8ba579b2f38a",
            "f578a61853ca2f4272dba551bd868420e22302fbb6d6dfc0cc80da1d2c7b779f" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = dir / std::string(c.name);
        write_file(path, c.bytes);
        auto const md5 = engine::md5_file_hex(path);
        auto const sha256 = engine::sha256_file_hex(path);
        // The empty file cannot be mapped and takes the streamed road.
        auto const mapped = engine::sha256_mapped_file_hex(path);
        // These stop the test before value() is asked of a result that holds none.
        ASSERT_TRUE(md5.ok()) << md5.detail();
        ASSERT_TRUE(sha256.ok()) << sha256.detail();
        ASSERT_TRUE(mapped.ok()) << mapped.detail();
        EXPECT_EQ(md5.value(), c.md5);
        EXPECT_EQ(sha256.value(), c.sha256);
        // Compared with the same constant as the streamed digest, so both roads must agree.
        EXPECT_EQ(mapped.value(), c.sha256);
    }
}

TEST(Digest, HasherInPiecesEqualsOneShotAndStartsAfresh)
{
    auto const bytes = pattern(100000);
    engine::Hasher hasher(DigestKind::Md5);
    // 100,000 bytes make 100 pieces of 997 and a last one of 300, which the minimum trims. As 997
    // is no multiple of the 64-byte block, pieces end in the middle of blocks and the hasher must
    // carry the rest over.
    for (std::size_t at = 0; at < bytes.size(); at += 997)
        hasher.update(std::span(bytes).subspan(at, std::min<std::size_t>(997, bytes.size() - at)));
    EXPECT_EQ(hasher.finish_hex(), engine::digest_hex(DigestKind::Md5, bytes));
    hasher.update("abc");
    // Matches the known digest of "abc" alone, so finishing must have cleared everything from the
    // first message.
    EXPECT_EQ(hasher.finish_hex(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, UnreadableFilesGiveWhyWords)
{
    tavik::test::TempDir dir;
    EXPECT_EQ(engine::sha256_file_hex(dir / "absent").why(), "missing");
    // A directory exists but has no bytes to read, so it gets a different word from an absent
    // path.
    EXPECT_EQ(engine::md5_file_hex(dir.path()).why(), "not_a_file");
    EXPECT_EQ(engine::sha256_mapped_file_hex(dir / "absent").why(), "missing");
    EXPECT_EQ(engine::sha256_mapped_file_hex(dir.path()).why(), "not_a_file");
}
