/*
 * Turns one frame record into a MatchPicture in a single pass whose order matters. Units are read
 * first, since bases, casts and flights look up their radius, place or team among them through
 * placed(). Bounds come last, because without a usable lane box they are measured from the units,
 * bases and lanes already gathered.
 */
#include "native/match/match_picture.h"

#include "views/contract/base_lane_view.h"
#include "views/contract/base_nexus_view.h"
#include "views/contract/base_post_view.h"
#include "views/contract/base_view.h"
#include "views/contract/cast.h"
#include "views/contract/fallen.h"
#include "views/contract/flight.h"
#include "views/contract/frame.h"
#include "views/contract/keywords.h"
#include "views/contract/lane.h"
#include "views/contract/point.h"
#include "views/contract/unit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native::match {

namespace {

namespace contract = tavik::contract;
using engine::Vec2;

Vec2 at(std::int64_t x, std::int64_t y)
{
    return { static_cast<double>(x), static_cast<double>(y) };
}

CastState state_of(std::string_view word)
{
    if (word == contract::CastPhase::LANDED)
        return CastState::Landed;
    if (word == contract::CastPhase::CANCELLED)
        return CastState::Cancelled;
    // Any other word, an empty one included, counts as winding, so the cast's progress is then
    // worked out from its times.
    return CastState::Winding;
}

double progress_of(std::int64_t now, std::int64_t began, std::int64_t lands)
{
    // Keeps the division below from a zero or negative span; a cast with both times 0 reads as
    // complete. Otherwise began 1000, lands 1500 and now 1200 give 200 / 500 = 0.4, and the clamp
    // holds times outside the span to 0 or 1.
    if (lands <= began)
        return 1.0;
    return std::clamp(static_cast<double>(now - began) / static_cast<double>(lands - began), 0.0, 1.0);
}

// Grows a box round the points added. It starts inside out, so the first point sets both corners,
// and a minimum still above the maximum means nothing was added.
class Extent {
public:
    void add(Vec2 p)
    {
        m_min = { std::min(m_min.x, p.x), std::min(m_min.y, p.y) };
        m_max = { std::max(m_max.x, p.x), std::max(m_max.y, p.y) };
    }
    engine::Rect padded(double pad) const
    {
        if (m_min.x > m_max.x) {
            double const h = MatchPicture::DEFAULT_HALF_SIDE_MM;
            return { { -h, -h }, { 2 * h, 2 * h } };
        }
        // The pad goes on every side, hence twice in the size: a lone point (500, 300) with pad
        // 2000 gives a box from (-1500, -1700), 4000 by 4000, so even one point has an area.
        return { m_min - Vec2 { pad, pad }, m_max - m_min + Vec2 { 2 * pad, 2 * pad } };
    }

private:
    static constexpr double BIG = std::numeric_limits<double>::max();
    Vec2 m_min { BIG, BIG };
    Vec2 m_max { -BIG, -BIG };
};

}

MatchPicture MatchPicture::of(engine::Dict const& frame)
{
    contract::Frame const view(frame);
    MatchPicture picture;
    // The unit list must be complete after this loop: placed() hands out pointers into it, which a
    // later push_back could leave dangling.
    for (auto const& u : view.units()) {
        // A list item that is no record reads as an empty one: nothing to draw.
        if (u.is_empty())
            continue;
        picture.units.push_back(PictureUnit {
            .id = u.id(),
            .team = u.team(),
            .at = at(u.x(), u.y()),
            .radius = static_cast<double>(u.radius()),
            .health = u.health(),
            .max_health = u.max_health(),
            .alive = u.alive(),
            .mine = u.id() == view.me(),
            .name = std::string(u.name()),
        });
    }
    for (auto const& f : view.fallen()) {
        if (!f.is_empty())
            picture.fallen.push_back({ f.team(), at(f.x(), f.y()), static_cast<double>(f.radius()) });
    }

    if (contract::BaseView const* base = view.base()) {
        for (auto const& lane : base->lanes()) {
            std::vector<Vec2> path;
            for (auto const& p : lane.path())
                path.push_back(at(p.x(), p.y()));
            // A line needs two points; a shorter path is dropped and so doesn't count towards the
            // fallback bounds either.
            if (path.size() >= 2)
                picture.lanes.push_back(std::move(path));
        }
        auto radius_of = [&](std::int64_t unit) {
            auto const* placed = picture.placed(unit);
            return placed ? placed->radius : 0.0;
        };
        for (auto const& post : base->posts()) {
            picture.bases.push_back(
                { post.team(), at(post.at().x(), post.at().y()), post.standing(), true, radius_of(post.unit()) });
        }
        for (auto const& nexus : base->nexus()) {
            picture.bases.push_back(
                { nexus.team(), at(nexus.at().x(), nexus.at().y()), nexus.standing(), false, radius_of(nexus.unit()) });
        }
    }

    for (auto const& c : view.casts()) {
        if (c.is_empty())
            continue;
        PictureCast cast;
        cast.state = state_of(c.state());
        cast.width = static_cast<double>(c.width());
        // Only a winding cast is measured against the frame's time; a landed or cancelled one is 1
        // whatever its times say.
        cast.progress = cast.state == CastState::Winding ? progress_of(view.t(), c.began(), c.lands()) : 1.0;
        if (auto const* caster = picture.placed(c.unit())) {
            cast.team = caster->team;
            cast.caster = caster->at;
            cast.caster_radius = caster->radius;
        }
        // The cast's own point wins over its target. A point with fewer than two numbers is passed
        // over before it is indexed, and the target's place is the one it has in this frame.
        if (auto const& point = c.point(); point.size() >= 2)
            cast.point = at(point[0], point[1]);
        else if (auto const* target = picture.placed(c.target()))
            cast.point = target->at;
        picture.casts.push_back(cast);
    }
    for (auto const& f : view.flights()) {
        if (f.is_empty())
            continue;
        auto const* source = picture.placed(f.source());
        picture.flights.push_back({ source ? source->team : 0, at(f.from_x(), f.from_y()), at(f.x(), f.y()),
            static_cast<double>(f.width()) });
    }

    contract::Lane const* lane = view.lane();
    Vec2 const low = lane ? at(lane->min_x(), lane->min_y()) : Vec2 {};
    Vec2 const high = lane ? at(lane->max_x(), lane->max_y()) : Vec2 {};
    // A missing lane leaves both corners at zero and fails this test, as does a box that is flat
    // or reversed on either axis: (0, 0) to (8000, 0) falls back to the measured extent.
    if (high.x > low.x && high.y > low.y) {
        picture.bounds = { low, high - low };
    } else {
        // Fallen, casts and flights don't widen this box, so they may lie outside it.
        Extent extent;
        for (auto const& u : picture.units)
            extent.add(u.at);
        for (auto const& b : picture.bases)
            extent.add(b.at);
        for (auto const& path : picture.lanes)
            std::for_each(path.begin(), path.end(), [&](Vec2 p) { extent.add(p); });
        picture.bounds = extent.padded(PAD_MM);
    }
    return picture;
}

PictureUnit const* MatchPicture::placed(std::int64_t id) const
{
    // A unit whose id is missing is stored with id 0, so without this check a reference left out
    // would match it.
    return id == 0 ? nullptr : unit(id);
}

PictureUnit const* MatchPicture::unit(std::int64_t id) const
{
    // With duplicate ids the first in frame order wins. The pointer holds only while the units
    // vector is left unchanged.
    auto const found = std::find_if(units.begin(), units.end(), [id](PictureUnit const& u) { return u.id == id; });
    return found == units.end() ? nullptr : &*found;
}

}
