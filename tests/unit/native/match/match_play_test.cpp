// A match played through the stand-in as a person would: the Core node with the stand-in core and the house in
// process, on the short duel map, drawn to pixels; the player ranks up Sling, walks, and casts it at the bot,
// and the pictures of the hero moved and of the cast in flight match their golden pictures.

#include "native/match/match_stand_in.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/os/environment.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "native/core/core_stand_in.h"
#include "src/core/core.h"
#include "tests/fakes/house_link.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/lobby_walk.h"
#include "tests/fakes/net_fakes.h"
#include "views/contract/flight.h"
#include "views/contract/frame.h"
#include "views/contract/unit.h"

#include <gtest/gtest.h>

#include <optional>

using engine::InputEvent;
using engine::Vec2;

namespace {

struct Shot {
    int at_frame;
    std::string golden;
};

// Pushes a person's input through the renderer and finds places and buttons through the match. It
// holds references to both and owns neither, so both must outlive it.
class Player {
public:
    Player(engine::Renderer& renderer, native::match::MatchStandIn& match)
        : m_renderer(renderer)
        , m_match(match)
    {
    }

    // The fit turns map units into canvas pixels, so the walk and the cast below are written in
    // the map's own measure.
    Vec2 at(Vec2 map) const { return m_match.view().fit().to_canvas(map); }

    void click(Vec2 where)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseButton;
        e.position = where;
        e.button = 1;
        e.pressed = true;
        m_renderer.push_input(e);
        e.pressed = false;
        m_renderer.push_input(e);
    }
    void point(Vec2 where)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseMotion;
        e.position = where;
        m_renderer.push_input(e);
    }
    void key(std::string name, bool down)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.key = std::move(name);
        e.pressed = down;
        m_renderer.push_input(e);
    }
    // Checks that the button is there and visible before clicking its middle. A failed check ends
    // this helper only, not the test.
    void press_button(std::string_view name)
    {
        engine::Button* button = m_match.hud_node().button(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->is_visible_in_tree()) << name;
        click(m_match.hud_node().on_canvas(*button).center());
    }

private:
    engine::Renderer& m_renderer;
    native::match::MatchStandIn& m_match;
};

}

TEST(MatchPlay, AHeroMovedAndACastShownMatchTheirGoldenPictures)
{
    tavik::test::ScopedRun run;
    // Set before the core and the house link are made, so that the choice of map is in place
    // before either starts its work.
    engine::set_env("TAVIK_LOCAL_MAP", "duel");
    // Time moves only when the test advances it, so the pictures do not depend on how fast the
    // machine runs.
    engine::ManualClock clock(1'000'000);
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(640, 360));
    auto& core
        = tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
    tavik::test::HouseLink link(core, clock);
    core.net = &link;
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    Player player(renderer, match);

    int frames = 0;
    std::optional<Vec2> start;
    std::optional<Vec2> moved;
    int casts_seen = 0;
    std::vector<std::string> mismatches;
    // Adds one entry for each picture taken, and the entry is empty when the picture matches. A
    // failed ASSERT leaves only this lambda and adds no entry, so the list then comes up short at
    // the end.
    auto const shoot = [&](std::string const& golden) {
        auto image = renderer.viewport_image();
        ASSERT_TRUE(image.ok());
        mismatches.push_back(tavik::test::golden_mismatch(image.value(), golden, 8, 60));
    };
    auto const walked = tavik::test::walk_into_a_match_and_home(
        tree, core,
        [&] {
            // One step is about a sixtieth of a second. The clock moves before the link is polled,
            // so the link works at the new time.
            clock.advance_us(16'667);
            link.poll();
        },
        400,
        [&](engine::Dict const& frame, tavik::test::Walked const&) {
            // The frame is shown before any input of this turn, so that buttons and places are
            // taken from the frame the player would be looking at.
            match.show_frame(frame, core.now_ms());
            tavik::contract::Frame const view(frame);
            // Stays null when no unit in the frame has the player's id, which is why it is tested
            // before each use.
            tavik::contract::Unit const* me = nullptr;
            for (auto const& unit : view.units())
                me = unit.id() == view.me() ? &unit : me;
            ++frames;
            if (me && !start)
                start = Vec2 { static_cast<double>(me->x()), static_cast<double>(me->y()) };
            // Adds up the flights of each frame, so one flight seen in ten frames counts ten. Only
            // whether the sum is above zero matters.
            casts_seen += static_cast<int>(view.flights().size());
            // The script runs by frame number: rank up and walk at 3, picture and place at 60, aim
            // and press at 62, let go at 63, picture at 88. The steps depend on this order, since
            // the slot needs its rank before the cast.
            switch (frames) {
            case 3:
                player.press_button("RankQ");
                player.click(player.at({ -3000, 2500 }));
                break;
            case 60:
                shoot("match_moved");
                if (me)
                    moved = Vec2 { static_cast<double>(me->x()), static_cast<double>(me->y()) };
                break;
            case 62:
                // Looks for a unit with an owner other than the player's own and puts the pointer
                // on it. This has to come before the key goes down, because the slot call carries
                // the pointer's place.
                for (auto const& unit : view.units()) {
                    if (unit.owner() > 0 && unit.id() != view.me())
                        player.point(player.at({ static_cast<double>(unit.x()), static_cast<double>(unit.y()) }));
                }
                player.key("Q", true);
                break;
            case 63:
                // Letting go one frame later is what casts, at the place the pointer still has.
                player.key("Q", false);
                break;
            case 88:
                shoot("match_cast");
                break;
            default:
                break;
            }
            // Ends the match part after the last picture at 88, within the limits of the walk.
            return frames >= 90;
        });

    EXPECT_TRUE(walked.home_again);
    // Both places must be known before they are read below, as reading an empty optional is
    // undefined.
    ASSERT_TRUE(start && moved);
    EXPECT_GT(moved->x, start->x + 1000) << "the click walked the hero towards it";
    EXPECT_GT(moved->y, start->y + 1000);
    EXPECT_GT(casts_seen, 0) << "Sling flew";
    // Comparing with two entries checks both that the two pictures were taken and that neither
    // differs.
    EXPECT_EQ(mismatches, (std::vector<std::string> { "", "" }));
}
