// The whole road through the real shell host: the app's nodes as main makes them, on iOS with "--shell" and the
// on-device house, the page host from its plug-in showing the shell page. The page is walked by script from its
// hello into a bots match and back home, with the game's log lines and the page's state checked at each step.

#include "engine/io/resource_loader.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/platform.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "native/hosts/hosts.h"
#include "native/match/match_stand_in.h"
#include "native/register.h"
#include "src/app/main_scene.h"
#include "src/core/core.h"
#include "src/net/net.h"
#include "src/packs/packs.h"
#include "src/shell/bridge.h"
#include "src/shell/shell_host.h"
#include "tests/fakes/temp_dir.h"
#include "tests/webkit/webkit_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using engine::Dict;
using engine::Value;

class PageWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // A sprint ends in twelve seconds of match time.
        setenv("TAVIK_LOCAL_MAP", "sprint", 1);
        engine::set_user_dir(user.path());
        engine::set_arguments(engine::Arguments::parse("tavik", { "--shell", "--local", "--shell-no-splash" }).value());
        platform.emplace(engine::Platform { "iOS", "", false, false });
        static bool registered = false;
        if (!std::exchange(registered, true)) {
            native::register_classes(engine::classes());
            native::match::register_classes(engine::classes());
            engine::add_scene_type(engine::loader());
        }
        tree.root().add_child(std::make_unique<tavik::packs::Packs>());
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>());
        tree.root().add_child(std::make_unique<tavik::net::Net>());
        tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        tavik::app::MainScene::Setup setup;
        setup.shell_host = [] { return std::make_unique<tavik::shell::ShellHost>(); };
        tree.root().add_child(std::make_unique<tavik::app::MainScene>(std::move(setup)));
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (auto const& line : lines.out)
                std::printf("out: %s\n", line.c_str());
            for (auto const& line : lines.error)
                std::printf("error: %s\n", line.c_str());
        }
        while (tree.root().child_count() > 0)
            tree.root().remove_child(*tree.root().child(tree.root().child_count() - 1));
        tree.step();
        unsetenv("TAVIK_LOCAL_MAP");
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    // Runs the app's frames (a frame each 10 ms, as a paced run would) until the condition holds.
    bool until(std::function<bool()> const& holds, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            tree.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    Value in_page(std::string const& script) { return tavik::test::in_last_page(script); }
    std::string view() { return tavik::test::last_page_view(); }

    bool shows(std::string_view wanted)
    {
        return until([&] { return view() == wanted; });
    }

    void click(std::string const& id) { (void)in_page("document.getElementById('" + id + "').click(); null"); }

    std::string screen() { return std::string(core->frame().get("screen").string_or()); }

    tavik::test::TempDir user;
    std::optional<engine::ScopedPlatform> platform;
    tavik::test::CaughtLines lines;
    engine::SceneTree tree;
    tavik::core::Core* core { nullptr };
};

TEST_F(PageWalk, FromHelloIntoABotsMatchOnTheDeviceAndBackHome)
{
    // Up: the host's start line, the page's hello, and the page at Home once the game is ready.
    ASSERT_TRUE(until([&] { return lines.count_of("shell: the page says hello at") == 1; })) << "no hello";
    EXPECT_EQ(lines.count_of("shell host: up on iOS, page in the pck"), 1u);
    ASSERT_TRUE(shows("home"));
    ASSERT_TRUE(until([&] { return screen() == "home"; }));

    // Against bots, one a side, with Qaya locked in.
    click("play-bots");
    ASSERT_TRUE(shows("opponents"));
    click("size-1");
    click("opponents-next");
    ASSERT_TRUE(shows("pick"));
    click("hero-qaya");
    click("lock");
    ASSERT_TRUE(until([&] { return screen() == "match"; })) << "screen " << screen();
    ASSERT_TRUE(shows("match"));
    // The page handed the game the glass for its match.
    auto* shell = tree.find_as<tavik::shell::ShellHost>(tavik::shell::ShellHost::NAME);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(until([&] { return shell->front == "game"; }));

    // The match ends: its result is told the page, which asks for the glass back; the match's end panel holds
    // it until the player's "Davam" there.
    ASSERT_TRUE(until([&] { return lines.count_of("shell: the match's result is told the page") == 1; },
        std::chrono::seconds(40)));
    ASSERT_TRUE(shows("result"));
    ASSERT_TRUE(until([&] { return lines.count_of("shell: the page asks for the glass at its result: held") == 1; }));
    EXPECT_EQ(shell->front, "game");
    shell->continue_to_result();
    EXPECT_EQ(lines.count_of("shell: Davam: the page takes the glass (it asked: true)"), 1u);
    ASSERT_TRUE(until([&] { return shell->front == "host"; }));

    // Home again.
    click("result-home");
    ASSERT_TRUE(until([&] { return screen() == "home"; }));
    ASSERT_TRUE(shows("home"));
    EXPECT_TRUE(lines.error.empty()) << lines.error.front();
}

}
