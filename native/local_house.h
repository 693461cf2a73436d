#pragma once

// The on-device match server: runs the game server's rules for one player's bot and practice matches, with no
// network. The app makes it by class name through the class registry (CLASS_NAME) where it exists; the
// on-device link owns it and speaks to it in the game server's own JSON frames (docs/wire.md).
//
// One match at a time. The house keeps time in ticks of TICK_US: the link asks for ticks as its clock owes them
// (tick_later) and collects what they said (take, or wait). Frames go in and out as JSON texts, one frame each.
//
// Every method is called from one thread, the link's (the main thread). Whether asked ticks run on a thread of
// the house's own is the house's business: take() and wait() only hand over what has been said.

#include "engine/os/class_registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native {

class LocalHouse : public engine::Object {
public:
    static constexpr std::string_view CLASS_NAME = "LocalHouse";
    // One tick of the house: 20 ticks a second.
    static constexpr std::int64_t TICK_US = 50'000;

    using Frames = std::vector<std::string>;

    // Opens a match from the options (a JSON object: seed, match_id, name, hero, tent, skin, bots, map,
    // practice, still_bots, and mode, size and storm when given). Answers the frames said at the opening; an
    // empty list means no match opened, and error() says why. A match already open is closed first.
    virtual Frames open(std::string const& options) = 0;
    // Why the last open() opened nothing; empty after an open() that succeeded.
    virtual std::string error() = 0;
    // Ends the running match; nothing more is said for it. Nothing happens when none is open.
    virtual void close() = 0;
    virtual bool is_open() = 0;

    // Asks for one more tick. False, and nothing asked, when no match is open or no further tick may be queued
    // now (the ticks asked and not yet run are as many as the house holds).
    virtual bool tick_later() = 0;
    // The frames said since the last take() or wait(), in order.
    virtual Frames take() = 0;
    // Waits until every tick asked has run, then answers as take().
    virtual Frames wait() = 0;
    // One command frame (a text beginning {"type":"command") for the running match; it takes effect at the
    // next tick. Ignored when no match is open.
    virtual void say_later(std::string const& text) = 0;

    // What went wrong inside the running match, for a developer; empty while nothing has.
    virtual std::string fault() = 0;

    // The player's owned goods (ids of skins and other goods), for the matches opened from now on.
    virtual void own(std::vector<std::string> const& goods) = 0;

    // Turns on measuring the cost of each tick.
    virtual void measure_ticks() = 0;
    // Lines to log about the measured tick costs since the last call; empty when there is nothing new or
    // measuring is off.
    virtual std::vector<std::string> tick_costs() = 0;
};

}
