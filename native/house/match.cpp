/*
 * Runs one whole match in fixed time steps, from the options text to the final frame. Match::open
 * seats the heroes and builds the State that the later calls work on. Commands only join a seat's
 * inbox; State::step then applies them, lets the bots choose orders through the same casting and
 * walking code, and advances heroes, casts and flights in a set order. The frame methods are const
 * and turn the present state into wire text. Time is counted in steps, and random draws come from
 * the seed.
 */
#include "native/house/match.h"

#include "engine/value/json.h"

#include "native/house/wire_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace native::house {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;

constexpr std::int64_t BOLT_WIND_MS = 150;
constexpr std::int64_t BURST_WIND_MS = 400;
constexpr std::int64_t STRIKE_WIND_MS = 200;
constexpr std::int64_t CHANNEL_MS = 3000;
constexpr std::int64_t PULSE_MS = 250;
constexpr std::int64_t ARC_MS = 4000;
constexpr std::int64_t BOON_MS = 6000;
constexpr std::int64_t RECAST_WINDOW_MS = 3000;
constexpr std::int64_t RECAST_GAP_MS = 250;
// How long ended casts, landings, spent abilities and strikes stay in the frames.
constexpr std::int64_t AFTERGLOW_MS = 300;
constexpr std::int64_t ASSIST_MS = 8000;
constexpr std::int64_t KILL_GOLD = 300;
constexpr std::int64_t KILL_XP = 200;
constexpr std::int64_t XP_A_SECOND = 8;
constexpr std::int64_t HEALTH_A_LEVEL = 80;
constexpr std::int64_t STONE_SHIELD = 250;
constexpr double NEAR_SPAWN = 4000;
constexpr double SIGHT = 12000;
constexpr double AUTO_REACH = 2500; // an auto-attack looks this far beyond its own reach
constexpr double TARGET_SLACK = 2000; // a targeted cast takes the foe nearest the aimed point within this
// Nexus ids are 51 and 52. They share one number space with the heroes, whose id is their seat, so
// the base has to stay above the highest seat for unit() to find the right one.
constexpr int NEXUS_ID_BASE = 50;

// The position in this list is the slot number used throughout the match. It indexes
// Hero::abilities and the per-slot arrays of Unit, so the order must stay the same as in the hero
// table.
constexpr std::array<std::string_view, 4> SLOTS { "q", "w", "e", "r" };
// Names the tools use_tool accepts. Each one except max_level needs a branch in Practice::flag,
// since use_tool writes through the pointer that flag returns.
constexpr std::array<std::string_view, 8> TOOLS { "max_level", "cooldowns_off", "undying", "lethal", "free_hunar",
    "bots_still", "freeze_time", "fog_off" };

// Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Positions stay doubles
// inside the match and are rounded for the frames.
std::int64_t whole(double v)
{
    return std::llround(v);
}

struct Vec {
    double x { 0 };
    double y { 0 };
};

double length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// The unit vector toward (x, y), or `fallback` for a zero vector.
Vec direction(double x, double y, Vec fallback)
{
    double n = length(x, y);
    // Dividing by a length near zero would give a meaningless result. Callers pass the present
    // facing, so a cast aimed at the hero's own position goes the way it is looking.
    if (n < 1e-6)
        return fallback;
    return { x / n, y / n };
}

// Distance from p to the segment a-b.
double to_segment(Vec p, Vec a, Vec b)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double span = dx * dx + dy * dy;
    // s is the share of the way from a to b where p projects, held within 0..1 so that beyond the
    // ends the end itself is nearest. For a = (0, 0), b = (10, 0) and p = (13, 4), s is 1 and the
    // distance is 5. A segment of no length is treated as the point a, which a flight needs on its
    // first tick.
    double s = span < 1e-9 ? 0.0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / span, 0.0, 1.0);
    return length(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

int slot_index(std::string_view slot)
{
    for (std::size_t i = 0; i < SLOTS.size(); ++i) {
        if (SLOTS[i] == slot)
            return static_cast<int>(i);
    }
    return -1;
}

struct Practice {
    bool cooldowns_off { false };
    bool undying { false };
    bool lethal { false };
    bool free_hunar { false };
    bool bots_still { false };
    bool freeze_time { false };
    bool fog_off { false };

    bool* flag(std::string_view tool)
    {
        if (tool == "cooldowns_off")
            return &cooldowns_off;
        if (tool == "undying")
            return &undying;
        if (tool == "lethal")
            return &lethal;
        if (tool == "free_hunar")
            return &free_hunar;
        if (tool == "bots_still")
            return &bots_still;
        if (tool == "freeze_time")
            return &freeze_time;
        if (tool == "fog_off")
            return &fog_off;
        return nullptr;
    }
};

// A timed effect on a unit. magnitude depends on the kind: the length in milliseconds for a stun,
// the damage still to be absorbed for a shield, and for a buff a number that is only tested for
// being above zero.
struct Status {
    std::string_view kind;
    int source { 0 };
    std::int64_t magnitude { 0 };
    std::int64_t since { 0 };
    std::int64_t until { 0 };
    std::string_view ability;
};

enum class Move { Still, To, Steer, Chase };

// Heroes and nexus share this type so that damage and target search can treat them alike. Code
// that reads hero or ability() has to check is_hero() first or run over seats only. The slot
// fields casting, channel, dash and arc hold -1 when idle.
struct Unit {
    int id { 0 };
    int team { 0 };
    int seat { 0 }; // 0 for a nexus
    Hero const* hero { nullptr }; // nullptr for a nexus
    std::string name;
    std::string skin;
    bool bot { false };
    // Set for bots, and for every seat of a storm, the person's included; step calls think only
    // for units that have it.
    bool plays_itself { false };
    Vec at;
    Vec spawn;
    std::int64_t radius { 0 };
    std::int64_t health { 0 };
    std::int64_t max_health { 0 };
    bool alive { true };
    std::int64_t returns_at { -1 };
    double hunar { 0 };
    std::int64_t level { 1 };
    std::int64_t xp { 0 };
    std::int64_t points { 1 };
    std::array<std::int64_t, 4> rank {};
    std::array<std::int64_t, 4> ready_at {};
    std::array<std::int64_t, 4> recast_left {};
    std::array<std::int64_t, 4> recast_until {};

    Move move { Move::Still };
    Vec goal;
    Vec steer;
    int chase { 0 };
    bool walking { false };
    Vec facing { 1, 0 };
    Vec legs_from;
    std::int64_t legs_start { 0 };

    bool auto_attack { false };
    std::int64_t next_swing { 0 };
    bool swinging { false };
    std::int64_t swing_start { 0 };
    std::int64_t swing_blow { 0 };
    std::int64_t swing_end { 0 };
    int swing_target { 0 };
    bool swing_dealt { false };

    int casting { -1 }; // the slot winding up
    std::int64_t cast_began { 0 };
    std::int64_t cast_lands { 0 };
    Vec cast_point;
    Vec cast_dir;
    int cast_target { 0 };

    int channel { -1 };
    std::int64_t channel_began { 0 };
    std::int64_t channel_until { 0 };
    // Moves on by PULSE_MS from its own last value, not from t, so the rhythm of the pulses does
    // not drift with the tick length.
    std::int64_t next_pulse { 0 };
    Vec channel_dir;

    int dash { -1 };
    std::int64_t dash_start { 0 };
    std::int64_t dash_arrive { 0 };
    Vec dash_from;
    Vec dash_to;

    int arc { -1 };
    std::int64_t arc_until { 0 };

    std::vector<Status> statuses;

    std::int64_t kills { 0 };
    std::int64_t deaths { 0 };
    std::int64_t assists { 0 };
    std::int64_t dealt { 0 };
    std::int64_t gold { 0 };
    // The match time of each seat's last hit on this unit, plus 1, so that 0 can mean never. Seats
    // count from 1, hence the extra element. fall reads it for assists and then clears it.
    std::array<std::int64_t, 2 * MOST_A_SIDE + 1> hurt_by_at {};

    bool retreating { false };
    std::int64_t release_at { 0 };
    std::size_t key_turn { 0 };
    std::vector<int> keys; // the slots a storm seat presses

    Practice practice;
    std::int64_t acked { 0 };
    std::vector<Dict> inbox;

    bool is_hero() const { return hero != nullptr; }
    Ability const& ability(int slot) const { return hero->abilities[static_cast<std::size_t>(slot)]; }
    bool has(std::string_view kind) const
    {
        return std::ranges::any_of(statuses, [&](Status const& s) { return s.kind == kind; });
    }
    std::int64_t status_magnitude(std::string_view kind, std::string_view ability) const
    {
        for (auto const& s : statuses) {
            if (s.kind == kind && s.ability == ability)
                return s.magnitude;
        }
        return 0;
    }
    bool stunned() const { return has("stun"); }
    bool busy() const { return casting >= 0 || channel >= 0 || dash >= 0; }
};

// One cast as the frames show it. It keeps its own copies of direction, origin and point, because
// the unit's fields are reused by the next cast while this record may still be shown.
struct CastRecord {
    int unit;
    Ability const* ability;
    std::int64_t began;
    std::int64_t lands;
    std::string_view state;
    int target;
    Vec dir;
    Vec origin;
    Vec point;
    std::int64_t gone_at; // -1 while it lasts
};

// A bolt on its way. to is where it ends if it meets no foe. The source is kept as an id and
// looked up again at the hit.
struct Flight {
    int id;
    Ability const* ability;
    int source;
    int team;
    Vec at;
    Vec from;
    Vec to;
    std::int64_t start;
    std::int64_t arrive;
};

struct Landing {
    int flight;
    Ability const* ability;
    int source;
    Vec at;
    Vec from;
    std::int64_t start;
    std::int64_t landed;
    std::vector<std::pair<int, std::int64_t>> hits;
};

struct Spent {
    int unit;
    Ability const* ability;
    std::int64_t at;
    std::vector<int> struck;
};

struct Strike {
    int unit;
    std::int64_t at;
};

struct Event {
    int seat; // 0: every seat hears it
    Dict fact;
};

// splitmix64: small, seedable, the same everywhere.
struct Random {
    std::uint64_t state;

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

std::string write(Dict const& d)
{
    return wire_text(d);
}

Array pair(double x, double y)
{
    return Array { whole(x), whole(y) };
}

}

struct Match::State {
    Options options;
    Map const* map { nullptr };
    Random random { 0 };
    std::int64_t t { 0 };
    std::int64_t clock_for_end { 0 }; // the time that counts toward the map's length; frozen by freeze_time
    // Filled while the match opens and not resized afterwards, so pointers and references to units
    // stay valid through a tick.
    std::vector<Unit> units; // the seats' heroes (id = seat), then the two nexus
    int seat_count { 0 };
    std::vector<CastRecord> casts;
    std::vector<Flight> flights;
    std::vector<Landing> landings;
    std::vector<Spent> spent;
    std::vector<Strike> strikes;
    std::vector<Event> events; // of the last tick
    // step replaces events with this list as it begins. Anything said outside a step, such as a
    // refused skin or unreadable text, has to go in here, or the next step would wipe it.
    std::vector<Event> pending_events; // said at the next tick
    int next_flight { 1 };
    bool ended { false };
    int winner { 0 };
    std::string ended_by;
    std::string fault;

    Unit* unit(int id)
    {
        for (auto& u : units) {
            if (u.id == id)
                return &u;
        }
        return nullptr;
    }
    Unit& seat_unit(int seat) { return units[static_cast<std::size_t>(seat - 1)]; }
    Unit const& seat_unit(int seat) const { return units[static_cast<std::size_t>(seat - 1)]; }
    // The nexus follow the seats in units. With 2 seats, team 1 is at index 2 + 1 - 1 = 2 and team
    // 2 at index 3, so seat_count has to be set before the first call.
    Unit& nexus(int team) { return units[static_cast<std::size_t>(seat_count + team - 1)]; }
    Unit const& nexus(int team) const { return units[static_cast<std::size_t>(seat_count + team - 1)]; }

    bool storm() const { return !options.storm_heroes.empty(); }

    void say(int seat, Dict fact) { events.push_back({ seat, std::move(fact) }); }

    // ---- Opening

    void seat_hero(int seat, int team, Hero const& h, std::string name, bool bot)
    {
        Unit u;
        u.id = seat;
        u.team = team;
        u.seat = seat;
        u.hero = &h;
        u.name = std::move(name);
        u.skin = std::string(h.skins[0].id);
        u.bot = bot;
        u.plays_itself = bot;
        u.radius = h.radius;
        u.max_health = h.max_health;
        u.health = h.max_health;
        u.hunar = static_cast<double>(HUNAR_MAX);
        u.next_swing = 0;
        units.push_back(std::move(u));
    }

    // Spreads each side along y around 0, 1400 apart: two heroes stand at -700 and 700, three at
    // -1400, 0 and 1400. It needs the finished list of seats, and it adds the nexus only after
    // both sides are placed, because growing units could leave the gathered pointers dangling.
    void place_seats()
    {
        for (int team = 1; team <= 2; ++team) {
            std::vector<Unit*> side;
            for (auto& u : units) {
                if (u.team == team)
                    side.push_back(&u);
            }
            double x = team == 1 ? -static_cast<double>(map->spawn_x) : static_cast<double>(map->spawn_x);
            for (std::size_t k = 0; k < side.size(); ++k) {
                double y = (static_cast<double>(k) - static_cast<double>(side.size() - 1) / 2.0) * 1400.0;
                side[k]->spawn = { x, y };
                side[k]->at = side[k]->spawn;
                side[k]->legs_from = side[k]->at;
                side[k]->facing = { team == 1 ? 1.0 : -1.0, 0.0 };
            }
        }
        for (int team = 1; team <= 2; ++team) {
            Unit n;
            n.id = NEXUS_ID_BASE + team;
            n.team = team;
            n.name = "Nexus";
            n.radius = NEXUS_RADIUS;
            n.max_health = map->nexus_health;
            n.health = map->nexus_health;
            n.at = { team == 1 ? -static_cast<double>(map->nexus_x) : static_cast<double>(map->nexus_x), 0.0 };
            n.spawn = n.at;
            n.legs_from = n.at;
            n.points = 0;
            units.push_back(std::move(n));
        }
    }

    // Every level gives a point, so the highest level holds enough points for every rank.
    void max_out(Unit& u)
    {
        while (u.level < MAX_LEVEL)
            level_up(u, false);
    }

    // ---- Time and growth

    void level_up(Unit& u, bool tell)
    {
        u.level += 1;
        u.points += 1;
        u.max_health += HEALTH_A_LEVEL;
        u.health = std::min(u.max_health, u.health + HEALTH_A_LEVEL);
        if (tell)
            say(0, Dict { { "kind", "level_reached" }, { "unit", u.id }, { "level", u.level } });
    }

    void gain_xp(Unit& u, std::int64_t amount)
    {
        u.xp += amount;
        // Loops because one gain can cover several levels. At level 1 with 130 xp, a kill's 200
        // makes 330: 140 go to reach level 2 and 180 to reach level 3, and 10 stay. At the highest
        // level xp is held at 0.
        while (u.level < MAX_LEVEL && u.xp >= xp_to_next(u.level)) {
            u.xp -= xp_to_next(u.level);
            level_up(u, true);
        }
        if (u.level >= MAX_LEVEL)
            u.xp = 0;
    }

    bool rankable(Unit const& u, int slot) const
    {
        auto s = static_cast<std::size_t>(slot);
        std::int64_t next = u.rank[s] + 1;
        return u.points > 0 && next <= max_rank(SLOTS[s]) && u.level >= level_for_rank(SLOTS[s], next);
    }

    bool rank_up(Unit& u, int slot)
    {
        if (slot < 0 || !rankable(u, slot))
            return false;
        auto s = static_cast<std::size_t>(slot);
        u.points -= 1;
        u.rank[s] += 1;
        say(u.seat,
            Dict { { "kind", "ability_ranked" }, { "unit", u.id }, { "slot", SLOTS[s] }, { "rank", u.rank[s] } });
        return true;
    }

    // The storm quarters cooldowns in whole numbers, so 3500 becomes 875. Callers add the result
    // to t, and 0 therefore means ready now.
    std::int64_t cooldown_of(Unit const& u, Ability const& a) const
    {
        if (u.practice.cooldowns_off)
            return 0;
        return storm() ? a.cooldown_ms / 4 : a.cooldown_ms;
    }

    bool free_casts(Unit const& u) const { return u.practice.free_hunar || (storm() && u.plays_itself); }

    // ---- Damage

    std::int64_t power(Unit const& u, std::int64_t amount) const
    {
        // Multiplies before it divides, so the fraction is cut once at the end: 95 becomes 1235 /
        // 10 = 123. For a bolt this is asked at the hit, so the buff has to be running then, not
        // when the bolt leaves.
        return u.status_magnitude("buff", "flame") > 0 ? amount * 13 / 10 : amount;
    }

    // The one place where a unit loses health. Dead targets, the attacker's own side and amounts
    // of zero or less are ignored, so callers need not test for them. What a shield takes is not
    // counted in dealt, and neither is damage beyond the health that was left.
    void hurt(Unit& target, std::int64_t amount, Unit& by)
    {
        if (!target.alive || amount <= 0 || target.team == by.team)
            return;
        if (by.practice.lethal && target.is_hero())
            amount = target.health;
        for (auto& s : target.statuses) {
            if (s.kind == "shield" && s.magnitude > 0) {
                // Shields are used up in the order they were added. A hit of 300 on a shield of
                // 250 empties it and leaves 50 for the next shield or for health.
                std::int64_t absorbed = std::min(s.magnitude, amount);
                s.magnitude -= absorbed;
                amount -= absorbed;
            }
        }
        std::erase_if(target.statuses, [](Status const& s) { return s.kind == "shield" && s.magnitude <= 0; });
        // With a floor of 1 the health cannot reach 0, so fall is not called. In a storm that
        // covers every hero, and only a nexus can fall there.
        std::int64_t floor = (target.practice.undying || (storm() && target.is_hero())) ? 1 : 0;
        std::int64_t before = target.health;
        target.health = std::max(floor, target.health - amount);
        by.dealt += before - target.health;
        if (by.seat > 0)
            target.hurt_by_at[static_cast<std::size_t>(by.seat)] = t + 1; // +1: 0 means never
        if (target.health <= 0)
            fall(target, by);
    }

    void stun(Unit& target, Unit const& by, std::int64_t ms, std::string_view ability)
    {
        if (!target.alive || ms <= 0 || !target.is_hero() || target.team == by.team)
            return;
        // Pushed without looking for an earlier stun. Several can run side by side, and stunned()
        // stays true until the last one runs out.
        target.statuses.push_back({ "stun", by.id, ms, t, t + ms, ability });
        // A wind-up or channel is broken off, but a dash is not: cancel_actions leaves it, and act
        // moves a dashing hero before it tests for a stun.
        cancel_actions(target);
    }

    // Ends what the unit has in hand. The cost and the cooldown of a wind-up were booked when it
    // started and are not given back; a channel gets its cooldown from end_channel. The cancelled
    // record stays in the frames for the afterglow, as a landed one does.
    void cancel_actions(Unit& u)
    {
        if (u.casting >= 0) {
            for (auto& c : casts) {
                if (c.unit == u.id && c.state == "winding") {
                    c.state = "cancelled";
                    c.gone_at = t + AFTERGLOW_MS;
                }
            }
            u.casting = -1;
        }
        if (u.channel >= 0)
            end_channel(u);
        u.swinging = false;
    }

    void fall(Unit& u, Unit& by)
    {
        u.alive = false;
        if (!u.is_hero()) {
            finish(u.team == 1 ? 2 : 1, "nexus");
            return;
        }
        cancel_actions(u);
        u.dash = -1;
        u.arc = -1;
        u.move = Move::Still;
        u.walking = false;
        u.statuses.clear();
        u.deaths += 1;
        // The wait grows with the level: 4250 ms at level 1 and 8500 ms at level 18.
        u.returns_at = t + 4000 + 250 * u.level;
        if (by.is_hero()) {
            by.kills += 1;
            by.gold += KILL_GOLD;
            gain_xp(by, KILL_XP);
            say(by.seat,
                Dict { { "kind", "gold_changed" }, { "gold", by.gold }, { "delta", KILL_GOLD }, { "why", "kill" } });
        }
        for (auto& other : units) {
            if (other.is_hero() && other.team == by.team && other.id != by.id) {
                // hurt stores t + 1, so t + 1 - at is the time since the hit. A hit exactly 8000
                // ms old still counts.
                std::int64_t at = u.hurt_by_at[static_cast<std::size_t>(other.seat)];
                if (at > 0 && t + 1 - at <= ASSIST_MS)
                    other.assists += 1;
            }
        }
        u.hurt_by_at.fill(0);
        say(0,
            Dict { { "kind", "hero_fell" }, { "unit", u.id }, { "x", whole(u.at.x) }, { "y", whole(u.at.y) },
                { "returns_at", u.returns_at }, { "by", by.id } });
    }

    void finish(int team_won, std::string_view by)
    {
        if (ended)
            return;
        ended = true;
        winner = team_won;
        ended_by = std::string(by);
    }

    // ---- Orders

    void walk_to(Unit& u, Vec goal)
    {
        u.move = Move::To;
        u.goal = clamp(goal);
        u.chase = 0;
    }

    Vec clamp(Vec p) const
    {
        auto hw = static_cast<double>(map->half_width);
        auto hh = static_cast<double>(map->half_height);
        return { std::clamp(p.x, -hw, hw), std::clamp(p.y, -hh, hh) };
    }

    // A reason word when the slot cannot be cast now, else empty.
    std::string_view why_not(Unit const& u, int slot) const
    {
        // The order of the tests decides which reason is given when several apply: a dead hero
        // with an unlearned slot hears dead. The slot itself is tested first because later tests
        // index with it.
        if (slot < 0)
            return "no_slot";
        auto s = static_cast<std::size_t>(slot);
        if (!u.alive)
            return "dead";
        if (u.stunned())
            return "stunned";
        if (u.rank[s] < 1)
            return "not_learned";
        if (u.busy())
            return "busy";
        // An open recast window lets the slot through without the cooldown and cost tests, since
        // the first cast has paid already.
        bool recast = u.recast_left[s] > 0 && t < u.recast_until[s];
        if (!recast && u.ready_at[s] > t)
            return "cooling";
        if (!recast && !free_casts(u) && u.hunar < static_cast<double>(u.ability(slot).cost))
            return "no_hunar";
        if (u.arc >= 0)
            return "busy";
        return {};
    }

    Unit* foe_near(Unit const& u, Vec p, double within, bool heroes_only)
    {
        Unit* best = nullptr;
        double best_d = within;
        for (auto& other : units) {
            if (!other.alive || other.team == u.team || (heroes_only && !other.is_hero()))
                continue;
            // Measured to the edge of the other unit, so it is negative when p lies inside it, and
            // a large nexus counts as near from farther off than a hero. Because of the <= below,
            // the later unit in the list wins a tie.
            double d = length(other.at.x - p.x, other.at.y - p.y) - static_cast<double>(other.radius);
            if (d <= best_d) {
                best_d = d;
                best = &other;
            }
        }
        return best;
    }

    // Starts an ability, or gives a reason and changes nothing. For bolts, strikes and bursts only
    // the wind-up starts here and land brings the effect; dash and pulse carry on the other two
    // moving forms, and a choice waits for choose.
    std::string_view cast(Unit& u, int slot, Vec aim)
    {
        if (auto why = why_not(u, slot); !why.empty())
            return why;
        auto s = static_cast<std::size_t>(slot);
        Ability const& a = u.ability(slot);
        bool recast = u.recast_left[s] > 0 && t < u.recast_until[s];
        Vec dir = direction(aim.x - u.at.x, aim.y - u.at.y, u.facing);
        Unit* target = nullptr;
        if (a.form == Form::Strike) {
            target = foe_near(u, aim, TARGET_SLACK, false);
            // Measured from centre to centre with both radii added: Jab, reach 2200, between two
            // heroes of radius 500 works up to 3200. The refusal comes before the cost is taken,
            // so a strike at nobody is free.
            double reach = static_cast<double>(a.reach + u.radius) + (target ? static_cast<double>(target->radius) : 0);
            if (!target || length(target->at.x - u.at.x, target->at.y - u.at.y) > reach)
                return "no_target";
            dir = direction(target->at.x - u.at.x, target->at.y - u.at.y, u.facing);
        }
        if (!recast && !free_casts(u))
            u.hunar -= static_cast<double>(a.cost);
        u.facing = dir;
        // A steering hero goes on by itself after the wind-up, while any other order ends here.
        // Dash and Channel drop the steering too, further down.
        u.move = u.move == Move::Steer ? Move::Steer : Move::Still;
        u.swinging = false;
        CastRecord record { u.id, &a, t, t, "winding", target ? target->id : 0, dir, u.at, aim, -1 };
        switch (a.form) {
        case Form::Bolt:
        case Form::Strike:
        case Form::Burst: {
            std::int64_t wind = a.form == Form::Bolt ? BOLT_WIND_MS
                : a.form == Form::Strike             ? STRIKE_WIND_MS
                                                     : BURST_WIND_MS;
            Vec point = aim;
            double far = length(aim.x - u.at.x, aim.y - u.at.y);
            // A burst aimed too far is pulled back onto the edge of its reach: Quake, reach 7000,
            // aimed 10000 away lands 7000 away in the same direction.
            if (a.form == Form::Burst && far > static_cast<double>(a.reach))
                point
                    = { u.at.x + dir.x * static_cast<double>(a.reach), u.at.y + dir.y * static_cast<double>(a.reach) };
            record.point = clamp(point);
            record.lands = t + wind;
            u.casting = slot;
            u.cast_began = t;
            u.cast_lands = t + wind;
            u.cast_point = record.point;
            u.cast_dir = dir;
            u.cast_target = record.target;
            u.ready_at[s] = t + cooldown_of(u, a);
            break;
        }
        case Form::Dash: {
            // The distance is at least 1000 and at most the reach. Hop, reach 4500, aimed 300 away
            // still moves 1000, and aimed 8000 away moves 4500.
            double far
                = std::min(static_cast<double>(a.reach), std::max(1000.0, length(aim.x - u.at.x, aim.y - u.at.y)));
            u.dash = slot;
            u.dash_from = u.at;
            u.dash_to = clamp({ u.at.x + dir.x * far, u.at.y + dir.y * far });
            u.dash_start = t;
            double real = length(u.dash_to.x - u.at.x, u.dash_to.y - u.at.y);
            // Uses the distance left after the map's edge has cut it. Hop over 4500 at 22000 takes
            // 4500 * 1000 / 22000 = 205 ms, rounded. A dash lasts at least one tick, and its
            // ability needs a speed above 0.
            u.dash_arrive = t + std::max<std::int64_t>(TICK_MS, whole(real * 1000.0 / static_cast<double>(a.speed)));
            record.point = u.dash_to;
            record.lands = u.dash_arrive;
            u.move = Move::Still;
            // Hop has one recast: the first cast sets recast_left to 1 with a window of 3000 ms,
            // and the second brings it to 0 and starts the cooldown of 9000 ms. Later casts do not
            // extend the window.
            if (recast) {
                u.recast_left[s] -= 1;
                u.ready_at[s] = u.recast_left[s] > 0 ? t + RECAST_GAP_MS : t + cooldown_of(u, a);
            } else if (a.recasts > 0) {
                u.recast_left[s] = a.recasts;
                u.recast_until[s] = t + RECAST_WINDOW_MS;
                u.ready_at[s] = t + RECAST_GAP_MS;
            } else {
                u.ready_at[s] = t + cooldown_of(u, a);
            }
            break;
        }
        case Form::Channel:
            u.channel = slot;
            u.channel_began = t;
            u.channel_until = t + CHANNEL_MS;
            u.next_pulse = t + PULSE_MS;
            u.channel_dir = dir;
            record.lands = u.channel_until;
            u.move = Move::Still;
            break;
        case Form::Choice:
            u.arc = slot;
            u.arc_until = t + ARC_MS;
            // A choice has no wind-up, so its record is landed from the start and lasts only for
            // the afterglow. The cooldown is left to choose or, when the time runs out, to live.
            record.state = "landed";
            record.gone_at = t + AFTERGLOW_MS;
            break;
        }
        casts.push_back(record);
        return {};
    }

    // Reached by a release, a stun, a fall, the end of the time or a bot letting go, and each way
    // starts the full cooldown from now. channel is cleared last because the lines before still
    // look up the ability with it.
    void end_channel(Unit& u)
    {
        if (u.channel < 0)
            return;
        auto s = static_cast<std::size_t>(u.channel);
        u.ready_at[s] = t + cooldown_of(u, u.ability(u.channel));
        for (auto& c : casts) {
            if (c.unit == u.id && c.ability == &u.ability(u.channel) && c.gone_at < 0) {
                c.state = "landed";
                c.lands = t;
                c.gone_at = t + AFTERGLOW_MS;
            }
        }
        u.channel = -1;
    }

    std::string_view choose(Unit& u, std::string_view choice)
    {
        if (u.arc < 0)
            return "no_arc";
        if (std::ranges::find(CHOICES, choice) == CHOICES.end())
            return "unknown_choice";
        auto s = static_cast<std::size_t>(u.arc);
        // Takes the word from the constant table and not from the command, because Status keeps
        // only a view and the command's text is gone after the tick.
        std::string_view boon = *std::ranges::find(CHOICES, choice);
        if (boon == "stone")
            u.statuses.push_back({ "shield", u.id, STONE_SHIELD, t, t + BOON_MS, boon });
        else
            u.statuses.push_back({ "buff", u.id, 30, t, t + BOON_MS, boon });
        u.ready_at[s] = t + cooldown_of(u, u.ability(u.arc));
        u.arc = -1;
        return {};
    }

    // Works only in a practice match. The tool is checked against TOOLS, and max_level handled
    // apart, before flag is called, so the pointer written through is not null.
    std::string_view use_tool(Unit& u, std::string_view tool, bool on)
    {
        if (!options.practice)
            return "not_practice";
        if (std::ranges::find(TOOLS, tool) == TOOLS.end())
            return "unknown_tool";
        if (tool == "max_level") {
            max_out(u);
        } else {
            *u.practice.flag(tool) = on;
            if (tool == "cooldowns_off" && on)
                u.ready_at.fill(t);
        }
        Dict fact { { "kind", "practice_used" }, { "seat", u.seat }, { "tool", tool } };
        if (tool != "max_level")
            fact.set("on", on);
        say(0, std::move(fact));
        return {};
    }

    // Runs one command of a seat. Two kinds of no are told apart: command_rejected for a command
    // that could not be taken, with its seq as the request id, and refused for one that was
    // understood but cannot be done now, with a reason code.
    void apply(Unit& u, Dict const& c)
    {
        std::optional<std::int64_t> seq = c.get("seq").whole();
        // Numbers must rise but may skip: after 7, both 7 and 5 are rejected and 9 is taken. A
        // command without a whole seq is rejected with an empty request id.
        if (!seq || *seq <= u.acked) {
            say(u.seat,
                Dict { { "kind", "command_rejected" }, { "request_id", seq ? std::to_string(*seq) : std::string() } });
            return;
        }
        // Moved on before the command is judged, so a refused or unknown command is acknowledged
        // as well and cannot be sent again under the same number.
        u.acked = *seq;
        std::string_view what = c.get("do").string_or();
        Vec p { c.get("x").number_or(), c.get("y").number_or() };
        std::string_view why;
        // A fallen hero can still use tools, spend points and ping; other orders get dead as the
        // reason.
        if (!u.alive && what != "tool" && what != "rank_up" && what != "ping") {
            why = "dead";
        } else if (what == "move") {
            walk_to(u, p);
        } else if (what == "steer") {
            u.chase = 0;
            if (p.x == 0 && p.y == 0) {
                u.move = Move::Still;
            } else {
                u.move = Move::Steer;
                u.steer = direction(p.x, p.y, u.facing);
            }
        } else if (what == "stop") {
            u.move = Move::Still;
            u.chase = 0;
            u.auto_attack = false;
        } else if (what == "attack") {
            Unit* target = unit(static_cast<int>(c.get("target").whole().value_or(0)));
            if (!target || !target->alive || target->team == u.team)
                why = "no_target";
            else {
                u.move = Move::Chase;
                u.chase = target->id;
            }
        } else if (what == "auto_attack") {
            u.auto_attack = c.get("on").bool_or();
        } else if (what == "cast") {
            why = cast(u, slot_index(c.get("slot").string_or()), p);
        } else if (what == "release") {
            int slot = slot_index(c.get("slot").string_or());
            if (slot < 0 || u.channel != slot)
                why = "not_held";
            else
                end_channel(u);
        } else if (what == "choose") {
            why = choose(u, c.get("choice").string_or());
        } else if (what == "rank_up") {
            if (!rank_up(u, slot_index(c.get("slot").string_or())))
                why = "cannot_rank";
        } else if (what == "tool") {
            why = use_tool(u, c.get("tool").string_or(), c.get("on").bool_or(true));
        } else if (what == "ping") {
        } else {
            say(u.seat, Dict { { "kind", "command_rejected" }, { "request_id", std::to_string(*seq) } });
            return;
        }
        if (!why.empty()) {
            std::string_view of = what == "cast" ? c.get("slot").string_or() : what;
            say(u.seat, Dict { { "kind", "refused" }, { "what", of }, { "code", why } });
        }
    }

    // ---- Bots

    void think(Unit& u)
    {
        // After spending its points, a bot follows the first rule that applies: hold or let go of
        // a channel, answer an open arc, wait out an action, retreat, use an ability, and last of
        // all chase. It only gives orders and starts casts; act does the moving.
        if (!u.alive || u.stunned())
            return;
        if (!storm() && (options.still_bots || seat_unit(PLAYER_SEAT).practice.bots_still))
            return;
        while (u.points > 0) {
            bool ranked = false;
            // Tries r first, then q, w and e. Once ranked is true the other slots are skipped, so
            // each pass spends one point and the next starts again with r. The loop ends without
            // points or when the level allows nothing more.
            for (int slot : { 3, 0, 1, 2 })
                ranked = ranked || rank_up(u, slot);
            if (!ranked)
                break;
        }
        if (u.channel >= 0) {
            if (t >= u.release_at)
                end_channel(u);
            return;
        }
        if (u.arc >= 0) {
            choose(u, CHOICES[static_cast<std::size_t>(random.below(static_cast<int>(CHOICES.size())))]);
            return;
        }
        if (u.busy())
            return;
        Unit* foe = foe_near(u, u.at, SIGHT, true);
        // Turns back below a quarter of its health with a foe in sight and stays away until 70
        // percent, so it does not waver around one limit. With a maximum of 1800, that is below
        // 450 and then up to 1260.
        if (u.health * 4 < u.max_health && foe && !storm())
            u.retreating = true;
        if (u.retreating) {
            if (u.health * 10 >= u.max_health * 7)
                u.retreating = false;
            else {
                walk_to(u, u.spawn);
                return;
            }
        }
        Unit& target = foe ? *foe : nexus(u.team == 1 ? 2 : 1);
        double gap = length(target.at.x - u.at.x, target.at.y - u.at.y) - static_cast<double>(target.radius + u.radius);
        if (target.is_hero() && try_ability(u, target, gap))
            return;
        // Close in and attack.
        u.move = Move::Chase;
        u.chase = target.id;
    }

    bool try_ability(Unit& u, Unit& target, double gap)
    {
        std::vector<int> order;
        // Storm seats try their keys in turn, beginning with the one key_turn points at: with keys
        // q and e and key_turn 3, the order is e, q. Other bots begin at a random slot and go
        // round, so 2 gives 2, 3, 0, 1.
        if (!u.keys.empty()) {
            for (std::size_t i = 0; i < u.keys.size(); ++i)
                order.push_back(u.keys[(u.key_turn + i) % u.keys.size()]);
        } else {
            int first = random.below(4);
            for (int i = 0; i < 4; ++i)
                order.push_back((first + i) % 4);
        }
        for (int slot : order) {
            Ability const& a = u.ability(slot);
            if (!why_not(u, slot).empty())
                continue;
            if (a.form != Form::Choice && gap > static_cast<double>(a.reach))
                continue;
            if (!cast(u, slot, target.at).empty())
                continue;
            // think lets go at this time, before act would pulse on the same tick, so an
            // undisturbed bot's beam pulses five times, at 250 to 1250 ms.
            if (a.form == Form::Channel)
                u.release_at = t + 1500;
            ++u.key_turn;
            return true;
        }
        return false;
    }

    // ---- The tick

    void step()
    {
        // The order below matters. Commands and bots give their orders first; live then lets
        // statuses run out and heroes return before anyone acts; act may start flights, and fly
        // follows it so that a new bolt is tested on the tick it leaves. After the match has ended
        // a step does nothing and t stands still.
        if (ended)
            return;
        t += TICK_MS;
        events = std::move(pending_events);
        pending_events.clear();
        for (int seat = 1; seat <= seat_count; ++seat) {
            Unit& u = seat_unit(seat);
            auto inbox = std::move(u.inbox);
            u.inbox.clear();
            for (auto const& c : inbox)
                apply(u, c);
        }
        for (int seat = 1; seat <= seat_count; ++seat) {
            if (seat_unit(seat).plays_itself)
                think(seat_unit(seat));
        }
        for (int seat = 1; seat <= seat_count; ++seat)
            live(seat_unit(seat));
        // Stops as soon as a nexus has fallen, so seats further down the list no longer act in
        // that tick.
        for (int seat = 1; seat <= seat_count && !ended; ++seat)
            act(seat_unit(seat));
        fly();
        prune();
        // Freezing holds back only the clock that ends the match; t goes on, and with it
        // cooldowns, flights and statuses.
        if (!seat_unit(PLAYER_SEAT).practice.freeze_time)
            clock_for_end += TICK_MS;
        if (!ended && clock_for_end >= map->length_ms)
            finish_by_time();
        if (fault.empty() && map->fault_at_ms >= 0 && t >= map->fault_at_ms)
            fault = fmt::format("the test map '{}' raised its fault at t={} ms, as it is made to", map->id, t);
    }

    void live(Unit& u)
    {
        std::erase_if(u.statuses, [&](Status const& s) { return s.until <= t; });
        if (!u.alive) {
            if (u.returns_at >= 0 && t >= u.returns_at) {
                u.alive = true;
                u.returns_at = -1;
                u.health = u.max_health;
                u.hunar = static_cast<double>(HUNAR_MAX);
                u.at = u.spawn;
                u.legs_from = u.at;
                u.retreating = false;
                say(0,
                    Dict {
                        { "kind", "hero_returns" }, { "unit", u.id }, { "x", whole(u.at.x) }, { "y", whole(u.at.y) } });
            }
            return;
        }
        bool home = length(u.at.x - u.spawn.x, u.at.y - u.spawn.y) < NEAR_SPAWN;
        double rate = home ? 0.10 : 0.01;
        // The rates are shares of the maximum per second, and 0.05 is the length of a tick in
        // seconds. At home a maximum of 1800 gives 9 a tick; away it gives 0.9, rounded to 1. A
        // hero regains at least 1 a tick.
        u.health = std::min(
            u.max_health, u.health + std::max<std::int64_t>(1, whole(static_cast<double>(u.max_health) * rate * 0.05)));
        u.hunar = std::min(static_cast<double>(HUNAR_MAX), u.hunar + (home ? 2.0 : 0.4));
        // True once a second, as long as the tick length divides 1000 evenly. The dead have left
        // the method above, so they earn none.
        if (t % 1000 == 0)
            gain_xp(u, XP_A_SECOND);
        if (u.arc >= 0 && t >= u.arc_until) {
            u.ready_at[static_cast<std::size_t>(u.arc)] = t + cooldown_of(u, u.ability(u.arc));
            u.arc = -1;
        }
        for (std::size_t s = 0; s < 4; ++s) {
            // Recasts not used in time are gone, and the cooldown starts now, not at the first
            // cast. Dune Run cast once at 0 gives up at 3000 and is ready at 33000.
            if (u.recast_left[s] > 0 && t >= u.recast_until[s]) {
                u.recast_left[s] = 0;
                u.ready_at[s] = t + cooldown_of(u, u.hero->abilities[s]);
            }
        }
    }

    void act(Unit& u)
    {
        if (!u.alive)
            return;
        // land clears casting, so on the tick a cast takes effect the tests below already let the
        // hero walk and swing again.
        if (u.casting >= 0 && t >= u.cast_lands)
            land(u);
        if (u.channel >= 0)
            pulse(u);
        if (u.dash >= 0) {
            dash(u);
            return;
        }
        if (u.stunned() || u.casting >= 0 || u.channel >= 0) {
            u.walking = false;
            return;
        }
        // An explicit walk or steer goes before auto-attack, and so does a target already set. The
        // search looks 2500 beyond the attack range: for Cirdtan 1600 + 2500 = 4100 to the foe's
        // edge.
        if (u.auto_attack && u.chase == 0 && u.move != Move::To && u.move != Move::Steer) {
            if (Unit* foe = foe_near(u, u.at, static_cast<double>(u.hero->attack_range) + AUTO_REACH, false)) {
                u.move = Move::Chase;
                u.chase = foe->id;
            }
        }
        walk(u);
        swing(u);
    }

    void walk(Unit& u)
    {
        // The way covered in one tick. Cirdtan at 3400 goes 170 in 50 ms, and 221 with swift.
        double step = static_cast<double>(u.hero->speed) * (u.status_magnitude("buff", "swift") > 0 ? 1.3 : 1.0)
            * static_cast<double>(TICK_MS) / 1000.0;
        Vec goal = u.at;
        switch (u.move) {
        case Move::Still:
            break;
        case Move::To:
            goal = u.goal;
            break;
        case Move::Steer:
            // Steering sets a new goal one step ahead each tick. At the map's edge the clamp can
            // put the goal where the hero already is, and it then counts as standing.
            goal = clamp({ u.at.x + u.steer.x * step, u.at.y + u.steer.y * step });
            break;
        case Move::Chase: {
            Unit* target = unit(u.chase);
            if (!target || !target->alive) {
                u.move = Move::Still;
                u.chase = 0;
                break;
            }
            double reach = static_cast<double>(u.hero->attack_range + u.radius + target->radius);
            double d = length(target->at.x - u.at.x, target->at.y - u.at.y);
            if (d > reach) {
                Vec dir = direction(target->at.x - u.at.x, target->at.y - u.at.y, u.facing);
                // Goes a little inside the reach, to 0.9 of it, so a small move of the target does
                // not start the walk again. Between two heroes of radius 500 with range 1600 the
                // reach is 2600; from 5000 away the way is 5000 - 2340 = 2660.
                double go = d - reach * 0.9;
                goal = { u.at.x + dir.x * go, u.at.y + dir.y * go };
            }
            break;
        }
        }
        double dx = goal.x - u.at.x;
        double dy = goal.y - u.at.y;
        double d = length(dx, dy);
        bool was_walking = u.walking;
        // Less than a millimetre counts as arrived, which also avoids dividing by a distance near
        // 0 below. A chase stays in force, so the hero can attack and follow again.
        if (d < 1.0) {
            u.walking = false;
            if (u.move == Move::To)
                u.move = Move::Still;
        } else {
            if (!was_walking) {
                u.legs_from = u.at;
                u.legs_start = t;
            }
            u.walking = true;
            u.facing = { dx / d, dy / d };
            if (d <= step) {
                u.at = goal;
            } else {
                u.at = clamp({ u.at.x + dx / d * step, u.at.y + dy / d * step });
            }
        }
        if (!u.walking && was_walking)
            u.legs_from = u.at;
    }

    // Runs a basic attack in two moments: the blow, when damage is dealt, and the end, after which
    // another may start once next_swing allows. walk has moved the hero before this is called, so
    // a swing does not root it.
    void swing(Unit& u)
    {
        if (u.swinging) {
            Unit* target = unit(u.swing_target);
            // swing_dealt keeps the blow from falling again on the ticks before swing_end. The
            // target's distance is not measured a second time, and hurt ignores one that has died.
            // Level 18 adds 3 * 17 = 51 damage.
            if (!u.swing_dealt && t >= u.swing_blow) {
                u.swing_dealt = true;
                if (target)
                    hurt(*target, power(u, u.hero->attack_damage + 3 * (u.level - 1)), u);
                strikes.push_back({ u.id, t });
            }
            if (t >= u.swing_end)
                u.swinging = false;
            return;
        }
        if (u.move != Move::Chase || t < u.next_swing)
            return;
        Unit* target = unit(u.chase);
        if (!target || !target->alive)
            return;
        double reach = static_cast<double>(u.hero->attack_range + u.radius + target->radius);
        if (length(target->at.x - u.at.x, target->at.y - u.at.y) > reach)
            return;
        std::int64_t period = u.hero->attack_period_ms;
        u.swinging = true;
        u.swing_dealt = false;
        u.swing_target = target->id;
        u.swing_start = t;
        // With a period of 900 the blow falls after 315 ms and the swing ends after 630, while the
        // next may start only after 900.
        u.swing_blow = t + period * 35 / 100;
        u.swing_end = t + period * 70 / 100;
        u.next_swing = t + period;
        u.facing = direction(target->at.x - u.at.x, target->at.y - u.at.y, u.facing);
    }

    // Brings the effect of a finished wind-up. Only bolts, strikes and bursts get here, since cast
    // sets casting for no other form. casting is cleared at the end because the damage still
    // depends on the slot.
    void land(Unit& u)
    {
        Ability const& a = u.ability(u.casting);
        for (auto& c : casts) {
            if (c.unit == u.id && c.state == "winding" && c.ability == &a) {
                c.state = "landed";
                c.gone_at = t + AFTERGLOW_MS;
            }
        }
        std::int64_t damage
            = power(u, a.damage + a.damage_per_rank * (u.rank[static_cast<std::size_t>(u.casting)] - 1));
        switch (a.form) {
        case Form::Bolt: {
            auto reach = static_cast<double>(a.reach);
            // Starts from where the hero stands now, in the direction fixed at the cast. Sling
            // over its full 9000 at 18000 flies for 500 ms.
            Vec to = clamp({ u.at.x + u.cast_dir.x * reach, u.at.y + u.cast_dir.y * reach });
            double far = length(to.x - u.at.x, to.y - u.at.y);
            flights.push_back({ next_flight++, &a, u.id, u.team, u.at, u.at, to, t,
                t + std::max<std::int64_t>(TICK_MS, whole(far * 1000.0 / static_cast<double>(a.speed))) });
            break;
        }
        case Form::Burst: {
            Spent s { u.id, &a, t, {} };
            for (auto& other : units) {
                double d = length(other.at.x - u.cast_point.x, other.at.y - u.cast_point.y);
                // The circle stays where the cast fixed it, so foes can walk out during the
                // wind-up. Their own radius is added, which means touching the edge is enough.
                if (other.alive && other.team != u.team && d <= static_cast<double>(a.size + other.radius)) {
                    s.struck.push_back(other.id);
                    hurt(other, damage, u);
                    // Comes after hurt, and stun ignores a unit the damage has just felled.
                    stun(other, u, a.stun_ms, a.id);
                }
            }
            spent.push_back(std::move(s));
            break;
        }
        case Form::Strike: {
            Spent s { u.id, &a, t, {} };
            Unit* target = unit(u.cast_target);
            // Half as much reach again is allowed as at the cast, so a small step back does not
            // save the target: Jab's 3200 becomes 4800. A miss is still recorded in spent, with
            // nobody struck.
            if (target && target->alive
                && length(target->at.x - u.at.x, target->at.y - u.at.y)
                    <= static_cast<double>(a.reach + u.radius + target->radius) * 1.5) {
                s.struck.push_back(target->id);
                hurt(*target, damage, u);
                stun(*target, u, a.stun_ms, a.id);
            }
            spent.push_back(std::move(s));
            break;
        }
        case Form::Dash:
        case Form::Channel:
        case Form::Choice:
            break;
        }
        u.casting = -1;
    }

    void pulse(Unit& u)
    {
        // The end is tested before the pulse, so the one due at 3000 ms does not fall. A channel
        // held to the end pulses at 250 to 2750 ms, 11 times; Beam at rank 1 deals 60 * 11 = 660
        // to a foe that stays in it.
        if (t >= u.channel_until) {
            end_channel(u);
            return;
        }
        if (t < u.next_pulse)
            return;
        u.next_pulse += PULSE_MS;
        Ability const& a = u.ability(u.channel);
        std::int64_t damage
            = power(u, a.damage + a.damage_per_rank * (u.rank[static_cast<std::size_t>(u.channel)] - 1));
        auto reach = static_cast<double>(a.reach);
        // The beam starts at the hero and keeps the direction set at the cast. size is its whole
        // width, so half of it counts to each side.
        Vec end { u.at.x + u.channel_dir.x * reach, u.at.y + u.channel_dir.y * reach };
        Spent s { u.id, &a, t, {} };
        for (auto& other : units) {
            if (other.alive && other.team != u.team
                && to_segment(other.at, u.at, end) <= static_cast<double>(a.size / 2 + other.radius)) {
                s.struck.push_back(other.id);
                hurt(other, damage, u);
            }
        }
        spent.push_back(std::move(s));
    }

    void dash(Unit& u)
    {
        double span = static_cast<double>(std::max<std::int64_t>(1, u.dash_arrive - u.dash_start));
        // The position follows from the start and the time, not from the last tick. On the tick of
        // the cast the share is 0, and min holds the last one at 1 when the arrival lies between
        // two ticks.
        double share = std::min(1.0, static_cast<double>(t - u.dash_start) / span);
        u.at = { u.dash_from.x + (u.dash_to.x - u.dash_from.x) * share,
            u.dash_from.y + (u.dash_to.y - u.dash_from.y) * share };
        u.walking = false;
        if (t < u.dash_arrive)
            return;
        Ability const& a = u.ability(u.dash);
        std::int64_t damage = power(u, a.damage + a.damage_per_rank * (u.rank[static_cast<std::size_t>(u.dash)] - 1));
        Spent s { u.id, &a, t, {} };
        for (auto& other : units) {
            if (other.alive && other.team != u.team
                && length(other.at.x - u.at.x, other.at.y - u.at.y) <= static_cast<double>(a.size + other.radius)) {
                s.struck.push_back(other.id);
                hurt(other, damage, u);
                stun(other, u, a.stun_ms, a.id);
            }
        }
        spent.push_back(std::move(s));
        // The dash's cast ends with it, as a cast that lands does, and leaves the frames after its afterglow.
        for (auto& c : casts) {
            if (c.unit == u.id && c.ability == &a && c.gone_at < 0) {
                c.state = "landed";
                c.gone_at = t + AFTERGLOW_MS;
            }
        }
        u.dash = -1;
        u.legs_from = u.at;
    }

    void fly()
    {
        for (auto& f : flights) {
            double span = static_cast<double>(std::max<std::int64_t>(1, f.arrive - f.start));
            double share = std::min(1.0, static_cast<double>(t - f.start) / span);
            // The path since the last tick is tested as a segment, not just the new position.
            // Otherwise a bolt at 18000, which covers 900 in 50 ms, could slip past a foe that it
            // only grazes.
            Vec before = f.at;
            f.at = { f.from.x + (f.to.x - f.from.x) * share, f.from.y + (f.to.y - f.from.y) * share };
            Unit* hit = nullptr;
            double best = 0;
            for (auto& other : units) {
                if (!other.alive || other.team == f.team)
                    continue;
                if (to_segment(other.at, before, f.at) <= static_cast<double>(f.ability->size / 2 + other.radius)) {
                    double along = length(other.at.x - before.x, other.at.y - before.y);
                    // Of several foes on this stretch, the one nearest to its beginning is hit, so
                    // the order of units decides only a tie.
                    if (!hit || along < best) {
                        hit = &other;
                        best = along;
                    }
                }
            }
            if (hit || share >= 1.0) {
                Landing l { f.id, f.ability, f.source, f.at, f.from, f.start, t, {} };
                if (hit) {
                    l.at = hit->at;
                    l.hits.push_back({ hit->id, t });
                    if (Unit* source = unit(f.source)) {
                        Ability const& a = *f.ability;
                        std::int64_t rank = 1;
                        // The flight does not carry a rank, so the slot is found again through the
                        // ability's address in the hero's table. The rank that counts is the one
                        // at the hit, and it is taken as at least 1.
                        for (std::size_t s = 0; s < 4 && source->is_hero(); ++s) {
                            if (&source->hero->abilities[s] == &a)
                                rank = std::max<std::int64_t>(1, source->rank[s]);
                        }
                        hurt(*hit, power(*source, a.damage + a.damage_per_rank * (rank - 1)), *source);
                    }
                }
                landings.push_back(std::move(l));
                // Marked here and erased after the loop, since erasing now would upset the
                // iteration. A real arrival time is not negative.
                f.arrive = -1; // done
            }
        }
        std::erase_if(flights, [](Flight const& f) { return f.arrive < 0; });
    }

    // Drops what has been shown for its afterglow. At 50 ms a tick, a cast that ended at 1000 is
    // in the frames through 1250 and gone at 1300. A cast whose gone_at is -1 stays until
    // something ends it.
    void prune()
    {
        std::erase_if(casts, [&](CastRecord const& c) { return c.gone_at >= 0 && c.gone_at <= t; });
        std::erase_if(landings, [&](Landing const& l) { return l.landed + AFTERGLOW_MS <= t; });
        std::erase_if(spent, [&](Spent const& s) { return s.at + AFTERGLOW_MS <= t; });
        std::erase_if(strikes, [&](Strike const& s) { return s.at + AFTERGLOW_MS <= t; });
    }

    void finish_by_time()
    {
        auto share = [&](int team) {
            Unit const& n = nexus(team);
            return static_cast<double>(n.health) / static_cast<double>(std::max<std::int64_t>(1, n.max_health));
        };
        // Takes a pointer to a member, so one loop can sum kills or damage. The nexus are in the
        // list too, but their counts stay 0.
        auto sum = [&](int team, std::int64_t Unit::*field) {
            std::int64_t total = 0;
            for (auto const& u : units)
                total += u.team == team ? u.*field : 0;
            return total;
        };
        // The nexus standing better wins; then the kills; then the damage dealt.
        int won = 0;
        if (share(1) != share(2))
            won = share(1) > share(2) ? 1 : 2;
        else if (sum(1, &Unit::kills) != sum(2, &Unit::kills))
            won = sum(1, &Unit::kills) > sum(2, &Unit::kills) ? 1 : 2;
        else if (sum(1, &Unit::dealt) != sum(2, &Unit::dealt))
            won = sum(1, &Unit::dealt) > sum(2, &Unit::dealt) ? 1 : 2;
        // won is 0 when all three comparisons are equal, and the match then ends without a winner.
        finish(won, "time");
    }

    // ---- Frames

    Array score() const
    {
        std::int64_t k1 = 0;
        std::int64_t k2 = 0;
        for (auto const& u : units)
            (u.team == 1 ? k1 : k2) += u.kills;
        return Array { k1, k2 };
    }

    // Used for heroes and nexus alike, so fields that need a hero get 0 or a fixed word for a
    // nexus. facing goes out as a unit vector times 1000, because pair writes whole numbers: (0.6,
    // -0.8) becomes [600, -800].
    Dict unit_record(Unit const& u) const
    {
        Dict d {
            { "id", u.id },
            { "team", u.team },
            { "owner", u.seat },
            { "character", u.is_hero() ? u.hero->id : std::string_view("nexus") },
            { "name", u.name },
            { "x", whole(u.at.x) },
            { "y", whole(u.at.y) },
            { "radius", u.radius },
            { "health", u.health },
            { "max_health", u.max_health },
            { "alive", u.alive },
            { "walking", u.walking },
            { "returns_in", u.alive ? 0 : std::max<std::int64_t>(0, u.returns_at - t) },
            { "hunar", whole(u.hunar) },
            { "hunar_max", u.is_hero() ? HUNAR_MAX : 0 },
            { "attack_range", u.is_hero() ? u.hero->attack_range : 0 },
            { "speed", u.is_hero() ? u.hero->speed : 0 },
            { "level", u.level },
            { "skin", u.skin },
            { "facing", pair(u.facing.x * 1000.0, u.facing.y * 1000.0) },
        };
        if (u.swinging) {
            d.set("swing",
                Dict { { "start", u.swing_start }, { "blow", u.swing_blow }, { "end", u.swing_end },
                    { "lands", u.swing_blow }, { "target", u.swing_target } });
        }
        Dict doing;
        // A channel goes before a cast and a cast before a swing, and a is nullptr only for a
        // swing. rooted follows from that, in step with act, which lets a swinging hero walk but
        // not a casting or channelling one.
        if (u.casting >= 0 || u.channel >= 0 || u.swinging) {
            bool channel = u.channel >= 0;
            Ability const* a = channel ? &u.ability(u.channel) : u.casting >= 0 ? &u.ability(u.casting) : nullptr;
            Dict hands {
                { "kind",
                    channel ? "channel"
                        : a ? "cast"
                            : "swing" },
                { "ability", a ? a->id : std::string_view() },
                { "began",
                    channel ? u.channel_began
                        : a ? u.cast_began
                            : u.swing_start },
                { "blow_at",
                    channel ? u.next_pulse
                        : a ? u.cast_lands
                            : u.swing_blow },
                { "ends_at",
                    channel ? u.channel_until
                        : a ? u.cast_lands
                            : u.swing_end },
                { "rooted", a != nullptr },
                { "held", channel },
            };
            doing.set("hands", std::move(hands));
        }
        Dict legs;
        if (u.dash >= 0) {
            legs = Dict { { "kind", "carried" }, { "from", pair(u.dash_from.x, u.dash_from.y) },
                { "to", pair(u.dash_to.x, u.dash_to.y) }, { "start", u.dash_start }, { "arrive", u.dash_arrive },
                { "leaps", true } };
        } else if (u.walking) {
            Vec to = u.move == Move::To ? u.goal : u.at;
            legs = Dict { { "kind", "walking" }, { "from", pair(u.legs_from.x, u.legs_from.y) },
                { "to", pair(to.x, to.y) }, { "start", u.legs_start }, { "pace", u.is_hero() ? u.hero->speed : 0 } };
        } else {
            legs = Dict { { "kind", u.stunned() || u.casting >= 0 || u.channel >= 0 ? "rooted" : "standing" } };
        }
        doing.set("legs", std::move(legs));
        d.set("doing", std::move(doing));
        return d;
    }

    Dict slot_record(Unit const& u, int slot) const
    {
        auto s = static_cast<std::size_t>(slot);
        Ability const& a = u.ability(slot);
        std::string_view state = "ready";
        bool recast = u.recast_left[s] > 0 && t < u.recast_until[s];
        // The first state that fits is shown: while one slot is channelled, that one is held and
        // the other learned ones are busy. The conditions resemble those of why_not, but death, a
        // stun and a lack of hunar do not show here.
        if (u.rank[s] < 1)
            state = "locked";
        else if (u.channel == slot)
            state = "held";
        else if (u.busy() || u.arc >= 0)
            state = "busy";
        else if (!recast && u.ready_at[s] > t)
            state = "cooling";
        return Dict {
            { "slot", SLOTS[s] },
            { "state", state },
            { "ability", a.id },
            { "name", a.name },
            { "aim", aim_of(a.form) },
            { "cost", a.cost },
            { "ready_at", u.ready_at[s] },
            { "cooldown", cooldown_of(u, a) },
            { "cooldown_now", std::max<std::int64_t>(0, u.ready_at[s] - t) },
            { "held", a.form == Form::Channel },
            { "recast_left", recast ? u.recast_left[s] : 0 },
            { "rank", u.rank[s] },
            { "max_rank", max_rank(SLOTS[s]) },
            { "rankable", rankable(u, slot) },
        };
    }

    Dict cast_record(CastRecord const& c) const
    {
        return Dict {
            { "unit", c.unit },
            { "ability", c.ability->id },
            { "began", c.began },
            { "lands", c.lands },
            { "state", c.state },
            { "target", c.target },
            { "dir", pair(c.dir.x * 1000.0, c.dir.y * 1000.0) },
            { "origin", pair(c.origin.x, c.origin.y) },
            { "point", pair(c.point.x, c.point.y) },
            { "reach", c.ability->reach },
            { "width", c.ability->size },
        };
    }

    Array hits(std::vector<std::pair<int, std::int64_t>> const& list) const
    {
        Array a;
        for (auto const& [id, at] : list)
            a.push_back(Dict { { "unit", id }, { "at", at } });
        return a;
    }

    std::string start_frame(int seat) const
    {
        Unit const& me = seat_unit(seat);
        Array roster;
        for (int s = 1; s <= seat_count; ++s) {
            Unit const& u = seat_unit(s);
            Array keys;
            for (int k : u.keys)
                keys.push_back(SLOTS[static_cast<std::size_t>(k)]);
            roster.push_back(Dict { { "seat", s }, { "team", u.team }, { "hero", u.hero->id }, { "name", u.name },
                { "bot", u.bot }, { "skin", u.skin }, { "keys", std::move(keys) } });
        }
        Array bases;
        for (int team = 1; team <= 2; ++team) {
            Unit const& n = nexus(team);
            double x = team == 1 ? -static_cast<double>(map->spawn_x) : static_cast<double>(map->spawn_x);
            bases.push_back(
                Dict { { "team", team }, { "spawn", pair(x, 0) }, { "nexus", n.id }, { "at", pair(n.at.x, n.at.y) } });
        }
        Dict d {
            { "type", "match_start" },
            { "match_id", options.match_id },
            { "map", map->id },
            { "mode", options.mode },
            { "practice", options.practice },
            { "storm", storm() },
            { "seat", seat },
            { "you", me.id },
            { "team", me.team },
            { "size", options.size },
            { "t", t },
            { "ends_at", map->length_ms },
            { "bounds",
                Dict { { "min_x", -map->half_width }, { "min_y", -map->half_height }, { "max_x", map->half_width },
                    { "max_y", map->half_height } } },
            { "bases", std::move(bases) },
            { "roster", std::move(roster) },
        };
        return write(d);
    }

    // Units, casts, flights and the tally are the same for every seat; slots, gold, hero,
    // practice, arc and the private events belong to the seat asked for. events are those of the
    // last step, so a frame taken once per step gives each of them once.
    std::string tick_frame(int seat) const
    {
        Unit const& me = seat_unit(seat);
        Array unit_list;
        Array fallen;
        Array statuses;
        for (auto const& u : units) {
            unit_list.push_back(unit_record(u));
            if (!u.alive && u.is_hero()) {
                fallen.push_back(
                    Dict { { "unit", u.id }, { "team", u.team }, { "x", whole(u.at.x) }, { "y", whole(u.at.y) },
                        { "radius", u.radius }, { "returns_in", std::max<std::int64_t>(0, u.returns_at - t) } });
            }
            for (auto const& s : u.statuses) {
                statuses.push_back(
                    Dict { { "unit", u.id }, { "kind", s.kind }, { "source", s.source }, { "magnitude", s.magnitude },
                        { "until", s.until }, { "ability", s.ability }, { "stacks", 1 }, { "since", s.since } });
            }
        }
        Array cast_list;
        Array areas;
        for (auto const& c : casts) {
            cast_list.push_back(cast_record(c));
            if (c.state == "winding" && c.ability->form == Form::Burst) {
                areas.push_back(
                    Dict { { "unit", c.unit }, { "ability", c.ability->id }, { "began", c.began }, { "lands", c.lands },
                        { "shapes",
                            Array { Dict { { "kind", "circle" },
                                { "points", Array { Dict { { "x", whole(c.point.x) }, { "y", whole(c.point.y) } } } },
                                { "radius", c.ability->size }, { "area_role", "area" } } } } });
            }
        }
        Array flight_list;
        for (auto const& f : flights) {
            flight_list.push_back(Dict { { "flight", f.id }, { "ability", f.ability->id }, { "source", f.source },
                { "x", whole(f.at.x) }, { "y", whole(f.at.y) }, { "from_x", whole(f.from.x) },
                { "from_y", whole(f.from.y) }, { "to_x", whole(f.to.x) }, { "to_y", whole(f.to.y) },
                { "start", f.start }, { "arrive", f.arrive }, { "width", f.ability->size } });
        }
        Array landing_list;
        for (auto const& l : landings) {
            landing_list.push_back(Dict { { "flight", l.flight }, { "ability", l.ability->id }, { "source", l.source },
                { "x", whole(l.at.x) }, { "y", whole(l.at.y) }, { "from_x", whole(l.from.x) },
                { "from_y", whole(l.from.y) }, { "width", l.ability->size }, { "start", l.start }, { "at", l.landed },
                { "hits", hits(l.hits) } });
        }
        Array spent_list;
        for (auto const& s : spent) {
            Array struck;
            for (int id : s.struck)
                struck.push_back(id);
            spent_list.push_back(Dict {
                { "unit", s.unit }, { "ability", s.ability->id }, { "at", s.at }, { "struck", std::move(struck) } });
        }
        Array strike_list;
        for (auto const& s : strikes)
            strike_list.push_back(Dict { { "unit", s.unit }, { "at", s.at } });
        Array slots;
        for (int s = 0; s < 4; ++s)
            slots.push_back(slot_record(me, s));
        Array tally;
        for (int s = 1; s <= seat_count; ++s) {
            Unit const& u = seat_unit(s);
            tally.push_back(
                Dict { { "seat", s }, { "k", u.kills }, { "d", u.deaths }, { "a", u.assists }, { "gold", u.gold } });
        }
        Array said;
        for (auto const& e : events) {
            if (e.seat == 0 || e.seat == seat)
                said.push_back(e.fact);
        }
        Dict d {
            { "type", "tick" },
            { "t", t },
            { "ack", me.acked },
            { "units", std::move(unit_list) },
            { "fallen", std::move(fallen) },
            { "casts", std::move(cast_list) },
            { "wind_up_areas", std::move(areas) },
            { "flights", std::move(flight_list) },
            { "landings", std::move(landing_list) },
            { "spent", std::move(spent_list) },
            { "strikes", std::move(strike_list) },
            { "statuses", std::move(statuses) },
            { "slots", std::move(slots) },
            { "hero",
                Dict { { "level", me.level }, { "xp", me.xp }, { "xp_next", xp_to_next(me.level) },
                    { "points", me.points } } },
            { "gold", me.gold },
            { "score", score() },
            { "tally", std::move(tally) },
        };
        if (options.practice) {
            Practice const& p = me.practice;
            d.set("practice",
                Dict { { "cooldowns_off", p.cooldowns_off }, { "undying", p.undying }, { "lethal", p.lethal },
                    { "free_hunar", p.free_hunar }, { "shop_anywhere", false }, { "bots_still", p.bots_still },
                    { "freeze_time", p.freeze_time }, { "fog_off", p.fog_off } });
        }
        if (me.arc >= 0) {
            Array choices;
            for (auto choice : CHOICES)
                choices.push_back(Dict { { "choice", choice }, { "name", choice }, { "aimed", false } });
            d.set("arc",
                Dict { { "slot", SLOTS[static_cast<std::size_t>(me.arc)] }, { "until", me.arc_until },
                    { "choices", std::move(choices) } });
        }
        d.set("events", std::move(said));
        return write(d);
    }

    std::string end_frame() const
    {
        Array rows;
        for (int s = 1; s <= seat_count; ++s) {
            Unit const& u = seat_unit(s);
            rows.push_back(Dict { { "seat", s }, { "team", u.team }, { "hero", u.hero->id }, { "name", u.name },
                { "bot", u.bot }, { "skin", u.skin }, { "k", u.kills }, { "d", u.deaths }, { "a", u.assists },
                { "dmg", u.dealt }, { "gold", u.gold } });
        }
        Dict d {
            { "type", "game_over" },
            { "t", t },
            { "winner", winner },
            { "by", ended_by },
            { "score", score() },
            { "length_ms", t },
            { "rows", std::move(rows) },
        };
        return write(d);
    }
};

namespace {

engine::Result<Options> bad(std::string detail)
{
    return engine::Result<Options>::failure("bad_options", "options: " + std::move(detail));
}

// A text, or empty for null and a missing key; nullopt for any other kind.
std::optional<std::string> text_or_null(Dict const& d, std::string_view key)
{
    Value const& v = d.get(key);
    if (v.is_null())
        return std::string();
    if (auto const* s = v.if_string())
        return *s;
    return std::nullopt;
}

}

// Checks shape and kinds only; whether heroes, maps and modes exist is for Match::open to find
// out. The first mistake found ends the reading.
engine::Result<Options> parse_options(std::string_view text)
{
    auto parsed = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!parsed.ok())
        return engine::Result<Options>::failure("bad_json", "options: " + parsed.detail());
    Dict const& d = parsed.value();
    Options o;
    if (auto seed = d.get("seed").whole())
        o.seed = static_cast<std::uint64_t>(*seed);
    else if (!d.get("seed").is_null())
        return bad("seed is no whole number");
    if (auto id = d.get("match_id").whole())
        o.match_id = *id;
    for (std::string_view key : { "name", "hero", "skin", "map", "mode", "tent" }) {
        auto value = text_or_null(d, key);
        if (!value)
            return bad(fmt::format("{} is no text", key));
        // An empty name, map or mode keeps the default, while an empty hero or skin is stored as
        // it is: open reads an empty hero as the sparring one and an empty skin as the stock look.
        if (key == "name" && !value->empty())
            o.name = *value;
        else if (key == "hero")
            o.hero = *value;
        else if (key == "skin")
            o.skin = *value;
        else if (key == "map" && !value->empty())
            o.map = *value;
        else if (key == "mode" && !value->empty())
            o.mode = *value;
    }
    o.practice = d.get("practice").bool_or();
    o.still_bots = d.get("still_bots").bool_or();
    if (Value const& size = d.get("size"); !size.is_null()) {
        auto n = size.whole();
        if (!n || *n < 1 || *n > MOST_A_SIDE)
            return bad(fmt::format("size is no whole number from 1 to {}", MOST_A_SIDE));
        o.size = static_cast<int>(*n);
    }
    if (Value const& bots = d.get("bots"); !bots.is_null()) {
        Array const* list = bots.if_array();
        if (!list)
            return bad("bots is no list");
        for (std::size_t i = 0; i < list->size(); ++i) {
            Dict const* bot = (*list)[i].if_dict();
            std::string_view side = bot ? bot->get("side").string_or("theirs") : "";
            if (!bot || !bot->get("hero").is_string() || (side != "theirs" && side != "mine"))
                return bad(fmt::format("bots[{}] is no {{\"hero\", \"side\"}} with side \"mine\" or \"theirs\"", i));
            o.bots.push_back({ std::string(bot->get("hero").string_or()), side == "mine" });
        }
    }
    if (Value const& storm = d.get("storm"); !storm.is_null()) {
        Dict const* s = storm.if_dict();
        Array const* heroes = s ? s->get("heroes").if_array() : nullptr;
        Array const* keys = s ? s->get("keys").if_array() : nullptr;
        if (!heroes || !keys)
            return bad("storm is no {\"heroes\", \"keys\"} of two lists");
        for (auto const& h : *heroes) {
            if (!h.is_string())
                return bad("storm.heroes holds something other than texts");
            o.storm_heroes.emplace_back(h.string_or());
        }
        for (auto const& k : *keys) {
            if (slot_index(k.string_or()) < 0)
                return bad("storm.keys holds something other than q, w, e and r");
            o.storm_keys.emplace_back(k.string_or());
        }
    }
    return o;
}

// Builds the state in full before a Match exists, so a failure leaves nothing but a reason. It
// seats either a storm or the person with bots, and moves options into the state only when they
// are no longer needed.
engine::Result<std::unique_ptr<Match>> Match::open(Options options, std::vector<std::string> const& owned)
{
    using R = engine::Result<std::unique_ptr<Match>>;
    auto state = std::make_unique<State>();
    state->map = house::map(options.map);
    if (!state->map)
        return R::failure("bad_options", fmt::format("no map '{}'", options.map));
    if (options.mode != MODE)
        return R::failure("bad_options", fmt::format("no mode '{}' here", options.mode));
    state->random.state = options.seed;

    if (!options.storm_heroes.empty()) {
        auto count = options.storm_heroes.size();
        // An even count keeps the sides equal, because seats alternate: 1, 3 and 5 go to team 1
        // and 2, 4 and 6 to team 2.
        if (count < 2 || count > 2 * MOST_A_SIDE || count % 2 != 0)
            return R::failure(
                "bad_options", fmt::format("a storm seats an even number of heroes from 2 to 10, not {}", count));
        if (options.storm_keys.empty())
            return R::failure("bad_options", "a storm needs at least one key");
        for (std::size_t i = 0; i < count; ++i) {
            Hero const* h = hero(options.storm_heroes[i]);
            if (!h)
                return R::failure("bad_options", fmt::format("no hero '{}'", options.storm_heroes[i]));
            bool person = i == 0;
            state->seat_hero(static_cast<int>(i + 1), i % 2 == 0 ? 1 : 2, *h,
                person ? options.name : fmt::format("Storm {}", h->name), !person);
            Unit& u = state->units.back();
            u.plays_itself = true;
            for (auto const& k : options.storm_keys) {
                int slot = slot_index(k);
                if (std::ranges::find(u.keys, slot) == u.keys.end())
                    u.keys.push_back(slot);
            }
            state->max_out(u);
            for (int s = 0; s < 4; ++s) {
                // Raises ranks directly and not through rank_up, which would say an event for each
                // one. The 18 points of the highest level are just enough for 5 + 5 + 5 + 3 ranks.
                while (state->rankable(u, s)) {
                    u.points -= 1;
                    u.rank[static_cast<std::size_t>(s)] += 1;
                }
            }
        }
    } else {
        Hero const* mine = hero(options.hero.empty() ? SPARRING : std::string_view(options.hero));
        if (!mine)
            return R::failure("bad_options", fmt::format("no hero '{}'", options.hero));
        if (options.bots.empty())
            options.bots.push_back({ std::string(SPARRING), false });
        int per_side[3] = { 0, 1, 0 };
        for (auto const& b : options.bots) {
            if (!hero(b.hero))
                return R::failure("bad_options", fmt::format("no hero '{}'", b.hero));
            per_side[b.mine ? 1 : 2] += 1;
        }
        // Sides are filled up to size with sparring bots but not cut down to it. With size 3 and
        // one foe bot, the counts 1 and 1 need two more on each side.
        for (int team : { 1, 2 }) {
            while (per_side[team] < options.size) {
                options.bots.push_back({ std::string(SPARRING), team == 1 });
                per_side[team] += 1;
            }
        }
        if (per_side[1] > MOST_A_SIDE || per_side[2] > MOST_A_SIDE)
            return R::failure("bad_options", fmt::format("at most {} seats a side", MOST_A_SIDE));
        state->seat_hero(PLAYER_SEAT, 1, *mine, options.name, false);
        if (!options.skin.empty()) {
            auto skin = std::ranges::find(mine->skins, options.skin, &Skin::id);
            bool owned_skin = std::ranges::find(owned, options.skin) != owned.end();
            // A skin has to belong to the chosen hero and be stock or owned. Otherwise the match
            // still opens with the stock look set by seat_hero, and the person hears the reason in
            // the first tick.
            if (skin != mine->skins.end() && (skin->stock || owned_skin)) {
                state->units.back().skin = options.skin;
            } else {
                state->pending_events.push_back({ PLAYER_SEAT,
                    Dict { { "kind", "refused" }, { "what", "skin" },
                        { "code", skin == mine->skins.end() ? "unknown" : "not_owned" } } });
            }
        }
        int seat = PLAYER_SEAT;
        for (auto const& b : options.bots) {
            Hero const& h = *hero(b.hero);
            state->seat_hero(++seat, b.mine ? 1 : 2, h, fmt::format("Bot {}", h.name), true);
        }
    }
    // Counted before place_seats appends the two nexus, so it stays the number of heroes and
    // nexus() finds them right after it.
    state->seat_count = static_cast<int>(state->units.size());
    state->options = std::move(options);
    state->place_seats();
    return std::unique_ptr<Match>(new Match(std::move(state)));
}

Match::Match(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defined here, where State is a complete type, because unique_ptr needs that to delete it.
Match::~Match() = default;

// Only queues; the effect comes with the next step, in order of arrival within the seat. A seat
// that does not exist is ignored without an answer. For text that cannot be read or is no command,
// the rejection goes out with an empty request id.
void Match::command(int seat, std::string_view text)
{
    if (seat < 1 || seat > m_state->seat_count)
        return;
    auto parsed = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    Unit& u = m_state->seat_unit(seat);
    if (!parsed.ok() || parsed->get("type").string_or() != "command") {
        m_state->pending_events.push_back({ seat, Dict { { "kind", "command_rejected" }, { "request_id", "" } } });
        return;
    }
    u.inbox.push_back(std::move(parsed.value()));
}

void Match::step()
{
    m_state->step();
}
bool Match::ended() const
{
    return m_state->ended;
}
std::int64_t Match::now_ms() const
{
    return m_state->t;
}
int Match::seats() const
{
    return m_state->seat_count;
}
std::string const& Match::fault() const
{
    return m_state->fault;
}
std::string Match::start_frame(int seat) const
{
    // A seat out of range is drawn to the nearest real one, so 0 gives the frame of seat 1.
    return m_state->start_frame(std::clamp(seat, 1, seats()));
}
std::string Match::tick_frame(int seat) const
{
    return m_state->tick_frame(std::clamp(seat, 1, seats()));
}
std::string Match::end_frame() const
{
    return m_state->ended ? m_state->end_frame() : std::string();
}

}
