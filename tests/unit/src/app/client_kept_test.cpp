// The kept client settings: what start-up reads of the device file, and when they write to it.

#include "src/app/client_kept.h"

#include "src/app/buses.h"
#include "src/app/frame_rate.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using tavik::app::ClientKept;

// Runs `ClientKept` against a JSON file in a temporary folder and checks both its static fields
// and what it writes back. `boot` reads the file into those fields, `keep` and `volume` write
// single entries to it, and `paced` passes settings on to `Buses`. This state outlives a test, so
// each one clears what it changed at its end.
TEST(ClientKept, BootTakesTheSharesAndTheWorldRecordsAndKeepOnlyWhenKept)
{
    tavik::test::TempDir dir;
    ClientKept::file = dir / "page.json";
    // The unnamed stream closes at the end of this statement, so the text is on disk before `boot`
    // reads it.
    std::ofstream(ClientKept::file)
        << R"({"settings": {"sfx": 30, "voice": 70}, "world_colour": {"hue": 1}, "world_grade": 5})";
    // The counter is shared by the whole process, so only its growth is compared.
    int const boots = ClientKept::boots;
    ClientKept::boot();
    EXPECT_EQ(ClientKept::adopted, (engine::Dict { { "sfx", 30.0 }, { "voice", 70.0 } }));
    EXPECT_EQ(ClientKept::world_colour, (engine::Dict { { "hue", 1.0 } }));
    EXPECT_TRUE(ClientKept::world_grade.empty()) << "not an object";
    EXPECT_EQ(ClientKept::boots, boots + 1);

    // With this switch off, `keep` must not write: the record still holds the file's 5, which is
    // not a dictionary.
    tavik::app::FrameRate::kept = false;
    ClientKept::keep("world_grade", engine::Dict { { "g", 1 } });
    EXPECT_FALSE(ClientKept::device_record().get("world_grade").is_dict()) << "nothing written";
    tavik::app::FrameRate::kept = true;
    ClientKept::keep("world_grade", engine::Dict { { "g", 1 } });
    EXPECT_TRUE(ClientKept::device_record().get("world_grade").is_dict());

    tavik::test::CaughtLog log;
    // The folder `no` does not exist, so the write fails and must be reported as one error line.
    ClientKept::file = dir / "no" / "page.json";
    ClientKept::keep("world_grade", engine::Dict {});
    EXPECT_EQ(log.errors,
        (std::vector<std::string> { "client_kept: world_grade could not be kept in " + ClientKept::file.string() }));
    ClientKept::file.clear();
    ClientKept::adopted = {};
}

TEST(ClientKept, VolumeSetsTheBusAndKeepsOnlyTheKeptBusesHeldToTheirRange)
{
    tavik::test::TempDir dir;
    ClientKept::file = dir / "page.json";
    std::ofstream(ClientKept::file) << R"({"settings": {"fps": 60, "voice": 70}})";
    ClientKept::volume("SFX", 150);
    ClientKept::volume("Voice", 42);
    ClientKept::volume("Music", 10);
    EXPECT_EQ(tavik::app::Buses::share("SFX"), 100);
    EXPECT_EQ(tavik::app::Buses::share("Voice"), 42);
    EXPECT_EQ(tavik::app::Buses::share("Music"), 10) << "the bus takes the share";
    EXPECT_EQ(ClientKept::device_record().get("settings"),
        (engine::Value(engine::Dict { { "fps", 60.0 }, { "voice", 42.0 }, { "sfx", 100.0 } })))
        << "the other settings are carried along; Music keeps nothing";
    // -5 is held to 0 and written as 0; the key is not removed.
    ClientKept::volume("SFX", -5);
    EXPECT_EQ(ClientKept::device_record().get("settings").if_dict()->get("sfx"), engine::Value(0.0));
    tavik::app::Buses::forget();
    ClientKept::file.clear();
}

TEST(ClientKept, PacedHandsTheSettingsToTheBuses)
{
    ClientKept::paced(engine::Dict { { "sfx", 0 }, { "voice", 55.5 } });
    EXPECT_EQ(tavik::app::Buses::share("SFX"), 0);
    EXPECT_EQ(tavik::app::Buses::share("Voice"), 56);
    tavik::app::Buses::forget();
    ClientKept::adopted = {};
}
