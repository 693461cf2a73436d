/*
 * Keeps the latest opening, tick and end frame of a match and works out all else from them on
 * request. take() stores a frame by its type, and the readers look fields up in the stored
 * records, so no derived value can go stale between calls. fill() builds the client's frame mainly
 * from the tick, joined with the bases and roster that only the opening carries; result_reply()
 * builds the closing page from the end frame. A missing list reads as empty and a missing whole
 * number as 0, so a partial frame still gives a record.
 */
#include "native/core/match_view.h"

#include "engine/value/json.h"
#include "engine/value/saturating.h"
#include "native/core/records.h"
#include "native/house/content.h"
#include "native/house/wire_text.h"
#include "views/contract.h"
#include "views/page_protocol.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <utility>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;
namespace contract = tavik::contract;
namespace page = tavik::page;

// The side of a fog cell, in the same millimetres as SIGHT_MM: a field 20000 wide has 20 columns.
constexpr std::int64_t FOG_CELL = 1000;
constexpr std::int64_t SIGHT_MM = 9000;
constexpr std::int64_t RATE_HZ = 48000;

Array const& list(Dict const& d, std::string_view key)
{
    // The list is returned by reference, so the empty one has to outlive the call. A list that is
    // found belongs to the record, and the reference holds only while that record is unchanged.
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
    // Anything but a list of two or more gives the origin; items past the second are ignored.
    if (!a || a->size() < 2)
        return point(0, 0);
    return point((*a)[0].whole().value_or(0), (*a)[1].whole().value_or(0));
}

// The person's hero's numbers, from the hero's content and level.
contract::StatsView stats_of(contract::Unit const& unit)
{
    contract::StatsView stats;
    house::Hero const* h = house::hero(unit.character());
    if (!h)
        return stats;
    // The level is the server's word: the sums saturate rather than wrap.
    using engine::saturating_add;
    using engine::saturating_mul;
    // Three more damage for each level after the first: a base of 60 at level 4 gives 60 + 3 * 3 =
    // 69.
    std::int64_t attack = saturating_add(h->attack_damage, saturating_mul(3, saturating_add(unit.level(), -1)));
    stats.set_attack_damage(attack);
    stats.set_base_attack_damage(attack);
    // Armor counts the level itself, not the levels gained, so level 1 already has 23.
    stats.set_armor(saturating_add(20, saturating_mul(3, unit.level())));
    stats.set_magic_resist(30);
    // Attacks a second as a percentage, rounded down: a period of 800 ms gives 125.
    stats.set_attack_speed_percent(100'000 / h->attack_period_ms);
    // A hundredth of full health each second in whole numbers, so 650 gives 6 and anything under
    // 100 gives 0.
    stats.set_health_regen_per_s(unit.max_health() / 100);
    stats.set_move_speed(h->speed);
    return stats;
}

}

void MatchView::make_wholes(Value& value)
{
    if (double const* r = value.if_real()) {
        // Copied out first, because r points into the value that is replaced below.
        double d = *r;
        // Below 9.0e15 a double still holds each whole number exactly and the cast stays in range.
        // So 3.0 becomes the int 3, while 3.5, infinities and NaN stay reals.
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
    // An opening also drops the last match's tick and end; otherwise ended() would stay true and
    // the old units would show in the new match. The frame is stored just as it is handed in.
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
    // The end's time comes first, so the clock stands still once the match is over, even if
    // another tick is taken. Before the first tick the opening's time is used.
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
    // Only the latest tick is searched, so a unit that has left it has team 0, as does every unit
    // before the first tick.
    for (auto const& u : list(m_tick, "units")) {
        if (Dict const* d = u.if_dict(); d && whole(*d, "id") == unit)
            return whole(*d, "team");
    }
    return 0;
}

engine::Dict MatchView::arc() const
{
    // The last tick stays stored after the end and may still hold an open arc, so ended() is what
    // closes it.
    Dict const* arc = m_tick.get("arc").if_dict();
    if (!arc || ended())
        return {};
    return arc_record(arc->get("slot").string_or(), list(*arc, "choices"));
}

engine::Dict MatchView::arc_record(std::string_view slot, engine::Array const& choices)
{
    // Needs no stored match, so an arc can be built from any list of choices. Entries that aren't
    // records are skipped, and the order of the rest is kept.
    std::vector<contract::ArcChoice> records;
    for (auto const& c : choices) {
        Dict const* d = c.if_dict();
        if (!d)
            continue;
        contract::ArcChoice choice;
        std::string_view word = d->get("choice").string_or();
        choice.set_choice(word);
        // The icon follows from the choice's word alone: "left" gives icons/choice_left.png.
        choice.set_icon(fmt::format("icons/choice_{}.png", word));
        choice.set_name(d->get("name").string_or());
        choice.set_aimed(d->get("aimed").bool_or());
        records.push_back(std::move(choice));
    }
    contract::ChoiceArc arc;
    arc.set_slot(slot);
    arc.set_arc_open(true);
    arc.set_choices(records);
    return arc.d();
}

std::string_view MatchView::my_hero() const
{
    // The person's unit is the one whose id is the opening's "you", so this needs both an opening
    // and a tick that holds the unit.
    for (auto const& u : list(m_tick, "units")) {
        if (Dict const* d = u.if_dict(); d && whole(*d, "id") == me())
            return d->get("character").string_or();
    }
    return {};
}

namespace {

contract::Point point_view(Value const& pair)
{
    Dict p = point_of(pair);
    return contract::Point(p);
}

// The sight of the person's team, and what the practice tools open.
contract::Fog fog_of(
    Dict const& bounds, std::vector<contract::Unit> const& units, std::int64_t team, bool open, std::int64_t t)
{
    contract::Fog fog;
    std::int64_t min_x = whole(bounds, "min_x");
    std::int64_t min_y = whole(bounds, "min_y");
    // The bounds are the server's: their spans and the cells they hold saturate rather than wrap.
    std::int64_t cols = engine::saturating_sub(whole(bounds, "max_x"), min_x) / FOG_CELL;
    // Division drops a part cell at the far edge: a height of 10500 gives 10 rows.
    std::int64_t rows = engine::saturating_sub(whole(bounds, "max_y"), min_y) / FOG_CELL;
    std::vector<contract::Eye> eyes;
    for (auto const& u : units) {
        // Sight comes from living units of the person's own team; a dead one stops giving an eye
        // in the same tick.
        if (u.team() != team || !u.alive())
            continue;
        contract::Eye eye;
        eye.set_unit(u.id());
        eye.set_x(u.x());
        eye.set_y(u.y());
        eye.set_r(SIGHT_MM);
        eyes.push_back(std::move(eye));
    }
    // The cells one circle of sight covers by area: pi * 9 * 9 is 254.47, cut to 254.
    auto per_eye = static_cast<std::int64_t>(M_PI * SIGHT_MM * SIGHT_MM / (FOG_CELL * FOG_CELL));
    std::vector<contract::Light> lights;
    // With the fog off, one light is added to the eyes, its radius the full width of the grid: 20
    // columns give 20000.
    if (open) {
        contract::Light all;
        all.set_r(cols * FOG_CELL);
        lights.push_back(std::move(all));
    }
    fog.set_cell(FOG_CELL);
    fog.set_cols(cols);
    fog.set_rows(rows);
    fog.set_min_x(min_x);
    fog.set_min_y(min_y);
    // The revision moves on once for each 50 of match time, so 149 gives 2 and 150 gives 3.
    fog.set_rev(t / 50);
    std::int64_t const cells = engine::saturating_mul(cols, rows);
    // An estimate, not a count: overlapping circles are added in full and the sum is held to the
    // grid's size. Three eyes make 762, which a grid of 20 by 20 cuts to 400.
    fog.set_seen_cells(open ? cells : std::min(cells, per_eye * static_cast<std::int64_t>(eyes.size())));
    fog.set_eyes(eyes);
    fog.set_lights(lights);
    return fog;
}

// A cue for each cast begun in the last tick.
contract::Cues cues_of(std::vector<contract::Cast> const& casts, std::int64_t t, FrameContext const& context)
{
    std::vector<contract::Fired> fired;
    for (auto const& cast : casts) {
        // A cast begun at 1000 has its cue while t is under 1050 and none from 1050 on. The sum
        // saturates because the start time is the server's number.
        if (engine::saturating_add(cast.began(), 50) <= t)
            continue;
        contract::Fired cue;
        // Built from the time and the place in the list, so filling the same tick twice gives the
        // same numbers. At t 1000 the first two cues are 16000 and 16001.
        cue.set_seq(engine::saturating_add(engine::saturating_mul(t, 16), static_cast<std::int64_t>(fired.size())));
        cue.set_id(fmt::format("{}_cast", cast.ability()));
        cue.set_unit(cast.unit());
        cue.set_at(cast.began());
        cue.set_play_at(cast.began());
        fired.push_back(std::move(cue));
    }
    contract::Cues cues;
    cues.set_muted(context.muted);
    cues.set_volume(context.volume);
    cues.set_rev(t / 50);
    cues.set_counts(Dict { { "fired", static_cast<std::int64_t>(fired.size()) } });
    cues.set_rate_hz(RATE_HZ);
    cues.set_fired(fired);
    return cues;
}

}

void MatchView::fill(engine::Dict& frame, FrameContext const& context) const
{
    // A view over the caller's record: what is set on f lands in frame, and fields not set here
    // are left alone.
    contract::Frame f(frame);
    std::int64_t my_team = whole(m_start, "team");
    Dict const* bounds = m_start.get("bounds").if_dict();
    // The house says every record in the shape of its view: the views take its maps as they are.
    auto units = contract::Unit::list(list(m_tick, "units"));
    // Points into units, so that vector must not grow or be moved from while mine is in use
    // further down. It stays null before the first tick and whenever the tick lacks the person's
    // unit.
    contract::Unit const* mine = nullptr;
    for (auto const& u : units) {
        if (u.id() == me())
            mine = &u;
    }

    f.set_t(t());
    f.set_me(me());
    f.set_units(units);
    f.set_fallen(contract::Fallen::list(list(m_tick, "fallen")));
    if (bounds) {
        contract::Lane lane;
        lane.set_min_x(whole(*bounds, "min_x"));
        lane.set_min_y(whole(*bounds, "min_y"));
        lane.set_max_x(whole(*bounds, "max_x"));
        lane.set_max_y(whole(*bounds, "max_y"));
        f.set_lane(lane);
    }
    std::vector<std::int64_t> score;
    for (auto const& k : list(m_tick, "score"))
        score.push_back(k.whole().value_or(0));
    // Exactly two entries from here on: a missing score becomes 0, 0 and extra entries are
    // dropped. The scoreboard below indexes both without a check.
    score.resize(2);
    f.set_score(score);
    f.set_inspect(context.inspect);
    f.set_pending(context.pending);
    f.set_ended(ended());
    f.set_winner(winner());
    contract::MapRef map;
    map.set_id(map_id());
    map.set_laid(true);
    f.set_map(map);

    std::vector<contract::BaseNexusView> nexus;
    std::vector<contract::Point> path;
    for (auto const& b : list(m_start, "bases")) {
        Dict const* base = b.if_dict();
        if (!base)
            continue;
        contract::BaseNexusView n;
        n.set_team(whole(*base, "team"));
        n.set_unit(whole(*base, "nexus"));
        n.set_at(point_view(base->get("at")));
        // The opening names the nexus's unit, but only the tick knows if it is alive. With no such
        // unit in the tick, standing is left unset.
        for (auto const& u : units) {
            if (u.id() == n.unit())
                n.set_standing(u.alive());
        }
        nexus.push_back(std::move(n));
        // The single lane runs through the bases' spawn points, in the order the opening lists the
        // bases.
        path.push_back(point_view(base->get("spawn")));
    }
    contract::BaseLaneView lane;
    lane.set_id("mid");
    lane.set_path(path);
    contract::BaseView base;
    base.set_lanes({ lane });
    base.set_nexus(nexus);
    f.set_base(base);
    f.set_first_team(my_team);
    if (ended()) {
        f.set_ended_by(m_end.get("by").string_or());
        f.set_ended_at(whole(m_end, "t"));
    }

    f.set_slots(contract::SlotState::list(list(m_tick, "slots")));
    // An empty record means the hero isn't in the content; the field is then left out rather than
    // set to a blank passive.
    if (Dict passive = passive_of(mine ? mine->character() : std::string_view()); !passive.empty())
        f.set_passive(contract::Passive(passive));
    if (Dict arc_record = arc(); !arc_record.empty())
        f.set_choice_arc(contract::ChoiceArc(arc_record));
    // Kept in a variable because the cues below are made from the same casts.
    auto casts = contract::Cast::list(list(m_tick, "casts"));
    f.set_casts(casts);
    f.set_flights(contract::Flight::list(list(m_tick, "flights")));
    f.set_statuses(contract::Status::list(list(m_tick, "statuses")));
    f.set_wind_up_areas(contract::WindUpArea::list(list(m_tick, "wind_up_areas")));
    f.set_landings(contract::Landing::list(list(m_tick, "landings")));
    f.set_spent(contract::Spent::list(list(m_tick, "spent")));
    f.set_strikes(contract::Strike::list(list(m_tick, "strikes")));

    contract::NetNumbers net;
    net.set_transport(context.transport);
    net.set_rtt_ms(context.rtt_ms);
    net.set_pending(context.pending);
    net.set_clock_rate(1.0);
    f.set_net(net);

    // Null when the tick has no practice record, which then counts as the fog being on and leaves
    // the practice field unset.
    Dict const* practice = m_tick.get("practice").if_dict();
    if (bounds)
        f.set_fog(fog_of(*bounds, units, my_team, practice && practice->get("fog_off").bool_or(), t()));
    f.set_cues(cues_of(casts, t(), context));
    if (Dict const* hero = m_tick.get("hero").if_dict()) {
        contract::Growth growth;
        growth.set_level(whole(*hero, "level"));
        growth.set_xp(whole(*hero, "xp"));
        growth.set_xp_next(whole(*hero, "xp_next"));
        growth.set_points(whole(*hero, "points"));
        f.set_hero(growth);
    }
    if (mine)
        f.set_stats(stats_of(*mine));
    f.set_gold(whole(m_tick, "gold"));
    if (practice)
        f.set_practice(contract::PracticeView(*practice));

    std::vector<contract::RosterSeat> roster;
    std::vector<contract::ScoreRow> my_rows;
    std::vector<contract::ScoreRow> their_rows;
    // Rows are joined by seat number: the opening gives who sits there, the tick's units give
    // level and life, and its tally gives the kills and gold.
    std::int64_t my_seat = whole(m_start, "seat");
    for (auto const& s : list(m_start, "roster")) {
        Dict const* d = s.if_dict();
        if (!d)
            continue;
        std::int64_t n = whole(*d, "seat");
        std::string_view hero = d->get("hero").string_or();
        contract::RosterSeat seat;
        seat.set_seat(n);
        seat.set_team(whole(*d, "team"));
        seat.set_hero(hero);
        seat.set_name(d->get("name").string_or());
        seat.set_bot(d->get("bot").bool_or());
        std::vector<std::string> keys;
        for (auto const& k : list(*d, "keys"))
            keys.emplace_back(k.string_or());
        seat.set_keys(keys);
        roster.push_back(std::move(seat));

        contract::ScoreRow row;
        row.set_seat(n);
        row.set_name(d->get("name").string_or());
        row.set_character(hero);
        row.set_hero(hero);
        row.set_face_art(fmt::format("faces/{}.png", hero));
        row.set_seen_now(true);
        row.set_me(n == my_seat);
        for (auto const& u : units) {
            // A seat's number is matched against unit ids, so the two numberings must agree for
            // heroes. Without a match, level and alive stay unset.
            if (u.id() == n) {
                row.set_level(u.level());
                row.set_alive(u.alive());
            }
        }
        for (auto const& tally : list(m_tick, "tally")) {
            if (Dict const* t = tally.if_dict(); t && whole(*t, "seat") == n) {
                row.set_kills(whole(*t, "k"));
                row.set_deaths(whole(*t, "d"));
                row.set_assists(whole(*t, "a"));
                row.set_gold(whole(*t, "gold"));
            }
        }
        (whole(*d, "team") == my_team ? my_rows : their_rows).push_back(std::move(row));
    }
    contract::Scoreboard board;
    board.set_mine(my_rows);
    board.set_theirs(their_rows);
    // The first score is team 1's and the second the other team's. With 7, 4 a person on team 2
    // sees 4 as their own side's kills and 7 as the others'.
    board.set_my_kills(score[my_team == 1 ? 0 : 1]);
    board.set_their_kills(score[my_team == 1 ? 1 : 0]);
    f.set_scoreboard(board);
    f.set_roster(roster);
}

std::string MatchView::result_reply() const
{
    if (!ended())
        return {};
    std::int64_t my_team = whole(m_start, "team");
    std::int64_t my_seat = whole(m_start, "seat");
    std::vector<page::ResultRow> mine;
    std::vector<page::ResultRow> theirs;
    page::ResultBest best;
    // Empty until the first row, so that row becomes the best even with no kills and no damage.
    std::optional<std::pair<std::int64_t, std::int64_t>> best_score;
    for (auto const& r : list(m_end, "rows")) {
        Dict const* row = r.if_dict();
        if (!row)
            continue;
        std::int64_t seat = whole(*row, "seat");
        bool on_mine = whole(*row, "team") == my_team;
        page::ResultRow out;
        out.set_id(fmt::format("seat-{}", seat));
        out.set_name(row->get("name").string_or());
        out.set_hero(row->get("hero").string_or());
        out.set_look(row->get("skin").string_or());
        out.set_you(seat == my_seat);
        out.set_bot(row->get("bot").bool_or());
        out.set_k(whole(*row, "k"));
        out.set_d(whole(*row, "d"));
        out.set_a(whole(*row, "a"));
        out.set_dmg(whole(*row, "dmg"));
        out.set_gold(whole(*row, "gold"));
        // The best seat: the most kills, then the most damage.
        std::pair score { whole(*row, "k"), whole(*row, "dmg") };
        // Pairs compare kills first, so 5 kills with 900 damage beat 4 kills with 3000. Only a
        // strictly better score replaces the best, so on a tie the earlier row keeps the place.
        if (!best_score || score > *best_score) {
            best_score = score;
            // Copied from out here, before the row is moved into its team's list below.
            best.set_id(out.id());
            best.set_name(out.name());
            best.set_hero(out.hero());
            best.set_look(out.look());
            best.set_mine(on_mine);
            best.set_you(seat == my_seat);
            best.set_bot(out.bot());
        }
        (on_mine ? mine : theirs).push_back(std::move(out));
    }
    page::ResultView result;
    // A draw is won by nobody: null.
    if (winner() == 0)
        result.d().set("won", nullptr);
    else
        result.set_won(winner() == my_team);
    // An opening that names no mode falls back to the content's own.
    result.set_mode(m_start.get("mode").string_or(house::MODE));
    result.set_kind(practice() ? "practice" : "bots");
    result.set_map(map_id());
    std::vector<std::int64_t> score;
    for (auto const& k : list(m_end, "score"))
        score.push_back(k.whole().value_or(0));
    result.set_score(score);
    result.set_length(whole(m_end, "length_ms"));
    result.set_best(best);
    result.set_mine(mine);
    result.set_theirs(theirs);
    auto reply = page::PageReply::Result::make();
    reply.set_result(result);
    return wire_text(reply.d());
}

}
