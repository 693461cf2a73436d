// Plug-ins opened on first use, what a missing or foreign file says, and the main pumps.

#include "engine/os/plugin.h"

#include "engine/os/log.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class Plugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::set_plugin_dir(dir.path());
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            if (channel == engine::Channel::Error)
                faults.emplace_back(line);
        });
    }
    void TearDown() override
    {
        // The plug-in folder and the log sink are process-wide, and the sink captures this
        // fixture. Without the reset, a line logged by a later test would be written into a
        // destroyed faults vector.
        engine::set_plugin_dir({});
        engine::set_log_sink({});
    }

    tavik::test::TempDir dir;
    std::vector<std::string> faults;
};

TEST_F(Plugins, AMissingFileIsNoPluginAndAClassOfItMakesNothingSayingWhyOnce)
{
    auto opened = engine::open_plugin("libmissing-here.so");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.why(), "no_plugin");
    EXPECT_FALSE(engine::plugin_open("libmissing-here.so"));

    engine::ClassRegistry registry;
    // Adding the class succeeds although its file is absent, because the file is only needed once
    // make_object is called.
    ASSERT_TRUE(engine::add_plugin_class(registry, "Missing", "libmissing-too.so"));
    EXPECT_TRUE(registry.has("Missing")) << "known before anything is loaded";
    EXPECT_EQ(registry.make_object("Missing"), nullptr);
    // The second attempt fails like the first but logs nothing, so faults stays at one entry.
    EXPECT_EQ(registry.make_object("Missing"), nullptr);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].rfind("plugin: Missing is not here: no ", 0), 0u) << faults[0];
}

TEST_F(Plugins, AFileThatIsNoLibraryDoesNotLoad)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // open_plugin looks. As the file exists, the answer is not_loaded and not no_plugin.
    std::ofstream(dir / "libnot-elf.so") << "not a shared library";
    auto opened = engine::open_plugin("libnot-elf.so");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.why(), "not_loaded");
    // Remembered: the same answer without trying again.
    EXPECT_EQ(engine::open_plugin("libnot-elf.so").why(), "not_loaded");
}

TEST(MainPumps, RunInTheOrderAddedUntilRemoved)
{
    std::vector<int> ran;
    // Both pumps capture ran by reference and are kept outside this test, so each has to be
    // removed before ran goes away.
    auto const first = engine::add_main_pump([&ran] { ran.push_back(1); });
    auto const second = engine::add_main_pump([&ran] { ran.push_back(2); });
    engine::run_main_pumps();
    engine::remove_main_pump(first);
    engine::run_main_pumps();
    engine::remove_main_pump(second);
    engine::run_main_pumps();
    // The first run gives 1 and 2, the second only 2 because the first pump is gone, and the third
    // nothing.
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 2 }));
}

}
