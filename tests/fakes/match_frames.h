#pragma once

// Match frames as the core writes them, for the tests, the window check and the benchmarks that draw a match:
// a map of 40 m by 20 m (the `lane` box), two bases on the mid lane, and the units spread over it in two teams.

#include "engine/value/value.h"

namespace tavik::test {

// `units` units, alternating between team 1 (odd ids) and team 2, in rows across the map; unit 1 is the
// player's own. Every fifth unit is fallen, the rest carry names and a share of their health that changes from
// one unit to the next. With `effects`, unit 1 winds up a cast at unit 2, unit 3's cast has landed, and unit 2
// has a flight on its way to unit 1.
engine::Dict match_frame(int units, bool effects = true);

}
