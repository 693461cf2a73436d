// The device file: read as an object or nothing, written through a part file.

#include "src/app/device_file.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::DeviceFile;

TEST(DeviceFile, ReadsAnObjectOrNothingAndKeepsThroughAPartFile)
{
    tavik::test::TempDir dir;
    auto const file = dir / "page.json";
    EXPECT_TRUE(DeviceFile::device_of(file).empty()) << "missing";
    std::ofstream(file) << "[1, 2]";
    EXPECT_TRUE(DeviceFile::device_of(file).empty()) << "not an object";

    // The file still holds the array here. As that reads as nothing, the first key starts a new
    // object, and the second is added beside it.
    ASSERT_TRUE(DeviceFile::keep_at(file, "lang", engine::Value("tr")));
    ASSERT_TRUE(DeviceFile::keep_at(file, "settings", engine::Dict { { "sfx", 40 } }));
    // The 40 written as a whole number compares equal to 40.0 when read back.
    EXPECT_EQ(DeviceFile::device_of(file),
        (engine::Dict { { "lang", "tr" }, { "settings", engine::Dict { { "sfx", 40.0 } } } }));
    EXPECT_FALSE(std::filesystem::exists(dir / "page.json.part"));
    // The directory "no" does not exist and is not made; the write just reports failure.
    EXPECT_FALSE(DeviceFile::keep_at(dir / "no" / "page.json", "lang", engine::Value("tr")));
}

TEST(DeviceFile, AFileTooLargeToReadIsNeverWrittenOverWithOneKey)
{
    tavik::test::TempDir dir;
    auto const file = dir / "page.json";
    // The padding alone is MAX_BYTES long, so the quotes and keys around it push the file over the
    // limit. It is still valid JSON, which leaves its size as the only reason to refuse it.
    std::string big = R"({"settings":{"sfx":40},"pad":")" + std::string(DeviceFile::MAX_BYTES, 'x') + "\"}";
    std::ofstream(file) << big;
    EXPECT_TRUE(DeviceFile::device_of(file).empty());
    // Reading gives an empty object, just as for a missing file. If keep_at() took it for one, it
    // would write "lang" alone and lose the settings.
    EXPECT_FALSE(DeviceFile::keep_at(file, "lang", engine::Value("tr")));
    EXPECT_EQ(std::filesystem::file_size(file), big.size()) << "the old file stays whole";
}
