// Setting back an interrupted setting trial at start.

#include "src/app/try_trial.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::TryTrial;
using Sets = std::vector<std::string>;

namespace {

class Recover : public ::testing::Test {
protected:
    bool recover(std::string const& text, engine::Dict const& current)
    {
        if (!text.empty())
            std::ofstream(file) << text;
        return TryTrial::recover(
            [this](std::string const& key, std::string const& value) { sets.push_back(key + "=" + value); }, current,
            file);
    }

    tavik::test::TempDir dir;
    std::filesystem::path const file { dir / "try_trial.json" };
    Sets sets;
};

}

TEST_F(Recover, SetsBackTriedValuesStillInForce)
{
    struct Case {
        std::string text;
        engine::Dict current;
        bool answer;
        Sets sets;
    };
    Case const cases[] = {
        { "", {}, false, {} },
        { R"({"before": {"volume": "80"}, "tried": {"volume": "80"}})", { { "volume", "80" } }, true, {} },
        { R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})", { { "volume", "40" } }, true, { "volume=80" } },
        { R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})", { { "volume", "60" } }, true, {} },
        { R"({"before": {"volume": "80"}, "tried": {"muted": "true"}})", { { "muted", "true" } }, true, {} },
        { R"({"before": {"volume": 80}, "tried": {"volume": 40}})", { { "volume", "40" } }, true, { "volume=80" } },
        { R"({"before": [], "tried": {}})", {}, true, {} },
        { "{not json", {}, true, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        sets.clear();
        EXPECT_EQ(recover(c.text, c.current), c.answer);
        EXPECT_EQ(sets, c.sets);
        EXPECT_FALSE(std::filesystem::exists(file)) << "the file is gone whatever it held";
    }
}

TEST_F(Recover, ALiveTrialLeavesTheFileAlone)
{
    TryTrial::live = true;
    EXPECT_FALSE(recover(R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})", { { "volume", "40" } }));
    TryTrial::live = false;
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(sets.empty());
}

TEST(TryTrial, ToldByTurnsTheSettingsIntoTexts)
{
    engine::Dict const settings { { "attack_priority", "nearest" }, { "aim_assist", true }, { "tap_aim", false },
        { "volume", 70.0 }, { "muted", false }, { "aim", engine::Dict { { "sensitivity", 5.0 } } } };
    EXPECT_EQ(TryTrial::told_by(settings),
        (engine::Dict { { "attack_priority", "nearest" }, { "aim_assist", "true" }, { "tap_aim", "false" },
            { "volume", "70" }, { "muted", "false" }, { "aim_sensitivity", "5" } }));
    EXPECT_FALSE(TryTrial::told_by({}).contains("aim_sensitivity"));
}
