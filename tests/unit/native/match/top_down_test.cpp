// The match stand-in's top-down drawing, read back from the recording canvas, and its golden picture.

#include "native/match/top_down.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/match_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Array;
using engine::Color;
using engine::Dict;
using engine::DrawCommand;
using engine::DrawOp;
using engine::RecordingCanvas;
using engine::Rect;
using engine::Vec2;
using native::match::MapFit;
using native::match::MatchPicture;
namespace look = native::match::look;

namespace {

// Plays draw_match between begin_frame and end_frame on a fresh canvas, so the list holds the
// commands of one drawing. The canvas takes whole pixels, while draw_match gets the size as given.
// The commands are returned by value because the canvas dies with the call.
std::vector<DrawCommand> recorded(MatchPicture const& picture, Vec2 size = { 640, 360 })
{
    RecordingCanvas canvas(static_cast<int>(size.x), static_cast<int>(size.y));
    canvas.begin_frame(engine::colors::BLACK);
    native::match::draw_match(canvas, picture, size);
    canvas.end_frame();
    return canvas.commands();
}

// Picks by operation and exact colour, alpha included, and keeps the drawing order. The tests lean
// on the alpha: a living disc, a fallen one (0.3), a pool (0.35) and a trail (0.55) of one team
// land in different lists.
std::vector<DrawCommand> of(std::vector<DrawCommand> const& commands, DrawOp op, Color const& color)
{
    std::vector<DrawCommand> out;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(out),
        [&](DrawCommand const& c) { return c.op == op && c.color == color; });
    return out;
}

// Compares each axis on its own with a small tolerance, since a point that went through a scale
// and an offset need not come back bit for bit.
void expect_near(Vec2 got, Vec2 want)
{
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
}

}

TEST(MapFit, FitsTheBoundsInsideTheMarginCentredWithTheirAspect)
{
    struct Case {
        Rect bounds;
        Vec2 canvas;
        double scale; // 0: nothing fits
        Vec2 low; // where the bounds' least corner lands
    };
    double const m = MapFit::MARGIN_PX;
    // The scale is the smaller of the two ratios of room to bounds. First case: 640 / 40000 and
    // 320 / 20000 are both 0.016, so the map touches the margin on all sides. Second: 400 / 1000
    // is 0.4 but 200 / 1000 is 0.2, so the map is 200 px wide and the spare 200 px split into 100
    // on each side. The last three have bounds without width, a canvas whose margins use up its
    // width, and an empty canvas.
    Case const cases[] = {
        { { { -20000, -10000 }, { 40000, 20000 } }, { 640 + 2 * m, 320 + 2 * m }, 0.016, { m, m } },
        // Too tall for the canvas's shape: fitted by height and centred across.
        { { { 0, 0 }, { 1000, 1000 } }, { 400 + 2 * m, 200 + 2 * m }, 0.2, { 100 + m, m } },
        { { { 0, 0 }, { 0, 1000 } }, { 400, 400 }, 0.0, {} },
        { { { 0, 0 }, { 1000, 1000 } }, { 2 * m, 400 }, 0.0, {} },
        { { { 0, 0 }, { 1000, 1000 } }, { 0, 0 }, 0.0, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.x << " x " << c.canvas.y);
        auto const fit = MapFit::of(c.bounds, c.canvas);
        EXPECT_NEAR(fit.scale, c.scale, 1e-12);
        if (c.scale == 0.0) {
            // A scale of 0 has no inverse, so to_map gives the point back unchanged. The checks
            // below need a real scale and are skipped.
            EXPECT_EQ(fit.to_map({ 3, 4 }), (Vec2 { 3, 4 }));
            continue;
        }
        expect_near(fit.to_canvas(c.bounds.position), c.low);
        // Centre meets centre whichever side limits the scale, because the spare room is shared
        // evenly.
        expect_near(fit.to_canvas(c.bounds.center()), c.canvas * 0.5);
        // There and back gives the same point. In the second case -45 lies above the bounds, so
        // this also shows that neither direction clamps to them.
        expect_near(fit.to_map(fit.to_canvas({ 123, -45 })), { 123, -45 });
    }
}

TEST(TopDown, DrawsEachUnitAsADiscInItsTeamsColourWhereItStands)
{
    auto const picture = MatchPicture::of(tavik::test::match_frame(6));
    auto const commands = recorded(picture);
    auto const fit = MapFit::of(picture.bounds, { 640, 360 });
    for (auto const& unit : picture.units) {
        SCOPED_TRACE(unit.id);
        Color const team = look::team_color(unit.team);
        // A fallen unit keeps its team's colour but is drawn at 0.3 alpha, so it has to be looked
        // up under that colour.
        Color const want = unit.alive ? team : team.with_alpha(0.3);
        auto const discs = of(commands, DrawOp::Circle, want);
        auto const at = fit.to_canvas(unit.at);
        // Teammates share a colour, so the disc is told apart by its place. A Circle command
        // carries its centre in rect.position and its radius in rect.size.x, not a corner and a
        // width.
        auto const found = std::find_if(
            discs.begin(), discs.end(), [&](DrawCommand const& c) { return (c.rect.position - at).length() < 1e-6; });
        ASSERT_NE(found, discs.end());
        EXPECT_NEAR(found->rect.size.x, 600 * fit.scale, 1e-9) << "its radius";
    }
    // Teams 1 and 2 must look different. Numbers such as 0 and 7 share one colour between them.
    EXPECT_NE(look::team_color(1), look::team_color(2));
    EXPECT_EQ(look::team_color(0), look::team_color(7));
    // One white ring: round the player's own unit, a little outside its disc.
    auto const mine = of(commands, DrawOp::Polyline, look::MINE);
    // The count is asserted first because mine[0] is read below. The ring's distance is the disc's
    // radius of 600 map units, scaled, plus 3 px that do not scale with the map.
    ASSERT_EQ(mine.size(), 1u);
    auto const centre = fit.to_canvas(picture.units[0].at);
    EXPECT_NEAR((mine[0].points[0] - centre).length(), 600 * fit.scale + 3.0, 1e-6);
}

TEST(TopDown, DrawsTheGroundEdgeLanesAndBasesUnderTheUnits)
{
    auto const picture = MatchPicture::of(tavik::test::match_frame(6));
    auto const commands = recorded(picture);
    auto const fit = MapFit::of(picture.bounds, { 640, 360 });
    // Stops here on an empty list, since commands[0] is read next. The backdrop has to be the
    // first command and cover the canvas: anything drawn before it would be painted over.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].op, DrawOp::Rect);
    EXPECT_EQ(commands[0].rect, (Rect { {}, { 640, 360 } }));
    EXPECT_EQ(commands[0].color, look::BACKDROP);
    auto const ground = of(commands, DrawOp::Rect, look::GROUND);
    ASSERT_EQ(ground.size(), 1u);
    expect_near(ground[0].rect.position, fit.to_canvas(picture.bounds.position));
    EXPECT_EQ(of(commands, DrawOp::Polyline, look::EDGE).size(), 1u);
    EXPECT_EQ(of(commands, DrawOp::Polyline, look::LANE).size(), 1u);

    std::vector<DrawCommand> boxes;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(boxes),
        [](DrawCommand const& c) { return c.op == DrawOp::Box; });
    // Boxes come in the order of the picture's bases, so boxes[1] is the base at 17000, 0, edged
    // in the colour of team 2.
    ASSERT_EQ(boxes.size(), 2u);
    expect_near(boxes[1].rect.center(), fit.to_canvas({ 17000, 0 }));
    EXPECT_EQ(boxes[1].box.edge, look::team_color(2));
    auto const first_disc
        = std::find_if(commands.begin(), commands.end(), [](DrawCommand const& c) { return c.op == DrawOp::Circle; });
    auto const last_box
        = std::find_if(commands.rbegin(), commands.rend(), [](DrawCommand const& c) { return c.op == DrawOp::Box; });
    // Turns the reverse iterator into a forward index. With the last box at index 4, rend() -
    // last_box is 5, and taking 1 off gives 4. That index must lie before the first disc, so no
    // base can cover a unit.
    EXPECT_LT(commands.rend() - last_box - 1, first_disc - commands.begin()) << "bases beneath the units";

    EXPECT_NEAR(boxes[1].rect.size.x, look::NEXUS_SIDE_MM * fit.scale, 1e-9);

    // A fallen base goes grey; one round a large unit of its own grows to show round it.
    auto changed = picture;
    changed.bases[1].standing = false;
    changed.bases[0].unit_radius = 1800;
    auto const again = recorded(changed);
    std::vector<DrawCommand> drawn;
    std::copy_if(again.begin(), again.end(), std::back_inserter(drawn),
        [](DrawCommand const& c) { return c.op == DrawOp::Box; });
    EXPECT_EQ(drawn[1].box.fill, look::FALLEN_BASE);
    // The side is three times the unit's radius: 3 * 1800 = 5400. The box therefore reaches 2700
    // from the centre, 900 past the unit's edge.
    EXPECT_NEAR(drawn[0].rect.size.x, 5400 * fit.scale, 1e-9);
}

TEST(TopDown, AHealthBarShowsTheShareOfHealthLeft)
{
    struct Case {
        std::int64_t health, max_health;
        double share; // -1: no bar
    };
    // Health above the maximum counts as full (1500 of 1000 gives 1.0) and health below zero as
    // none. A maximum of zero or less gives no share to work out, so there is no bar at all.
    Case const cases[] = {
        { 1000, 1000, 1.0 },
        { 500, 1000, 0.5 },
        { 250, 1000, 0.25 },
        { 0, 1000, 0.0 },
        { 1500, 1000, 1.0 },
        { -20, 1000, 0.0 },
        { 300, 0, -1 },
        { 300, -5, -1 },
    };
    // The unit below stands at the centre of these bounds, so it lands at the centre of the
    // canvas, 320, 180. That is where the 180 in the check of the bar's height comes from.
    auto const fit = MapFit::of({ { 0, 0 }, { 40000, 20000 } }, { 640, 360 });
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " of " << c.max_health);
        native::match::PictureUnit unit { .at = { 20000, 10000 }, .health = c.health, .max_health = c.max_health };
        auto const bar = native::match::health_bar(unit, fit);
        // The share of -1 stands for "no bar", so the sign alone says whether a value is expected.
        // Asserted because bar is dereferenced below.
        ASSERT_EQ(bar.has_value(), c.share >= 0.0);
        if (!bar)
            continue;
        EXPECT_DOUBLE_EQ(bar->share, c.share);
        // The fill's full width is two pixels less than the back's. With a back 32 px wide, half
        // health gives a fill of 15 px.
        EXPECT_NEAR(bar->fill.size.x, (bar->back.size.x - 2.0) * c.share, 1e-9);
        // Canvas y grows downwards, so being over the disc means that the bar's bottom has a
        // smaller y than the disc's top edge, 180 less the radius.
        EXPECT_LT(bar->back.bottom(), 180 - native::match::unit_radius_px(unit, fit)) << "over the disc";
        EXPECT_GE(bar->back.size.x, look::BAR_MIN_WIDTH_PX);
    }
    // The colour goes by bands, not by a smooth blend: 0.9 and 0.51 look alike. The limits belong
    // to the lower band, so exactly 0.5 already differs from 0.51, and 0.25 from 0.26.
    EXPECT_EQ(look::health_color(0.9), look::health_color(0.51));
    EXPECT_NE(look::health_color(0.5), look::health_color(0.51));
    EXPECT_NE(look::health_color(0.25), look::health_color(0.26));

    // Drawn for the living only, with a fill only while some health is left.
    MatchPicture picture;
    picture.bounds = { { 0, 0 }, { 40000, 20000 } };
    // Unit 1 is alive at zero health and gets a back without a fill; unit 2 has fallen and gets
    // neither; unit 3 has 4 of 10, a share of 0.4, and gets both. Hence two backs and one fill.
    picture.units = { { .id = 1, .at = { 1000, 1000 }, .health = 0, .max_health = 10, .alive = true },
        { .id = 2, .at = { 9000, 1000 }, .health = 10, .max_health = 10, .alive = false },
        { .id = 3, .at = { 19000, 1000 }, .health = 4, .max_health = 10, .alive = true } };
    auto const commands = recorded(picture);
    EXPECT_EQ(of(commands, DrawOp::Rect, look::BAR_BACK).size(), 2u);
    EXPECT_EQ(of(commands, DrawOp::Rect, look::health_color(0.4)).size(), 1u);
}

TEST(TopDown, NamesTheLivingUnitsUnderTheirDiscs)
{
    auto const frame = tavik::test::match_frame(6);
    RecordingCanvas canvas(640, 360);
    canvas.begin_frame(engine::colors::BLACK);
    auto const picture = MatchPicture::of(frame);
    native::match::draw_match(canvas, picture, { 640, 360 });
    // Hero 5 is missing because that unit has fallen. The names follow the order of the units.
    EXPECT_EQ(canvas.texts(), (std::vector<std::string> { "Hero 1", "Hero 2", "Hero 3", "Hero 4", "Hero 6" }));
    auto const fit = MapFit::of(picture.bounds, { 640, 360 });
    auto const& name = *canvas.of(DrawOp::Text)[0];
    Vec2 const at = fit.to_canvas(picture.units[0].at);
    EXPECT_NEAR(name.rect.center().x, at.x, 1e-6) << "centred across";
    // Below the disc means a larger y, so the top of the text must lie past the centre plus the
    // radius.
    EXPECT_GT(name.rect.top(), at.y + native::match::unit_radius_px(picture.units[0], fit));
    EXPECT_EQ(name.text_style.color, look::LABEL);
    EXPECT_GT(name.text_style.outline_size, 0.0);
}

TEST(TopDown, ShowsCastsAndFlights)
{
    auto const picture = MatchPicture::of(tavik::test::match_frame(6));
    auto const fit = MapFit::of(picture.bounds, { 640, 360 });
    auto const commands = recorded(picture);

    // The winding cast: an arc of half a turn round its caster, starting from the top.
    auto const arcs = of(commands, DrawOp::Polyline, look::WIND_UP);
    ASSERT_EQ(arcs.size(), 1u);
    Vec2 const caster = fit.to_canvas(picture.units[0].at);
    // The arc runs 5 px outside the disc, so it stays clear of the player's own ring at 3 px round
    // the same unit.
    double const r = native::match::unit_radius_px(picture.units[0], fit) + 5.0;
    expect_near(arcs[0].points.front(), caster + Vec2 { 0, -r });
    expect_near(arcs[0].points.back(), caster + Vec2 { 0, r });
    // ... and a line to where it lands.
    Vec2 const target = fit.to_canvas(picture.units[1].at);
    // The count of points is tested before points[1] is read, as other polylines may be shorter or
    // longer. The end is compared exactly: target is expected to come from the same conversion of
    // the same point, so no rounding gets between them.
    auto const line = std::find_if(commands.begin(), commands.end(), [&](DrawCommand const& c) {
        return c.op == DrawOp::Polyline && c.points.size() == 2 && c.points[1] == target;
    });
    ASSERT_NE(line, commands.end());
    expect_near(line->points[0], caster);

    // The landed cast: a pool at its point, its width across.
    auto const pools = of(commands, DrawOp::Circle, look::team_color(1).with_alpha(0.35));
    ASSERT_EQ(pools.size(), 1u);
    expect_near(pools[0].rect.position, fit.to_canvas(*picture.casts[1].point));
    EXPECT_NEAR(pools[0].rect.size.x, 1500 * fit.scale, 1e-9);

    // The flight: a trail in its source's colour from where it left to its head.
    auto const trails = of(commands, DrawOp::Polyline, look::team_color(2).with_alpha(0.55));
    ASSERT_EQ(trails.size(), 1u);
    expect_near(trails[0].points[0], fit.to_canvas(picture.flights[0].from));
    expect_near(trails[0].points[1], fit.to_canvas(picture.flights[0].at));
    // A floor in pixels keeps the trail visible when the map is scaled far down.
    EXPECT_GE(trails[0].width, 2.0);

    // A cancelled cast shows nothing.
    auto cancelled = picture;
    cancelled.casts[0].state = native::match::CastState::Cancelled;
    EXPECT_TRUE(of(recorded(cancelled), DrawOp::Polyline, look::WIND_UP).empty());
}

TEST(TopDown, DrawsNothingWhereNothingFits)
{
    // Not even the backdrop is drawn when the fit has no scale. A canvas of 20 by 20 counts as too
    // small just as an empty one does.
    EXPECT_TRUE(recorded(MatchPicture::of(tavik::test::match_frame(6)), { 0, 0 }).empty());
    EXPECT_TRUE(recorded(MatchPicture::of(tavik::test::match_frame(6)), { 20, 20 }).empty());
}

TEST(TopDown, TheStandInDrawsTheMatchFrameItIsHandedAndNothingOffTheMatchScreen)
{
    // The order matters: the tree is built on the clock and the renderer on the tree, and locals
    // are destroyed in reverse, so neither outlives what it was built on.
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<RecordingCanvas>(640, 360));
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    // The cast to a reference throws if the renderer holds another kind of canvas, so a wrong
    // setup ends the test at once.
    auto& canvas = dynamic_cast<RecordingCanvas&>(renderer.canvas());

    tree.step();
    EXPECT_TRUE(canvas.commands().empty()) << "no frame yet";
    auto frame = tavik::test::match_frame(6);
    match.show_frame(frame, 10.0);
    tree.step();
    // The view's names come first, then the HUD's texts over it.
    auto const first = [&](std::size_t n) {
        auto const& texts = canvas.texts();
        return std::vector<std::string>(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(std::min(n, texts.size())));
    };
    EXPECT_EQ(first(5), (std::vector<std::string> { "Hero 1", "Hero 2", "Hero 3", "Hero 4", "Hero 6" }));
    EXPECT_EQ(match.view().size(), (Vec2 { 640, 360 }));
    EXPECT_TRUE(match.view().seen(frame)) << "shared, not copied";

    // Read again only when handed another frame.
    Dict next = tavik::test::match_frame(2, false);
    match.show_frame(next, 20.0);
    tree.step();
    EXPECT_EQ(first(2), (std::vector<std::string> { "Hero 1", "Hero 2" }));
    // Guards the read of texts()[2], the first text after the two names on the map.
    ASSERT_GE(canvas.texts().size(), 3u);
    EXPECT_TRUE(canvas.texts()[2].starts_with("Hero 1 (")) << "the HUD's list of heroes, the player's marked";

    // A frame of another screen must clear what the match frame before it had drawn.
    match.show_frame(Dict { { "screen", "home" } }, 30.0);
    tree.step();
    EXPECT_TRUE(canvas.commands().empty());
}

TEST(TopDown, TheCursorNamesTheUnitUnderTheMouseAndTheGroundOffTheMap)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<RecordingCanvas>(640, 360));
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    auto const frame = tavik::test::match_frame(6);
    match.show_frame(frame, 10.0);
    // The picture and the fit are read from the view below, so a step has to run after show_frame
    // before they are asked for.
    tree.step();
    auto const& picture = match.view().picture();
    auto const fit = match.view().fit();

    struct Case {
        Vec2 mouse;
        std::string_view unit;
        bool ground;
    };
    // The mouse is in canvas pixels. An offset of 3 px each way still hits the ally's disc, while
    // 2, 2 lies in the margin outside the map and so is not ground.
    Case const cases[] = {
        { fit.to_canvas(picture.units[0].at), "self", true },
        { fit.to_canvas(picture.units[2].at) + Vec2 { 3, -3 }, "ally", true },
        { fit.to_canvas(picture.units[1].at), "enemy", true },
        { fit.to_canvas(picture.units[4].at), "", true }, // fallen: nothing to point at
        { fit.to_canvas({ 0, 9000 }), "", true },
        { { 2, 2 }, "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x << ", " << c.mouse.y);
        auto const state = match.cursor_state(frame, c.mouse);
        EXPECT_EQ(state.get("unit").string_or(), c.unit);
        EXPECT_EQ(state.get("ground"), engine::Value(c.ground));
    }
    // Another frame than the one drawn is read for the question.
    auto const alone = tavik::test::match_frame(1, false);
    // This frame holds one unit, so the spot where the drawn picture has an enemy is empty.
    EXPECT_EQ(match.cursor_state(alone, fit.to_canvas(picture.units[1].at)).get("unit").string_or(), "");
    Dict stranger = tavik::test::match_frame(6);
    // Who is "self" depends on the frame's "me". Seen as unit 2, of the other team, the first unit
    // turns from "self" into "enemy". With 99 no unit matches, there is no team to compare with,
    // and the answer is "other".
    stranger.set("me", 2);
    EXPECT_EQ(match.cursor_state(stranger, fit.to_canvas(picture.units[0].at)).get("unit").string_or(), "enemy");
    stranger.set("me", 99);
    EXPECT_EQ(match.cursor_state(stranger, fit.to_canvas(picture.units[0].at)).get("unit").string_or(), "other");
}

TEST(TopDown, MatchesItsGoldenPicture)
{
    // Real pixels this time, as the recording canvas cannot show how commands cover one another.
    engine::RasterCanvas canvas(480, 270);
    canvas.begin_frame(engine::colors::BLACK);
    native::match::draw_match(canvas, MatchPicture::of(tavik::test::match_frame(6)), { 480, 270 });
    canvas.end_frame();
    // An empty text means that the pictures agree; anything else is printed as the failure.
    EXPECT_EQ(tavik::test::golden_mismatch(canvas.image(), "match_top_down", 8, 40), "");
}
