#pragma once

// A match as the stand-in core has heard it: the opening, the latest state (every tick is whole, so the latest
// is enough) and the end. It fills the match part of the core's frame, and it is what a replayed moment holds.
// Frames are those of docs/wire.md.

#include "engine/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace native::core {

// What the frame shows beside the match itself.
struct FrameContext {
    std::string transport;
    std::int64_t rtt_ms { 0 };
    std::int64_t pending { 0 };
    std::int64_t inspect { 0 };
    bool muted { false };
    std::int64_t volume { 0 };
};

class MatchView {
public:
    // Takes one frame of a match ("match_start", "tick", "game_over"), its whole numbers made whole
    // (make_wholes); false for any other, which changes nothing. An opening starts the match afresh.
    bool take(engine::Dict frame);

    bool started() const { return !m_start.empty(); }
    bool ended() const { return !m_end.empty(); }
    std::int64_t t() const;
    std::int64_t me() const;
    std::int64_t winner() const;
    bool practice() const;
    std::string_view map_id() const;
    engine::Dict const& tick() const { return m_tick; }

    // The unit's team, 0 when there is no such unit.
    std::int64_t team_of(std::int64_t unit) const;
    // The choice arc open for the person (a ChoiceArc record), empty when none.
    engine::Dict arc() const;
    // A ChoiceArc record of a slot with these choices (each {"choice", "name", "aimed"}).
    static engine::Dict arc_record(std::string_view slot, engine::Array const& choices);
    // The character of the person's hero; empty before the first tick.
    std::string_view my_hero() const;

    // Sets the match fields of a frame: "t", "me", "units", "map", "slots", "net" and the rest.
    void fill(engine::Dict& frame, FrameContext const& context) const;

    // The "result" page reply of the ended match, as JSON text; empty before the end.
    std::string result_reply() const;

    // Makes every real that holds a whole number an int, through lists and records.
    static void make_wholes(engine::Value& value);

private:
    engine::Dict m_start;
    engine::Dict m_tick;
    engine::Dict m_end;
};

}
