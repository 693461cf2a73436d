#pragma once

// The stand-in native core, made by the class name TavikCore. It runs the lobby flow (guest, connecting, home,
// the opponents and hero pages, the search, the match and its result, home again, and offline when the link
// fails or closes), asks the link to dial, send and close through its effects, turns the match frames it hears
// (docs/wire.md) into the client's frame, and makes command lines of the player's input. Of the shell page's
// inputs it answers a sign-in (as a guest: an "account" frame without an account), the practice link, the hero
// pick and lock, leaving the pick, and going home; the page's other starts change nothing. Records it hands out
// (picks, looks, maps, settings) come from the game's content; methods it has nothing for give their zero
// answer (native/zero_core.h).
//
// frame() changes nothing; every other method runs on the main thread and may change the state.

#include "native/core/choreography.h"
#include "native/core/match_view.h"
#include "native/core/settings.h"
#include "native/zero_core.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace native::core {

class CoreStandIn final : public ZeroCore {
public:
    // The wire (protocol) number of this core.
    static constexpr std::int64_t WIRE = 3;
    // Offline, the flow dials again this long after the link went.
    static constexpr double REDIAL_HOME_MS = 3000;
    // A dropped match link is redialled for this long, one dial a second, before the match is given up.
    static constexpr double HOLD_MS = 30'000;
    static constexpr double REDIAL_MATCH_MS = 1000;
    // The loop recording keeps this many of the latest frames and lines.
    static constexpr std::size_t LOOP_KEPT = 600;

    CoreStandIn();

    std::string hello() override;
    std::int64_t wire() override { return WIRE; }
    void set_transport(std::string const& word) override { m_transport = word; }
    void set_quic_why(std::string const& word) override { m_quic_why = word; }
    bool match_link() override;
    bool resuming_a_seat() override { return m_reconnecting; }

    Array hear(engine::Bytes const& bytes, double wall_ms) override;
    Array hear_match(engine::Bytes const& bytes, double wall_ms) override;
    Array flow(Dict const& input, double wall_ms) override;
    Array keep_session(std::string const& url, std::string const& path) override;
    void keep_account(std::string const& url, std::string const& path) override;
    Texts page_replies() override;
    Dict frame(double wall_ms) override;

    Lines press(std::string const& action, Point ground, std::int64_t under, double wall_ms) override;
    Lines slot(std::string const& slot_word, std::string const& edge, std::string const& device, Point ground,
        double wall_ms) override;
    Lines stick(std::int64_t x, std::int64_t y, double wall_ms) override;
    Lines attack(bool on, double wall_ms) override;
    Lines choose(std::string const& word, double wall_ms) override;

    Dict settings() override { return m_settings.record(); }
    bool set_setting(std::string const& key, engine::Value const& value) override;
    std::string live_settings() override { return m_settings.live(); }

    void moment(Texts const& frames, std::int64_t at) override;
    void moment_skins(std::string const& skins) override;
    bool moment_seek(std::int64_t at) override;

    Dict choice_arc(double wall_ms) override;
    Array picks() override;
    Dict map(std::string const& id) override;
    Dict looks() override;

    void loop_record() override;
    std::string loop_recording(double mark_ms, std::string const& note) override;

    // Answers the seed's issues (native/core/choreography.h) and keeps a seed that has none.
    Texts reseed_choreography(std::string const& text, std::string const& sounds) override;
    // The last seed taken; empty before the first.
    Dict const& choreography_seed() const { return m_choreography; }

private:
    enum class Road { Home, Match };

    Array heard(Road road, engine::Bytes const& bytes, double wall_ms);
    void match_heard(Dict const& frame, Array& facts, double wall_ms);
    void lobby_heard(Dict const& frame, Array& facts, double wall_ms);

    // Flow steps.
    void say_hello(Array& facts, double wall_ms);
    void sign_in(Array& facts, double wall_ms);
    void tell_account(Array& facts);
    void tick(Array& facts, double wall_ms);
    void lock_in(Array& facts);
    void leave_match(Array& facts);
    void lost(std::string const& notice, double wall_ms);
    void dial_match(Array& facts);
    void command(Array& facts, Dict fields, double wall_ms);

    void screen(std::string_view screen, std::string_view page = {}, std::string notice = {});
    Lines line(Dict fields, double wall_ms);
    void remember(std::string_view road, std::string const& text, double wall_ms);

    Dict lobby_frame_record() const;
    // The choice arc open now: the house's, else the one shown ahead of it.
    Dict arc_now() const;

    // The lobby.
    std::string m_screen { "guest" }; // a word of the contract's Screen
    std::string m_page;
    std::string m_notice;
    std::string m_name;
    bool m_home_open { false };
    // A sign-in waits for the server's welcome to be told.
    bool m_signing_in { false };
    std::string m_transport { "websocket" };
    std::string m_quic_why;
    double m_offline_at { -1 };
    std::string m_kind; // the opponents chosen
    std::int64_t m_side { 1 };
    bool m_practice { false };
    std::string m_hero;
    std::string m_skin;
    Dict m_queue;

    // The kept session and account.
    std::filesystem::path m_session_file;
    std::string m_session_url;
    std::string m_token;
    Dict m_account;

    // The match.
    MatchView m_match;
    std::string m_ticket;
    std::string m_match_ws;
    std::string m_at_host;
    std::string m_at_pin;
    std::int64_t m_at_port { 0 };
    bool m_match_link_open { false };
    bool m_match_on_link { false }; // the match plays on a match link of its own
    bool m_reconnecting { false };
    double m_hold_until { 0 };
    double m_redial_at { -1 };
    std::int64_t m_failed_dials { 0 };
    std::int64_t m_next_seq { 1 };
    std::map<std::int64_t, double> m_unacked; // seq -> sent at
    std::int64_t m_rtt_ms { 0 };
    std::int64_t m_inspect { 0 };
    std::string m_held_slot;
    // An arc shown as soon as a choice ability is cast, until the house's tick has the cast (its seq acked).
    std::string m_arc_slot;
    std::int64_t m_arc_seq { 0 };

    Texts m_replies;
    Settings m_settings;
    Dict m_choreography;

    bool m_looping { false };
    std::deque<Dict> m_loop;

    struct Moment {
        std::vector<Dict> frames;
        std::int64_t at { 0 };
        std::map<std::string, std::string> skins; // hero -> skin
        MatchView view;
    };
    std::optional<Moment> m_moment;
    void pin(Moment& moment, std::int64_t at);
};

}
