// The HUD preferences: validation, the file as it is read and written, and the page query.

#include "src/app/hud_prefs.h"

#include "engine/io/file.h"
#include "engine/scene/scene_tree.h"
#include "src/shell/bridge.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using tavik::app::HudPrefs;

namespace {

// HudPrefs keeps its state in static members, so whatever one test leaves there would reach the
// next. The constructor points it at a file in this test's own folder and drops the values held so
// far.
class Prefs : public ::testing::Test {
protected:
    Prefs()
    {
        HudPrefs::file = file;
        HudPrefs::forget();
    }

    // The body runs before the members are destroyed, so HudPrefs lets go of the tree while it
    // still exists. `kept` goes back to true here because one test turns it off, and a failed
    // assertion in that test must not leave it off.
    ~Prefs() override
    {
        HudPrefs::file.clear();
        HudPrefs::kept = true;
        HudPrefs::tree = nullptr;
        HudPrefs::forget();
    }

    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next line asks for it. It replaces the whole file, and binary mode keeps the bytes as given.
    void write(std::string_view text) { std::ofstream(file, std::ios::binary) << text; }
    // A failed read comes back as its reason in brackets, so a comparison that fails prints why
    // instead of an empty text.
    std::string on_disk() const
    {
        auto text = engine::read_text(file, 1 << 16);
        return text.ok() ? text.value() : "(" + text.why() + ")";
    }

    // A page whose query the preferences read, as the Bridge node at the tree's root.
    void page(std::string address)
    {
        auto bridge = std::make_unique<tavik::shell::Bridge>();
        bridge->set_native_address(std::move(address));
        tree.root().add_child(std::move(bridge));
        HudPrefs::tree = &tree;
    }

    // `file` is built from `dir`, and members are built in the order they are declared, so `dir`
    // has to stay above it.
    tavik::test::TempDir dir;
    std::filesystem::path const file { dir / "hud_prefs.json" };
    engine::SceneTree tree;
};

}

// An empty result means the value is refused. A number is stored as the nearest multiple of 5, but
// the range of 90 to 130 is checked on the number as given: 89 would round to 90 and 131 to 130,
// yet both are refused.
TEST(HudPrefsRules, ValidGivesTheStoredFormOrNothing)
{
    struct Case {
        std::string_view key;
        std::string_view v;
        std::string_view stored;
    };
    Case const cases[] = {
        { "text_size", "92", "90" },
        { "text_size", "93", "95" },
        { "text_size", "128", "130" },
        { "text_size", "90", "90" },
        { "text_size", "130", "130" },
        { "text_size", "89", "" },
        { "text_size", "131", "" },
        { "text_size", "100.0", "" },
        { "text_size", "big", "" },
        { "text_size", "", "" },
        { "text_size", " 100", "" },
        { "stick", "floating", "floating" },
        { "stick", "Floating", "" },
        { "cancel_spot", "beside", "beside" },
        { "less_motion", "true", "true" },
        { "left_handed", "yes", "" },
        { "volume", "50", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::string(c.v));
        EXPECT_EQ(HudPrefs::valid(c.key, c.v), c.stored);
    }
    EXPECT_TRUE(HudPrefs::owns("text_size"));
    EXPECT_FALSE(HudPrefs::owns("volume"));
}

// The fixture only names a file and never creates it, so these are the built-in values. The text
// scale is the size divided by 100, and an unknown key gives an empty text.
TEST_F(Prefs, DefaultsWithoutAFileAndTheQuestionsAskedOfThem)
{
    EXPECT_EQ(HudPrefs::all(),
        (engine::Dict { { "stick", "fixed" }, { "cancel_spot", "above" }, { "less_motion", "false" },
            { "left_handed", "false" }, { "text_size", "100" } }));
    EXPECT_FALSE(HudPrefs::floating());
    EXPECT_DOUBLE_EQ(HudPrefs::text_scale(), 1.0);
    EXPECT_EQ(HudPrefs::value("volume"), "");
}

TEST_F(Prefs, TheFileIsReadOnceWithNumbersAndBooleansAsTheirTexts)
{
    // The stick's value is not one it knows and `other` is no preference. Each is passed over
    // alone, while the good values beside them still count.
    write(R"({"text_size": 110, "less_motion": true, "stick": "sideways", "cancel_spot": "beside", "other": 1})");
    EXPECT_EQ(HudPrefs::value("text_size"), "110");
    EXPECT_DOUBLE_EQ(HudPrefs::text_scale(), 1.1);
    EXPECT_TRUE(HudPrefs::less_motion());
    EXPECT_TRUE(HudPrefs::cancel_beside());
    EXPECT_EQ(HudPrefs::value("stick"), "fixed") << "an invalid value is skipped";
    // This changes the file without HudPrefs hearing of it, which shows that later questions are
    // answered from memory until `forget` is called.
    write(R"({"text_size": 120})");
    EXPECT_EQ(HudPrefs::value("text_size"), "110") << "held until forgotten";
    HudPrefs::forget();
    EXPECT_EQ(HudPrefs::value("text_size"), "120");
}

TEST_F(Prefs, ABrokenFileReadsAsDefaultsAndAWriteReplacesItWhole)
{
    // The text breaks off inside the second value. The complete 120 before it is lost too, since a
    // file that does not parse gives nothing at all.
    write(R"({"text_size": 120, "stick": "floa)");
    EXPECT_EQ(HudPrefs::value("text_size"), "100");
    ASSERT_TRUE(HudPrefs::set_value("stick", "floating"));
    // All five preferences are written, the untouched ones with their defaults, and each as a
    // text, even the number and the booleans.
    EXPECT_EQ(on_disk(),
        R"({"stick":"floating","cancel_spot":"above","less_motion":"false","left_handed":"false","text_size":"100"})");
    EXPECT_FALSE(std::filesystem::exists(dir / "hud_prefs.json.part")) << "written under the part name, then moved";
    write("[1, 2]");
    HudPrefs::forget();
    EXPECT_EQ(HudPrefs::value("stick"), "fixed") << "not an object: defaults";
}

TEST_F(Prefs, SetValueCountsTheVersionOnlyForAChange)
{
    // The count is static and carries on from earlier tests, so only its difference from this
    // start means anything.
    auto const start = HudPrefs::version;
    EXPECT_FALSE(HudPrefs::set_value("text_size", "200"));
    EXPECT_EQ(HudPrefs::version, start);
    EXPECT_TRUE(HudPrefs::set_value("text_size", "100"));
    EXPECT_EQ(HudPrefs::version, start) << "already that";
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed, nothing written";
    // 117 lies 2 from 115 and 3 from 120, so 115 is what is stored and written.
    EXPECT_TRUE(HudPrefs::set_value("text_size", "117"));
    EXPECT_EQ(HudPrefs::version, start + 1);
    EXPECT_EQ(HudPrefs::value("text_size"), "115");
    EXPECT_NE(on_disk().find(R"("text_size":"115")"), std::string::npos);
}

TEST_F(Prefs, ThePageQueryChangesTheValuesInMemoryOnly)
{
    write(R"({"left_handed": "true"})");
    // Pairs are split at commas and each at its colon. Two of them hold; the empty pair, the
    // unknown key, the word without a colon, the missing key and the missing value are skipped
    // without spoiling the rest.
    page("http://127.0.0.1/?hud_prefs=stick:floating,text_size:120,,volume:3,bad,:beside,cancel_spot:");
    // Taken before the first question, because the file and the query are read only when something
    // is asked. The two values taken from the query together raise the count by one.
    auto const start = HudPrefs::version;
    EXPECT_TRUE(HudPrefs::floating());
    EXPECT_EQ(HudPrefs::value("text_size"), "120");
    EXPECT_TRUE(HudPrefs::left_handed()) << "the file's values stay under the query's";
    EXPECT_EQ(HudPrefs::value("cancel_spot"), "above");
    EXPECT_EQ(HudPrefs::version, start + 1);
    EXPECT_EQ(on_disk(), R"({"left_handed": "true"})") << "nothing written";

    // `say` takes the same pairs as the query and also changes memory only, so it can hide the
    // file's `left_handed` without touching the file.
    HudPrefs::say("less_motion:true,left_handed:false");
    EXPECT_TRUE(HudPrefs::less_motion());
    EXPECT_FALSE(HudPrefs::left_handed());
    EXPECT_EQ(on_disk(), R"({"left_handed": "true"})");
    ASSERT_TRUE(HudPrefs::set_value("cancel_spot", "beside"));
    EXPECT_EQ(on_disk(),
        R"({"stick":"floating","cancel_spot":"beside","less_motion":"true","left_handed":"false","text_size":"120"})")
        << "a later set writes the whole map, the query's values with it";
}

TEST_F(Prefs, NotKeptTheFileIsNeitherReadNorWritten)
{
    write(R"({"text_size": 130})");
    // With `kept` off a set still succeeds and holds its value in memory; only the file is left
    // out, in both directions.
    HudPrefs::kept = false;
    EXPECT_EQ(HudPrefs::value("text_size"), "100");
    EXPECT_TRUE(HudPrefs::set_value("text_size", "90"));
    EXPECT_EQ(on_disk(), R"({"text_size": 130})");
}

TEST_F(Prefs, AWriteThatCannotBeMadeWarnsAndKeepsTheValue)
{
    // The folder `gone` is never made, so the file cannot be created. The set still reports
    // success, since its result tells whether the value was valid, not whether it reached the
    // disk.
    HudPrefs::file = dir / "gone" / "hud_prefs.json";
    tavik::test::CaughtLog log;
    EXPECT_TRUE(HudPrefs::set_value("stick", "floating"));
    EXPECT_TRUE(HudPrefs::floating());
    EXPECT_EQ(log.errors, (std::vector<std::string> { "hud_prefs: " + HudPrefs::file.string() + " not written" }));
}
