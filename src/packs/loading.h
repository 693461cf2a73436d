#pragma once

// The loading screen `Loading`: the node that runs the launch check. It sends the launch report and reads the
// answer, makes the plan (src/packs/launch.h), asks the player before a large download, downloads and settles
// the packs, and shows each state in the player's language. When a page hosts the game the screen stays hidden
// and the page shows the same states from progress(); the screen then shows only its restart window. When the
// game cannot start without new packs it asks the site again on its own, waiting longer each time. When it is
// done it emits `finished` with the plan's action and frees itself; when new content owes a fresh start it
// restarts the app or holds the player in the restart window.
//
// The main scene makes it (app::LoadingContract) and adds it as its child. Its drawing is a canvas layer
// child (src/packs/loading_view.h). Headless, it prints what it shows as "packs: " lines, the bytes at most
// once a second.
//
// Files: loading.cpp (the check, its states and the restart window), loading_download.cpp (the packs' download
// and settling), loading_view.cpp (the drawing). Main thread; the check of a downloaded pack runs on the
// worker pool.

#include "engine/net/http_client.h"
#include "src/app/loading_contract.h"
#include "src/packs/held_packs.h"
#include "src/packs/launch.h"
#include "src/packs/pack_fetch.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native {
class HtmlShell;
}

namespace tavik::app {
class ScreenTheme;
}

namespace tavik::packs {

class LaterPacks;
class LoadingView;
class Packs;

class Loading final : public app::LoadingContract {
public:
    // States.
    static constexpr std::string_view CHECKING = "checking";
    static constexpr std::string_view ASKING = "asking";
    static constexpr std::string_view DOWNLOADING = "downloading";
    static constexpr std::string_view RESTARTING = "restarting";
    static constexpr std::string_view RESTART = "restart";
    static constexpr std::string_view UPDATE = "update";
    static constexpr std::string_view NEWER = "newer";

    static constexpr std::int64_t ASK_ABOVE = 50 * Launch::MB;
    static constexpr double STALL_SECONDS = StallWatch::STALL_SECONDS;
    static constexpr std::array<std::string_view, 2> AGAIN_WHYS { Launch::WHY_NO_SITE, Launch::WHY_BROKEN };
    static constexpr double AGAIN_FIRST = 3.0;
    static constexpr double AGAIN_MOST = 60.0;
    static constexpr int AGAIN_BROKEN = 3;
    static constexpr std::int64_t MOST_ANSWER = Launch::MOST_ANSWER;
    static constexpr std::size_t DOWNLOAD_CHUNK = std::size_t { 1 } << 20;
    static constexpr int LAYER = 120;
    static constexpr int WINDOW_LAYER = 128;
    static constexpr std::string_view ARG_RESTARTED = "--restarted";
    static constexpr std::string_view IOS_SHELL = "HtmlShell";
    // The buttons, by name.
    static constexpr std::string_view GET_IT = "get_it";
    static constexpr std::string_view DOWNLOAD = "download";
    static constexpr std::string_view RETRY = "retry";
    static constexpr std::string_view CLOSE = "close";
    static constexpr std::string_view PLAY = "play";

    // The outside nodes the screen asks, each a replaceable call; empty ones are filled from the tree's `Core`,
    // `Net` and renderer as the screen enters it.
    struct Ports {
        std::function<std::int64_t()> wire;
        std::function<bool()> fetching;
        std::function<engine::Dict()> choice;
        std::function<void(std::string const&)> set_release;
        // The graphics adapter's name, for the Metal rule.
        std::function<std::string()> adapter;
    };

    Loading();
    ~Loading() override;

    // The launch check applies: an exported app outside the browser, when a user argument begins with
    // "--manifest=" or none begins with "--server=".
    static bool applies(std::span<std::string const> args, bool exported, bool web);

    // Settings, given before the screen enters the tree.
    std::filesystem::path dir { HeldPacks::dir() };
    std::vector<std::string> args;
    std::string os_name;
    // False sends nothing and skips the self-restart and every close but the iOS native one; every request is
    // still listed.
    bool online { true };
    // Verify packs on the worker pool (set on entry when online).
    bool check_off_thread { false };
    bool ios_close_on { Launch::IOS_CLOSE_ON };
    std::vector<std::string> splash_features;
    Ports ports;
    // The screen theme it wears: the tree's `ScreenTheme` when this is unset, else one of its own read from the
    // packaged theme file.
    app::ScreenTheme* theme { nullptr };
    EngineFacts engine_facts;
    // Makes the screen's HTTP client.
    std::function<std::unique_ptr<engine::HttpClient>()> make_http { engine::make_http_client };
    // The app's own pack (empty when it has none).
    std::function<std::string()> own_pack { HeldPacks::own_pck };
    // Opens an address in the system's browser or store.
    std::function<void(std::string const&)> open_address;

    // What the screen shows and has done.
    std::string const& state() const { return m_state; }
    std::string const& line() const { return m_line; }
    std::string const& bytes() const { return m_bytes; }
    std::vector<std::string> const& asked() const { return m_asked; }
    std::vector<std::string> const& bodies() const { return m_bodies; }
    bool raised() const { return m_raised; }
    bool still() const { return m_still; }
    bool restart_asked() const { return m_restart_asked; }
    bool close_asked() const { return m_close_asked; }
    std::string const& art_path() const { return m_art_path; }
    LaterPacks* fetching_later() const;
    Plan const* plan() const { return m_plan ? &*m_plan : nullptr; }
    std::string const& why() const { return m_why; }
    std::string const& why_code() const { return m_why_code; }
    // A retry is planned, and the seconds left before it.
    bool retry_planned() const { return m_retry; }
    double retry_left() const { return m_retry_left; }
    LoadingView* view() const { return m_view; }

    // The contract with the main scene.
    engine::Dict progress() const override;
    bool failed() const override { return m_state == FAILED; }
    void start() override;
    std::string store_why() const override;
    bool owes_restart() const override;
    bool owes_update() const override;

    bool busy() const;
    // Makes the plan of the answer (empty: none) and acts on it.
    void heard(std::string const& text);
    // The server's lowest wire, from the server choice.
    std::int64_t min_client() const;
    void begin(Plan plan);
    void show_state(std::string_view word);
    void watch(std::int64_t got, double delta);
    void wait_again(double delta);
    std::unique_ptr<engine::HttpClient> new_request();

    // The report and what it is made of.
    engine::Dict report() const;
    std::string engine_version() const;
    PackMap held_now(std::string_view binary, std::span<std::string const> refused) const;
    static std::string site_address(std::span<std::string const> args, std::string_view own);

    // The download.
    void download();
    void heard_pack(bool good);
    void poll_check(bool wait = false);
    std::vector<Pack> landed() const;
    std::vector<std::string> const& landed_later() const { return m_landed_later; }
    struct Unmounted {
        std::vector<std::string> paths;
        bool owes { false };
    };
    Unmounted held_unmounted() const;
    static std::string key_of(std::string_view path);

    // A button of the screen was pressed (GET_IT, DOWNLOAD, RETRY, CLOSE, PLAY).
    void press(std::string_view button);
    // The app was resumed or regained its focus (the window's, heard through the renderer while there is one).
    void app_resumed();

protected:
    void enter_tree() override;
    void ready() override;
    void process(double delta) override;
    void exit_tree() override;

private:
    struct Request {
        std::string url;
        std::optional<std::filesystem::path> target;
        std::string body;
        std::int64_t limit { MOST_ANSWER };
    };

    Packs* packs_node() const;
    std::string binary() const;
    engine::Dict shipped() const;
    std::string compute_origin() const;
    void fill_ports();

    // The request channel.
    void request(Request req);
    void send(Request const& req);
    void completed(engine::HttpResponse const& response);
    void cancel_request();

    void finish();
    void fail(std::string_view code, std::string reason);
    void refresh_bytes();
    void say_progress(bool now);
    void show_controls();

    // The restart window.
    void try_raise();
    void raise();
    bool native_close();
    void close_app();

    // The download.
    void fetch_next();
    void verdict(bool verified);
    bool from_fast() const;
    void settle();
    void mount_now(std::vector<std::string> const& held_paths);
    void restart_app();
    std::int64_t arrived_now() const;

    std::string m_state;
    std::string m_line;
    std::string m_bytes;
    double m_fill { 0.0 };
    std::vector<std::string> m_asked;
    std::vector<std::string> m_bodies;
    bool m_raised { false };
    bool m_still { false };
    bool m_restart_asked { false };
    bool m_close_asked { false };
    std::string m_art_path;

    std::optional<Plan> m_plan;
    std::string m_origin;
    std::string m_why;
    std::string m_why_code;
    bool m_retry { false };
    double m_retry_left { 0.0 };
    double m_again_delay { AGAIN_FIRST };
    int m_broken_in_row { 0 };
    bool m_finishing { false };

    std::unique_ptr<engine::HttpClient> m_http;
    std::optional<Request> m_last;
    bool m_asked_again { false };
    bool m_waiting_file { false };
    StallWatch m_stall;

    // The download.
    std::string m_box;
    std::string m_base;
    bool m_fast_off { false };
    std::size_t m_counter { 0 };
    std::int64_t m_landed_bytes { 0 };
    std::vector<Pack> m_old_boot;
    std::unique_ptr<PackCheck> m_check;
    bool m_checking { false };
    std::vector<std::string> m_landed_later;
    engine::Connection m_later_landed;

    // The native close of iOS, made when first asked for.
    std::unique_ptr<native::HtmlShell> m_ios_shell;
    bool m_ios_shell_asked { false };

    std::unique_ptr<app::ScreenTheme> m_own_theme;
    // The window's resumes and focus, as the app hears them.
    engine::Connection m_resumes;
    LoadingView* m_view { nullptr };
    // Headless lines: the last one printed and when.
    std::string m_said;
    double m_said_at { -1.0 };
    double m_clock { 0.0 };
};

}
