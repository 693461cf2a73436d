// The core's screens and matches as the page sees them: each change of screen told, the match's first drawn
// frame and Home told, the page's own line kept apart from what the game entered by itself, lines left that the
// page no longer knows of or that an owed update forbids, an ended match left after a while, and the result
// hold while the match's end panel shows.

#include "src/shell/shell_host.h"

#include "engine/os/log.h"
#include "native/html_shell.h"
#include "src/net/net.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::shell {

namespace {

using contract::FlowInput;
using contract::Screen;

// A guest's screen and the offline screen count as home: the glass goes back to the page there
// too.
bool at_home(std::string_view screen)
{
    return screen == Screen::HOME || screen == Screen::GUEST || screen == Screen::OFFLINE;
}

}

bool ShellHost::on_match() const
{
    return m_screen == Screen::MATCH;
}

// The screen stays MATCH for a while after the end, so the screen alone does not tell whether play
// goes on.
bool ShellHost::match_running() const
{
    return on_match() && !m_ended_now;
}

void ShellHost::screen_changed(engine::Dict const& frame)
{
    // 1.
    std::string const previous = m_screen;
    m_screen = std::string(frame.get("screen").string_or());
    m_page = std::string(frame.get("page").string_or());
    // The count dates the callbacks that wait for a drawn frame: one queued on an earlier screen
    // finds another number and says nothing.
    ++m_screen_turn;
    m_told_match = false;
    m_match_shown = false;
    m_glass_ms = 0;
    // With the page in front, a match it asked for is covered at once, without a fade, where the
    // page may be unloaded.
    bool const host = front == native::HtmlShell::HOST;
    // 2.
    if (on_match() && host && m_page_match && unloads())
        cover_goal(1.0, true);
    // 3.
    apply_idle();
    // 4.
    if (previous == Screen::MATCH && !on_match() && m_screen != Screen::ROOM)
        m_page_match = false;
    // 5.
    if (m_screen == Screen::QUEUEING && !m_page_match && m_in_party) {
        // This must come before step 6, which would otherwise leave the search as one the page did
        // not ask for.
        say("shell: the party's leader pressed Play: this member's search is the page's");
        m_page_match = true;
        m_line_lost = false;
    }
    // 6.
    if (!m_page_match && m_line_lost && (m_screen == Screen::QUEUEING || on_match())) {
        // After a lost line the host leaves instead of handing the glass to the game, so this
        // branch is tested first.
        leave_unasked(m_screen);
    } else if (on_match() && front == native::HtmlShell::HOST && !m_page_match) {
        // Remembered so that the next home screen gives the glass back to the page.
        m_took = true;
        say(fmt::format("shell: a {} the page did not ask for: the game takes the glass", m_screen));
        set_front(std::string(native::HtmlShell::GAME));
    }
    // 7.
    if (!on_match())
        m_glass_owed = false;
    // 8.
    if (!(previous == Screen::MATCH && on_match())) {
        // Below zero means "not yet", which is how ended_step and holding read both times. A match
        // that directly follows a match skips this reset and keeps its values.
        m_ended_at = -1;
        m_ended_left = false;
        m_kept_result = {};
        m_kept_rewards = {};
        m_kept_room = {};
        m_held_front = false;
        m_held_leave = false;
        m_continued_at = -1;
    }
    // 9.
    std::string const notice(frame.get("notice").string_or());
    post(engine::Dict {
        { "type", "screen" }, { "screen", m_screen }, { "page", m_page }, { "notice", notice }, { "at_ms", now() } });
    // 10.
    if (m_screen == Screen::OFFLINE) {
        // The link may be null, and the line is then written with empty fields.
        net::Net* const link = net();
        say(fmt::format("shell: offline, notice '{}', transport '{}', why '{}'", engine::outside_text(notice),
            link ? link->transport : std::string(), link ? link->quic_why : std::string()));
    }
    // 11.
    if (m_screen == Screen::PAGE && m_walk_home)
        walk_home();
    // 12.
    if (on_match())
        return;
    // 13.
    if (!at_home(m_screen))
        return;
    // A sleeping page cannot take the glass at once. It is woken under the cover and raise_back
    // hands the glass over later, so m_took is dropped here.
    if (m_asleep) {
        m_took = false;
        wake(OPEN_HOME, true);
    } else if (m_took) {
        m_took = false;
        say("shell: the game's own match is over: the page takes the glass back");
        set_front(std::string(native::HtmlShell::HOST));
    }
    if (m_screen == Screen::HOME)
        m_walk_home = false;
    // The page's claim ends at home. A queue or match that turns up afterwards without a new claim
    // is left by step 6.
    if (m_page_match) {
        m_line_lost = true;
        m_page_match = false;
    }
    // The number of starts is taken now and compared after the drawing; a start asked in between
    // makes this Home stale, and say_home keeps quiet.
    int const tag = m_starts;
    after_draw([this, tag] { say_home(tag); });
}

void ShellHost::say_home(int tag)
{
    if (m_starts != tag) {
        say("shell: Home drawn after the page asked its next start: not said");
        return;
    }
    if (!at_home(m_screen)) {
        say(fmt::format("shell: Home drawn after the game left it ({}): not said", m_screen));
        return;
    }
    post(engine::Dict { { "type", "home" }, { "at_ms", now() } });
}

void ShellHost::leave_unasked(std::string const& screen)
{
    say(fmt::format("shell: a {} the page did not ask for after its line was lost: the host leaves it", screen));
    // Called before the leaving input, so the wish to reach home is already noted when the screen
    // changes.
    walk_home();
    feed(screen == Screen::QUEUEING ? FlowInput::cancel_queue() : FlowInput::back_to_lobby());
}

void ShellHost::leave_for_update_step()
{
    // Outside the lines and rooms the memory is cleared, so coming back to the same screen later
    // is left again.
    if (std::find(LINES_AND_ROOMS.begin(), LINES_AND_ROOMS.end(), m_screen) == LINES_AND_ROOMS.end()) {
        m_left_for_update.clear();
        return;
    }
    // One leave for each screen: without this the input would be fed again at every step until the
    // screen changes. Going from a queue into a room is a new screen and is left in its turn.
    if (m_screen == m_left_for_update || !update_owed())
        return;
    m_left_for_update = m_screen;
    say(fmt::format(
        "shell: a download is owed: the {} is left, and no line or room is joined until the fresh start", m_screen));
    m_page_match = false;
    walk_home();
    feed(m_screen == Screen::QUEUEING ? FlowInput::cancel_queue() : FlowInput::room_leave());
}

void ShellHost::walk_home()
{
    // The wish outlives this call. Off PAGE nothing is fed, and screen_changed calls again when
    // PAGE comes up, until HOME clears it.
    m_walk_home = true;
    if (m_screen != Screen::PAGE)
        return;
    feed(FlowInput::back());
    // The hero choice takes two steps back, any other page one.
    if (m_page == contract::Page::PICK_HERO)
        feed(FlowInput::back());
}

// ---- Match frames

void ShellHost::match_frame_step(engine::Dict const& frame, double delta_ms)
{
    (void)frame;
    // 1.
    if (!m_told_match && playable()) {
        // Set before the frame is drawn, so one callback is queued for a screen and not one for
        // each step.
        m_told_match = true;
        int const turn = m_screen_turn;
        after_draw([this, turn] {
            if (turn != m_screen_turn || !on_match())
                return;
            // From here on glass_time_step counts; until the match has really been drawn, the page
            // is not unloaded.
            m_match_shown = true;
            post(engine::Dict { { "type", "match" }, { "at_ms", now() } });
        });
    }
    // 2.
    if (m_ended_now)
        ended_step();
    // 3.
    glass_time_step(delta_ms);
    // 4.
    perf_step();
    // 5.
    m_in_match_ms += delta_ms;
    // Zero or less turns the automatic leave off, and m_left keeps it to a single time.
    if (m_auto_leave_ms > 0 && m_in_match_ms >= static_cast<double>(m_auto_leave_ms) && !m_left) {
        m_left = true;
        post(engine::Dict { { "type", "auto_leave" }, { "at_ms", now() } });
        feed(FlowInput::back_to_lobby());
    }
}

void ShellHost::ended_step()
{
    // 1.
    if (m_ended_at < 0) {
        // Must be set before holding() is asked, as that answers no while there is neither an end
        // time nor a kept result. The page is woken without the cover while the end panel holds
        // the glass.
        m_ended_at = now();
        if (m_asleep)
            wake(OPEN_RESULT, !holding());
        return;
    }
    // 2.
    bool const continued = m_continued_at >= 0;
    // Davam starts the wait afresh: with the end at 10000, Davam at 25000 and now 26000, 1000 ms
    // have passed and not 16000.
    std::int64_t const since = now() - (continued ? m_continued_at : m_ended_at);
    if (m_ended_left || m_asleep || m_waking || holding() || since < LEAVE_ENDED_AFTER_MS)
        return;
    // 3.
    m_ended_left = true;
    say(fmt::format("shell: the ended match is still up {} ms after {}: the host leaves it", since,
        continued ? "Davam" : "its end"));
    // The page takes the glass before the lobby is asked for, so the game's screens behind the
    // match are not shown.
    if (front == native::HtmlShell::GAME)
        set_front(std::string(native::HtmlShell::HOST));
    feed(FlowInput::back_to_lobby());
}

// ---- The result hold

bool ShellHost::holding() const
{
    if (m_continued_at >= 0 || !on_match())
        return false;
    if (m_ended_at < 0 && m_kept_result.empty())
        return false;
    // Once the page is in front there is nothing left to hold, even if the panel still reports
    // itself up.
    if (front == native::HtmlShell::HOST)
        return false;
    return end_panel && end_panel();
}

void ShellHost::continue_to_result()
{
    // 1, 2.
    if (m_continued_at >= 0 || !on_match())
        return;
    // This alone ends the hold: holding() answers no from here on.
    m_continued_at = now();
    // 3.
    if (m_waking && m_asleep) {
        // The sleeping page has not said hello, so the glass is not handed over yet. The front and
        // leave requests stay noted.
        say("shell: Davam before the page coming back said hello: the hold ends, the page raises itself");
        return;
    }
    // 4.
    say(fmt::format("shell: Davam: the page takes the glass (it asked: {}), then its leave (held: {})",
        m_held_front ? "true" : "false", m_held_leave ? "true" : "false"));
    // 5.
    m_held_front = false;
    // The page has said hello and was only held back, so the wake is finished here through
    // raise_back.
    if (m_waking) {
        m_asleep = false;
        raise_back();
    } else {
        set_front(std::string(native::HtmlShell::HOST));
    }
    // 6.
    if (m_held_leave) {
        // The leave waits until the page has been given the glass, and the flag is cleared so that
        // it is fed once.
        m_held_leave = false;
        feed(FlowInput::back_to_lobby());
    }
}

void ShellHost::say_result_again()
{
    // Rewards and room mean nothing to the page without the result, so they follow it and are not
    // sent alone. Nothing is cleared, and the same replies can be said again.
    if (m_kept_result.empty() || !on_match())
        return;
    post(m_kept_result);
    if (!m_kept_rewards.empty())
        post(m_kept_rewards);
    if (!m_kept_room.empty())
        post(m_kept_room);
}

}
