/*
 * Tests how DeskReload notices files changed on disk and swaps in the new content while the game
 * runs. Each fixture test gets a temporary content folder; the reload tests edit files in it, step
 * the tree or call check(), then look at the log and at what the game now serves. Detection rests
 * on modification times, which write() controls, and a file that does not parse leaves the loaded
 * content in force. The content folder and the game-text tables are shared by the whole process,
 * so the fixture resets both on the way in and out.
 */
#include "src/harness/live_reload.h"

#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/os/class_registry.h"
#include "engine/scene/clock.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "src/app/screen_theme.h"
#include "src/app/threaded_reads.h"
#include "native/match/match_stand_in.h"
#include "src/core/game_text.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using tavik::core::GameText;
using tavik::harness::DeskReload;
using Lines = std::vector<std::string>;

namespace {

namespace fs = std::filesystem;

constexpr char const* TABLE = R"({"abilities": {"bolt": {"fields": {"name": {"text": "Ox"}}}}})";

// A content folder of its own for each test, made the app's, with a game-text table, a catalogue, a map scene
// and a stamp; the tree runs on a manual clock.
class LiveReloadTest : public ::testing::Test {
protected:
    LiveReloadTest()
        : m_content_before(engine::content_dir())
        , tree(clock)
    {
        write("text/tr.json", TABLE);
        write("i18n/tr.po", "msgid \"\"\nmsgstr \"Language: tr\\n\"\n\nmsgid \"HI\"\nmsgstr \"Selam\"\n");
        write("rig_roles.json", "{}");
        write("shell/index.html", "<p>");
        write("scenes/maps/duel/duel.scene", R"({"class": "TavikMatchMap"})");
        write("scenes/maps/duel/ground_stamps.json", "[]");
        write("scenes/maps/other/generated.scene", "{}");
        // Tables kept from an earlier test would hide the new folder's files, so they are dropped
        // once the folder is switched.
        engine::set_content_dir(content.path());
        GameText::forget_tables();
    }

    ~LiveReloadTest() override
    {
        // Runs before the members are destroyed, so the process stops using the temporary folder
        // while its TempDir still exists.
        GameText::forget_tables();
        engine::set_content_dir(m_content_before);
    }

    // Writes the file with a modification time a second later than any before, so a change is always seen.
    void write(std::string const& path, std::string_view text)
    {
        fs::path const file = content.path() / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        // The time is set by hand because two writes in a row could get the same stamp from a
        // coarse file clock and then pass as no change.
        m_time += std::chrono::seconds(1);
        fs::last_write_time(file, m_time);
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance_us(100'000);
            tree.step();
        }
    }

    tavik::test::TempDir content;
    tavik::test::CaughtLog log;

private:
    fs::path m_content_before;
    fs::file_time_type m_time { fs::file_time_type::clock::now() };

protected:
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree;
};

}

TEST(LiveReloadRules, ChangedAndWanted)
{
    // a.json keeps time 1 and drops out; b.json went from 2 to 5 and c.json is new, so both count
    // as changed.
    DeskReload::Times const before { { "a.json", 1 }, { "b.json", 2 }, { "gone.json", 3 } };
    DeskReload::Times const now { { "c.json", 1 }, { "b.json", 5 }, { "a.json", 1 } };
    EXPECT_EQ(DeskReload::changed(before, now), (Lines { "b.json", "c.json" })) << "sorted; a deleted file is not seen";
    EXPECT_TRUE(DeskReload::changed(now, now).empty());
    EXPECT_TRUE(DeskReload::wanted(true, false, false));
    EXPECT_FALSE(DeskReload::wanted(true, true, false));
    EXPECT_FALSE(DeskReload::wanted(true, false, true));
    EXPECT_FALSE(DeskReload::wanted(false, false, false));
    // Without a path the text is read as JSON; with a .po path it is read as a catalogue, where
    // the unclosed quote fails.
    EXPECT_TRUE(DeskReload::compiles(R"({"a": 1})"));
    EXPECT_FALSE(DeskReload::compiles(R"({"a": )"));
    EXPECT_TRUE(DeskReload::compiles("msgid \"A\"\nmsgstr \"B\"\n", "i18n/x.po"));
    EXPECT_FALSE(DeskReload::compiles("msgid \"A\n", "i18n/x.po"));
}

TEST_F(LiveReloadTest, TablesListTheirFiles)
{
    auto const keys = [](DeskReload::Times const& times) {
        Lines paths;
        for (auto const& item : times)
            paths.push_back(item.first);
        return paths;
    };
    // Each list takes its own kind of file: shell/index.html is in none of them, and
    // scenes/maps/other/generated.scene is left out of the scenes.
    EXPECT_EQ(keys(DeskReload::times_under(DeskReload::DIRS)), (Lines { "i18n/tr.po", "rig_roles.json", "text/tr.json" }));
    EXPECT_EQ(keys(DeskReload::stamp_times(DeskReload::STAMP_DIRS)), (Lines { "scenes/maps/duel/ground_stamps.json" }));
    EXPECT_EQ(keys(DeskReload::scene_times(DeskReload::MAPS_DIR)), (Lines { "scenes/maps/duel/duel.scene" }));
}

TEST_F(LiveReloadTest, AChangedTableIsTakenWithinASecondAndABrokenOneIsNot)
{
    // Loads the table before the change, so that finding "items" later proves a reload and not a
    // first read.
    ASSERT_EQ(GameText::table("tr").get("abilities").if_dict()->size(), 1u);
    tree.root().add_child(std::make_unique<DeskReload>());
    frames(1);

    write("text/tr.json", R"({"abilities": {"bolt": {"fields": {"name": {"text": "Ok"}}}}, "items": {}})");
    write("rig_roles.json", R"({"roles": []})");
    frames(5);
    EXPECT_EQ(log.out, (Lines { "play: reloaded text/tr.json (ok)" })) << "the registry is read afresh at each use";
    EXPECT_TRUE(GameText::table("tr").contains("items"));

    write("text/tr.json", R"({"abilities": )");
    frames(5);
    EXPECT_EQ(log.out.back(), "play: text/tr.json does not compile; the game keeps the one it has");
    EXPECT_TRUE(GameText::table("tr").contains("items"));
    // One more second passes without a new line: the broken file's time is remembered though its
    // content was refused.
    frames(10);
    EXPECT_EQ(log.out.size(), 2u) << "tried again only once it changes again";
}

TEST_F(LiveReloadTest, ChangedScriptsAreTakenInPathOrder)
{
    engine::translations().clear();
    ASSERT_TRUE(engine::load_tables(
        engine::translations(), engine::resources(), std::vector<std::string_view> { "i18n/tr.po" }));
    write("theme.json", R"({"colors": {"ink": "#000000"}})");
    auto& theme = tree.root().add_child(std::make_unique<tavik::app::ScreenTheme>());
    auto& node = tree.root().add_child(std::make_unique<DeskReload>());
    write("theme.json", R"({"colors": {"ink": "#ffffff"}})");
    write("i18n/tr.po", "msgid \"\"\nmsgstr \"Language: tr\\n\"\n\nmsgid \"HI\"\nmsgstr \"Merhaba\"\n");
    // The text is the same as before and only its time is newer, yet a reload is logged: the time
    // decides, not the content.
    write("text/tr.json", TABLE);
    (void)GameText::table("tr");
    // A direct call takes all three changes in one pass. They were written as theme, i18n, text
    // and are logged in path order.
    node.check();
    EXPECT_EQ(log.out,
        (Lines { "play: reloaded i18n/tr.po (ok)", "play: reloaded text/tr.json (ok)", "play: reloaded theme.json (ok)" }));
    engine::translations().set_locale("tr");
    EXPECT_EQ(engine::translations().translate("HI"), "Merhaba");
    EXPECT_EQ(theme.color("ink"), (engine::Color { 1.0, 1.0, 1.0, 1.0 }));
    engine::translations().clear();
}

TEST_F(LiveReloadTest, AMapChangeLaysTheArenaOnceAndReadsTheSceneAgain)
{
    engine::ClassRegistry registry;
    native::match::register_classes(registry);
    engine::ResourceLoader loader(engine::resources(), 1);
    engine::add_scene_type(loader, registry);
    // This pointer is shared beyond the test, and the fixture's tree outlives the local loader, so
    // the last line sets it back to null.
    tavik::app::ThreadedReads::loader = &loader;
    auto const held = loader.load("scenes/maps/duel/duel.scene", engine::PackedScene::TYPE);
    ASSERT_TRUE(held.ok()) << held.detail();

    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    auto* arena = match.find_child_as<native::match::Arena>("Arena");
    ASSERT_NE(arena, nullptr);
    auto& node = tree.root().add_child(std::make_unique<DeskReload>());
    frames(1);
    // Stamps, scene and a grade file that was not there before all change with no frame between
    // them, so the arena lays the map again once, not three times.
    write("scenes/maps/duel/ground_stamps.json", "[1]");
    write("scenes/maps/duel/duel.scene", R"({"class": "TavikMatchMap", "name": "duel"})");
    write("scenes/arena/grade.json", "{}");
    frames(5);
    EXPECT_EQ(log.out, (Lines { "play: the map's stamps, grade or scene changed on disk; the arena lays them again" }));
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    EXPECT_EQ(arena->relayed().size(), 1u);
    auto const again = loader.load("scenes/maps/duel/duel.scene", engine::PackedScene::TYPE);
    ASSERT_TRUE(again.ok());
    EXPECT_NE(again.value(), held.value()) << "the cached scene was replaced";
    static_cast<DeskReload&>(node).check();
    EXPECT_EQ(log.out.size(), 1u);
    tavik::app::ThreadedReads::loader = nullptr;
}
