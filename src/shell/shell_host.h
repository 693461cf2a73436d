#pragma once

// The shell host: the node that puts the shell page on the screen when a page hosts the game, hears the page's
// messages and posts the game's replies to it. The main scene makes one, named `ShellHost`, as its child and
// keeps it for the whole run (src/app/shell_host_contract.h is what the main scene sees of it).
//
// On Android and iOS the page lives in a web view that an outside host object draws over the game
// (native/html_shell.h, made through the class registry); on the web the page is the parent window, reached
// through the `Bridge` node. Every message in and out goes through the page protocol (page_protocol.h).
//
// One node, several concerns over one state, each in a file of its own:
//   shell_host.cpp     the node: start-up, polling, the wait for a drawn frame, the log channel, `see`
//   shell_rules.cpp    the static rules that need no node
//   shell_glass.cpp    who draws on top, the launch splash, the restart hold and the idle rule
//   shell_road.cpp     the page's commands turned into the core's flow inputs
//   shell_replies.cpp  replies posted to the page, and the account frames
//   shell_sleep.cpp    the page unloaded during a match and woken after it, the reload, the cover layer
//   shell_screens.cpp  the core's screens and matches as the page sees them, and the result hold
//   shell_device.cpp   the device file
//   shell_ready.cpp    "ready", the packs replies and the performance reply
// The Android web view's layout after a raise is android_layout.h; the launch splash is reached through
// splash_seam.h.
//
// Everything runs on the main thread. A flow input fed to the core may emit page replies and facts at once, so
// the reply handlers run inside the command that caused them.

#include "engine/os/class_registry.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "native/html_shell.h"
#include "native/match_scene.h"
#include "src/app/shell_host_contract.h"
#include "src/shell/splash_seam.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class CanvasLayer;
class ColorRect;
}

namespace tavik::core {
class Core;
}

namespace tavik::net {
class Net;
}

namespace tavik::shell {

class ShellHost final : public app::ShellHostContract, public native::ResultHold {
public:
    // ---- The node
    // The shell page among the packaged resources: one HTML text.
    static constexpr std::string_view PAGE = "shell/index.html";
    static constexpr std::string_view GROUP = native::groups::SHELL_HOST;
    static constexpr std::string_view NO_SHELL_ARG = NO_SHELL;
    static constexpr std::string_view NO_SPLASH_ARG = "--shell-no-splash";
    static constexpr std::string_view SPEED_ARG = "--splash-speed=";
    static constexpr std::string_view PROBE_ARG = "--shell-probe";
    static constexpr std::string_view AUTO_ARG = "--shell-auto=";
    // The systems on which a host object carries the page.
    static constexpr std::array<std::string_view, 2> HOSTED { "Android", "iOS" };
    // The class path of the Android plug-in.
    static constexpr std::string_view ANDROID_CLASS = native::HtmlShell::ANDROID_CLASS;
    // Page messages taken from a host object per frame, at most: a chatty page cannot stall a frame.
    static constexpr int POLL_MOST = 8;
    // A page text shown in a log line is cut to this many characters.
    static constexpr std::size_t SHOWN_CHARS = 200;

    // ---- The glass
    static constexpr std::int64_t AFTER_CUT_MS = 600;
    // The frame cap while the page idles, by platform; IDLE_FPS_ELSE on every other.
    static constexpr std::array<std::pair<std::string_view, int>, 2> IDLE_FPS { {
        { "Android", 20 },
        { "Web", 5 },
    } };
    static constexpr int IDLE_FPS_ELSE = 5;
    static constexpr int SAME_FRAMES = 3;

    // ---- The command road
    static constexpr std::array<std::string_view, 3> LOBBY_STARTS { "play_pvp", "room_create", "room_join" };
    static constexpr std::array<std::string_view, 12> LOBBY_WORDS { "search_cancel", "accept", "decline",
        "pick_open", "pick_hero", "pick_lock", "pick_leave", "room_size", "room_seat", "room_hero", "room_start",
        "room_leave" };
    static constexpr std::array<std::string_view, 21> ASKS { "ledger", "catalog", "store_buy", "wish_set", "history",
        "friend_add", "friend_accept", "friend_remove", "friends", "party_invite", "room_invite", "party_accept",
        "party_decline", "party_remove", "party_leave", "party_seat", "chapter_claim", "task_claim", "match_table",
        "letter_read", "letter_claim" };
    static constexpr std::string_view NOT_NOW = "not_now";
    static constexpr std::string_view DOWNLOADING = "downloading";
    static constexpr std::string_view ROOM_CALL = "room";
    static constexpr std::int64_t MAX_SIDE = 4;
    static constexpr std::int64_t ASKED_FRESH_MS = 10000;
    // The site's pages the page may open, by their word: the path under the site's home page.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SITE_PAGES { {
        { "privacy", "privacy/" },
        { "support", "support/" },
    } };

    // ---- Replies
    static constexpr std::array<std::string_view, 4> KEPT { "result", "rewards", "room_status", "room_closed" };
    static constexpr std::array<std::string_view, 14> SNAPSHOT { "catalog", "account", "wallet", "owned", "profile",
        "mastery", "history", "dastan", "tasks", "letters", "wishes", "ledger", "friends", "party" };
    static constexpr std::array<std::string_view, 12> ACCOUNTS_OWN { "wallet", "owned", "profile", "mastery",
        "history", "dastan", "tasks", "letters", "wishes", "ledger", "friends", "party" };
    static constexpr std::string_view UNKNOWN_ACCOUNT = "unknown_account";
    static constexpr std::string_view WHY_ELSEWHERE = "elsewhere";
    static constexpr std::string_view WHY_DELETED = "deleted";
    static constexpr std::string_view WHY_UNKNOWN = "unknown";

    // ---- Sleep and wake
    static constexpr std::string_view UNLOAD_PAGE_ARG = "--shell-unload-page";
    static constexpr double UNLOAD_AFTER_MS = 1500;
    static constexpr std::int64_t WAKE_DEADLINE_MS = 8000;
    static constexpr double COVER_MS = 300;
    static constexpr std::string_view OPEN_RESULT = "result";
    static constexpr std::string_view OPEN_HOME = "home";
    static constexpr std::string_view WAKE_MARK = "data-wake=\"1\"";
    static constexpr std::string_view COVER_MARK = "home/launch-logo.png";
    static constexpr std::string_view COVER_NAME = "Cover";
    // Below the main scene's start cover and the splash (128).
    static constexpr int COVER_LAYER = 127;

    // ---- Screens
    static constexpr std::array<std::string_view, 4> LINES_AND_ROOMS { "queueing", "room", "hosting", "joining" };
    static constexpr std::int64_t LEAVE_ENDED_AFTER_MS = 5000;

    // ---- The device file
    static constexpr std::string_view DEVICE_FILE = "page.json";
    static constexpr std::string_view OWNED_KEY = "owned_goods";
    static constexpr std::string_view MEASURED_KEY = "fps_measured";
    static constexpr std::string_view CUTOUTS_KEY = "cutouts";

    // ---- Ready and status
    static constexpr std::int64_t PACKS_EVERY_MS = 250;
    static constexpr std::string_view PACKS_RESTART = "restart";
    static constexpr std::int64_t PERF_EVERY_US = 1'000'000;

    // The project's boot-splash background setting ("#" and six hex digits); ground() reads it.
    static inline std::string boot_ground;

    // Makes the host objects through `registry`, which must outlive the node.
    explicit ShellHost(engine::ClassRegistry const& registry = engine::classes());
    ~ShellHost() override;

    // ---- Public state

    // The glass: "host" while the page is meant to be on top, "game" while the game is.
    std::string front { "host" };
    // The core's wire number, read at start; told to the page in "update_needed".
    std::int64_t wire { 0 };
    // A downloaded update owes a fresh start: the glass stays on the game.
    bool restart_owed { false };
    // The launch splash while it exists.
    engine::Node* splash { nullptr };
    // Every reason for which a reply was not posted.
    std::vector<std::string> refused_replies;
    // In debug builds a refused reply is also raised on the error channel.
    bool loud { true };
    // A debug build; set from the platform facts at creation (not exported).
    bool debug { true };
    // A device test build that carries every pack (the Packs node's flag, read at start).
    bool test_build { false };
    // The touch loop's badge when the Packs node names a loop, else empty; told in "ready".
    std::string mark;
    // The command line's user arguments, read at creation.
    std::vector<std::string> args;
    // The platform word the idle rule, the splash and the device record read; the start-up branches read the
    // system's name (engine::platform()) directly.
    std::string os_name;

    // ---- Replaceable operations, set to their defaults at creation. The main scene sets the five of the
    // contract (pace, playable, update_owed, retry, end_panel); tests may replace any.

    // Feeds one flow input to the `Core` node.
    std::function<void(engine::Dict const& input)> flow;
    // Posts one reply text; nothing is posted while it is empty. Set at start per platform.
    std::function<void(std::string const& text)> poster;
    // Shows a page text in the host object; set at start on phones.
    std::function<void(std::string const& text)> shower;
    // Unloads the page; set at start on phones.
    std::function<void()> unloader;
    // Tells the host object who is in front (and lays the Android web view out after a raise).
    std::function<void(std::string const& who)> native_front;
    // Runs the callback after the next drawn frame.
    std::function<void(std::function<void()> callback)> after_draw;
    // Runs the callback once at the start of the next frame.
    std::function<void(std::function<void()> callback)> next_frame;
    // Milliseconds since start, whole.
    std::function<std::int64_t()> now_ms;
    // The core's language when it has a kept language, else empty.
    std::function<std::string()> kept_language;
    // Speaks a language the page chose (the core's set_language).
    std::function<void(std::string const& code)> speak;
    // Opens the store place for this system.
    std::function<void()> store;
    // Opens one of the site's pages, by its address.
    std::function<void(std::string const& address)> site_open;
    // The display's cutout rectangles, each [x, y, width, height] in pixels.
    std::function<engine::Array()> display_cutouts;
    // The window's size in pixels, [width, height].
    std::function<std::pair<double, double>()> window_size;
    // The core's offered picks.
    std::function<engine::Array()> picks;
    // The home link is open.
    std::function<bool()> connected;
    // The release word the `Net` node holds.
    std::function<std::string()> release;
    // The core takes back a seat in a running match.
    std::function<bool()> resuming;
    // The `Net` node forgets its remembered hello.
    std::function<void()> forget_hello;
    // Hands the owned goods to the `Net` node.
    std::function<void(std::vector<std::string> const& goods)> keep_owned;
    // Makes the launch splash (splash_seam.h).
    SplashSeam::Maker make_splash;
    // The screen's CSS pixel size: the scale factor on iOS, dots per inch / 160 on Android, 1.0 elsewhere.
    std::function<double()> css_px;
    // The engine's frames-per-second figure.
    std::function<double()> fps;

    // ---- Static rules

    struct IdleRule {
        int cap { 0 };
        bool low_processor { false };
        bool draw { true };
        friend bool operator==(IdleRule const&, IdleRule const&) = default;
    };

    // Whether a page hosts the game; `query` holds the page's query keys.
    static bool asked(std::span<std::string const> args, engine::Dict const& query, bool exported, bool web,
        std::string_view os_name);
    static bool splashes(std::string_view platform, std::span<std::string const> given);
    static double splash_speed(std::span<std::string const> given, double otherwise);
    // The page's HTML text from the packaged file; empty when it is missing.
    static std::string page_text(std::string_view path = PAGE);
    // The launch background colour as "#" and six lower-case hex digits; "#000000" when unset or no colour.
    static std::string ground();
    // The page's own background colour: of the `<html` tag within the first 400 characters, else ground().
    static std::string page_ground(std::string_view text);
    // The text with " " and WAKE_MARK right after its first `<html`; unchanged without one.
    static std::string marked(std::string_view text);
    static bool probes(bool debug, bool test, std::span<std::string const> args);
    // Empty, or [leave_ms, matches].
    static std::vector<std::int64_t> auto_words(std::span<std::string const> args);
    static IdleRule idle_rule(std::string_view platform, bool idle, int cap, bool page_glass);
    // The skin a look written as the hero's id, a point and the skin's id names; empty otherwise.
    static std::string skin_of(std::string_view hero, std::string_view look);
    // Among the offered picks, the hero's skin of that id exists and is not the stock one.
    static bool draws(engine::Array const& offered, std::string_view hero, std::string_view skin);
    // A new cover layer in the colour (black when it is no colour), with the logo over it when the file exists.
    static std::unique_ptr<engine::CanvasLayer> cover_of(std::string_view colour);
    // The file's JSON object; empty when the file is missing or holds no object.
    static engine::Dict device_of(std::filesystem::path const& path);
    // Sets one key in the file through a ".part" file and a move; false when writing failed (the file stays).
    static bool keep_at(std::filesystem::path const& path, std::string_view key, engine::Value const& value);
    // The cutouts as fractions of the window: [left, top, right, bottom] each, to 0.0001.
    static engine::Array cutouts_of(engine::Array const& rects, std::pair<double, double> size);
    // `page.json` in the user data folder.
    static std::filesystem::path default_device_file();
    // The site's home page, the build's setting; its "privacy/" and "support/" pages and the store hang from it.
    static std::string site_home();

    // ---- What the main scene calls (the contract)

    void set_cap(int cap) override;
    void see(engine::Dict const& frame, double delta_ms) override;
    void packs(engine::Dict const& progress) override;
    void keep(std::string const& key, engine::Value const& value) override;
    std::filesystem::path device_file() const override { return m_device_file; }
    void set_device_file(std::filesystem::path path) { m_device_file = std::move(path); }
    bool splashing() const override;
    bool splash_up() const override;
    bool page_up() const override { return m_hello; }
    bool idling() const override;
    void reload_page() override;
    void hold_for_restart() override;
    void set_cover(engine::Node* cover) override;
    engine::Node* cover() const { return m_cover; }
    std::int64_t shown_ms() const override { return m_shown_ms; }
    std::int64_t hello_ms() const override { return m_hello_ms; }

    // ---- The page's messages and the core's replies

    // One page message; true when it was acted on or held.
    bool heard(std::string const& text);
    // One page reply of the core, as JSON text.
    void page_reply(std::string const& text);
    // One match result frame: the JSON text of a "result" reply.
    void match_ended(std::string const& text);
    // One "effect" fact of the core.
    void game_said(engine::Dict const& effect);

    // ---- The glass

    void set_front(std::string const& who);
    void begin_splash(SplashSeam splash_made);
    // The page is up and three frames were drawn since the idle rule asked to stop drawing.
    bool may_stop() const;

    // ---- The match's end panel, from outside the system

    bool holding() const;
    void continue_to_result() override;
    void say_result_again();

    // ---- The road, for the other concerns

    void sign_in(bool take_back = false);

    // ---- Sleep and wake

    bool unloads() const;
    // The app came back to the foreground: a wake under way waits afresh.
    void app_resumed();
    bool may_unload() const;
    bool quiet() const;
    bool asleep() const { return m_asleep; }
    bool waking() const { return m_waking; }
    engine::CanvasLayer* cover_layer() const { return m_cover_layer; }
    double cover_alpha() const { return m_cover_alpha; }

    // ---- The device file

    void own(std::vector<std::string> const& goods);
    void own_kept();
    engine::Dict device();

    // ---- Ready

    // Nothing before the first drawn frame.
    void say_ready();
    bool drawn() const { return m_drawn; }

    // The host objects, for tests and the loading screen's close.
    native::HtmlShell* android_host() const { return m_android.get(); }
    native::HtmlShell* ios_host() const { return m_ios.get(); }

protected:
    void ready() override;
    void process(double delta) override;
    void exit_tree() override;

private:
    // ---- The node (shell_host.cpp)
    void start_up();
    void start_host_objects();
    void poll_host();
    void first_drawn();
    void wait_for_draw(std::function<void()> callback);
    void run_next_frame(std::function<void()> callback);
    void run_waiting_next_frame();
    void set_defaults();
    // Log lines: to standard output (and the iOS host object's log); faults to the error channel as well.
    void say(std::string const& line) const;
    void shout(std::string const& line) const;
    core::Core* core() const;
    net::Net* net() const;
    native::HtmlShell* host_object() const;
    std::int64_t now() const { return now_ms(); }
    // The first characters of a page's text, fit for a log line.
    static std::string shown(std::string_view text, std::size_t chars = SHOWN_CHARS);
    void feed(engine::Dict const& input) const;

    // ---- The glass (shell_glass.cpp)
    void tell_host_object(std::string const& who);
    void splash_cut();
    void end_splash(std::string const& reason);
    void apply_idle();
    void count_same_frame();
    void glass_owed_step();
    void splash_hold_step();
    void splash_gone_step();
    // The splash node is still one of this node's children (it frees itself after its cut).
    bool splash_alive() const;

    // ---- The road (shell_road.cpp)
    bool play_road(engine::Dict const& command);
    void play(engine::Dict const& command);
    bool lobby_start(std::string const& word, engine::Dict const& command);
    bool lobby_word(std::string const& word, engine::Dict const& command);
    bool account_road(std::string const& word, engine::Dict const& command);
    // Whether the word was acted on; none when the word is none of the host's own answers.
    std::optional<bool> own_answer(std::string const& word, engine::Dict const& command);
    void hello();
    void front_asked(std::string const& who);
    void leave_asked();
    void greet();
    void ask(engine::Dict const& command);
    void take_room_call(engine::Dict const& command);
    void when_signed_in(engine::Dict const& input);
    void feed_signed_in_queue();
    bool refused_in_match(std::string const& word);
    bool refused_for_now(std::string const& word);
    std::string worn(std::string const& hero, std::string const& look);
    void name_guest(std::string const& given);
    void line_begins();
    void play_waiting_step();

    // ---- Replies (shell_replies.cpp)
    void post(engine::Dict const& reply);
    // A reply that is not posted: its reason is kept and logged.
    void refuse(std::string const& reason);
    void account_frame(engine::Dict const& reply);
    void hear_party(engine::Dict const& party);
    void register_kept_name();
    void forget_account();
    void tell_net(bool online);
    void tell_release();
    engine::Dict replay_of(std::string_view word) const;
    void hand_to_poster(engine::Dict const& reply) const;

    // ---- Sleep and wake (shell_sleep.cpp)
    void unload();
    void wake(std::string_view at, bool covered);
    void raise_back();
    void wake_deadline_step();
    void reload_step();
    void cover_goal(double alpha, bool at_once);
    void cover_fade_step(double delta_ms);
    void show_cover();
    void post_missed();
    engine::Dict open_record() const;
    void glass_time_step(double delta_ms);

    // ---- Screens (shell_screens.cpp)
    void screen_changed(engine::Dict const& frame);
    void say_home(int tag);
    void leave_unasked(std::string const& screen);
    void leave_for_update_step();
    void walk_home();
    void match_frame_step(engine::Dict const& frame, double delta_ms);
    void ended_step();
    bool on_match() const;
    bool match_running() const;

    // ---- The device file (shell_device.cpp)
    void keep_from(std::string const& key, engine::Value const& value, bool from_page);

    // ---- Ready (shell_ready.cpp)
    void perf_step();

    engine::ClassRegistry const& m_registry;

    // The node.
    std::unique_ptr<native::HtmlShell> m_android;
    std::unique_ptr<native::HtmlShell> m_ios;
    bool m_started { false };
    bool m_drawn { false };
    bool m_splashed { false };
    std::int64_t m_shown_ms { 0 };
    std::vector<std::function<void()>> m_waiting;
    engine::Connection m_draw_report;
    std::vector<std::function<void()>> m_next;
    engine::Connection m_next_report;
    engine::Connection m_fact;
    engine::Connection m_page_reply;
    engine::Connection m_file_heard;

    // The glass.
    bool m_glass_owed { false };
    double m_glass_ms { 0 };
    bool m_door_owed { false };
    bool m_door_said { false };
    SplashSeam m_splash;
    engine::Connection m_splash_cut;
    std::int64_t m_cut_ms { -1 };
    bool m_restart_said { false };
    int m_cap { 0 };
    int m_same { 0 };
    engine::Connection m_same_counting;
    engine::Node* m_cover { nullptr };

    // The road.
    int m_starts { 0 };
    engine::Dict m_waiting_play;
    std::optional<engine::Dict> m_asked;
    std::int64_t m_auto_left { 0 };
    std::int64_t m_auto_leave_ms { 0 };
    double m_in_match_ms { 0 };
    bool m_left { false };
    bool m_hello { false };
    int m_hellos { 0 };
    std::int64_t m_hello_ms { 0 };
    std::vector<std::pair<engine::Dict, std::int64_t>> m_after_sign_in;

    // Replies.
    std::map<std::string, engine::Dict, std::less<>> m_snapshot;
    std::map<std::string, std::int64_t, std::less<>> m_snapshot_at;
    engine::Dict m_elsewhere;
    bool m_forgotten { false };
    std::vector<std::pair<std::string, engine::Dict>> m_invites;
    bool m_in_party { false };
    bool m_online { true };
    std::string m_release_said;
    bool m_registered_kept { false };
    std::vector<std::string> m_unspoken_said;

    // Sleep and wake.
    bool m_asleep { false };
    bool m_waking { false };
    std::string m_wake_at;
    std::vector<engine::Dict> m_missed;
    std::int64_t m_wake_from_ms { 0 };
    int m_wake_made { 0 };
    std::int64_t m_wake_ended_ms { 0 };
    std::int64_t m_wake_made_ms { 0 };
    std::int64_t m_wake_hello_ms { 0 };
    bool m_reload_owed { false };
    engine::CanvasLayer* m_cover_layer { nullptr };
    engine::ColorRect* m_cover_plate { nullptr };
    double m_cover_alpha { 0 };
    double m_cover_goal { 0 };

    // Screens.
    std::string m_screen;
    std::string m_page;
    // Counts the screen changes, so that a wait for a drawn frame can tell whether the screen is still the same.
    int m_screen_turn { 0 };
    bool m_ended_now { false };
    bool m_told_match { false };
    bool m_match_shown { false };
    bool m_page_match { false };
    bool m_line_lost { false };
    bool m_took { false };
    bool m_walk_home { false };
    std::string m_left_for_update;
    std::int64_t m_ended_at { -1 };
    bool m_ended_left { false };
    engine::Dict m_kept_result;
    engine::Dict m_kept_rewards;
    engine::Dict m_kept_room;
    bool m_held_front { false };
    bool m_held_leave { false };
    std::int64_t m_continued_at { -1 };

    // The device file.
    std::filesystem::path m_device_file;
    std::string m_cutouts_said;

    // Ready and status.
    std::string m_packs_said;
    std::string m_packs_state;
    std::int64_t m_packs_at { -PACKS_EVERY_MS };
    engine::Dict m_packs_now;
    bool m_update_said { false };
    bool m_auto_said { false };
    std::optional<std::int64_t> m_perf_since;
};

}
