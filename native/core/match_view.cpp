#include "native/core/match_view.h"

#include "engine/value/json.h"
#include "native/core/records.h"
#include "native/house/content.h"

#include "native/house/wire_text.h"

#include <fmt/format.h>

#include <cmath>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;

constexpr std::int64_t FOG_CELL = 1000;
constexpr std::int64_t SIGHT_MM = 9000;
constexpr std::int64_t RATE_HZ = 48000;

Array const& list(Dict const& d, std::string_view key)
{
    static Array const none;
    Array const* a = d.get(key).if_array();
    return a ? *a : none;
}

std::int64_t whole(Dict const& d, std::string_view key)
{
    return d.get(key).whole().value_or(0);
}

Dict point(std::int64_t x, std::int64_t y)
{
    return Dict { { "x", x }, { "y", y } };
}

Dict point_of(Value const& pair)
{
    Array const* a = pair.if_array();
    if (!a || a->size() < 2)
        return point(0, 0);
    return point((*a)[0].whole().value_or(0), (*a)[1].whole().value_or(0));
}

// The person's hero's numbers, from the hero's content and level.
Dict stats_of(Dict const& unit)
{
    house::Hero const* h = house::hero(unit.get("character").string_or());
    std::int64_t level = whole(unit, "level");
    if (!h)
        return {};
    std::int64_t attack = h->attack_damage + 3 * (level - 1);
    return Dict {
        { "attack_damage", attack },
        { "base_attack_damage", attack },
        { "bonus_attack_damage", 0 },
        { "ability_power", 0 },
        { "armor", 20 + 3 * level },
        { "magic_resist", 30 },
        { "ability_haste", 0 },
        { "attack_speed_percent", 100'000 / h->attack_period_ms },
        { "life_steal_percent", 0 },
        { "health_regen_per_s", whole(unit, "max_health") / 100 },
        { "armor_pen", 0 },
        { "magic_pen", 0 },
        { "move_speed", h->speed },
    };
}

}

void MatchView::make_wholes(Value& value)
{
    if (double const* r = value.if_real()) {
        double d = *r;
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            value = Value(static_cast<std::int64_t>(d));
    } else if (Array* a = value.if_array()) {
        for (auto& item : *a)
            make_wholes(item);
    } else if (Dict* d = value.if_dict()) {
        for (std::size_t i = 0; i < d->size(); ++i)
            make_wholes(d->value_at(i));
    }
}

bool MatchView::take(engine::Dict frame)
{
    std::string_view type = frame.get("type").string_or();
    if (type != "match_start" && type != "tick" && type != "game_over")
        return false;
    if (type == "match_start") {
        m_start = frame;
        m_tick = Dict {};
        m_end = Dict {};
    } else if (type == "tick") {
        m_tick = frame;
    } else {
        m_end = frame;
    }
    return true;
}

std::int64_t MatchView::t() const
{
    if (!m_end.empty())
        return whole(m_end, "t");
    return m_tick.empty() ? whole(m_start, "t") : whole(m_tick, "t");
}

std::int64_t MatchView::me() const
{
    return whole(m_start, "you");
}
std::int64_t MatchView::winner() const
{
    return whole(m_end, "winner");
}
bool MatchView::practice() const
{
    return m_start.get("practice").bool_or();
}
std::string_view MatchView::map_id() const
{
    return m_start.get("map").string_or();
}

std::int64_t MatchView::team_of(std::int64_t unit) const
{
    for (auto const& u : list(m_tick, "units")) {
        if (Dict const* d = u.if_dict(); d && whole(*d, "id") == unit)
            return whole(*d, "team");
    }
    return 0;
}

engine::Dict MatchView::arc() const
{
    Dict const* arc = m_tick.get("arc").if_dict();
    if (!arc || ended())
        return {};
    return arc_record(arc->get("slot").string_or(), list(*arc, "choices"));
}

engine::Dict MatchView::arc_record(std::string_view slot, engine::Array const& choices)
{
    Array records;
    for (auto const& c : choices) {
        Dict const* d = c.if_dict();
        if (!d)
            continue;
        std::string_view word = d->get("choice").string_or();
        records.push_back(Dict { { "choice", word }, { "icon", fmt::format("icons/choice_{}.png", word) },
            { "name", d->get("name").string_or() }, { "aimed", d->get("aimed").bool_or() } });
    }
    return Dict { { "slot", slot }, { "arc_open", true }, { "lingering", false }, { "under_finger", "" },
        { "chosen", "" }, { "choices", std::move(records) }, { "arc_distance", 0 }, { "arc_apple", 0 },
        { "arc_grow", 0 }, { "arc_pad", 0 }, { "arc_size", 0 } };
}

std::string_view MatchView::my_hero() const
{
    for (auto const& u : list(m_tick, "units")) {
        if (Dict const* d = u.if_dict(); d && whole(*d, "id") == me())
            return d->get("character").string_or();
    }
    return {};
}

void MatchView::fill(engine::Dict& frame, FrameContext const& context) const
{
    std::int64_t my_team = whole(m_start, "team");
    Dict const* bounds = m_start.get("bounds").if_dict();
    Array units = m_tick.get("units").if_array() ? list(m_tick, "units") : Array {};
    Dict mine;
    Array eyes;
    Array nexus;
    for (auto const& u : units) {
        Dict const* d = u.if_dict();
        if (!d)
            continue;
        if (whole(*d, "id") == me())
            mine = *d;
        if (whole(*d, "team") == my_team && d->get("alive").bool_or())
            eyes.push_back(Dict {
                { "unit", whole(*d, "id") }, { "x", whole(*d, "x") }, { "y", whole(*d, "y") }, { "r", SIGHT_MM } });
    }
    for (auto const& b : list(m_start, "bases")) {
        Dict const* base = b.if_dict();
        if (!base)
            continue;
        std::int64_t unit = whole(*base, "nexus");
        bool standing = false;
        for (auto const& u : units) {
            if (Dict const* d = u.if_dict(); d && whole(*d, "id") == unit)
                standing = d->get("alive").bool_or();
        }
        nexus.push_back(Dict { { "team", whole(*base, "team") }, { "unit", unit }, { "at", point_of(base->get("at")) },
            { "standing", standing } });
    }
    Array path;
    for (auto const& b : list(m_start, "bases")) {
        if (Dict const* base = b.if_dict())
            path.push_back(point_of(base->get("spawn")));
    }

    frame.set("t", t());
    frame.set("me", me());
    frame.set("units", units);
    frame.set("fallen", list(m_tick, "fallen"));
    if (bounds) {
        frame.set("lane",
            Dict { { "min_x", whole(*bounds, "min_x") }, { "min_y", whole(*bounds, "min_y") },
                { "max_x", whole(*bounds, "max_x") }, { "max_y", whole(*bounds, "max_y") } });
    }
    frame.set("score", m_tick.get("score").if_array() ? list(m_tick, "score") : Array { 0, 0 });
    frame.set("inspect", context.inspect);
    frame.set("pending", context.pending);
    frame.set("ended", ended());
    frame.set("winner", winner());
    frame.set("map", Dict { { "id", map_id() }, { "hash", "" }, { "laid", true } });
    frame.set("base",
        Dict { { "lanes", Array { Dict { { "id", "mid" }, { "path", std::move(path) } } } }, { "posts", Array {} },
            { "nexus", std::move(nexus) } });
    frame.set("first_team", my_team);
    if (ended()) {
        frame.set("ended_by", m_end.get("by").string_or());
        frame.set("ended_at", whole(m_end, "t"));
    }
    frame.set("slots", list(m_tick, "slots"));
    if (Dict passive = passive_of(mine.get("character").string_or()); !passive.empty())
        frame.set("passive", std::move(passive));
    if (Dict arc_record = arc(); !arc_record.empty())
        frame.set("choice_arc", std::move(arc_record));
    for (std::string_view key : { "flights", "statuses", "casts", "wind_up_areas", "landings", "spent", "strikes" })
        frame.set(key, list(m_tick, key));
    frame.set("net",
        Dict { { "transport", context.transport }, { "rtt_ms", context.rtt_ms }, { "late_ms", 0 },
            { "pending", context.pending }, { "delay_ms", 0 }, { "clock_error_ms", 0.0 }, { "clock_rate", 1.0 },
            { "clock_snaps", 0 }, { "lead_ms", 0 } });
    if (bounds) {
        std::int64_t min_x = whole(*bounds, "min_x");
        std::int64_t min_y = whole(*bounds, "min_y");
        std::int64_t cols = (whole(*bounds, "max_x") - min_x) / FOG_CELL;
        std::int64_t rows = (whole(*bounds, "max_y") - min_y) / FOG_CELL;
        bool open = false;
        if (Dict const* p = m_tick.get("practice").if_dict())
            open = p->get("fog_off").bool_or();
        auto per_eye = static_cast<std::int64_t>(M_PI * SIGHT_MM * SIGHT_MM / (FOG_CELL * FOG_CELL));
        std::int64_t seen
            = open ? cols * rows : std::min(cols * rows, per_eye * static_cast<std::int64_t>(eyes.size()));
        Array lights;
        if (open)
            lights.push_back(Dict { { "x", 0 }, { "y", 0 }, { "r", cols * FOG_CELL } });
        frame.set("fog",
            Dict { { "cell", FOG_CELL }, { "cols", cols }, { "rows", rows }, { "min_x", min_x }, { "min_y", min_y },
                { "rev", t() / 50 }, { "eyes", std::move(eyes) }, { "lights", std::move(lights) },
                { "seen_cells", seen } });
    }
    // A cue for each cast begun in the last tick.
    Array fired;
    std::int64_t seq = 0;
    for (auto const& c : list(m_tick, "casts")) {
        Dict const* cast = c.if_dict();
        if (!cast || whole(*cast, "began") + 50 <= t())
            continue;
        fired.push_back(Dict { { "seq", t() * 16 + seq++ },
            { "id", fmt::format("{}_cast", cast->get("ability").string_or()) }, { "unit", whole(*cast, "unit") },
            { "at", whole(*cast, "began") }, { "play_at", whole(*cast, "began") }, { "loops", false } });
    }
    frame.set("cues",
        Dict { { "muted", context.muted }, { "volume", context.volume }, { "issues", Array {} }, { "rev", t() / 50 },
            { "counts", Dict { { "fired", static_cast<std::int64_t>(fired.size()) } } }, { "rate_hz", RATE_HZ },
            { "fired", std::move(fired) }, { "channels", Array {} }, { "beds", Array {} } });
    if (Dict const* hero = m_tick.get("hero").if_dict()) {
        frame.set("hero",
            Dict { { "level", whole(*hero, "level") }, { "xp", whole(*hero, "xp") }, { "xp_from", 0 },
                { "xp_next", whole(*hero, "xp_next") }, { "points", whole(*hero, "points") }, { "evolutions", 0 },
                { "stops", Array {} }, { "cart_ready", false }, { "may_board", false } });
    }
    if (!mine.empty())
        frame.set("stats", stats_of(mine));
    frame.set("gold", whole(m_tick, "gold"));
    if (Dict const* p = m_tick.get("practice").if_dict())
        frame.set("practice", *p);

    Array roster;
    Array my_rows;
    Array their_rows;
    for (auto const& s : list(m_start, "roster")) {
        Dict const* seat = s.if_dict();
        if (!seat)
            continue;
        std::int64_t n = whole(*seat, "seat");
        roster.push_back(Dict { { "seat", n }, { "team", whole(*seat, "team") },
            { "hero", seat->get("hero").string_or() }, { "name", seat->get("name").string_or() },
            { "bot", seat->get("bot").bool_or() }, { "keys", list(*seat, "keys") } });
        Dict row { { "seat", n }, { "name", seat->get("name").string_or() }, { "tent", "" },
            { "character", seat->get("hero").string_or() }, { "hero", seat->get("hero").string_or() },
            { "face_art", fmt::format("faces/{}.png", seat->get("hero").string_or()) }, { "items", Array {} },
            { "seen_now", true }, { "me", n == whole(m_start, "seat") } };
        for (auto const& u : units) {
            if (Dict const* d = u.if_dict(); d && whole(*d, "id") == n) {
                row.set("level", whole(*d, "level"));
                row.set("alive", d->get("alive").bool_or());
            }
        }
        for (auto const& t : list(m_tick, "tally")) {
            if (Dict const* d = t.if_dict(); d && whole(*d, "seat") == n) {
                row.set("kills", whole(*d, "k"));
                row.set("deaths", whole(*d, "d"));
                row.set("assists", whole(*d, "a"));
                row.set("gold", whole(*d, "gold"));
            }
        }
        (whole(*seat, "team") == my_team ? my_rows : their_rows).push_back(std::move(row));
    }
    auto kills = [&](std::int64_t team) {
        Array const& score = list(m_tick, "score");
        return score.size() == 2 ? score[team == 1 ? 0 : 1].whole().value_or(0) : 0;
    };
    frame.set("scoreboard",
        Dict { { "mine", std::move(my_rows) }, { "theirs", std::move(their_rows) }, { "my_kills", kills(my_team) },
            { "their_kills", kills(my_team == 1 ? 2 : 1) } });
    frame.set("roster", std::move(roster));
    frame.set("attack_button", Dict {});
}

std::string MatchView::result_reply() const
{
    if (!ended())
        return {};
    std::int64_t my_team = whole(m_start, "team");
    std::int64_t my_seat = whole(m_start, "seat");
    Array mine;
    Array theirs;
    Dict best;
    std::int64_t best_score = -1;
    for (auto const& r : list(m_end, "rows")) {
        Dict const* row = r.if_dict();
        if (!row)
            continue;
        std::int64_t seat = whole(*row, "seat");
        Dict out { { "id", fmt::format("seat-{}", seat) }, { "name", row->get("name").string_or() },
            { "hero", row->get("hero").string_or() }, { "look", row->get("skin").string_or() },
            { "you", seat == my_seat }, { "bot", row->get("bot").bool_or() }, { "k", whole(*row, "k") },
            { "d", whole(*row, "d") }, { "a", whole(*row, "a") }, { "dmg", whole(*row, "dmg") },
            { "gold", whole(*row, "gold") } };
        bool on_mine = whole(*row, "team") == my_team;
        // The best seat: the most kills, then the most damage.
        std::int64_t score = whole(*row, "k") * 1'000'000 + whole(*row, "dmg");
        if (score > best_score) {
            best_score = score;
            best = Dict { { "id", out.get("id") }, { "name", out.get("name") }, { "hero", out.get("hero") },
                { "look", out.get("look") }, { "mine", on_mine }, { "you", seat == my_seat },
                { "bot", out.get("bot") } };
        }
        (on_mine ? mine : theirs).push_back(std::move(out));
    }
    std::int64_t won_by = winner();
    Value won = won_by == 0 ? Value(nullptr) : Value(won_by == my_team);
    Dict result { { "won", won }, { "mode", m_start.get("mode").string_or(house::MODE) },
        { "kind", practice() ? "practice" : "bots" }, { "map", map_id() }, { "score", list(m_end, "score") },
        { "length", whole(m_end, "length_ms") }, { "best", std::move(best) }, { "mine", std::move(mine) },
        { "theirs", std::move(theirs) } };
    return wire_text(Dict { { "type", "result" }, { "result", std::move(result) } });
}

}
