#pragma once

// One match of the house: a small deterministic simulation, stepped in ticks of 50 ms. Heroes walk, attack and
// cast four abilities with cooldowns, ranks and recasts; bots play the seats no person holds; a nexus stands in
// each base, and the match ends when one falls or the map's time runs out. The frames it says are those of
// docs/wire.md.
//
// Seat 1 is the person's; the others are bots (in a storm every seat plays itself). The same options and the
// same commands at the same ticks give the same frames, byte for byte.
//
// Not thread-safe: one owner calls it from one thread.

#include "engine/value/result.h"
#include "engine/value/value.h"
#include "native/house/content.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native::house {

inline constexpr std::int64_t TICK_MS = 50;
// The most seats a side.
inline constexpr int MOST_A_SIDE = 5;
inline constexpr int PLAYER_SEAT = 1;

struct BotSeat {
    std::string hero;
    bool mine { false }; // on the person's side, else on theirs
};

// What a match is opened with: the options of the on-device link (docs/wire.md).
struct Options {
    std::uint64_t seed { 0 };
    std::int64_t match_id { 1 };
    std::string name { "Player" };
    std::string hero; // empty: the sparring hero
    std::string skin; // empty: the stock look
    std::vector<BotSeat> bots;
    std::string map { DEFAULT_MAP };
    bool practice { false };
    bool still_bots { false };
    std::string mode { MODE };
    int size { 1 };
    // A storm: these heroes are seated (the person's first) and play themselves with these keys.
    std::vector<std::string> storm_heroes;
    std::vector<std::string> storm_keys;
};

// Reads the options text. Why words: "bad_json", "bad_options" (detail() says which key and why).
engine::Result<Options> parse_options(std::string_view text);

class Match {
public:
    // Opens a match; fails with "bad_options" (an unknown hero, map or mode, a storm that cannot be seated)
    // and a sentence in detail(). `owned` are the goods whose skins the person may wear.
    static engine::Result<std::unique_ptr<Match>> open(Options options, std::vector<std::string> const& owned = {});

    ~Match();
    Match(Match const&) = delete;
    Match& operator=(Match const&) = delete;

    // One command frame for a seat, applied in order of arrival at the next step. A frame that is not a command
    // is dropped with a "command_rejected" event for the seat.
    void command(int seat, std::string_view text);
    // Runs one tick. Nothing happens once the match has ended.
    void step();

    bool ended() const;
    // The match time in milliseconds: ticks run times 50.
    std::int64_t now_ms() const;
    int seats() const;
    // Empty while nothing went wrong; set once, by a map that is told to fault.
    std::string const& fault() const;

    // The frames for one seat (1..seats()): the opening, the state after the last tick with the events of that
    // tick, and the end (empty before the match ended).
    std::string start_frame(int seat) const;
    std::string tick_frame(int seat) const;
    std::string end_frame() const;

private:
    struct State;
    explicit Match(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}
