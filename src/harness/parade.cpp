/*
 * Drives a step machine once a frame: process() measures the real time since the frame before, and
 * act() hands frame and gap to the code of the current step. go() makes the step changes and
 * stamps their start, which the time limits count from. A hero passes Walk, Load, Setup and
 * Approach, then alternates Quiet and Cast until its rounds are done, and Leave brings on the next
 * hero. The quiet window and the effect floor gathered before a press are kept through the cast,
 * because the printed line and the end of the cast depend on them. m_press_us is shared by
 * ranking, move orders and casts, so each step must set or clear it for the next.
 */
#include "src/harness/parade.h"

#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"
#include "src/core/core.h"
#include "src/harness/parade_words.h"
#include "src/harness/walk.h"
#include "views/contract/arc_choice.h"
#include "views/contract/choice_arc.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"
#include "views/contract/map_data.h"
#include "views/contract/map_ref.h"
#include "views/contract/pick_choice.h"
#include "views/contract/practice_view.h"
#include "views/contract/slot_state.h"
#include "views/contract/team_base.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tavik::harness {

namespace {

using contract::FlowInput;
using contract::Frame;
using contract::Screen;
using native::Point;

// The limits are in milliseconds and the clock in microseconds, so each comparison scales the
// limit by this.
constexpr std::int64_t US_A_MS = 1000;

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point place(contract::Unit const& unit)
{
    return { static_cast<double>(unit.x()), static_cast<double>(unit.y()) };
}

// The point `length` from `from` toward `to`.
Point toward(Point from, Point to, double length)
{
    // Divides by the distance, so callers must rule out coincident points first; spot_of() and
    // aim_of() do so with their 1 mm checks.
    double const d = distance(from, to);
    return { from.x + (to.x - from.x) / d * length, from.y + (to.y - from.y) / d * length };
}

std::string capitals(std::string_view key)
{
    std::string upper(key);
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return upper;
}

std::string place_text(contract::Unit const* unit)
{
    return unit ? fmt::format("({},{})", unit->x(), unit->y()) : std::string("-");
}

}

std::string_view Parade::step_name(Step step)
{
    switch (step) {
    case Step::Walk:
        return "WALK";
    case Step::Load:
        return "LOAD";
    case Step::Setup:
        return "SETUP";
    case Step::Approach:
        return "APPROACH";
    case Step::Quiet:
        return "QUIET";
    case Step::Cast:
        return "CAST";
    case Step::Leave:
        return "LEAVE";
    case Step::Done:
        return "DONE";
    }
    return "";
}

Parade::Parade()
    : Node(std::string(NAME))
{
    // The tree is looked up at each call, not here, because the node is not yet in a tree while it
    // is being constructed.
    clock = [this] {
        engine::Clock const& used = tree() ? tree()->clock() : engine::default_clock();
        return used.now_us();
    };
    quit = [this](int code) {
        if (tree())
            tree()->quit(code);
    };
    say = [](std::string const& line) { ParadeWords::say(line); };
    flow = [this](engine::Dict const& input) {
        if (core::Core* the = the_core())
            (void)the->flow(input);
    };
}

Parade::~Parade() = default;

// ---- Statics

std::vector<engine::Dict> Parade::inputs_for(Frame const& frame, std::string_view hero, bool match_made)
{
    return practice_inputs(frame, NAME_GIVEN, hero, match_made);
}

Point Parade::spot_of(Point unit, Point target)
{
    if (distance(unit, target) <= 1.0)
        return unit;
    // Measured from the target, so a unit that stands too close is sent back out: with the target
    // at (0,0), units at (10000,0) and at (1000,0) both get (2500,0).
    return toward(target, unit, STANDOFF_MM);
}

Point Parade::aim_of(Point unit, std::optional<Point> foe, Point spawn)
{
    if (foe)
        return *foe;
    if (distance(unit, spawn) <= 1.0)
        return { unit.x + STANDOFF_MM, unit.y };
    return toward(unit, spawn, STANDOFF_MM);
}

// The order matters: "wait" comes last, so an unlearned targeted ability is skipped at once
// instead of holding up the quiet step for a foe.
std::string_view Parade::not_ready(contract::SlotState const* slot, bool foe)
{
    if (!slot || slot->ability().empty())
        return "no_ability";
    if (slot->rank() < 1)
        return "not_learned";
    if (slot->aim() == "target" && !foe)
        return "wait";
    return "";
}

std::string Parade::arc_pick(engine::Dict const& arc, std::string_view slot)
{
    contract::ChoiceArc const view(arc);
    if (arc.empty() || view.slot() != slot || view.choices().empty())
        return {};
    auto const& choices = view.choices();
    std::size_t chosen = 0;
    // Runs to the end without a break, so a later aimed choice replaces an earlier one. With three
    // choices and only the second aimed, chosen is 1 and the pick "i2"; with none aimed it stays 0
    // and gives "i1".
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].aimed())
            chosen = i;
    }
    return fmt::format("i{}", chosen + 1);
}

// ---- The node

core::Core* Parade::the_core() const
{
    // A core that was set wins over the lookup. Outside a tree the result is null, so callers test
    // it each time.
    if (core)
        return core;
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

std::int64_t Parade::now_us() const
{
    return clock ? clock() : 0;
}

void Parade::go(Step step)
{
    m_step = step;
    m_step_us = now_us();
    // Counts entries, not changes: a skipped key goes from Quiet to Quiet, and the trace still has
    // to speak of the new entry.
    ++m_entered;
}

void Parade::give(engine::Dict const& input)
{
    if (flow)
        flow(input);
}

// Valid only while m_hero is inside the list; it is -1 before the first next_hero() and equals the
// list's size once the parade is done.
std::string const& Parade::hero() const
{
    return m_heroes[static_cast<std::size_t>(m_hero)];
}

int Parade::live() const
{
    return live_effects(match_of ? match_of() : nullptr);
}

bool Parade::loading_up() const
{
    return match_loading(match_of ? match_of() : nullptr);
}

void Parade::ready()
{
    auto const& words = ParadeWords::launch();
    m_rounds = ParadeWords::number(words, ParadeWords::ROUNDS, ParadeWords::DEFAULT_ROUNDS);
    m_gap_ms = ParadeWords::number(words, ParadeWords::GAP_MS, ParadeWords::DEFAULT_GAP_MS);
    m_trace = LaunchWords::holds(words, ParadeWords::TRACE);
    std::vector<std::string> offered;
    if (core::Core* the = the_core()) {
        for (contract::PickChoice const& pick : contract::PickChoice::list(the->picks()))
            offered.emplace_back(pick.id());
    }
    // Kept for the whole run: it filters the heroes asked for here, and foe_of() later uses it to
    // tell heroes from other units.
    m_roster = { offered.begin(), offered.end() };
    std::vector<std::string> asked = ParadeWords::heroes(words);
    // No heroes named means all that are offered, in the order of the picks.
    if (asked.empty())
        asked = offered;
    for (std::string const& id : asked) {
        if (m_roster.contains(id))
            m_heroes.push_back(id);
        else
            say(fmt::format("parade: skip hero={} why=not_offered", id));
    }
    say(fmt::format("parade: {} heroes, {} rounds, gap {} ms, seed {}", m_heroes.size(), m_rounds, m_gap_ms,
        ParadeWords::SEED));
    // Moves m_hero from -1 to the first hero, or straight to Done when the list is empty.
    next_hero();
}

void Parade::next_hero()
{
    ++m_hero;
    m_answered.clear();
    m_round = 1;
    m_key = 0;
    m_settle = 0;
    // far_spawn() keys its cache by hero id alone, so a hero listed twice would keep the spawn of
    // its first match without this reset.
    m_spawn.reset();
    if (static_cast<std::size_t>(m_hero) >= m_heroes.size()) {
        // A parade that measured nothing would end with only its skip lines; say so plainly.
        if (!m_heroes.empty() && m_lines == 0)
            say(fmt::format("parade: no cast was measured for any of the {} heroes; see the skip lines", m_heroes.size()));
        say("parade: done");
        go(Step::Done);
        return;
    }
    go(Step::Walk);
}

// Moves to the next key, and to the next round after the last one. With 3 rounds and 4 keys a hero
// gets 12 turns, casts and skips together; the step past the twelfth makes m_round 4 and leaves
// the match.
void Parade::next_key()
{
    ++m_key;
    if (m_key >= KEYS.size()) {
        m_key = 0;
        ++m_round;
    }
    if (m_round > m_rounds) {
        go(Step::Leave);
        give(FlowInput::back_to_lobby());
        return;
    }
    begin_quiet();
}

void Parade::process(double)
{
    std::int64_t const now = now_us();
    // Taken from the clock, not from the delta passed in: 16700 us between two calls gives 16.7
    // ms. The first call has no predecessor and yields 0, which quiet() does not count.
    double const gap = m_last_us ? static_cast<double>(now - *m_last_us) / US_A_MS : 0.0;
    // Stored before the empty-frame return, so the first gap after a run of empty frames covers
    // one frame and not the whole run.
    m_last_us = now;
    engine::Dict const shown = frame_of ? frame_of() : engine::Dict {};
    if (shown.empty())
        return;
    Frame const frame(shown);
    if (m_trace)
        trace_step(frame);
    act(frame, gap);
}

void Parade::trace_step(Frame const& frame)
{
    // One line for each entry. It runs before act(), so the line shows the first frame handled in
    // the new step.
    if (m_traced == m_entered)
        return;
    m_traced = m_entered;
    contract::Unit const* me = me_of(frame);
    contract::Unit const* foe = me ? foe_of(frame, *me) : nullptr;
    say(fmt::format("parade: trace step={} t={} ended={} me={} foe={} live={}", step_name(m_step), frame.t(),
        frame.ended() ? "true" : "false", place_text(me), place_text(foe), live()));
}

void Parade::act(Frame const& frame, double gap)
{
    switch (m_step) {
    case Step::Walk:
        if (frame.screen() == Screen::MATCH) {
            go(Step::Load);
            return;
        }
        // A hero whose match does not come up within two minutes is given up, so one failure
        // cannot stall the rest. Round 0 and key "-" mark a skip that belongs to no cast.
        if (since_us(m_step_us) > MATCH_MS * US_A_MS) {
            say(ParadeWords::skipped(0, hero(), "-", "no_match"));
            next_hero();
            return;
        }
        (void)walk(
            frame, m_answered,
            [this](Frame const& f) { return inputs_for(f, hero(), match_of && match_of() != nullptr); },
            [this](engine::Dict const& input) { give(input); });
        return;
    case Step::Load:
        // Counts frames in a row without loading; a single loading frame starts the 90 over.
        m_settle = loading_up() ? 0 : m_settle + 1;
        if (m_settle >= SETTLE_FRAMES) {
            give(FlowInput::use_tool(MAX_LEVEL, "", ""));
            give(FlowInput::use_tool(COOLDOWNS_OFF, ON, ""));
            give(FlowInput::use_tool(UNDYING, ON, ""));
            go(Step::Setup);
            // Makes setup() wait RANK_MS before its first rank press, as it does between later
            // ones.
            m_press_us = now_us();
        }
        return;
    case Step::Setup:
        setup(frame);
        return;
    case Step::Approach:
        approach(frame);
        return;
    case Step::Quiet:
        quiet(frame, gap);
        return;
    case Step::Cast:
        cast_watch(frame, gap);
        return;
    case Step::Leave:
        // Walk takes a match screen as its own match, so the next hero may start only after the
        // old match has left the screen.
        if (frame.screen() != Screen::MATCH)
            next_hero();
        return;
    case Step::Done:
        if (quit)
            quit(0);
        return;
    }
}

void Parade::setup(Frame const& frame)
{
    contract::PracticeView const* practice = frame.practice();
    // The reported cooldowns_off stands for all three tools having arrived. After SETUP_MS the
    // setup goes on without it.
    if ((!practice || !practice->cooldowns_off()) && since_us(m_step_us) <= SETUP_MS * US_A_MS)
        return;
    // One rank press at most every 150 ms, which gives the frame time to show the last one before
    // the slots are read again.
    if (m_press_us && since_us(*m_press_us) < RANK_MS * US_A_MS)
        return;
    m_press_us = now_us();
    if (since_us(m_step_us) <= WALK_MS * US_A_MS) {
        // R comes first here, unlike the cast order: when both R and Q can be ranked, R gets the
        // point. Each pass ranks one slot and returns; the step ends when none is rankable or
        // after 30 seconds.
        for (std::string_view slot : { "r", "q", "w", "e" }) {
            for (contract::SlotState const& state : frame.slots()) {
                if (state.slot() == slot && state.rankable()) {
                    give(FlowInput::rank_up(slot));
                    return;
                }
            }
        }
    }
    go(Step::Approach);
    // Cleared so that approach() orders a move at once and cannot count the hero as arrived before
    // that order.
    m_press_us.reset();
}

contract::Unit const* Parade::foe_of(Frame const& frame, contract::Unit const& me) const
{
    contract::Unit const* nearest = nullptr;
    double best = 0.0;
    for (contract::Unit const& unit : frame.units()) {
        if (unit.team() == me.team() || !unit.alive() || !m_roster.contains(unit.character()))
            continue;
        double const d = distance(place(unit), place(me));
        // The strict comparison keeps the first unit of the frame when two are equally near.
        if (!nearest || d < best) {
            nearest = &unit;
            best = d;
        }
    }
    return nearest;
}

// Finds the base spawn farthest from the hero and keeps it for the match. It must not be worked
// out anew while walking: with spawns at x=0 and x=10000, a hero at 1000 gets 10000, but past the
// middle the answer would flip to 0 and turn the hero round. Without a map or a usable base the
// hero's own place is kept.
Point Parade::far_spawn(Frame const& frame, contract::Unit const& me)
{
    if (m_spawn && m_spawn_hero == hero())
        return *m_spawn;
    Point found = place(me);
    contract::MapRef const* map = frame.map();
    core::Core* the = the_core();
    if (map && !map->id().empty() && the) {
        contract::MapData const data(the->map(std::string(map->id())));
        // Below any distance, so the first usable base is taken even when the hero stands on its
        // spawn.
        double best = -1.0;
        for (contract::TeamBase const& base : data.bases()) {
            auto const& spawn = base.spawn();
            if (spawn.size() < 2)
                continue;
            Point const at { static_cast<double>(spawn[0]), static_cast<double>(spawn[1]) };
            if (double const d = distance(at, place(me)); d > best) {
                best = d;
                found = at;
            }
        }
    }
    m_spawn = found;
    m_spawn_hero = hero();
    return found;
}

// Depends on where both units are now, so it moves with them. As it lies on the line between them,
// the hero's distance to it is the difference between the foe's distance and STANDOFF_MM.
Point Parade::spot(Frame const& frame, contract::Unit const& me)
{
    contract::Unit const* foe = foe_of(frame, me);
    Point const target = foe ? place(*foe) : far_spawn(frame, me);
    return spot_of(place(me), target);
}

Point Parade::aim(Frame const& frame, contract::Unit const* me)
{
    if (!me)
        return {};
    contract::Unit const* foe = foe_of(frame, *me);
    return aim_of(place(*me), foe ? std::optional<Point>(place(*foe)) : std::nullopt, far_spawn(frame, *me));
}

// Null when the frame has no slot for the current key, which not_ready() turns into "no_ability".
contract::SlotState const* Parade::slot_of(Frame const& frame) const
{
    for (contract::SlotState const& state : frame.slots()) {
        if (state.slot() == KEYS[m_key])
            return &state;
    }
    return nullptr;
}

void Parade::approach(Frame const& frame)
{
    contract::Unit const* me = me_of(frame);
    if (!me)
        return;
    Point const to = spot(frame, *me);
    double const away = distance(place(*me), to);
    // Close enough is within 400 mm, or within 1500 mm once the hero has stopped, as when
    // something blocks the last stretch.
    bool const near = away < ARRIVED_MM || (away < DRIFT_MM && !me->walking());
    // A foe is required, so without one the hero keeps walking toward the far spawn until the 30
    // second limit. An order must also have been given, or a hero that merely has not started
    // would pass for one that has stopped.
    bool const arrived = foe_of(frame, *me) && near && m_press_us.has_value();
    if (arrived || since_us(m_step_us) > WALK_MS * US_A_MS) {
        begin_quiet();
        return;
    }
    // Repeated every half second because the spot shifts with the foe.
    if (!m_press_us || since_us(*m_press_us) > ORDER_MS * US_A_MS) {
        if (core::Core* the = the_core())
            (void)the->press(std::string(contract::Press::ORDER), to, -1, now_ms());
        m_press_us = now_us();
    }
}

void Parade::begin_quiet()
{
    go(Step::Quiet);
    m_quiet.clear();
    m_quiet_sum = 0.0;
    // Effects already alive become the base level, so lasting ones do not keep a cast from
    // counting as over.
    m_floor = live();
}

void Parade::quiet(Frame const& frame, double gap)
{
    contract::Unit const* me = me_of(frame);
    if (!me)
        return;
    // With DRIFT_MM at 1500 this sends the hero back when the foe is farther than 4000 mm or
    // nearer than 1000: a foe at 4200 puts the spot 1700 away.
    if (distance(place(*me), spot(frame, *me)) > DRIFT_MM) {
        go(Step::Approach);
        return;
    }
    // With a gap of 1500 ms this turns true 9500 ms after the step began; from then on neither
    // changing effects nor a missing foe holds up the cast.
    bool const waited = since_us(m_step_us) > (m_gap_ms + QUIET_EXTRA_MS) * US_A_MS;
    int const now_live = live();
    if (now_live != m_floor && !waited) {
        // The floor only sinks. From a floor of 3, a count of 5 empties the window and leaves 3,
        // so gaps gather again once the count is back; a count of 2 makes 2 the new floor.
        m_floor = std::min(m_floor, now_live);
        m_quiet.clear();
        m_quiet_sum = 0.0;
    } else if (gap > 0.0) {
        m_quiet.push_back(gap);
        m_quiet_sum += gap;
        // The window is the shortest run of latest frames that spans the gap, and it keeps QUIET_FRAMES gaps: a
        // gap shorter than that many frames would otherwise be trimmed below them on every frame, and the wait
        // would never end.
        auto const span = static_cast<double>(m_gap_ms);
        // With a 1500 ms span and 16 ms frames the window settles at 94 gaps, 1504 ms; dropping
        // one more would leave 1488.
        while (m_quiet.size() > QUIET_FRAMES && m_quiet_sum - m_quiet.front() >= span) {
            m_quiet_sum -= m_quiet.front();
            m_quiet.pop_front();
        }
    }
    if (m_quiet_sum < static_cast<double>(m_gap_ms) || m_quiet.size() < QUIET_FRAMES)
        return;
    contract::SlotState const* slot = slot_of(frame);
    std::string_view const why = not_ready(slot, foe_of(frame, *me) != nullptr);
    // A targeted ability waits here for a foe; once the wait is over it is pressed anyway, aimed
    // toward the far spawn.
    if (why == "wait" && !waited)
        return;
    if (!why.empty() && why != "wait") {
        say(ParadeWords::skipped(m_round, hero(), capitals(KEYS[m_key]), why));
        next_key();
        return;
    }
    // The slot cannot be null here, since a missing one was skipped above as "no_ability".
    press(frame, *slot);
}

void Parade::press(Frame const& frame, contract::SlotState const& slot)
{
    contract::Unit const* me = me_of(frame);
    Point const at = aim(frame, me);
    double const wall = now_ms();
    if (m_trace) {
        say(fmt::format("parade: trace press key={} state={} rank={}/{} aim={} held={} recast_left={} cost={} "
                        "at=({},{})",
            slot.slot(), slot.state(), slot.rank(), slot.max_rank(), slot.aim(), slot.held() ? "true" : "false",
            slot.recast_left(), slot.cost(), std::llround(at.x), std::llround(at.y)));
    }
    std::string const key(KEYS[m_key]);
    std::string const keys(contract::Device::KEYS);
    // Both edges are sent in one frame, so the down edge is stamped 50 ms back to give the press a
    // length. A held slot gets only the down edge; cast_watch() releases it.
    if (core::Core* the = the_core()) {
        (void)the->slot(key, std::string(contract::SlotEdge::DOWN), keys, at, wall - DOWN_EARLY_MS);
        if (!slot.held()) {
            (void)the->slot(key, std::string(contract::SlotEdge::UP), keys, at, wall);
            pick_from_arc(at, wall);
        }
    }
    go(Step::Cast);
    // Must follow go(), which stamps m_step_us; the wait before the first recast counts from here.
    m_press_us = m_step_us;
    m_recasts = 0;
    m_cast.clear();
    m_peak = 0;
    m_seen = false;
    m_emptied_us.reset();
    m_held = slot.held();
    m_cast_t = frame.t();
    // Copied at the press, because the line is printed from a later frame whose slot may show
    // something else.
    m_cast_ability = std::string(slot.ability());
}

void Parade::pick_from_arc(Point aim, double wall)
{
    core::Core* the = the_core();
    // Empty unless an arc is open for this very key, so an ordinary cast sends nothing more.
    std::string const pick = the ? arc_pick(the->choice_arc(wall), KEYS[m_key]) : std::string();
    if (pick.empty())
        return;
    std::string const keys(contract::Device::KEYS);
    (void)the->slot(pick, std::string(contract::SlotEdge::DOWN), keys, aim, wall);
    (void)the->slot(pick, std::string(contract::SlotEdge::UP), keys, aim, wall);
}

void Parade::cast_watch(Frame const& frame, double gap)
{
    // The first gap runs from the frame of the press to the next, so the cost of starting the cast
    // is included.
    m_cast.push_back(gap);
    int const now_live = live();
    m_peak = std::max(m_peak, now_live);
    if (now_live > m_floor) {
        m_seen = true;
        // An effect that appears during the tail starts the tail over.
        m_emptied_us.reset();
    } else if (!m_emptied_us) {
        m_emptied_us = now_us();
    }
    contract::Unit const* me = me_of(frame);
    std::string const key(KEYS[m_key]);
    std::string const keys(contract::Device::KEYS);
    core::Core* the = the_core();
    // A held key is let go once its effects have come and gone, or after 5 seconds when they have
    // not.
    if (m_held && ((m_seen && now_live <= m_floor) || since_us(m_step_us) > HOLD_MS * US_A_MS)) {
        if (the)
            (void)the->slot(key, std::string(contract::SlotEdge::UP), keys, me ? aim(frame, me) : Point {}, now_ms());
        m_held = false;
    }
    contract::SlotState const* slot = slot_of(frame);
    // Up to four recasts, each at least 800 ms after the press before it and only while the slot
    // reports one left. A held key must be released first.
    if (me && !m_held && m_recasts < RECASTS && m_press_us && since_us(*m_press_us) >= RECAST_MS * US_A_MS && slot
        && slot->recast_left() >= 1 && the) {
        Point const at = aim(frame, me);
        double const wall = now_ms();
        (void)the->slot(key, std::string(contract::SlotEdge::DOWN), keys, at, wall - DOWN_EARLY_MS);
        (void)the->slot(key, std::string(contract::SlotEdge::UP), keys, at, wall);
        // The step's start is left alone, so all recasts share the one 12 second window.
        ++m_recasts;
        m_press_us = now_us();
    }
    std::int64_t const watched = since_us(m_step_us);
    // Three ways to end: effects seen and then back at the floor for 250 ms, none seen for 1500
    // ms, or the window used up. Effects that return to the floor at 2016 ms end the cast at 2266
    // ms or the first frame after.
    bool const gone = m_seen && !m_held && m_emptied_us && since_us(*m_emptied_us) >= TAIL_MS * US_A_MS;
    bool const bare = !m_seen && !m_held && watched >= BARE_MS * US_A_MS;
    if (!gone && !bare && watched < WINDOW_MS * US_A_MS)
        return;
    // Still the window from before the press, as nothing adds to it during the cast; copied
    // because a deque is not contiguous and a span needs that.
    std::vector<double> const quiet(m_quiet.begin(), m_quiet.end());
    say(ParadeWords::line(m_round, hero(), capitals(key), m_cast_ability, m_cast_t, quiet, m_cast, m_peak));
    // Lets next_hero() tell at the end whether anything was measured at all.
    ++m_lines;
    next_key();
}

}
