/*
 * Runs the splash frame by frame: process() refits when the size has changed and, under auto_,
 * advance() steps the clock, handles the due cues and draws at the new time. Once the burst is
 * fixed and CUT has passed since the flight began, cut is emitted, and later frames only count the
 * linger until the node frees itself. skip() and seek() write the clock directly.
 */
#include "src/app/splash/lantern_splash.h"

#include <algorithm>

namespace tavik::app {

using L = Lantern;

void LanternSplash::process(double delta)
{
    if (m_geo ? size_now() != m_size : true)
        fit();
    if (auto_)
        advance(delta);
}

void LanternSplash::advance(double dt)
{
    // The first frame's delta covers the time before the splash was up.
    if (!m_started) {
        m_started = true;
        dt = 0.0;
    }
    if (m_cut) {
        m_since_cut += dt;
        // sounding() leaves the bed out, so a bed still fading cannot keep the layer alive. m_gone
        // holds the signal to one emission, even if another frame runs before the queued free.
        if (!m_gone && m_since_cut >= LINGER && !sounding()) {
            m_gone = true;
            gone.emit();
            queue_free();
        }
        return;
    }
    m_real += dt;
    bool const reached = L::step(
        tl, clock, dt, [this] { return ready_for_burst(); }, speed);
    loop_bed();
    if (reached) {
        // Cleared before the fade starts, or loop_bed() would restart the bed once it stopped or
        // passed BED_END.
        m_bed_on = false;
        bed_fade = L::bed_out(clock, speed);
        fade_bed();
    }
    for (std::string_view id : L::due(tl, clock, m_done, speed)) {
        heard.emplace_back(id);
        if (muted)
            continue;
        if (CuePlayer* cue = player(id))
            cue->play();
        if (id == L::BED)
            m_bed_on = true;
    }
    if (clock.burst_fixed() && clock.t >= clock.flight() + L::CUT) {
        m_cut = true;
        hold();
        // Nothing is left to skip: the pointer goes through to what the cut raises, while the layer lingers.
        if (auto* tap = find_child_as<engine::CanvasItem>("Tap"))
            tap->set_mouse_filter(engine::MouseFilter::Ignore);
        cut.emit();
        return;
    }
    draw_at(clock.t);
}

bool LanternSplash::ready_for_burst() const
{
    // held blocks the burst until HOLD_MOST. Past that it still takes page_ready or MOST, so a
    // page that never reports ready delays the burst only so long.
    return !(held && m_real < HOLD_MOST) && (page_ready || m_real >= MOST);
}

void LanternSplash::loop_bed()
{
    CuePlayer* bed = player(L::BED);
    if (m_bed_on && bed && (!bed->playing() || bed->position() >= BED_END))
        bed->play(0.0);
}

void LanternSplash::fade_bed()
{
    CuePlayer* bed = player(L::BED);
    if (!bed)
        return;
    bed->fade_out(BED_FADE_DB, bed_fade.second, bed_fade.first);
}

bool LanternSplash::sounding() const
{
    for (auto const& [cue, p] : m_players) {
        if (cue != L::BED && p->playing())
            return true;
    }
    return false;
}

void LanternSplash::skip()
{
    if (m_cut || clock.t >= tl.tc)
        return;
    clock.t = tl.tc;
    m_done.clear();
    // The bed plays on through the jump, so it is entered as done while the other cues are
    // stopped.
    m_done.emplace(std::string(L::BED), true);
    for (auto const& [cue, p] : m_players) {
        if (cue != L::BED)
            p->stop();
    }
}

void LanternSplash::seek(double t, double burst)
{
    clock.t = t;
    clock.burst = burst;
    draw_at(t);
}

engine::Dict LanternSplash::state() const
{
    engine::Array cues;
    for (auto const& cue : heard)
        cues.push_back(cue);
    return engine::Dict { { "t", clock.t }, { "real", m_real }, { "burst", clock.burst }, { "cut", m_cut },
        { "heard", cues }, { "page_ready", page_ready } };
}

}
