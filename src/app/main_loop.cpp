// The main scene's per-frame loop: the tick, the frame asked, routing to the screens and the shell host, the
// guest answer, the cursor, the developer dump and the cost sums.

#include "src/app/main_scene.h"

#include "engine/draw/button.h"
#include "engine/draw/renderer.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/app/bridge_contract.h"
#include "src/app/frame_measure.h"
#include "src/app/input_label.h"
#include "src/app/loading_contract.h"
#include "native/dev_views.h"
#include "native/match_scene.h"
#include "src/app/moment.h"
#include "src/app/perf_overlay.h"
#include "src/app/shell_host_contract.h"
#include "src/core/core.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

#include <cmath>

namespace tavik::app {

// Outside a tree the engine's default clock answers, so the time can be asked before the scene
// enters one.
std::int64_t MainScene::now_us() const
{
    return tree() ? tree()->clock().now_us() : engine::default_clock().now_us();
}

std::int64_t MainScene::app_ms() const
{
    return now_us() / 1000;
}

// A pinned clock returns the stored time, which tick() moves; otherwise the time is the app clock
// cut to whole milliseconds.
double MainScene::now_ms() const
{
    return pinned() ? m_clock_ms : static_cast<double>(app_ms());
}

// Call once a frame: each call moves a pinned clock by one fixed step, so a second call would run
// the scene at double speed.
double MainScene::tick()
{
    if (pinned())
        m_clock_ms += PINNED_STEP_MS;
    return now_ms();
}

// Any negative time is stored as -1.0, while 0 is kept as a real time.
void MainScene::pin_clock(double ms)
{
    m_clock_ms = ms < 0.0 ? -1.0 : ms;
}

void MainScene::process(double)
{
    // The match flag is the one step() stored at the end of the frame before, since this frame is
    // not yet known.
    if (m_measure)
        m_measure->began(m_measure_match);
    if (m_gallery || m_splash_only)
        return;
    // The preview has no core frame, so the dump is built from empty parts and the arena state
    // comes from the preview itself.
    if (m_preview) {
        tick();
        if (auto* page = bridge(); page && page->dumping()) {
            engine::Dict dump = page->dump(m_hello, page->version(), {}, {}, {});
            dump.set("arena", m_preview->state());
            dump.set("render", page->drawn_state().get("render"));
            page->publish(dump);
        }
        return;
    }
    // The replay position moves first, so the frame that step() asks of the core is already at the
    // new place.
    play_on();
    poll_match();
    step(tick());
    count_frame();
}

// Runs after step() has added this frame's costs. A sum of 90,000 us over the window prints as 150
// us.
void MainScene::count_frame()
{
    if (++m_frames != PERF_FRAMES)
        return;
    if (!pinned()) {
        engine::say(fmt::format(
            "perf: a frame spends {:.0f} us in Core.frame, {:.0f} us drawing, {:.0f} us on the dump (600-frame mean)",
            m_cost[0] / 600.0, m_cost[1] / 600.0, m_cost[2] / 600.0));
    }
    // A window that ends on a pinned frame is dropped rather than run on: a count past 600 would never print
    // again once the clock is unpinned.
    m_cost = { 0, 0, 0 };
    m_frames = 0;
}

engine::Dict MainScene::step(double wall_ms)
{
    core::Core* const the_core = core();
    // A non-empty record means a moment is open. The core then gets no tick and no guest name, and
    // its position comes from loading and seeking instead.
    bool const moment_open = !m_moment_record.empty();
    m_last_wall = wall_ms;
    std::int64_t const t0 = now_us();
    if (the_core && !moment_open)
        (void)the_core->flow(contract::FlowInput::tick(), wall_ms);
    engine::Dict frame = the_core ? the_core->frame(wall_ms) : engine::Dict {};
    m_last_frame = frame;
    std::int64_t const t1 = now_us();

    route(frame, wall_ms);
    // Without an earlier step there is nothing to subtract from, so the first delta is 0 rather
    // than the whole clock reading.
    double const delta = m_last_step_ms > 0.0 ? wall_ms - m_last_step_ms : 0.0;
    m_last_step_ms = wall_ms;
    if (m_shell) {
        m_shell->see(frame, delta);
        // A loading screen waiting to be freed is still pointed to, so it counts as gone here and
        // packs_end() answers in its place.
        bool const loading_on = m_loading && !m_loading->is_queued_for_deletion();
        m_shell->packs(loading_on ? m_loading->progress() : packs_end());
    } else if (the_core && !moment_open && !m_named && frame.get("screen").string_or() == contract::Screen::GUEST) {
        // Set before the flow call, so the name is sent once even if the guest screen stays for
        // several frames. Developer runs set it beforehand to keep this branch from firing.
        m_named = true;
        (void)the_core->flow(contract::FlowInput::submit_name(kept_name(name_file)), wall_ms);
    }
    std::int64_t const t2 = now_us();

    BridgeContract* const page = bridge();
    bool const dumping = page && page->dumping();
    engine::Dict dump;
    if (dumping)
        dump = build_dump(frame);
    // Comes after build_dump(), whose result replaces the whole dump; a cursor entry set earlier
    // would be lost.
    if (m_cursor.awake && !fingers_only()) {
        m_cursor.apply(Cursor::word(cursor_state(frame, m_cursor.at)));
        if (dumping)
            dump.set("cursor", m_cursor.word_now);
    }
    if (dumping) {
        // The label goes on changing its own array as events arrive, so the published dump takes a
        // copy.
        if (m_input_label)
            dump.set("input", m_input_label->entries().deep_copy());
        if (m_perf)
            dump.set("perf", m_perf->state());
        page->publish(dump);
    }
    std::int64_t const t3 = now_us();

    // The three spans are the core's flow and frame, then routing with the shell or guest answer,
    // then the dump together with the cursor.
    m_cost[0] += t1 - t0;
    m_cost[1] += t2 - t1;
    m_cost[2] += t3 - t2;
    if (m_perf)
        m_perf->add(t1 - t0, t2 - t1, frame);
    if (m_measure)
        m_measure_match = native::shows_match(frame);
    return dump;
}

// Needs a bridge: step() calls it only while a page is dumping. It also refreshes "ready" in the
// moment record, which stays changed after the call.
engine::Dict MainScene::build_dump(engine::Dict const& frame)
{
    BridgeContract* const page = bridge();
    if (!m_moment_record.empty())
        m_moment_record.set("ready", m_moment->drawn_ready);
    engine::Dict dump = page->dump(
        m_hello, page->version(), frame, m_match ? m_match->camera_state() : engine::Dict {}, m_moment_record);
    if (native::shows_match(frame) && m_match) {
        dump.set("arena", m_match->arena_state(frame));
        native::MatchUnits* units = m_match->units();
        native::MatchHudGlow* hud = m_match->hud();
        BridgeContract::add_looks(dump, units ? units->dump_looks() : engine::Dict {});
        dump.set("picked",
            engine::Dict { { "glowing", units ? units->glowing() : engine::Value() },
                { "plate", hud ? hud->plate_glow() : engine::Value() } });
    }
    return dump;
}

void MainScene::route(engine::Dict const& frame, double wall_ms)
{
    m_moment->route(frame, wall_ms);
}

// A Screen need not be a Node, so one that is not has no name to give and is left out.
std::vector<std::string> MainScene::shown() const
{
    std::vector<std::string> names;
    for (native::Screen* screen : m_screens) {
        if (screen->visible()) {
            if (auto* node = dynamic_cast<engine::Node*>(screen))
                names.push_back(node->name());
        }
    }
    return names;
}

// A negative x skips the match's answer and gives the neutral state.
engine::Dict MainScene::cursor_state(engine::Dict const& frame, engine::Vec2 screen)
{
    engine::Dict state = native::shows_match(frame) && screen.x >= 0.0 && m_match
        ? m_match->cursor_state(frame, screen)
        : engine::Dict { { "ui", false }, { "aim", false }, { "unit", "" }, { "ground", nullptr } };
    engine::Renderer const* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    auto const* button = renderer ? dynamic_cast<engine::Button const*>(renderer->item_at(screen)) : nullptr;
    // A visible button under the pointer turns "ui" on over the match's answer; nothing here turns
    // it off.
    if (button && button->is_visible_in_tree())
        state.set("ui", true);
    return state;
}

}
