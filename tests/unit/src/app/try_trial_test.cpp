// Setting back an interrupted setting trial at start.

#include "src/app/try_trial.h"

#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::TryTrial;
using Sets = std::vector<std::string>;

namespace {

class Recover : public ::testing::Test {
protected:
    // An empty text writes no file, so a test can also put one of its own in place first. The
    // temporary stream closes at the end of its statement, before recover() reads the file. A
    // value set back is recorded as key=value.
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
    // A value is set back when the current one still equals the tried one and differs from the one
    // before. Tried 40 and still 40 gives volume=80; 60 was changed since and stays; muted has no
    // value before, so there is nothing to go back to. The answer tells whether a file was there,
    // even an unreadable one.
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
    TryTrial const trial = TryTrial::begin({ { "volume", "80" } }, dir / "other.json");
    // While live points at a trial, the file is left to that trial and not taken for the remains
    // of a crash. The pointer is static and has to be cleared before trial goes out of scope.
    TryTrial::live = &trial;
    EXPECT_FALSE(recover(R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})", { { "volume", "40" } }));
    TryTrial::live = nullptr;
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(sets.empty());
}

TEST(TryTrial, ToldByTurnsTheSettingsIntoTexts)
{
    engine::Dict const settings { { "attack_priority", "nearest" }, { "aim_assist", true }, { "tap_aim", false },
        { "volume", 70.0 }, { "muted", false }, { "aim", engine::Dict { { "sensitivity", 5.0 } } } };
    // The texts have the form in which recover() compares: 70.0 becomes 70 without decimals, and
    // the nested sensitivity moves up to aim_sensitivity.
    EXPECT_EQ(TryTrial::told_by(settings),
        (engine::Dict { { "attack_priority", "nearest" }, { "aim_assist", "true" }, { "tap_aim", "false" },
            { "volume", "70" }, { "muted", "false" }, { "aim_sensitivity", "5" } }));
    EXPECT_FALSE(TryTrial::told_by({}).contains("aim_sensitivity"));
}

TEST_F(Recover, ATrialWritesBothSidesOnEveryChangeAndIsSetBackAfterACrash)
{
    TryTrial trial = TryTrial::begin({ { "volume", "80" }, { "muted", "false" }, { "tap_aim", "true" } }, file);
    EXPECT_TRUE(trial.empty());
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written before a change";
    EXPECT_EQ(trial.candidate("volume", "10").get("volume"), engine::Value("10"));
    EXPECT_EQ(trial.now.get("volume"), engine::Value("80")) << "a candidate changes nothing";

    trial.edit("volume", "40");
    // Settings are turned into texts on the way in: true becomes "true" and 3.0 becomes "3".
    // aim_zoom joins the tried side but has no value before, so it neither counts as changed nor
    // can be set back.
    trial.take(engine::Dict { { "muted", true }, { "aim_zoom", 3.0 } });
    EXPECT_EQ(trial.changed(), (Sets { "volume", "muted" })) << "in the order of before; a new key is no change";
    EXPECT_EQ(trial.side(false).get("volume"), engine::Value("80"));
    EXPECT_EQ(trial.side(true).get("muted"), engine::Value("true"));
    auto const text = engine::read_text(file, 1 << 16);
    ASSERT_TRUE(text.ok());
    // Both sides are written whole, unchanged keys included, so recovery needs nothing but this
    // file and the current settings.
    EXPECT_EQ(text.value(),
        R"({"before":{"volume":"80","muted":"false","tap_aim":"true"},)"
        R"("tried":{"volume":"40","muted":"true","tap_aim":"true","aim_zoom":"3"}})");
    EXPECT_FALSE(std::filesystem::exists(dir / "try_trial.json.tmp")) << "written under a temporary name, then moved";

    // The app ends mid-trial; at the next start the tried values still in force are set back.
    EXPECT_TRUE(TryTrial::recover([this](std::string const& key,
                                      std::string const& value) { sets.push_back(key + "=" + value); },
        { { "volume", "40" }, { "muted", "false" }, { "aim_zoom", "3" } }, file));
    // volume is still at the tried 40 and goes back to 80; muted is no longer at the tried true,
    // and aim_zoom has nothing before it.
    EXPECT_EQ(sets, (Sets { "volume=80" }));
}

TEST_F(Recover, NotKeptATrialChangesInMemoryOnlyAndClearRemovesTheFile)
{
    TryTrial trial = TryTrial::begin({ { "volume", "80" } }, file);
    // kept is static, so it is turned on again before the checks. The next edit then writes the
    // file, with no need to begin a new trial.
    TryTrial::kept = false;
    trial.edit("volume", "40");
    trial.take(engine::Dict { { "volume", "30" } });
    TryTrial::kept = true;
    EXPECT_EQ(trial.now.get("volume"), engine::Value("30"));
    EXPECT_FALSE(std::filesystem::exists(file));
    trial.edit("volume", "20");
    EXPECT_TRUE(std::filesystem::exists(file));
    trial.clear();
    EXPECT_FALSE(std::filesystem::exists(file));

    TryTrial lost = TryTrial::begin({ { "volume", "80" } }, dir / "gone" / "try_trial.json");
    lost.edit("volume", "1");
    EXPECT_EQ(lost.now.get("volume"), engine::Value("1")) << "a file that cannot be written is skipped";
}

TEST_F(Recover, ACutOrBrokenFileIsDeletedAndNothingIsSetBack)
{
    for (std::string const text : { R"({"before": {"volume": "80"}, "tried": {"vol)", R"({"before": {"volume": "80"}})",
             R"("just text")", "" }) {
        SCOPED_TRACE(text);
        sets.clear();
        // Written here and not through the helper, which would write no file for the empty text,
        // the last case.
        std::ofstream(file) << text;
        EXPECT_TRUE(recover("", { { "volume", "40" } }));
        EXPECT_TRUE(sets.empty());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST_F(Recover, WithoutAPathTheTrialFileOfTheUserFolderIsRecovered)
{
    // The user folder is process-wide: it is set before default_file() is asked, which lies in it,
    // and put back at the end.
    std::filesystem::path const earlier = engine::user_dir();
    engine::set_user_dir(dir.path());
    std::ofstream(TryTrial::default_file()) << R"({"before": {"volume": "80"}, "tried": {"volume": "40"}})";
    EXPECT_TRUE(TryTrial::recover(
        [this](std::string const& key, std::string const& value) { sets.push_back(key + "=" + value); },
        { { "volume", "40" } }));
    EXPECT_EQ(sets, (Sets { "volume=80" }));
    EXPECT_FALSE(std::filesystem::exists(dir / "try_trial.json"));
    engine::set_user_dir(earlier);
}
