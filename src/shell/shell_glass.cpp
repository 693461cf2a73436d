// The glass: who draws on top, the launch splash over the loading page, the restart hold, and the idle rule
// that sets the frame cap, the low-processor mode and the drawing loop from the glass.

#include "src/shell/shell_host.h"

#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "native/html_shell.h"
#include "src/app/frame_rate.h"
#include "src/shell/android_layout.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

namespace tavik::shell {

// Decides whether the page or the game is on top, and derives from that how hard the engine works.
// A request for the game that cannot be drawn yet is remembered in m_glass_owed and tried again
// from the per-frame see, while the restart hold makes set_front refuse every later request. The
// splash counts as drawing over the page until its cut. The idle rule reads all this shared state
// afresh, so apply_idle must run after a change to it, not before.
void ShellHost::set_front(std::string const& who)
{
    // 1.
    if (restart_owed)
        return;
    bool const game = who == native::HtmlShell::GAME;
    // 2.
    if (game && !playable()) {
        // Logged for the first refused request only; repeats just keep the debt.
        if (!m_glass_owed)
            say("shell: no match can be drawn yet: the page keeps the glass until one can");
        m_glass_owed = true;
        return;
    }
    // 3, 4.
    m_glass_owed = false;
    if (game)
        end_splash("a match takes the glass");
    // 5.
    front = who;
    m_glass_ms = 0;
    if (native_front)
        native_front(who);
    // 6.
    if (!game && m_door_owed) {
        // Cleared before the post, so later raises of the page do not open the door again.
        m_door_owed = false;
        m_door_said = true;
        post(engine::Dict { { "type", "door" }, { "at_ms", now() } });
    }
    // 7.
    if (game && !m_waking)
        cover_goal(0.0, false);
    // 8.
    apply_idle();
}

void ShellHost::tell_host_object(std::string const& who)
{
    if (m_android) {
        m_android->front(who);
        if (who == native::HtmlShell::HOST)
            (void)AndroidLayout::after_raise();
    } else if (m_ios) {
        m_ios->front(who);
    }
}

void ShellHost::glass_owed_step()
{
    // The debt is paid only on the match screen; set_front clears the flag once the game has the
    // glass.
    if (!m_glass_owed || m_screen != contract::Screen::MATCH || !playable())
        return;
    say("shell: the match can be drawn now: the game takes the glass it asked for");
    set_front(std::string(native::HtmlShell::GAME));
}

// ---- The splash

bool ShellHost::splash_alive() const
{
    if (!splash)
        return false;
    // The pointer is compared with the living children before it is followed, so a splash already
    // freed is never touched.
    for (std::size_t i = 0; i < child_count(); ++i) {
        if (child(i) == splash)
            return !splash->is_queued_for_deletion();
    }
    return false;
}

void ShellHost::splash_gone_step()
{
    if (splash && !splash_alive()) {
        splash = nullptr;
        m_splash_cut.disconnect();
        m_splash = {};
    }
}

bool ShellHost::splashing() const
{
    // Without an is_cut function the splash counts as playing for as long as its node lives.
    return splash_alive() && !(m_splash.is_cut && m_splash.is_cut());
}

bool ShellHost::splash_up() const
{
    if (splashing())
        return true;
    // A negative m_cut_ms means no cut has come. After one, the splash still counts as up for less
    // than AFTER_CUT_MS, if its node lives.
    return splash_alive() && m_cut_ms >= 0 && now() - m_cut_ms < AFTER_CUT_MS;
}

void ShellHost::begin_splash(SplashSeam splash_made)
{
    if (!splash_made.node)
        return;
    m_splash = std::move(splash_made);
    // The node moves into the tree; splash is only a plain pointer to it, hence the checks in
    // splash_alive().
    splash = &add_child(std::move(m_splash.node));
    if (m_splash.cut)
        m_splash_cut = m_splash.cut->connect([this] { splash_cut(); });
    say("shell: the engine's splash plays, and the page loads unseen beneath it");
    apply_idle();
}

void ShellHost::splash_hold_step()
{
    // Failed packs end the hold, since the match it waits for may never become drawable.
    if (splashing() && m_splash.set_held)
        m_splash.set_held(m_glass_owed && m_packs_state != "failed");
}

void ShellHost::splash_cut()
{
    m_cut_ms = now();
    // set_front() clears the debt when the page is raised, so it is saved here and put back;
    // otherwise a waiting match would lose its turn.
    bool const owed = m_glass_owed;
    say(fmt::format("shell: the splash's cut at {} ms: the page is raised and opens its door{}", m_cut_ms,
        owed ? " (a match owed the glass is not drawable yet)" : ""));
    set_front(std::string(native::HtmlShell::HOST));
    m_glass_owed = owed;
}

// Does nothing after the cut. It does not apply the idle rule itself: both callers do so once
// front is set.
void ShellHost::end_splash(std::string const& reason)
{
    if (!splashing())
        return;
    say("shell: the splash ends before its cut: " + reason);
    m_splash_cut.disconnect();
    splash->queue_free();
    splash = nullptr;
    m_splash = {};
}

// ---- The restart hold

void ShellHost::hold_for_restart()
{
    // 1.
    if (!m_restart_said) {
        m_restart_said = true;
        say("shell: a download is in and needs a fresh start: the game takes the glass for its window, and keeps "
            "it");
    }
    // 2.
    restart_owed = true;
    m_waiting_play = {};
    m_page_match = false;
    // The front is set directly below, because set_front() refuses everything once restart_owed is
    // true.
    m_glass_owed = false;
    // 3.
    front = std::string(native::HtmlShell::GAME);
    m_glass_ms = 0;
    end_splash("the restart window takes the glass");
    if (native_front)
        native_front(front);
    cover_goal(0.0, true);
    apply_idle();
}

// ---- The idle rule

bool ShellHost::idling() const
{
    return front == native::HtmlShell::HOST && m_screen != contract::Screen::MATCH && !splashing();
}

bool ShellHost::may_stop() const
{
    return page_up() && m_same >= SAME_FRAMES;
}

void ShellHost::set_cap(int cap)
{
    m_cap = cap;
    apply_idle();
}

void ShellHost::apply_idle()
{
    engine::SceneTree* const scene_tree = tree();
    if (!scene_tree)
        return;
    // 1, 2.
    bool const plays = splashing();
    bool const page_glass = front == native::HtmlShell::HOST && !plays;
    IdleRule const rule = idle_rule(os_name, idling(), plays ? 0 : m_cap, page_glass);
    // 3, 4.
    if (rule.draw)
        m_same = 0;
    // Even when the rule allows a stop, drawing goes on until SAME_FRAMES frames have been drawn
    // and the page is up. If the page comes up later than that, another apply_idle() call is
    // needed to stop it.
    bool const draw = rule.draw || !may_stop();
    // 5.
    if (!rule.draw && m_same < SAME_FRAMES) {
        if (!m_same_counting.connected())
            m_same_counting = scene_tree->after_draw.connect([this] { count_same_frame(); });
    } else {
        m_same_counting.disconnect();
    }
    // 6, 7.
    app::FrameRate::apply(rule.cap, os_name, page_glass);
    scene_tree->set_low_processor(rule.low_processor);
    // 8.
    if (scene_tree->drawing() != draw) {
        scene_tree->set_drawing(draw);
        say(fmt::format("shell: {} drawing behind the page", draw ? "starts" : "stops"));
        // With drawing off no drawn frame would come, so callbacks waiting for one move to the
        // next frame.
        if (!draw)
            run_waiting_next_frame();
    }
    // 9.
    if (!idling() && m_cover) {
        m_cover->queue_free();
        m_cover = nullptr;
    }
}

void ShellHost::count_same_frame()
{
    // The call at the limit makes apply_idle() drop this very connection, so the count stops
    // there.
    if (++m_same >= SAME_FRAMES)
        apply_idle();
}

void ShellHost::set_cover(engine::Node* cover)
{
    m_cover = cover;
}

}
