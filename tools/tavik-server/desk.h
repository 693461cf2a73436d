#pragma once

// The game server's rules, apart from the network: who is on which link, the search, the matches with their
// tickets and match links, the seat held while a match link is away, and the recording. The WebSocket side
// (server.h) tells the desk what happens and sends what the desk says; both run on one thread.
//
// Frames are those of docs/wire.md. A match is the house's (native/house/match.h) with the person in seat 1.

#include "native/core/frame_recorder.h"
#include "native/house/match.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace native::server {

// The endpoint a link came in on: "/ws" or "/match".
enum class Road { Home, Match };

struct DeskOptions {
    // How long a search waits before its match is found.
    std::int64_t queue_ms { 600 };
    // How long a match waits for its match link, and holds the seat while the link is away.
    std::int64_t hold_ms { 30'000 };
    // Matches get a match link of their own; else they are played on the home link.
    bool match_links { true };
    // The address match links dial, said in "match_found".
    std::string match_url;
    // The QUIC endpoint said in "match_found" beside it; an empty host when the server has none.
    struct Quic {
        std::string host;
        std::int64_t port { 0 };
        std::string pin;
    } quic;
    std::string map { "yinyang" };
    // The first match's seed; each later match adds one.
    std::uint64_t seed { 1 };
    // Where every seat's frames are recorded, one folder a match; empty records nothing.
    std::filesystem::path record_dir;
};

class Desk {
public:
    using Send = std::function<void(int link, std::string const& frame)>;

    Desk(DeskOptions options, Send send);
    ~Desk();

    void opened(int link, Road road);
    void heard(int link, std::string_view frame, std::int64_t now_ms);
    void gone(int link, std::int64_t now_ms);
    // Finds the matches of searches that waited long enough, runs the ticks due (at most ten at once; a longer
    // stall is not caught up) and ends the matches whose hold ran out.
    void advance(std::int64_t now_ms);

    int matches() const { return static_cast<int>(m_games.size()); }
    DeskOptions& options() { return m_options; }

private:
    struct Player;
    struct Game;

    void hello(int link, engine::Dict const& frame);
    void queue(int link, engine::Dict const& frame, std::int64_t now_ms);
    void join(int link, engine::Dict const& frame, std::int64_t now_ms);
    void found(Player& player, std::int64_t now_ms);
    void run(Game& game, std::int64_t now_ms);
    void end(int game_id);
    Game* game_of(int link);
    void to_person(Game& game, std::string const& frame);
    void record_all(Game& game, bool opening);
    void error(int link, std::string_view code, std::string_view message);

    DeskOptions m_options;
    Send m_send;
    std::map<int, Road> m_links;
    std::map<int, Player> m_players; // by home link
    std::map<int, std::unique_ptr<Game>> m_games; // by match id
    int m_next_game { 1 };
    std::uint64_t m_tokens { 0 };
};

}
