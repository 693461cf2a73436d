/*
 * Plays a build from the lobby into a match and turns what it meets into one exit code. process()
 * calls step() until end() has stored a code; step() takes one frame from the core and hands it to
 * the lobby walk, the home or drop watch, or the match gates. A gate that answers false asks for
 * another frame, so progress is kept in members such as m_orders, m_loop_start and m_shot_frame.
 * The core, the net node and the tree are looked up again on use, since they may be absent when
 * the run is made.
 */
#include "src/harness/smoke.h"

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/app/loading_contract.h"
#include "src/core/core.h"
#include "src/harness/touch_loop.h"
#include "src/harness/walk.h"
#include "src/harness/word_text.h"
#include "src/net/net.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"
#include "views/contract/net_numbers.h"
#include "views/contract/pick_choice.h"
#include "views/contract/reconnecting.h"
#include "views/contract/unit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tavik::harness {

namespace {

using contract::Screen;

// The states of the loading screen while it checks the site or downloads packs.
constexpr std::string_view LOADING_BUSY[] = { "checking", "downloading" };
// Why a viewport gives no image: nothing draws (headless), no frame was drawn yet, or the canvas keeps no pixels.
constexpr std::string_view NO_IMAGE[] = { "no_viewport", "not_drawn", "no_pixels" };

// Takes the first living unit of another team in the frame's order, not the nearest. An owner
// above 0 is required, so units without one are passed over. Null when none fits.
contract::Unit const* foe_of(contract::Frame const& frame, contract::Unit const& me)
{
    for (contract::Unit const& unit : frame.units()) {
        if (unit.team() != me.team() && unit.alive() && unit.owner() > 0)
            return &unit;
    }
    return nullptr;
}

// No tree or no loading node means nothing holds the run. A restart still owed holds it even when
// the state is no longer a busy one, because walking on would be cut short by that restart.
bool loading_screen_holds(engine::SceneTree const* tree)
{
    auto const* loading = tree ? tree->find_as<app::LoadingContract>(Smoke::LOADING) : nullptr;
    if (!loading)
        return false;
    std::string_view const state = loading->progress().get("state").string_or();
    bool const busy = std::find(std::begin(LOADING_BUSY), std::end(LOADING_BUSY), state) != std::end(LOADING_BUSY);
    return busy || loading->owes_restart();
}

}

Smoke::Smoke()
    : Node(std::string(NAME))
{
    // The defaults ask for the tree when called, not here: a node under construction is in no tree
    // yet. Outside a tree quitting does nothing.
    quit = [this](int code) {
        if (tree())
            tree()->quit(code);
    };
    save_shot = [this](std::filesystem::path const& path) {
        return tree() ? tree()->save_viewport_png(path)
                      : engine::Result<void>::failure("no_viewport", "the run is not in a tree");
    };
    frame_count = [this] { return tree() ? tree()->frames() : std::uint64_t { 0 }; };
    loading_holds = [this] { return loading_screen_holds(tree()); };
    // Microseconds become fractional milliseconds: 2500 gives 2.5. Drop and loop times are
    // differences of two readings, so the clock's starting point does not matter.
    now_ms = [this] {
        engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
        return static_cast<double>(clock.now_us()) / 1000.0;
    };
    // Each reading asks the node afresh: the run may enter the tree before the node does.
    net.fetching = [this] {
        net::Net const* node = the_net();
        return node && node->fetching();
    };
    net.url = [this] {
        net::Net const* node = the_net();
        return node ? node->url() : std::string();
    };
    net.transport = [this] {
        net::Net const* node = the_net();
        return node ? node->transport : std::string(net::WEBSOCKET);
    };
    net.open_ms = [this] {
        net::Net const* node = the_net();
        return node ? node->open_ms : std::int64_t { -1 };
    };
    net.link_rtt_ms = [this] {
        net::Net* node = the_net();
        return node ? node->link_rtt_ms() : -1.0;
    };
    net.is_open = [this] {
        net::Net const* node = the_net();
        return node && node->is_open();
    };
    net.transport_label = [this] {
        net::Net const* node = the_net();
        return node ? node->transport_label() : std::string();
    };
}

Smoke::~Smoke() = default;

// ---- Statics

bool Smoke::asked(std::span<std::string const> args)
{
    return std::find(args.begin(), args.end(), SMOKE) != args.end();
}

// A value that is no whole number is passed over and the search goes on: "--smoke-rtt=x" followed
// by "--smoke-rtt=5" gives 5. "--smoke-rtt=-3" does end the search, with 0, which leaves the
// measurement off.
std::int64_t Smoke::rtt_count(std::span<std::string const> args)
{
    for (std::string_view arg : args) {
        if (!arg.starts_with(RTT))
            continue;
        if (auto const n = whole_of(arg.substr(RTT.size())))
            return std::max<std::int64_t>(*n, 0);
    }
    return 0;
}

// There is no early return, so a later number replaces an earlier one: 10 and then 20 gives 20. A
// later value that is no number leaves the earlier one standing.
double Smoke::loop_seconds(std::span<std::string const> args)
{
    double seconds = 0.0;
    for (std::string_view arg : args) {
        if (!arg.starts_with(LOOP))
            continue;
        if (auto const s = number_of(arg.substr(LOOP.size())))
            seconds = *s;
    }
    return seconds;
}

std::string Smoke::shot_path(std::span<std::string const> args)
{
    std::string path;
    for (std::string_view arg : args) {
        if (arg.starts_with(SHOT))
            path = arg.substr(SHOT.size());
    }
    return path;
}

std::string Smoke::rtt_line(std::span<std::int64_t const> samples)
{
    if (samples.empty())
        return "rtt n=0";
    std::vector<std::int64_t> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the lower of the two middle values: 40, 10, 30, 20 sort to 10, 20, 30,
    // 40, the index is (4 + 1) / 2 - 1 = 1 and p50 is 20. The empty case has returned above, so
    // the subtraction cannot go below 0.
    std::size_t const n = sorted.size();
    // The element at max(ceil(n / 2) - 1, 0).
    std::size_t const middle = (n + 1) / 2 - 1;
    return fmt::format("rtt n={} p50={} min={} max={} ms", n, sorted[middle], sorted.front(), sorted.back());
}

// The order inside a list matters: the choice comes before the input that confirms it. Screens
// without an answer give an empty list, and so does the hero page while no hero is offered.
std::vector<engine::Dict> Smoke::inputs_for(contract::Frame const& frame, engine::Array const& picks)
{
    using contract::FlowInput;
    std::string_view const screen = frame.screen();
    if (screen == Screen::HOME)
        return { FlowInput::play() };
    if (screen == Screen::GUEST)
        return { FlowInput::submit_name(NAME_GIVEN) };
    if (screen == Screen::PAGE && frame.page() == contract::Page::OPPONENTS)
        return { FlowInput::pick_opponents("bots"), FlowInput::next() };
    if (screen == Screen::PAGE && frame.page() == contract::Page::PICK_HERO) {
        std::vector<contract::PickChoice> const offered = contract::PickChoice::list(picks);
        if (!offered.empty())
            return { FlowInput::choose_hero(offered.front().id()), FlowInput::lock_in() };
    }
    return {};
}

Smoke::LoopMove Smoke::loop_move(double seconds)
{
    double const phase = std::fmod(seconds, LOOP_CYCLE_S);
    if (phase < 4.0)
        return LoopMove::Stick;
    if (phase < 4.1)
        return LoopMove::LetGo;
    if (phase < 6.0)
        return LoopMove::AttackOn;
    if (phase < 6.5)
        return LoopMove::AttackOff;
    if (phase < 6.6)
        return LoopMove::CastDown;
    if (phase < 6.7)
        return LoopMove::CastUp;
    return LoopMove::Rest;
}

// ---- The node

core::Core* Smoke::the_core() const
{
    // A core set from outside wins over the one in the tree, so a run can be driven without a
    // tree.
    if (core)
        return core;
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

net::Net* Smoke::the_net() const
{
    return tree() ? tree()->root().find_child_as<net::Net>(net::Net::NAME) : nullptr;
}

bool Smoke::fetching() const
{
    return net.fetching && net.fetching();
}

std::string Smoke::url() const
{
    return net.url ? net.url() : std::string();
}

std::string Smoke::transport() const
{
    return net.transport ? net.transport() : std::string("websocket");
}

// The options are read once, when the node is ready; arguments that change later have no effect on
// the run.
void Smoke::ready()
{
    auto const& args = engine::arguments().user();
    m_rtt = rtt_count(args);
    m_to_end = std::find(args.begin(), args.end(), TO_END) != args.end();
    m_loop_s = loop_seconds(args);
    m_shot = shot_path(args);
    m_resume = std::find(args.begin(), args.end(), RESUME) != args.end();
    m_home = std::find(args.begin(), args.end(), HOME) != args.end();
}

void Smoke::process(double)
{
    // Frames may still come after quit was called; the stored code keeps them from acting or
    // printing a second result.
    if (!m_exit)
        step();
}

void Smoke::end(int code, std::string const& line)
{
    engine::say(line);
    // The code is stored before quit is called, so finished() already holds for whatever quit
    // runs.
    m_exit = code;
    if (quit)
        quit(code);
}

void Smoke::step()
{
    // These waits come before any screen is judged: during a fetch or a busy loading screen the
    // frame says nothing yet about success or failure.
    if (fetching())
        return;
    if (loading_holds && loading_holds())
        return;
    core::Core* the = the_core();
    if (!the)
        return;
    contract::Frame const frame(the->frame());
    // True means the home run has dealt with this frame. Until the match is reached it answers
    // false, and the walk below brings the run there.
    if (m_home && home_step(frame))
        return;
    std::string_view const screen = frame.screen();
    // This must come before the walk, which would answer the lobby screens and could enter a new
    // match, hiding that the old one was lost.
    if (m_resume && m_drop_ms && screen != Screen::MATCH) {
        end(1, fmt::format("smoke: lost the match after the drop: {} ({})", screen, frame.notice()));
        return;
    }
    // A resume run stays out of the gates below and ends through drop_watch() or the lost-match
    // check above. Without a drop it goes on waiting.
    if (screen == Screen::MATCH && m_resume) {
        drop_watch(frame);
        return;
    }
    if (screen == Screen::MATCH) {
        // The gates are asked again from the top on each frame, so one that has passed must go on
        // passing while a later one waits. The order is round trips, the match's end, the loop,
        // the shot, and then the result line.
        if (m_rtt > 0 && !rtt_gate(frame))
            return;
        if (m_to_end && !frame.ended())
            return;
        if (m_loop_s > 0.0 && !loop_gate(frame))
            return;
        if (!m_shot.empty() && !shot_gate(frame))
            return;
        if (!m_exit)
            found_line();
        return;
    }
    if (screen == Screen::OFFLINE) {
        end(1, "smoke: offline on " + url());
        return;
    }
    walk(frame);
}

void Smoke::found_line()
{
    // The samples are printed only when round trips were asked for, so a plain run does not end in
    // "rtt n=0".
    std::string const rtt = m_rtt > 0 ? " " + rtt_line(m_samples) : std::string();
    std::int64_t const open_ms = net.open_ms ? net.open_ms() : -1;
    double const link_rtt = net.link_rtt_ms ? net.link_rtt_ms() : -1.0;
    end(0,
        fmt::format("smoke: match_found on {} transport={} open_ms={} link_rtt_ms={:.1f}{}", url(), transport(),
            open_ms, link_rtt, rtt));
}

// Works in two phases split by m_left: first it waits for a match with units and asks to leave,
// then it waits for the home screen. From the match screen on it answers true, so the other gates
// do not run in a home run.
bool Smoke::home_step(contract::Frame const& frame)
{
    std::string_view const screen = frame.screen();
    if (m_left) {
        if (screen == Screen::HOME) {
            // Whether the link is open is reported, not judged: the exit code is 0 in both cases.
            bool const open = net.is_open && net.is_open();
            end(0, fmt::format("smoke: home after the match, the Home link {}", open ? "open" : "closed"));
        }
        return true;
    }
    if (screen != Screen::MATCH)
        return false;
    auto const& units = frame.units();
    // The match screen alone is not enough; units in the frame show that match data is arriving.
    if (units.empty())
        return true;
    core::Core* the = the_core();
    std::string const label = net.transport_label ? net.transport_label() : std::string();
    engine::say(fmt::format("smoke: match frames on the {} link transport={} units={}",
        the->match_link() ? "match" : "Home", label, units.size()));
    m_left = true;
    (void)the->flow(contract::FlowInput::back_to_lobby());
    return true;
}

// Handles at most one event per frame, in this order: the drop is first seen, the shot is due, the
// count of failed dials changed, the match is back. The reconnecting entry of the frame is what
// marks the match as held.
void Smoke::drop_watch(contract::Frame const& frame)
{
    contract::Reconnecting const* held = frame.reconnecting();
    if (held && !m_drop_ms) {
        m_drop_ms = now_ms();
        // Counted in drawn frames, not time: a drop first seen at frame 1000 makes the shot due at
        // frame 1030.
        m_shot_frame = frame_count() + HELD_SHOT_FRAMES;
        engine::say(fmt::format("smoke: dropped; the match is held, Reconnecting… {} s left", held->left_s()));
        return;
    }
    if (held && !m_shot.empty() && m_shot_frame && frame_count() >= *m_shot_frame) {
        // Cleared before the shot so that it is taken once; m_shot keeps its path here, unlike in
        // shot_gate().
        m_shot_frame.reset();
        take_shot();
        return;
    }
    // Speaks only when the count changes. m_dials_said starts at 0, so a hold without failed dials
    // adds no line.
    if (held && held->failed_dials() != m_dials_said) {
        m_dials_said = held->failed_dials();
        engine::say(
            fmt::format("smoke: still reconnecting, {} dials failed, {} s left", held->failed_dials(), held->left_s()));
        return;
    }
    if (!held && m_drop_ms) {
        // Measured from the first frame that showed the hold to the first without it, cut to whole
        // milliseconds: 1234.9 becomes 1234.
        auto const after = static_cast<std::int64_t>(now_ms() - *m_drop_ms);
        end(0, fmt::format("smoke: resumed after {} ms on {} transport={}", after, url(), transport()));
    }
}

// Keeps one order under way at a time. With m_rtt at 2: order 1 is pressed, its sample is taken
// once nothing is pending, order 2 follows in that same step, and after its sample the gate passes
// with two samples.
bool Smoke::rtt_gate(contract::Frame const& frame)
{
    auto const& numbers = frame.net();
    if (numbers.pending() > 0)
        return false;
    // Orders exceed samples only while an answer is still to be booked, so the idle frames before
    // the first order add no sample.
    if (m_orders > static_cast<std::int64_t>(m_samples.size()))
        m_samples.push_back(numbers.rtt_ms());
    if (m_orders >= m_rtt)
        return true;
    // Without its own unit in the frame the run waits, and no order is counted.
    contract::Unit const* me = unit_with_id(frame, frame.me());
    if (!me)
        return false;
    // Even orders go one way and odd ones back, so the hero walks to and fro instead of drifting
    // across the map.
    std::int64_t const across = m_orders % 2 == 0 ? WALK_MM : -WALK_MM;
    // Positions are the server's: added as reals, a unit at the edge of the range cannot wrap the order.
    native::Point const ground { static_cast<double>(me->x()) + static_cast<double>(across),
        static_cast<double>(me->y()) };
    (void)the_core()->press(std::string(contract::Press::ORDER), ground, -1);
    ++m_orders;
    return false;
}

bool Smoke::loop_gate(contract::Frame const& frame)
{
    core::Core* the = the_core();
    auto* loop = the->find_child_as<TouchLoop>(TOUCH_LOOP);
    // A missing touch loop is said but not treated as a failure; the run goes on to the shot and
    // the result.
    if (!loop) {
        engine::say("smoke: --smoke-loop without a loop address (--touch-loop=)");
        return true;
    }
    double const now = now_ms();
    // The loop's time starts when this gate is first reached, after the round trips and the
    // match's end if those were asked for.
    if (!m_loop_start)
        m_loop_start = now;
    double const s = (now - *m_loop_start) / 1000.0;
    if (s >= m_loop_s) {
        // The mark is made once. After it the gate holds until the queue is empty and nothing is
        // being posted, so that the app does not quit with entries still on their way.
        if (!m_loop_marked) {
            m_loop_marked = true;
            loop->wrong("smoke");
        }
        return loop->queue().empty() && !loop->posting();
    }
    contract::Unit const* me = unit_with_id(frame, frame.me());
    contract::Unit const* foe = me ? foe_of(frame, *me) : nullptr;
    // Nothing is played on a frame without both units, but the loop's time runs on.
    if (!me || !foe)
        return false;
    double dx = static_cast<double>(foe->x()) - static_cast<double>(me->x());
    double dy = static_cast<double>(foe->y()) - static_cast<double>(me->y());
    // Keeps the direction and sets the length: a foe 3000 across and 4000 up gives a stick of
    // 60000 and 80000. Two units on one spot have length 0, which must not be divided by, and the
    // stick stays at 0, 0.
    if (double const length = std::hypot(dx, dy); length > 0.0) {
        dx = dx / length * STICK_LENGTH;
        dy = dy / length * STICK_LENGTH;
    }
    native::Point const at_foe { static_cast<double>(foe->x()), static_cast<double>(foe->y()) };
    std::string const q(contract::Slot::Q);
    std::string const touch(contract::Device::TOUCH);
    switch (loop_move(s)) {
    case LoopMove::Stick:
        (void)the->stick(static_cast<std::int64_t>(dx), static_cast<std::int64_t>(dy));
        break;
    case LoopMove::LetGo:
        (void)the->stick(0, 0);
        break;
    case LoopMove::AttackOn:
        (void)the->attack(true);
        break;
    case LoopMove::AttackOff:
        (void)the->attack(false);
        break;
    case LoopMove::CastDown:
        (void)the->slot(q, std::string(contract::SlotEdge::DOWN), touch, at_foe);
        break;
    case LoopMove::CastUp:
        (void)the->slot(q, std::string(contract::SlotEdge::UP), touch, at_foe);
        break;
    case LoopMove::Rest:
        break;
    }
    return false;
}

// The first frame with units sets the due frame and sends the hero at a foe, both once: reached at
// frame 500, the shot is due at 740. If no foe is there on that first frame, no order is given and
// the shot still comes.
bool Smoke::shot_gate(contract::Frame const& frame)
{
    if (frame.units().empty())
        return false;
    if (!m_shot_frame) {
        m_shot_frame = frame_count() + SHOT_FRAMES;
        contract::Unit const* me = unit_with_id(frame, frame.me());
        if (contract::Unit const* foe = me ? foe_of(frame, *me) : nullptr) {
            native::Point const at { static_cast<double>(foe->x()), static_cast<double>(foe->y()) };
            (void)the_core()->press(std::string(contract::Press::ORDER), at, foe->id());
        }
    }
    if (frame_count() < *m_shot_frame)
        return false;
    if (!take_shot())
        return false;
    // An empty path tells step() that the shot is done, so the gate is not asked again.
    m_shot.clear();
    return true;
}

bool Smoke::take_shot()
{
    // A missing seam is reported as "no_viewport" and so falls under the reasons that mean no
    // image.
    auto const saved = save_shot ? save_shot(m_shot) : engine::Result<void>::failure("no_viewport");
    if (!saved.ok()) {
        // A run without a drawn frame has no image to give, and a path may not take the file: either way the run
        // says so and fails rather than pass without a shot.
        std::string_view const why = saved.why();
        bool const no_image = std::find(std::begin(NO_IMAGE), std::end(NO_IMAGE), why) != std::end(NO_IMAGE);
        end(1,
            fmt::format("smoke: no shot {}: {} ({})", m_shot,
                no_image ? "no image can be taken" : "the image cannot be written", saved.detail()));
        return false;
    }
    engine::say(fmt::format("smoke: shot {}", m_shot));
    return true;
}

// The qualified name is needed, as a plain walk would find this member and not the shared
// function. m_answered lives in the node because the shared walk needs it from one frame to the
// next.
void Smoke::walk(contract::Frame const& frame)
{
    core::Core* the = the_core();
    (void)harness::walk(
        frame, m_answered, [the](contract::Frame const& shown) { return inputs_for(shown, the->picks()); },
        [the](engine::Dict const& input) { (void)the->flow(input); });
}

}
