/*
 * Keeps the state of players and matches and answers the frames that links send, without touching
 * the network itself. A home link queues a search; advance(), called again and again with the
 * current time, turns a search that has waited long enough into a match, steps the running matches
 * and ends those that are over or left alone too long. A match is played either on the home link
 * or on a match link that joins with the ticket. Whatever has to be said goes out through m_send,
 * and m_links decides whose frames count.
 */
#include "tools/tavik-server/desk.h"

#include "engine/os/log.h"
#include "engine/value/json.h"

#include "native/house/wire_text.h"

#include <fmt/format.h>

#include <random>
#include <utility>
#include <vector>

namespace native::server {

namespace {

using engine::Array;
using engine::Dict;

std::string write(Dict const& d)
{
    return native::wire_text(d);
}

// A word nobody guesses: 64 bits of the system's randomness, in hex.
std::string secret_word(std::string_view prefix)
{
    std::random_device device;
    // The first draw is widened before the shift, or its bits would be lost; it fills the upper
    // half and the second draw the lower. The format pads with zeros, so a word has 16 digits
    // whatever the bits are.
    std::uint64_t bits = (std::uint64_t { device() } << 32) ^ device();
    return fmt::format("{}{:016x}", prefix, bits);
}

constexpr std::int64_t MOST_TICKS_AT_ONCE = 10;

}

// What the desk knows of a home link; it lasts as long as that link does.
struct Desk::Player {
    int link { 0 };
    std::string name { "Player" };
    enum class State { Idle, Queued, Playing } state { State::Idle };
    std::int64_t queued_at { 0 };
    Dict search;
    // 0 while there is no match, since match ids start at 1.
    int game { 0 };
};

// One match and the links that play it. Negative times mean "not yet" or "not now", so the clock
// passed in has to count from 0 upwards.
struct Desk::Game {
    int id { 0 };
    std::unique_ptr<house::Match> match;
    int home { -1 }; // the person's home link, -1 once gone
    int link { -1 }; // the match link, -1 while none is joined
    bool on_home { false };
    std::string ticket;
    std::int64_t made_at { 0 };
    std::int64_t started_at { -1 }; // when its ticks began: at the join, or at once on the home link
    // Counts the ticks that are due and dealt with, including those run() skips after a stall, so
    // it can be ahead of the steps taken.
    std::int64_t ticks { 0 };
    std::int64_t away_since { -1 };
    std::optional<core::FrameRecorder> recorder;
};

Desk::Desk(DeskOptions options, Send send)
    : m_options(std::move(options))
    , m_send(std::move(send))
{
}

// Defined here because destroying the maps needs the full Player and Game, which the header only
// declares.
Desk::~Desk() = default;

void Desk::opened(int link, Road road)
{
    m_links[link] = road;
    // A match link gets no Player: it means nothing until join() ties it to a match by ticket.
    if (road == Road::Home)
        m_players[link].link = link;
}

void Desk::heard(int link, std::string_view text, std::int64_t now_ms)
{
    // A frame is dropped without an answer when it does not parse, or when its link is not listed,
    // as after a newer link took its seat.
    auto road = m_links.find(link);
    auto parsed = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (road == m_links.end() || !parsed.ok())
        return;
    Dict const& frame = parsed.value();
    std::string_view type = frame.get("type").string_or();
    if (road->second == Road::Home) {
        Player& player = m_players[link];
        if (type == "hello") {
            hello(link, frame);
        } else if (type == "queue") {
            queue(link, frame, now_ms);
        } else if (type == "cancel_queue" && player.state == Player::State::Queued) {
            player.state = Player::State::Idle;
        }
    } else if (type == "join_match") {
        join(link, frame, now_ms);
    }
    // Commands and leaving are taken on both roads; game_of() finds the match from either kind of
    // link.
    if (type == "command") {
        if (Game* game = game_of(link))
            game->match->command(house::PLAYER_SEAT, text);
    } else if (type == "leave_game") {
        if (Game* game = game_of(link))
            end(game->id);
    }
}

void Desk::gone(int link, std::int64_t now_ms)
{
    auto road = m_links.find(link);
    if (road == m_links.end())
        return;
    if (road->second == Road::Home) {
        if (Game* game = game_of(link)) {
            // Cleared first, so that a later end() finds no player to set idle. The ticket stays
            // good, so a match link can still join a match whose home link is gone.
            game->home = -1;
            // A match played on the home link ends with it; one with a match link plays on.
            if (game->on_home)
                end(game->id);
        }
        m_players.erase(link);
    } else if (Game* game = game_of(link)) {
        game->link = -1;
        // Starts the hold. The match keeps ticking meanwhile, and to_person() drops its frames
        // until a link joins again.
        game->away_since = now_ms;
    }
    m_links.erase(road);
}

void Desk::hello(int link, Dict const& frame)
{
    Player& player = m_players[link];
    if (std::string_view name = frame.get("name").string_or(); !name.empty())
        player.name = std::string(name);
    // A session the core kept is taken as it is: this server holds nothing under it.
    std::string token(frame.get("session").string_or());
    if (token.empty())
        token = secret_word("s-");
    std::int64_t version = frame.get("protocol_version").whole().value_or(1);
    m_send(link,
        write(Dict { { "type", "welcome" }, { "protocol_version", version }, { "client_id", link },
            { "name", player.name }, { "session_token", token } }));
}

void Desk::queue(int link, Dict const& frame, std::int64_t now_ms)
{
    Player& player = m_players[link];
    if (player.state == Player::State::Playing) {
        error(link, "not_now", "a match is on");
        return;
    }
    std::string_view mode = frame.get("mode").string_or(house::MODE);
    if (!mode.empty() && mode != house::MODE) {
        error(link, "unknown_game", "This mode is not open yet.");
        return;
    }
    // A second "queue" while searching lands here too: it replaces the search and starts the wait
    // anew.
    player.state = Player::State::Queued;
    player.queued_at = now_ms;
    player.search = frame.deep_copy();
    // "humans" changes only the number reported as needed. The match is still found by waiting
    // time alone, in advance().
    bool humans = frame.get("opponents").string_or() == "humans";
    std::string hero(frame.get("hero").string_or(house::SPARRING));
    m_send(link,
        write(Dict { { "type", "queued" }, { "opponents", frame.get("opponents").string_or("bots") }, { "hero", hero },
            { "position", 1 }, { "needed", humans ? 2 : 1 },
            { "seats", Array { Dict { { "name", player.name }, { "hero", hero } } } } }));
}

void Desk::found(Player& player, std::int64_t now_ms)
{
    // The id is used up even if the match fails to open. It also sets the seed: with a first seed
    // of 5, match 3 gets 5 + 2 = 7.
    int id = m_next_game++;
    Dict const& search = player.search;
    house::Options o;
    o.seed = m_options.seed + static_cast<std::uint64_t>(id - 1);
    o.match_id = id;
    o.name = player.name;
    o.hero = std::string(search.get("hero").string_or());
    o.skin = std::string(search.get("skin").string_or());
    o.map = m_options.map;
    o.practice = search.get("practice").bool_or();
    if (auto size = search.get("size").whole())
        o.size = static_cast<int>(*size);
    if (Array const* bots = search.get("bots").if_array()) {
        for (auto const& b : *bots) {
            // Entries that are not dictionaries are skipped, and a side other than "mine" counts
            // as the other side.
            if (Dict const* bot = b.if_dict())
                o.bots.push_back({ std::string(bot->get("hero").string_or()), bot->get("side").string_or() == "mine" });
        }
    }
    auto opened = house::Match::open(std::move(o));
    if (!opened.ok()) {
        // Back to idle, or advance() would try the same failing search on its next call.
        player.state = Player::State::Idle;
        error(player.link, "bad_match", opened.detail());
        return;
    }
    auto game = std::make_unique<Game>();
    game->id = id;
    game->match = std::move(opened.value());
    game->home = player.link;
    game->made_at = now_ms;
    game->on_home = !m_options.match_links;
    if (!m_options.record_dir.empty()) {
        auto recorder = core::FrameRecorder::open(m_options.record_dir / fmt::format("match-{}", id));
        // A recording that cannot be opened is reported, and the match is played without one.
        if (recorder.ok())
            game->recorder = std::move(recorder.value());
        else
            engine::fault("tavik-server: no recording: " + recorder.detail());
    }
    player.state = Player::State::Playing;
    player.game = id;
    // Taken before the pointer moves into the map; the Game itself stays where it is.
    Game& made = *game;
    m_games[id] = std::move(game);
    record_all(made, true);
    if (made.on_home) {
        // With no join to wait for, the clock starts now and the opening frames go straight out.
        // The other way, started_at stays negative until join() sets it.
        made.started_at = now_ms;
        to_person(made, made.match->start_frame(house::PLAYER_SEAT));
        to_person(made, made.match->tick_frame(house::PLAYER_SEAT));
        return;
    }
    made.ticket = secret_word(fmt::format("m{}-", id));
    m_send(player.link,
        write(Dict { { "type", "match_found" }, { "ticket", made.ticket }, { "ws", m_options.match_url },
            { "at_host", m_options.quic.host }, { "at_port", m_options.quic.port },
            { "at_pin", m_options.quic.pin } }));
}

void Desk::join(int link, Dict const& frame, std::int64_t now_ms)
{
    std::string_view ticket = frame.get("ticket").string_or();
    Game* game = nullptr;
    for (auto& [id, g] : m_games) {
        // The ticket is not spent by joining, so the same one brings a person back after a lost
        // link.
        if (!g->on_home && !ticket.empty() && g->ticket == ticket)
            game = g.get();
    }
    if (!game) {
        error(link, "bad_ticket", "no match holds that ticket");
        return;
    }
    if (game->link >= 0 && game->link != link)
        m_links.erase(game->link); // a newer link takes the seat; the old one hears no more
    // The old link, no longer listed, cannot mark the seat as away when its own end is reported:
    // gone() returns early for it.
    game->link = link;
    game->away_since = -1;
    // Only the first join starts the clock. A later one resumes the running match and gets a fresh
    // start frame and the present tick.
    if (game->started_at < 0)
        game->started_at = now_ms;
    to_person(*game, game->match->start_frame(house::PLAYER_SEAT));
    to_person(*game, game->match->tick_frame(house::PLAYER_SEAT));
}

void Desk::advance(std::int64_t now_ms)
{
    for (auto& [link, player] : m_players) {
        // A search queued at 1000 with a wait of 600 is found by the first call at 1600 or later.
        if (player.state == Player::State::Queued && now_ms - player.queued_at >= m_options.queue_ms)
            found(player, now_ms);
    }
    // Ids are gathered first and ended after the loop, because end() erases from the map being
    // walked.
    std::vector<int> over;
    for (auto& [id, game] : m_games) {
        // A match made at 1000 with a hold of 30000 and never joined is given up once the time
        // passes 31000. No end frame is sent for either kind of hold.
        bool waiting = game->started_at < 0 && now_ms - game->made_at > m_options.hold_ms;
        bool away = game->away_since >= 0 && now_ms - game->away_since > m_options.hold_ms;
        if (waiting || away) {
            over.push_back(id);
            continue;
        }
        if (game->started_at >= 0)
            run(*game, now_ms);
        if (game->match->ended())
            over.push_back(id);
    }
    for (int id : over)
        end(id);
}

void Desk::run(Game& game, std::int64_t now_ms)
{
    // The ticks due by the clock, less those already counted. If 25 are due, 15 are added to the
    // count unplayed and 10 are run, so the next call does not find the missed ones again.
    std::int64_t due = (now_ms - game.started_at) / house::TICK_MS - game.ticks;
    if (due > MOST_TICKS_AT_ONCE) {
        game.ticks += due - MOST_TICKS_AT_ONCE;
        due = MOST_TICKS_AT_ONCE;
    }
    for (; due > 0 && !game.match->ended(); --due) {
        game.match->step();
        ++game.ticks;
        to_person(game, game.match->tick_frame(house::PLAYER_SEAT));
        record_all(game, false);
    }
    if (game.match->ended()) {
        // Sent once: advance() ends the match in the same pass, straight after this returns.
        std::string over = game.match->end_frame();
        to_person(game, over);
        if (game.recorder) {
            for (int seat = 1; seat <= game.match->seats(); ++seat)
                (void)game.recorder->heard(seat, over);
        }
    }
}

// Forgets the match and frees its player for a new search. It sends nothing, and references to the
// Game are dead afterwards. An id already gone is ignored.
void Desk::end(int game_id)
{
    auto found = m_games.find(game_id);
    if (found == m_games.end())
        return;
    auto player = m_players.find(found->second->home);
    if (player != m_players.end() && player->second.game == game_id) {
        player->second.state = Player::State::Idle;
        player->second.game = 0;
    }
    m_games.erase(found);
}

Desk::Game* Desk::game_of(int link)
{
    auto road = m_links.find(link);
    if (road == m_links.end())
        return nullptr;
    if (road->second == Road::Home) {
        auto player = m_players.find(link);
        if (player == m_players.end() || player->second.game == 0)
            return nullptr;
        auto game = m_games.find(player->second.game);
        return game == m_games.end() ? nullptr : game->second.get();
    }
    // A match link has no Player to look in, so the matches are searched for the one it sits in.
    for (auto& [id, game] : m_games) {
        if (game->link == link)
            return game.get();
    }
    return nullptr;
}

void Desk::to_person(Game& game, std::string const& frame)
{
    int link = game.on_home ? game.home : game.link;
    // With no link in the seat, the frame is dropped rather than kept; a join sends the present
    // state anew.
    if (link >= 0)
        m_send(link, frame);
}

void Desk::record_all(Game& game, bool opening)
{
    if (!game.recorder)
        return;
    // Seats count from 1 to seats(), both included. The recorder's answers are ignored, so a
    // failed write does not stop the match.
    for (int seat = 1; seat <= game.match->seats(); ++seat) {
        if (opening)
            (void)game.recorder->heard(seat, game.match->start_frame(seat));
        (void)game.recorder->heard(seat, game.match->tick_frame(seat));
    }
}

void Desk::error(int link, std::string_view code, std::string_view message)
{
    m_send(link, write(Dict { { "type", "error" }, { "code", code }, { "message", message } }));
}

}
