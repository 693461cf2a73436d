/*
 * Takes one storm match through the steps Walk, Load, Record, Leave and Done. process() first
 * measures the frame gap and the core's time, then checks the step's time limit, and passes the
 * frame to act(), which decides when go() moves on. While recording, m_seconds and m_core hold one
 * list per second and grow together; a closed second prints a line, and the end prints a summary.
 * A failure sets the exit code, and quit is called from Done.
 */
#include "src/harness/storm.h"

#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"
#include "src/core/core.h"
#include "src/harness/walk.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::harness {

namespace {

using contract::FlowInput;
using contract::Frame;
using contract::Screen;

constexpr std::int64_t US_A_MS = 1000;

std::string joined(StormWords::Words const& words)
{
    std::string text;
    for (std::string const& word : words)
        text += (text.empty() ? "" : ",") + word;
    return text;
}

}

// OVERDUE is indexed by the step's number, so its texts must stay in the order of the Step values.
// A step past its end gives an empty text.
std::string_view Storm::overdue(Step step)
{
    auto const at = static_cast<std::size_t>(step);
    return at < OVERDUE.size() ? OVERDUE[at] : std::string_view {};
}

Storm::Storm()
    : Node(std::string(NAME))
{
    clock = [this] {
        engine::Clock const& used = tree() ? tree()->clock() : engine::default_clock();
        return used.now_us();
    };
    quit = [this](int code) {
        if (tree())
            tree()->quit(code);
    };
    say = [](std::string const& line) { StormWords::say(line); };
    flow = [this](engine::Dict const& input) {
        auto* the = tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
        if (the)
            (void)the->flow(input);
    };
}

Storm::~Storm() = default;

std::vector<engine::Dict> Storm::inputs_for(Frame const& frame, std::string_view hero, bool match_made)
{
    return practice_inputs(frame, NAME_GIVEN, hero, match_made);
}

std::int64_t Storm::now_us() const
{
    return clock ? clock() : 0;
}

// Also restarts the step's clock, from which process() counts the time limit.
void Storm::go(Step step)
{
    m_step = step;
    m_step_us = now_us();
}

void Storm::give(engine::Dict const& input)
{
    if (flow)
        flow(input);
}

// Sets the exit code but not the step: the caller goes on to Done, or through leave() when a match
// must be left first.
void Storm::fail(std::string const& line)
{
    say(line);
    m_exit = 1;
}

void Storm::leave()
{
    go(Step::Leave);
    give(FlowInput::back_to_lobby());
}

void Storm::ready()
{
    auto const& words = StormWords::launch();
    m_secs = StormWords::secs(words);
    m_seed = StormWords::seed_of(words);
    StormWords::Words const offered = StormWords::offered();
    m_heroes = StormWords::heroes(words, offered);
    m_keys = StormWords::keys(words);
    go(Step::Walk);
    for (std::string const& id : StormWords::unoffered(words, offered))
        say(fmt::format("storm: skip hero={} why=not_offered", id));
    if (m_heroes.size() < 2) {
        fail(fmt::format("storm: refused, {} heroes offered: a storm takes two at least", m_heroes.size()));
        // Done makes the next process() quit with code 1; ready() itself does not quit.
        go(Step::Done);
        return;
    }
    say(fmt::format("storm: {} heroes ({}), keys {}, {} s, seed {}", m_heroes.size(), joined(m_heroes),
        StormWords::capitals(m_keys), m_secs, m_seed));
}

void Storm::process(double)
{
    std::int64_t const now = now_us();
    // The first frame has no earlier one to measure from and gives 0. Later, 17000 microseconds
    // give 17.0 ms.
    double const gap = m_last_us ? static_cast<double>(now - *m_last_us) / US_A_MS : 0.0;
    m_last_us = now;
    // Read every frame, so that each difference spans one frame; the main scene restarts its total now and
    // then, and a reading that went down measures nothing.
    double core_ms = -1.0;
    if (core_of) {
        std::int64_t const total = core_of();
        // A total going from 5000 to 7500 gives 2.5 ms. If it then falls to 300, core_ms stays -1,
        // which record() leaves out, and 300 is the next base.
        if (m_last_core && total >= *m_last_core)
            core_ms = static_cast<double>(total - *m_last_core) / US_A_MS;
        m_last_core = total;
    }
    if (m_step == Step::Done) {
        if (quit)
            quit(m_exit);
        return;
    }
    // Recording gets its own length on top of the common limit: with 20 seconds asked, 20000 ms
    // more.
    std::int64_t const limit_ms = MATCH_MS + (m_step == Step::Record ? m_secs * 1000 : 0);
    if (now - m_step_us > limit_ms * US_A_MS) {
        fail(fmt::format("storm: timed out, {} in {} s", overdue(m_step), limit_ms / 1000));
        go(Step::Done);
        return;
    }
    engine::Dict const shown = frame_of ? frame_of() : engine::Dict {};
    // An empty frame is waited out; the time limit above still ends a run that gets nothing else.
    if (shown.empty())
        return;
    act(Frame(shown), gap, core_ms);
}

void Storm::act(Frame const& frame, double gap, double core_ms)
{
    switch (m_step) {
    case Step::Walk:
        if (frame.screen() == Screen::MATCH) {
            go(Step::Load);
            return;
        }
        (void)walk(
            frame, m_answered,
            [this](Frame const& f) { return inputs_for(f, m_heroes.front(), match_of && match_of() != nullptr); },
            [this](engine::Dict const& input) { give(input); });
        return;
    case Step::Load: {
        // Counts frames in a row without loading; one loading frame sets it back to 0, so a short
        // pause in the loading does not start the record.
        m_settle = match_loading(match_of ? match_of() : nullptr) ? 0 : m_settle + 1;
        if (m_settle < SETTLE_FRAMES)
            return;
        engine::Array const* roster = frame.d().get("roster").if_array();
        if (!StormWords::played(roster ? *roster : engine::Array {}, m_heroes)) {
            fail("storm: refused, the house played no storm");
            leave();
            return;
        }
        go(Step::Record);
        // The seconds and the time limit thus count from the same instant.
        m_record_us = m_step_us;
        // record() writes to the last list, so one must be open before its first call.
        open_second();
        return;
    }
    case Step::Record:
        record(gap, core_ms);
        return;
    case Step::Leave:
        // Quitting waits until the match screen is gone.
        if (frame.screen() != Screen::MATCH)
            go(Step::Done);
        return;
    case Step::Done:
        return;
    }
}

void Storm::open_second()
{
    m_seconds.emplace_back();
    m_core.emplace_back();
}

void Storm::close_second()
{
    auto const n = static_cast<std::int64_t>(m_seconds.size());
    say(StormWords::second_line(n, m_seconds.back(), m_most, m_core.back()));
    // The peak must take the second's highest count before it is reset for the next one.
    m_peak = std::max(m_peak, m_most);
    m_most = 0;
}

void Storm::record(double gap, double core_ms)
{
    std::int64_t const at = (now_us() - m_record_us) / (1000 * US_A_MS);
    // A long frame may cross several seconds: with one list open and at = 3, seconds 1 to 3 are
    // closed, those without frames left empty, and the fourth is opened. The second bound stops a
    // long last frame from printing seconds beyond m_secs.
    while (at >= static_cast<std::int64_t>(m_seconds.size()) && static_cast<std::int64_t>(m_seconds.size()) <= m_secs) {
        close_second();
        open_second();
    }
    if (at >= m_secs) {
        // Closing the last second opened one list too many: with m_secs = 2 there are three here,
        // and the third is dropped.
        m_seconds.resize(static_cast<std::size_t>(m_secs));
        m_core.resize(static_cast<std::size_t>(m_secs));
        say(StormWords::summary(static_cast<std::int64_t>(m_heroes.size()), m_keys, m_seed, m_seconds, m_peak, m_core));
        leave();
        return;
    }
    // The gap belongs to the second in which the frame arrived, even if most of it lay in the one
    // before.
    m_seconds.back().push_back(gap);
    if (core_ms >= 0.0)
        m_core.back().push_back(core_ms);
    m_most = std::max(m_most, live_effects(match_of ? match_of() : nullptr));
}

}
