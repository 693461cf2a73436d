#include "native/match/match_picture.h"

#include "engine/view/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native::match {

namespace {

using engine::Dict;
using engine::Vec2;
using engine::view::read_bool;
using engine::view::read_int;
using engine::view::read_text;

template<typename Each>
void each_record(Dict const& record, std::string_view key, Each each)
{
    auto const* list = record.get(key).if_array();
    if (!list)
        return;
    for (auto const& item : *list) {
        if (auto const* d = item.if_dict())
            each(*d);
    }
}

double mm(Dict const& record, std::string_view key)
{
    return static_cast<double>(read_int(record, key));
}

Vec2 point_of(Dict const& record)
{
    return { mm(record, "x"), mm(record, "y") };
}

// A position list: x first, then y; none unless both are whole numbers.
std::optional<Vec2> position_of(engine::Value const& value)
{
    auto const* list = value.if_array();
    if (!list || list->size() < 2)
        return std::nullopt;
    auto const x = engine::view::whole_of((*list)[0]);
    auto const y = engine::view::whole_of((*list)[1]);
    if (!x || !y)
        return std::nullopt;
    return Vec2 { static_cast<double>(*x), static_cast<double>(*y) };
}

CastState state_of(std::string_view word)
{
    if (word == "landed")
        return CastState::Landed;
    if (word == "cancelled")
        return CastState::Cancelled;
    return CastState::Winding;
}

double progress_of(std::int64_t now, std::int64_t began, std::int64_t lands)
{
    if (lands <= began)
        return 1.0;
    return std::clamp(static_cast<double>(now - began) / static_cast<double>(lands - began), 0.0, 1.0);
}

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
        return { m_min - Vec2 { pad, pad }, m_max - m_min + Vec2 { 2 * pad, 2 * pad } };
    }

private:
    static constexpr double BIG = std::numeric_limits<double>::max();
    Vec2 m_min { BIG, BIG };
    Vec2 m_max { -BIG, -BIG };
};

}

MatchPicture MatchPicture::of(Dict const& frame)
{
    MatchPicture picture;
    std::int64_t const me = read_int(frame, "me");
    each_record(frame, "units", [&](Dict const& u) {
        picture.units.push_back(PictureUnit {
            .id = read_int(u, "id"),
            .team = read_int(u, "team"),
            .at = point_of(u),
            .radius = mm(u, "radius"),
            .health = read_int(u, "health"),
            .max_health = read_int(u, "max_health"),
            .alive = read_bool(u, "alive"),
            .mine = read_int(u, "id") == me,
            .name = std::string(read_text(u, "name")),
        });
    });
    each_record(frame, "fallen", [&](Dict const& f) {
        picture.fallen.push_back({ read_int(f, "team"), point_of(f), mm(f, "radius") });
    });

    Dict const base = engine::view::read_map(frame, "base");
    each_record(base, "lanes", [&](Dict const& lane) {
        std::vector<Vec2> path;
        each_record(lane, "path", [&](Dict const& p) { path.push_back(point_of(p)); });
        if (path.size() >= 2)
            picture.lanes.push_back(std::move(path));
    });
    auto add_base = [&](Dict const& b, bool post) {
        picture.bases.push_back(
            { read_int(b, "team"), point_of(engine::view::read_map(b, "at")), read_bool(b, "standing"), post });
    };
    each_record(base, "posts", [&](Dict const& b) { add_base(b, true); });
    each_record(base, "nexus", [&](Dict const& b) { add_base(b, false); });

    std::int64_t const now = read_int(frame, "t");
    each_record(frame, "casts", [&](Dict const& c) {
        PictureCast cast;
        cast.state = state_of(read_text(c, "state"));
        cast.width = mm(c, "width");
        cast.progress
            = cast.state == CastState::Winding ? progress_of(now, read_int(c, "began"), read_int(c, "lands")) : 1.0;
        if (auto const* caster = picture.placed(read_int(c, "unit"))) {
            cast.team = caster->team;
            cast.caster = caster->at;
            cast.caster_radius = caster->radius;
        }
        cast.point = position_of(c.get("point"));
        if (!cast.point) {
            if (auto const* target = picture.placed(read_int(c, "target")))
                cast.point = target->at;
        }
        picture.casts.push_back(cast);
    });
    each_record(frame, "flights", [&](Dict const& f) {
        auto const* source = picture.placed(read_int(f, "source"));
        picture.flights.push_back(
            { source ? source->team : 0, { mm(f, "from_x"), mm(f, "from_y") }, point_of(f), mm(f, "width") });
    });

    Dict const lane = engine::view::read_map(frame, "lane");
    Vec2 const low { mm(lane, "min_x"), mm(lane, "min_y") };
    Vec2 const high { mm(lane, "max_x"), mm(lane, "max_y") };
    if (high.x > low.x && high.y > low.y) {
        picture.bounds = { low, high - low };
    } else {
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
    return id == 0 ? nullptr : unit(id);
}

PictureUnit const* MatchPicture::unit(std::int64_t id) const
{
    auto const found = std::find_if(units.begin(), units.end(), [id](PictureUnit const& u) { return u.id == id; });
    return found == units.end() ? nullptr : &*found;
}

}
