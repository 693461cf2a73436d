/*
 * Turns a match picture into canvas commands and finds the unit under a canvas point. draw_match
 * works out one MapFit from the map bounds and the canvas size, then paints layer by layer from
 * the ground up to the bars and names, so later calls cover earlier ones. Drawing and hit testing
 * share MapFit and unit_radius_px, so a unit is hit at the size its disc is drawn. TopDown holds
 * the last match frame, builds its picture at the first request and keeps it until the next see().
 */
#include "native/match/top_down.h"

#include "engine/draw/font.h"
#include "native/match_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace native::match {

namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;

constexpr int RING_SEGMENTS = 32;
constexpr double RIM_PX = 1.5;
constexpr double MINE_GAP_PX = 3.0;
constexpr double MINE_RING_PX = 2.0;
constexpr double WIND_UP_GAP_PX = 5.0;
constexpr double WIND_UP_PX = 2.5;
constexpr double CAST_LINE_PX = 1.5;
constexpr double CAST_MIN_PX = 4.0;
constexpr double FLIGHT_MIN_PX = 2.0;
constexpr double BAR_GAP_PX = 4.0;
constexpr double NAME_GAP_PX = 3.0;
constexpr double EDGE_PX = 2.0;

// Only the colour moves towards white; the alpha is put back to that of c. A channel of 0.2 with
// 0.6 towards white becomes 0.68.
Color lighter(Color const& c, double towards_white)
{
    return Color::lerp(c, engine::colors::WHITE, towards_white).with_alpha(c.a);
}

// keep is the share of brightness left, so 0.5 halves each channel; alpha is untouched.
Color darker(Color const& c, double keep)
{
    return { c.r * keep, c.g * keep, c.b * keep, c.a };
}

// From the top, clockwise on screen, a share of the whole turn.
std::vector<Vec2> arc_points(Vec2 center, double radius, double share)
{
    // The segment count follows the share, so short arcs are as smooth as long ones: a quarter
    // turn takes 8 segments and 9 points. A share of 0.01 would round up to 1 and is raised to 2.
    int const segments = std::max(2, static_cast<int>(std::ceil(RING_SEGMENTS * share)));
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    // Canvas y grows downwards, so minus a quarter turn points up and growing angles run
    // clockwise.
    double const start = -std::numbers::pi / 2.0;
    for (int i = 0; i <= segments; ++i) {
        double const angle = start + 2.0 * std::numbers::pi * share * i / segments;
        points.push_back(center + Vec2 { std::cos(angle), std::sin(angle) } * radius);
    }
    return points;
}

void ring(engine::Canvas& canvas, Vec2 center, double radius, Color const& color, double width)
{
    auto const points = engine::circle_points(center, radius, RING_SEGMENTS);
    canvas.draw_polyline(points, color, width);
}

void draw_ground(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit, Vec2 size)
{
    canvas.fill_rect({ {}, size }, look::BACKDROP);
    Vec2 const low = fit.to_canvas(picture.bounds.position);
    Vec2 const high = fit.to_canvas(picture.bounds.position + picture.bounds.size);
    canvas.fill_rect({ low, high - low }, look::GROUND);
    // The first corner is repeated at the end to close the outline.
    std::vector<Vec2> const edge { low, { high.x, low.y }, high, { low.x, high.y }, low };
    canvas.draw_polyline(edge, look::EDGE, EDGE_PX);
    // At 0.001 pixels per millimetre a lane of 1500 mm would be 1.5 px wide, so it is drawn at 3.
    double const lane_px = std::max(fit.length(look::LANE_WIDTH_MM), 3.0);
    for (auto const& path : picture.lanes) {
        std::vector<Vec2> points;
        points.reserve(path.size());
        for (Vec2 p : path)
            points.push_back(fit.to_canvas(p));
        canvas.draw_polyline(points, look::LANE, lane_px);
    }
}

void draw_bases(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    for (auto const& base : picture.bases) {
        // Wide enough to show round its own unit's disc.
        double const side_mm = std::max(base.post ? look::POST_SIDE_MM : look::NEXUS_SIDE_MM, 3.0 * base.unit_radius);
        // Three unit radii make the square reach half a radius past the disc on each side. A nexus
        // whose unit has a radius of 1200 mm grows from 3000 to 3600 mm. The pixel minimum applies
        // after scaling.
        double const side = std::max(fit.length(side_mm), look::BASE_MIN_PX);
        Color const team = look::team_color(base.team);
        engine::BoxStyle const style {
            .fill = base.standing ? darker(team, 0.5) : look::FALLEN_BASE,
            .edge = base.standing ? team : darker(look::EDGE, 0.6),
            .edge_width = 2.0,
            .corner_radius = side * 0.2,
        };
        canvas.draw_box({ fit.to_canvas(base.at) - Vec2 { side, side } * 0.5, { side, side } }, style);
    }
}

double cast_radius(PictureCast const& cast, MapFit const& fit)
{
    // The cast's width is a full width, hence the half. The landed pool and the wind-up ring both
    // use this radius, so the ring shows the size the pool will have.
    return std::max(fit.length(cast.width / 2.0), CAST_MIN_PX);
}

void draw_pools(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    for (auto const& cast : picture.casts) {
        // A cast without a point of its own pools at its caster; with neither place known it is
        // skipped.
        std::optional<Vec2> const at = cast.point ? cast.point : cast.caster;
        if (cast.state != CastState::Landed || !at)
            continue;
        canvas.fill_circle(fit.to_canvas(*at), cast_radius(cast, fit), look::team_color(cast.team).with_alpha(0.35));
    }
}

void draw_units(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    for (auto const& fallen : picture.fallen) {
        // A missing radius (zero or less) takes the default size, the same rule as unit_radius_px
        // uses for units in the picture.
        double const r
            = std::max(fit.length(fallen.radius > 0.0 ? fallen.radius : look::UNIT_RADIUS_MM), look::UNIT_MIN_PX);
        ring(canvas, fit.to_canvas(fallen.at), r, look::team_color(fallen.team).with_alpha(0.5), RIM_PX);
    }
    // The dead beneath the living, and the large (a base's own unit) beneath the small.
    std::vector<PictureUnit const*> order;
    // The pointers refer into picture.units, so sorting them moves no units and leaves the
    // picture's order alone.
    order.reserve(picture.units.size());
    for (auto const& unit : picture.units)
        order.push_back(&unit);
    // Stable, so units equal in both keys keep the picture's order and do not swap places from one
    // drawing to the next.
    std::stable_sort(order.begin(), order.end(), [](PictureUnit const* a, PictureUnit const* b) {
        // True when a goes first, that is, beneath. A living 600, a living 1200 and a dead 600 are
        // drawn as dead 600, living 1200, living 600.
        return a->alive != b->alive ? !a->alive : a->radius > b->radius;
    });
    for (PictureUnit const* drawn : order) {
        PictureUnit const& unit = *drawn;
        bool const living = unit.alive;
        Vec2 const at = fit.to_canvas(unit.at);
        double const r = unit_radius_px(unit, fit);
        Color const team = look::team_color(unit.team);
        // The rim is a darker disc beneath: filling costs the raster canvas far less than stroking.
        canvas.fill_circle(at, r + RIM_PX, Color { 0.0, 0.0, 0.0, living ? 0.6 : 0.25 });
        canvas.fill_circle(at, r, living ? team : team.with_alpha(0.3));
        // The ring lies 3 px outside the disc, beyond the 1.5 px rim. It does not depend on being
        // alive, so the player can still find their own fallen unit.
        if (unit.mine)
            ring(canvas, at, r + MINE_GAP_PX, look::MINE, MINE_RING_PX);
    }
}

void draw_flights(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    for (auto const& flight : picture.flights) {
        Color const team = look::team_color(flight.team);
        double const width = std::max(fit.length(flight.width), FLIGHT_MIN_PX);
        Vec2 const at = fit.to_canvas(flight.at);
        std::vector<Vec2> const trail { fit.to_canvas(flight.from), at };
        canvas.draw_polyline(trail, team.with_alpha(0.55), width);
        // Drawn after the trail to cover its end. A trail at the 2 px minimum would give a head of
        // radius 1, so the head is kept to at least 3.
        canvas.fill_circle(at, std::max(width / 2.0, 3.0), lighter(team, 0.6));
    }
}

void draw_wind_ups(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    for (auto const& cast : picture.casts) {
        if (cast.state != CastState::Winding)
            continue;
        Color const aim = lighter(look::team_color(cast.team), 0.3).with_alpha(0.7);
        if (cast.point) {
            Vec2 const point = fit.to_canvas(*cast.point);
            // The line needs both ends; the ring at the target is drawn even when the caster is
            // unknown.
            if (cast.caster) {
                std::vector<Vec2> const line { fit.to_canvas(*cast.caster), point };
                canvas.draw_polyline(line, aim, CAST_LINE_PX);
            }
            ring(canvas, point, cast_radius(cast, fit), aim, CAST_LINE_PX);
        }
        // At zero progress the arc's points would all fall on one spot, so nothing is drawn until
        // the wind-up has begun.
        if (cast.caster && cast.progress > 0.0) {
            double const r = std::max(fit.length(cast.caster_radius > 0.0 ? cast.caster_radius : look::UNIT_RADIUS_MM),
                                 look::UNIT_MIN_PX)
                + WIND_UP_GAP_PX;
            canvas.draw_polyline(arc_points(fit.to_canvas(*cast.caster), r, cast.progress), look::WIND_UP, WIND_UP_PX);
        }
    }
}

void draw_bars_and_names(engine::Canvas& canvas, MatchPicture const& picture, MapFit const& fit)
{
    engine::Font const& font = engine::Font::fallback();
    engine::TextStyle const style { .size = look::NAME_SIZE_PX, .color = look::LABEL, .outline_size = 2.0 };
    for (auto const& unit : picture.units) {
        if (!unit.alive)
            continue;
        // A unit without a maximum health gets no bar but still gets its name below.
        if (auto const bar = health_bar(unit, fit)) {
            canvas.fill_rect(bar->back, look::BAR_BACK);
            if (bar->share > 0.0)
                canvas.fill_rect(bar->fill, look::health_color(bar->share));
        }
        // Without a usable font the names are left out, while the bars above are still drawn.
        if (unit.name.empty() || font.is_empty())
            continue;
        auto const metrics = font.measure(unit.name, style.size);
        Vec2 const at = fit.to_canvas(unit.at);
        // This is the top edge of the text; adding the ascent gives the baseline that draw_text is
        // handed.
        double const top = at.y + unit_radius_px(unit, fit) + NAME_GAP_PX;
        canvas.draw_text(font, { at.x - metrics.width / 2.0, top + metrics.ascent }, unit.name, style);
    }
}

}

MapFit MapFit::of(Rect const& bounds, Vec2 canvas)
{
    // The margin is taken off both sides of each axis, so a canvas of 32 px or less in either
    // direction leaves no room and gives the default fit with scale 0.
    Vec2 const room = canvas - Vec2 { MARGIN_PX, MARGIN_PX } * 2.0;
    if (bounds.is_empty() || room.x <= 0.0 || room.y <= 0.0)
        return {};
    // The tighter axis decides. Bounds of 100000 by 50000 mm on a 1032 by 632 canvas leave 1000 by
    // 600 px of room, so the scale is min(0.01, 0.012) = 0.01.
    double const scale = std::min(room.x / bounds.size.x, room.y / bounds.size.y);
    Vec2 const used = bounds.size * scale;
    // Centres the used area and cancels the corner of the bounds, which need not be at zero. In
    // the example above, with the corner at zero, the offset is (16, 66).
    return { scale, (canvas - used) * 0.5 - bounds.position * scale };
}

Vec2 MapFit::to_map(Vec2 canvas) const
{
    // The test also keeps a fit with scale 0 from dividing by zero.
    return scale > 0.0 ? (canvas - offset) / scale : canvas;
}

namespace look {

Color team_color(std::int64_t team)
{
    switch (team) {
    case 1:
        return Color::rgb8(70, 130, 230);
    case 2:
        return Color::rgb8(220, 70, 60);
    default:
        return Color::rgb8(200, 180, 90);
    }
}

Color health_color(double share)
{
    // A share exactly on a limit takes the lower colour: 0.5 is amber and 0.25 is red.
    if (share > 0.5)
        return Color::rgb8(90, 220, 90);
    if (share > 0.25)
        return Color::rgb8(235, 190, 60);
    return Color::rgb8(230, 70, 50);
}

}

double unit_radius_px(PictureUnit const& unit, MapFit const& fit)
{
    // At 0.005 pixels per millimetre a radius of 1200 gives 6 px, while a missing radius gives 600
    // mm, so 3 px, raised to 4.
    return std::max(fit.length(unit.radius > 0.0 ? unit.radius : look::UNIT_RADIUS_MM), look::UNIT_MIN_PX);
}

std::optional<HealthBar> health_bar(PictureUnit const& unit, MapFit const& fit)
{
    if (unit.max_health <= 0)
        return std::nullopt;
    // Converted before dividing, since whole numbers would drop the fraction. Health above the
    // maximum fills the bar, and negative health empties it.
    double const share = std::clamp(static_cast<double>(unit.health) / static_cast<double>(unit.max_health), 0.0, 1.0);
    Vec2 const at = fit.to_canvas(unit.at);
    double const r = unit_radius_px(unit, fit);
    double const width = std::max(2.0 * r, look::BAR_MIN_WIDTH_PX);
    // The bar stands above the disc, so its height and gap are subtracted from y. With r at 4 px
    // the bar is 24 px wide and its top is 13 px above the unit's centre.
    Rect const back { { at.x - width / 2.0, at.y - r - BAR_GAP_PX - look::BAR_HEIGHT_PX },
        { width, look::BAR_HEIGHT_PX } };
    // Set in by 1 px on each side so the back shows as a frame. Half health in a 24 px bar fills
    // 11 px.
    Rect const fill { back.position + Vec2 { 1.0, 1.0 }, { (width - 2.0) * share, look::BAR_HEIGHT_PX - 2.0 } };
    return HealthBar { back, fill, share };
}

void draw_match(engine::Canvas& canvas, MatchPicture const& picture, Vec2 size)
{
    MapFit const fit = MapFit::of(picture.bounds, size);
    // When nothing fits, not even the backdrop is drawn.
    if (fit.scale <= 0.0)
        return;
    // The order is the layering: units go over the bases and pools they stand on, and the bars and
    // names go last so that nothing hides them.
    draw_ground(canvas, picture, fit, size);
    draw_bases(canvas, picture, fit);
    draw_pools(canvas, picture, fit);
    draw_units(canvas, picture, fit);
    draw_flights(canvas, picture, fit);
    draw_wind_ups(canvas, picture, fit);
    draw_bars_and_names(canvas, picture, fit);
}

PictureUnit const* unit_at(MatchPicture const& picture, MapFit const& fit, Vec2 point)
{
    if (fit.scale <= 0.0)
        return nullptr;
    for (auto it = picture.units.rbegin(); it != picture.units.rend(); ++it) {
        double const r = unit_radius_px(*it, fit);
        // The distance is measured in canvas pixels, so units at the minimum size can be hit
        // across their whole drawn disc. The dead are passed over and do not block a living unit
        // at the same spot.
        if (it->alive && (fit.to_canvas(it->at) - point).length() <= r)
            return &*it;
    }
    return nullptr;
}

TopDown::TopDown()
    : CanvasItem(std::string(NAME))
{
    set_fills_canvas(true);
    // Stays hidden until see() is given a frame that shows a match.
    set_visible(false);
}

void TopDown::see(engine::Dict const& frame)
{
    bool const shown = shows_match(frame);
    set_visible(shown);
    // Off the match an empty dict takes the frame's place, so the view lets go of the last match
    // frame. The cached picture must be dropped along with it, or picture() would go on answering
    // for the old frame.
    m_frame = shown ? frame : engine::Dict {};
    m_picture.reset();
}

MatchPicture const& TopDown::picture() const
{
    // The returned reference points into this cache, so it must not be kept past the next see().
    if (!m_picture)
        m_picture = MatchPicture::of(m_frame);
    return *m_picture;
}

void TopDown::draw(engine::Canvas& canvas)
{
    draw_match(canvas, picture(), size());
}

}
