// Page sleep and wake: the page unloaded once the game has drawn the match on top for a while, woken when the
// match ends or the core goes home, loaded again under a cover the game draws, and raised when it is ready. The
// same wake loads the page again at a quiet moment when its own pack is new.

#include "src/shell/shell_host.h"

#include "engine/draw/canvas_item.h"
#include "engine/value/json.h"
#include "native/html_shell.h"
#include "views/contract/keywords.h"
#include "views/page_protocol/keywords.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::shell {

bool ShellHost::unloads() const
{
    // Both callbacks must be set: a page that could be unloaded but not shown again would be lost.
    return unloader && shower && std::find(args.begin(), args.end(), UNLOAD_PAGE_ARG) != args.end();
}

bool ShellHost::may_unload() const
{
    return unloads() && !m_asleep && !m_waking && !m_ended_now && on_match() && front == native::HtmlShell::GAME
        && m_match_shown && m_glass_ms >= UNLOAD_AFTER_MS;
}

void ShellHost::glass_time_step(double delta_ms)
{
    // Time counts only with the game in front and the match drawn. screen_changed puts it back to
    // zero, so each match starts its own wait.
    if (front != native::HtmlShell::GAME || !m_match_shown)
        return;
    m_glass_ms += delta_ms;
    if (may_unload())
        unload();
}

void ShellHost::unload()
{
    // Called without a test of its own: the caller has gone through may_unload, which needs the
    // callback to be set.
    unloader();
    m_asleep = true;
    // The old page's hello is void; the page loaded next has to say its own.
    m_hello = false;
    say("shell: the page is unloaded for the match");
}

// ---- The wake

void ShellHost::wake(std::string_view at, bool covered)
{
    // 1.
    if (m_waking)
        return;
    // 2.
    m_waking = true;
    // Any wake loads the page afresh, which also settles a reload that was owed.
    m_reload_owed = false;
    m_wake_at = std::string(at);
    m_took = false;
    m_wake_ended_ms = now();
    m_wake_hello_ms = 0;
    // 3.
    if (covered)
        cover_goal(1.0, false);
    // 4.
    if (shower)
        shower(marked(page_text()));
    // 5.
    m_wake_made_ms = now();
    // The deadline runs from the end of the loading call, and the count of 1 allows one more try
    // in wake_deadline_step.
    m_wake_from_ms = now();
    m_wake_made = 1;
    // 6.
    say(fmt::format("shell: the match is over ({}): the page is loaded again under the game's cover", at));
}

void ShellHost::raise_back()
{
    // 1, 2.
    if (match_running()) {
        // A new match may have started while the page loaded. The game then keeps the glass, the
        // cover fades, and m_took lets the next home screen return it.
        say("shell: the page coming back finds a match on: the game keeps the glass");
        m_took = true;
        cover_goal(0.0, false);
    } else {
        set_front(std::string(native::HtmlShell::HOST));
    }
    // 3.
    m_waking = false;
    // Replies kept for the sleeping page are dropped once the wake is over, so a later wake does
    // not repeat them.
    m_missed.clear();
    std::int64_t const at = now();
    say(fmt::format("shell wake: the match ended at {} ms, the web view made at {} ms, the page's hello at {} ms, "
                    "the page raised at {} ms ({} ms from the end)",
        m_wake_ended_ms, m_wake_made_ms, m_wake_hello_ms, at, at - m_wake_ended_ms));
}

void ShellHost::wake_deadline_step()
{
    if (!m_waking || now() - m_wake_from_ms < WAKE_DEADLINE_MS)
        return;
    // 1. The woken page stays asleep until its hello.
    if (m_asleep && m_wake_made == 1) {
        // First deadline without a hello: the page is unloaded and loaded once more. The count of
        // 2 sends the next deadline to the branch that raises it.
        say(fmt::format("shell: the page coming back has not taken the glass in {} ms: it is made again",
            WAKE_DEADLINE_MS));
        m_wake_made = 2;
        // The second try gets the full time again.
        m_wake_from_ms = now();
        m_asleep = true;
        m_hello = false;
        if (unloader)
            unloader();
        if (shower)
            shower(marked(page_text()));
        return;
    }
    // 2.
    if (holding())
        return;
    // 3.
    say(fmt::format(
        "shell: the page coming back has not taken the glass in {} ms: it is raised as it is", WAKE_DEADLINE_MS));
    // Cleared although no hello may have come: after two tries the player gets the page as it is,
    // not an endless cover.
    m_asleep = false;
    raise_back();
}

void ShellHost::app_resumed()
{
    // Time spent in the background would otherwise use up the deadline and have the page made
    // again on return.
    if (m_waking)
        m_wake_from_ms = now();
}

engine::Dict ShellHost::open_record() const
{
    engine::Dict open { { "at", m_wake_at } };
    // Only a page that opens on the result is told about the match, and only if a start was asked
    // for; otherwise it gets the place alone.
    if (m_wake_at == OPEN_RESULT && m_asked) {
        open.set("hero", m_asked->get("hero").string_or());
        open.set("mode", m_asked->get("mode").string_or(page::PlayMode::PRACTICE));
        // A missing size counts as 1, 0 is raised to 1, and anything above MAX_SIDE is cut to it.
        open.set("size", std::clamp<std::int64_t>(m_asked->get("size").whole().value_or(1), 1, MAX_SIDE));
    }
    return open;
}

void ShellHost::post_missed()
{
    for (auto const& reply : m_missed)
        hand_to_poster(reply);
    if (m_missed.empty() || m_kept_room.empty())
        return;
    // The emptiness test above must come first, as back() needs an element. When the replies end
    // in "result" or "rewards", the kept room goes last so that the page still learns of it.
    std::string_view const last = m_missed.back().get("type").string_or();
    if (last == "result" || last == "rewards")
        hand_to_poster(m_kept_room);
}

// ---- The reload

void ShellHost::reload_page()
{
    say("shell: the page's own pack is new: the page is loaded again at the next quiet moment");
    // Only noted here; reload_step does the work once quiet() agrees, and any wake before that
    // clears it.
    m_reload_owed = true;
}

void ShellHost::reload_step()
{
    if (!m_reload_owed || !shower || !unloader || !quiet())
        return;
    // 1.
    say(fmt::format("shell: the page's new pack is loaded again under the game's cover (a quiet moment: {})",
        m_screen));
    // 2.
    front = std::string(native::HtmlShell::GAME);
    m_glass_ms = 0;
    if (native_front)
        native_front(front);
    // 3.
    unloader();
    // Set before wake(), so that wake_deadline_step sees a page still waiting for its hello.
    m_asleep = true;
    m_hello = false;
    // 4, 5.
    wake(OPEN_HOME, true);
    apply_idle();
}

bool ShellHost::quiet() const
{
    bool const line_or_room
        = std::find(LINES_AND_ROOMS.begin(), LINES_AND_ROOMS.end(), m_screen) != LINES_AND_ROOMS.end();
    return m_drawn && !on_match() && !line_or_room && !m_page_match && m_waiting_play.empty() && !m_waking
        && !m_asleep && !restart_owed && !splash_up();
}

// ---- The cover layer

void ShellHost::cover_goal(double alpha, bool at_once)
{
    // Hiding a cover that was never made needs no work, and this avoids building one only for
    // that.
    if (!m_cover_layer && alpha <= 0.0)
        return;
    if (!m_cover_layer) {
        // Built on first use and kept: the scene owns the layer and only plain pointers are
        // stored. Its colour is the page's at that moment.
        m_cover_layer = &add_child(cover_of(page_ground(page_text())));
        m_cover_plate = m_cover_layer->find_child_as<engine::ColorRect>("Plate");
    }
    m_cover_goal = alpha;
    if (at_once)
        m_cover_alpha = alpha;
    show_cover();
}

void ShellHost::show_cover()
{
    if (m_cover_plate)
        m_cover_plate->set_alpha(m_cover_alpha);
    // At zero the layer is hidden, not just transparent, as its plate takes touches.
    if (m_cover_layer)
        m_cover_layer->set_visible(m_cover_alpha > 0.0);
}

void ShellHost::cover_fade_step(double delta_ms)
{
    if (!m_cover_layer || m_cover_alpha == m_cover_goal)
        return;
    // The share of a full fade that this frame covers: a quarter of COVER_MS moves the alpha by
    // 0.25. The min and max below land exactly on the goal, which lets the comparison above end
    // the fade.
    double const step = delta_ms / COVER_MS;
    if (m_cover_alpha < m_cover_goal)
        m_cover_alpha = std::min(m_cover_goal, m_cover_alpha + step);
    else
        m_cover_alpha = std::max(m_cover_goal, m_cover_alpha - step);
    show_cover();
}

}
