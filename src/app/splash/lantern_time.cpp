/*
 * Works out the splash's timing as plain arithmetic on splash time, apart from drawing and
 * playback. The timeline is derived from the lamp times, and the light and road levels are read
 * from it for a given t. A clock is moved on by step, which also settles when the burst comes; the
 * cue functions then read that clock to tell which sounds have come due. Call step before due in a
 * frame, and keep the same clock and done map for the whole run, since they hold what has already
 * happened.
 */
#include "src/app/splash/lantern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavik::app {

// The gaps between lamps are weights first, then scaled so they add up to SPAN: the last lamp
// falls at T0 + SPAN whatever acc is, and acc alters just the spacing.
std::array<double, Lantern::LAMP_COUNT> Lantern::lamp_times(double acc)
{
    double const a = 0.9 * acc;
    std::array<double, LAMP_COUNT - 1> gaps {};
    double sum = 0.0;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        // The first two gaps keep full weight, and later ones shrink with the square of x. With
        // acc at 1, an i of 7 gives x = 6/13 and a weight of about 0.81.
        double const x = std::max(0.0, static_cast<double>(i) - 1.0) / 13.0;
        gaps[i] = 1.0 - a * x * x;
        sum += gaps[i];
    }
    std::array<double, LAMP_COUNT> at {};
    at[0] = T0;
    for (std::size_t i = 0; i < gaps.size(); ++i)
        at[i + 1] = at[i] + gaps[i] * SPAN / sum;
    return at;
}

Lantern::Timeline Lantern::timeline(double acc, double ready_at)
{
    Timeline tl;
    tl.lamp_at = lamp_times(acc);
    double const last = tl.lamp_at.back();
    tl.tc = last + RISE;
    tl.bloom = tl.tc + BLINK_LEN;
    // The road starts one first gap ahead of the first lamp, so it reaches that lamp at the same
    // pace as the next one.
    tl.road0 = T0 - (tl.lamp_at[1] - tl.lamp_at[0]);
    tl.road1 = last;
    tl.lc = last + HILL_SHARE * RISE;
    tl.fill0 = tl.tc + 0.18;
    tl.fill1 = tl.bloom + BLOOM_LEN + 0.02;
    tl.words_at = T0 - WISP_IN;
    // A late ready_at pushes the burst back, but an early one can't bring it nearer to tc than
    // BURST_AFTER.
    tl.hs = std::max(tl.tc + BURST_AFTER, ready_at);
    // wp and wt run in parallel, a place and its time, so each push to one needs its push to the
    // other. A share of 0 falls at words_at and a share of 1 at T0, where the lamps take over.
    for (auto const& f : FLY) {
        tl.wp.push_back({ f.x, f.y, f.depth });
        tl.wt.push_back(T0 - WISP_IN * (1.0 - f.share));
    }
    for (std::size_t i = 0; i < LAMPS.size(); ++i) {
        tl.wp.push_back(LAMPS[i]);
        tl.wt.push_back(tl.lamp_at[i]);
    }
    // The tail's times share RISE by the way run along it, so the wisp reaches the castle at tc.
    std::array<double, WISP_TAIL.size()> way {};
    double run = 0.0;
    engine::Vec2 from = LAMPS.back().xy();
    for (std::size_t i = 0; i < WISP_TAIL.size(); ++i) {
        run += (WISP_TAIL[i].xy() - from).length();
        way[i] = run;
        from = WISP_TAIL[i].xy();
    }
    for (std::size_t i = 0; i < WISP_TAIL.size(); ++i) {
        tl.wp.push_back(WISP_TAIL[i]);
        tl.wt.push_back(last + RISE * way[i] / run);
    }
    return tl;
}

// Returns true in the one step where the clock reaches the burst; burst_now keeps later steps from
// reporting it again. With an empty `ready` the burst is never fixed here.
bool Lantern::step(Timeline const& tl, Clock& clock, double dt, std::function<bool()> const& ready, double speed)
{
    // The cap is applied to real seconds, before speed, so a long stall delays the splash instead
    // of jumping over part of it.
    clock.t += std::min(std::max(0.0, dt), MAX_STEP) * speed;
    // Readiness is asked for from LEAD before hs. If it comes early the burst waits for hs; if it
    // comes 0.4 after hs, the burst is set to the current time and the test below fires it in this
    // same step.
    if (!clock.burst_fixed() && clock.t >= tl.hs - LEAD && ready && ready())
        clock.burst = std::max(tl.hs, clock.t);
    if (clock.burst_fixed() && !clock.burst_now && clock.t >= clock.burst) {
        clock.burst_now = true;
        return true;
    }
    return false;
}

double Lantern::castle_light(Timeline const& tl, double t)
{
    double const u = t - tl.tc;
    if (u <= 0.0)
        return 0.0;
    if (u < BLINK_LEN) {
        // Takes the first entry at or after u and blends from the one before, so BLINK must stay
        // sorted by time. Past the last entry its value holds until BLINK_LEN.
        for (std::size_t i = 1; i < BLINK.size(); ++i) {
            auto const [t1, v1] = BLINK[i];
            if (u <= t1) {
                auto const [t0, v0] = BLINK[i - 1];
                return v0 + (v1 - v0) * (u - t0) / (t1 - t0);
            }
        }
        return BLINK.back().second;
    }
    return 0.2 + 0.8 * ease_out((u - BLINK_LEN) / BLOOM_LEN);
}

// Lamps count equally along the road, however far apart in time: lamp i is reached at (i + 1) / n.
// Halfway in time between lamps 2 and 3 the result is 3.5 / n.
double Lantern::road_frac(Timeline const& tl, double t)
{
    if (t <= tl.road0)
        return 0.0;
    if (t >= tl.road1)
        return 1.0;
    double const n = LAMP_COUNT;
    if (t < tl.lamp_at[0])
        return (t - tl.road0) / (tl.lamp_at[0] - tl.road0) / n;
    for (std::size_t i = 0; i + 1 < tl.lamp_at.size(); ++i) {
        if (tl.lamp_at[i + 1] >= t)
            return (static_cast<double>(i) + 1.0 + (t - tl.lamp_at[i]) / (tl.lamp_at[i + 1] - tl.lamp_at[i])) / n;
    }
    return 1.0;
}

std::vector<std::string_view> Lantern::sound_ids(Clock const& clock)
{
    // Relies on the order of CUES: those timed from the burst must come after the first FIRST_CUES
    // entries.
    std::size_t const count = clock.burst_fixed() ? CUES.size() : FIRST_CUES;
    return { CUES.begin(), CUES.begin() + static_cast<std::ptrdiff_t>(count) };
}

double Lantern::sound_at(Timeline const& tl, Clock const& clock, std::string_view id)
{
    if (id == "splash_bed")
        return 0.0;
    if (id == "splash_run")
        return tl.wt.front();
    if (id == "splash_road")
        return tl.road0;
    if (id == "splash_lamp")
        return T0;
    if (id == "splash_climb")
        return tl.lc;
    if (id == "splash_blink" || id == "splash_ignite" || id == "splash_gold")
        return tl.tc;
    // From the burst as it stands (-1 while none is fixed): they come due only once sound_ids names them.
    if (id == "splash_bloom")
        return clock.burst - DOOR_AHEAD;
    if (id == "splash_burst")
        return clock.burst;
    if (id == "splash_door")
        return clock.burst + PUNCH - DOOR_AHEAD;
    if (id == "splash_open")
        return clock.burst + PUNCH;
    return std::numeric_limits<double>::infinity();
}

std::vector<std::string_view> Lantern::due(Timeline const& tl, Clock const& clock, Done& done, double speed)
{
    std::vector<std::string_view> playing;
    for (std::string_view id : sound_ids(clock)) {
        if (done.contains(id))
            continue;
        double const at = sound_at(tl, clock, id);
        if (at > clock.t)
            continue;
        // Marked before deciding whether it plays, so a cue that is too late is dropped for good
        // and not tried again on the next call.
        done.emplace(std::string(id), true);
        bool plays = false;
        if (id == BED)
            plays = !clock.burst_fixed() || clock.t < clock.burst;
        else if (clock.burst_fixed() && at >= clock.burst - DOOR_AHEAD)
            plays = true;
        else
            plays = at - clock.t > -SOUND_LATE * speed;
        if (plays)
            playing.push_back(id);
    }
    return playing;
}

// Gives the wait and the length in real seconds. With the flight 1.2 ahead on the clock and speed
// 2, the wait is 0.6; once the flight time has passed it is 0.
std::pair<double, double> Lantern::bed_out(Clock const& clock, double speed)
{
    return { std::max(0.0, clock.flight() - clock.t) / speed, HAND_DUR / speed };
}

double Lantern::splash_speed(std::vector<std::string> const& args, double otherwise)
{
    static constexpr std::string_view WORD = "--splash-speed=";
    for (auto const& arg : args) {
        if (!arg.starts_with(WORD))
            continue;
        std::string_view const text = std::string_view(arg).substr(WORD.size());
        double x = 0.0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
        // The whole text must be a number from 0.5 to 3.0, so "2x" and "nan" are passed over and
        // the search goes on to the next argument.
        if (!text.empty() && error == std::errc {} && end == text.data() + text.size() && x >= 0.5 && x <= 3.0)
            return x;
    }
    return otherwise;
}

}
