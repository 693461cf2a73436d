// A match played as a person plays it, through the windows: the app's nodes as main makes them on iOS with
// "--shell" and the on-device house on the short duel map, the game's window and the page host's from its plug-in
// on one screen, and every step taken with the X server's pointer and keys only: the splash tapped away, Home,
// play against bots, a hero picked and locked, then in the match a rank taken, a walk, attacks and casts until
// the enemy's base falls, the end panel's Davam, the result, and Home again. The test reads the page's layout and
// the game's drawing to know where to point, as a person's eyes would; it never drives the game itself.

#include "engine/audio/audio.h"
#include "engine/draw/renderer.h"
#include "engine/draw/window_display.h"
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
#include "tests/webkit/x_person.h"
#include "views/contract/frame.h"
#include "views/contract/slot_state.h"
#include "views/contract/unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using engine::Dict;
using engine::Value;
using tavik::test::ScreenPoint;
using namespace std::chrono_literals;

class PersonPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        if (!person.ready())
            GTEST_SKIP() << "the X server has no XTest";
        // The duel map: the bases close together, and the match ends when one falls.
        setenv("TAVIK_LOCAL_MAP", "duel", 1);
        engine::set_user_dir(user.path());
        engine::set_arguments(engine::Arguments::parse("tavik", { "--shell", "--local" }).value());
        platform.emplace(engine::Platform { "iOS", "", false, false });
        static bool registered = false;
        if (!std::exchange(registered, true)) {
            native::register_classes(engine::classes());
            native::match::register_classes(engine::classes());
            engine::add_scene_type(engine::loader());
        }
        tree.root().add_child(std::make_unique<tavik::packs::Packs>());
        drawing = engine::open_drawing(tree);
        sound = engine::AudioOutput::open(tree);
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>());
        tree.root().add_child(std::make_unique<tavik::net::Net>());
        tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        tavik::app::MainScene::Setup setup;
        setup.shell_host = [] { return std::make_unique<tavik::shell::ShellHost>(); };
        main = &tree.root().add_child(std::make_unique<tavik::app::MainScene>(std::move(setup)));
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
        sound.reset();
        drawing.reset();
        unsetenv("TAVIK_LOCAL_MAP");
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    // Runs the app's frames (one each 10 ms, as a paced run would) until the condition holds.
    bool until(std::function<bool()> const& holds, std::chrono::seconds limit = 20s)
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            tree.step();
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    void frames_for(std::chrono::milliseconds span)
    {
        auto const end = std::chrono::steady_clock::now() + span;
        (void)until([&] { return std::chrono::steady_clock::now() >= end; });
    }

    Value in_page(std::string const& script) { return tavik::test::in_last_page(script); }
    std::string view() { return tavik::test::last_page_view(); }
    bool shows(std::string_view wanted) { return until([&] { return view() == wanted; }); }

    // Where the page's element shows on the screen: its middle, once it is laid out in the page's window and lit.
    std::optional<ScreenPoint> on_page(std::string const& id)
    {
        auto rect = engine::json::parse_dict(in_page("(() => { const e = document.getElementById('" + id
            + "'); if (!e || !e.offsetParent || e.disabled) return null; const r = e.getBoundingClientRect();"
              " return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })()")
                                                 .string_or());
        auto window = person.window_titled("Tavik page");
        auto origin = window ? person.origin(*window) : std::nullopt;
        if (!rect.ok() || !origin)
            return std::nullopt;
        return ScreenPoint { origin->x + static_cast<int>(rect->get("x").number_or()),
            origin->y + static_cast<int>(rect->get("y").number_or()) };
    }
    // Clicks the page's element once it shows.
    bool click_page(std::string const& id)
    {
        std::optional<ScreenPoint> at;
        if (!until([&] { return (at = on_page(id)).has_value(); }))
            return false;
        click(*at);
        return true;
    }
    // As a hand does it: the pointer comes, rests, presses, lets go; the windows take their events meanwhile.
    void click(ScreenPoint at)
    {
        person.move_to(at);
        frames_for(60ms);
        person.button(1, true);
        frames_for(40ms);
        person.button(1, false);
        frames_for(40ms);
    }

    // Where a point of the game's canvas lies on the screen.
    ScreenPoint on_game(engine::Vec2 canvas)
    {
        auto* window = drawing ? dynamic_cast<engine::WindowDisplay*>(drawing->display()) : nullptr;
        auto origin = window ? person.origin(window->x11_window()) : std::nullopt;
        ScreenPoint const base = origin.value_or(ScreenPoint {});
        return { base.x + static_cast<int>(canvas.x), base.y + static_cast<int>(canvas.y) };
    }
    native::match::MatchStandIn* match() const { return dynamic_cast<native::match::MatchStandIn*>(main->match()); }
    ScreenPoint on_map(engine::Vec2 map) { return on_game(match()->view().fit().to_canvas(map)); }
    // Clicks the HUD's button when it shows; false when it does not.
    bool click_hud(std::string_view name)
    {
        engine::Button* button = match() ? match()->hud_node().button(name) : nullptr;
        if (!button || !button->is_visible_in_tree())
            return false;
        click(on_game(match()->hud_node().on_canvas(*button).center()));
        return true;
    }

    std::string screen() { return std::string(core->frame().get("screen").string_or()); }

    tavik::test::TempDir user;
    std::optional<engine::ScopedPlatform> platform;
    tavik::test::CaughtLines lines;
    tavik::test::XPerson person;
    engine::SceneTree tree;
    std::unique_ptr<engine::Renderer> drawing;
    std::unique_ptr<engine::AudioOutput> sound;
    tavik::core::Core* core { nullptr };
    tavik::app::MainScene* main { nullptr };
};

engine::Vec2 at_of(tavik::contract::Unit const& unit)
{
    return { static_cast<double>(unit.x()), static_cast<double>(unit.y()) };
}

}

TEST_F(PersonPlay, AMatchPlayedWithThePointerAndKeysFromHomeToHome)
{
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(dynamic_cast<engine::WindowDisplay*>(drawing->display()), nullptr) << "the game's window";

    // The launch splash plays on the game's window; a tap there skips on, and at its cut the page comes up over
    // the game at Home.
    ASSERT_TRUE(until([&] { return lines.count_of("shell: the page says hello at") == 1; })) << "no hello";
    frames_for(500ms);
    click(on_game({ 640, 360 }));
    ASSERT_TRUE(until([&] { return lines.count_of("shell: the splash's cut at") == 1; }, 40s));
    frames_for(300ms);
    ASSERT_TRUE(shows("home"));
    ASSERT_TRUE(until([&] { return screen() == "home"; }));

    // Against bots, one a side, with Qaya locked in.
    ASSERT_TRUE(click_page("play-bots"));
    ASSERT_TRUE(shows("opponents"));
    ASSERT_TRUE(click_page("size-1"));
    ASSERT_TRUE(click_page("opponents-next"));
    ASSERT_TRUE(shows("pick"));
    ASSERT_TRUE(click_page("hero-qaya"));
    ASSERT_TRUE(click_page("lock"));
    ASSERT_TRUE(until([&] { return screen() == "match"; })) << "screen " << screen();
    auto* shell = tree.find_as<tavik::shell::ShellHost>(tavik::shell::ShellHost::NAME);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(until([&] { return shell->front == "game" && match() && match()->visible(); }));

    // In the match: the first rank goes to Smash, then a walk up the lane.
    ASSERT_TRUE(until([&] { return click_hud("RankQ"); }));
    tavik::contract::Frame frame(main->last_frame());
    auto const* me = frame.units().empty() ? nullptr : &frame.units()[0];
    for (auto const& unit : frame.units())
        me = unit.id() == frame.me() ? &unit : me;
    ASSERT_NE(me, nullptr);
    engine::Vec2 const start = at_of(*me);
    click(on_map(start + engine::Vec2 { 3000, 1500 }));
    frames_for(1500ms);

    // Attacks and casts until the enemy's base falls: a click on the base orders the attack, Space holds it on,
    // Smash goes at the bot when it is near and ready, and every rank the hero earns is taken.
    bool moved = false;
    int casts = 0;
    std::int64_t base_health = -1;
    std::int64_t base_least = -1;
    auto const end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
        frame = tavik::contract::Frame(main->last_frame());
        if (frame.ended())
            break;
        tavik::contract::Unit const* mine = nullptr;
        tavik::contract::Unit const* base = nullptr;
        tavik::contract::Unit const* bot = nullptr;
        for (auto const& unit : frame.units()) {
            if (unit.id() == frame.me())
                mine = &unit;
        }
        for (auto const& unit : frame.units()) {
            if (!mine || unit.team() == mine->team() || !unit.alive())
                continue;
            (unit.character() == "nexus" ? base : bot) = &unit;
        }
        if (mine && (at_of(*mine) - start).length() > 1000)
            moved = true;
        if (base) {
            base_health = base_health < 0 ? base->health() : base_health;
            base_least = base->health();
        }
        for (std::string_view rank : { "RankQ", "RankW", "RankE", "RankR" })
            (void)click_hud(rank);
        bool smash_ready = false;
        for (auto const& slot : frame.slots())
            smash_ready = smash_ready || (slot.slot() == "q" && slot.state() == "ready" && slot.rank() > 0);
        if (mine && mine->alive()) {
            auto const* aim = bot && (at_of(*bot) - at_of(*mine)).length() < 3500 ? bot : base;
            if (smash_ready && aim) {
                person.move_to(on_map(at_of(*aim)));
                person.key("q", true);
                frames_for(50ms);
                person.key("q", false);
                ++casts;
            } else if (base) {
                click(on_map(at_of(*base)));
                person.key("space", true);
                frames_for(50ms);
                person.key("space", false);
            }
        }
        frames_for(250ms);
    }
    ASSERT_TRUE(frame.ended()) << "the base held " << base_least << " of " << base_health;
    EXPECT_TRUE(moved);
    EXPECT_GT(casts, 0);
    EXPECT_LT(base_least, base_health) << "the attacks landed";

    // The end panel holds the page's result until Davam; then the page takes the glass at its result.
    ASSERT_TRUE(until([&] { return match()->hud_node().shows_end_panel(); }));
    ASSERT_TRUE(until([&] { return shows("result"); }));
    EXPECT_EQ(shell->front, "game");
    ASSERT_TRUE(until([&] { return click_hud("Davam"); }));
    ASSERT_TRUE(until([&] { return shell->front == "host"; }));
    EXPECT_EQ(lines.count_of("shell: Davam: the page takes the glass"), 1u);

    // Home again.
    ASSERT_TRUE(click_page("result-home"));
    ASSERT_TRUE(until([&] { return screen() == "home"; }));
    ASSERT_TRUE(shows("home"));
    EXPECT_TRUE(lines.error.empty()) << lines.error.front();
}
