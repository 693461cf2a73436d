#pragma once

// The `Bridge` node: the one place that talks to the web page around the game. Made once at start under the
// root and reached by the name "Bridge" (src/app/bridge_contract.h is what the application frame uses of it).
//
// On the web it reaches the page through the engine's script bridge (engine/web/script_bridge.h): the page's
// address and query keys, the globals the hosting page sets, the boot loader's ready call, the page's visibility
// (handed to the home link as pause and resume), and string messages with the parent window, the shell page's
// and the gallery's, each behind its origin rule. Outside the web every answer is a fixed value, and a native
// address (set by a developer hook) stands in for the page address.
//
// It also builds, completes and publishes the state dumps that test pages watch: into the page globals
// `__tavik` and `__tileProbe` on the web, into `last()` elsewhere.
//
// One node, its concerns in files of their own: bridge.cpp (start, page facts), bridge_links.cpp (messages with
// the parent window), bridge_dumps.cpp (the state dumps). Main thread.

#include "engine/value/value.h"
#include "src/app/bridge_contract.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class JsObject;
class SceneTree;
class ScriptBridge;
}

namespace tavik::shell {

class Bridge final : public app::BridgeContract {
public:
    // The origins allowed to speak to the gallery, among the packaged resources.
    static constexpr std::string_view ORIGINS = "scenes/gallery/origins.json";
    // What the native address is made of by open_native().
    static constexpr std::string_view NATIVE_PAGE = "native:///index.html?";
    static constexpr std::string_view DUMP_KEY = "dump=1";
    // The page around the game of a run in the browser stand-in: the packaged shell page, as the parent window,
    // at its address; the game's document is a frame of it at GAME_ADDRESS.
    static constexpr std::string_view HOSTING_PAGE = "shell/index.html";
    static constexpr std::string_view PAGE_ADDRESS = "tavik://game/index.html";
    static constexpr std::string_view GAME_ADDRESS = "tavik://game/game.html";
    // The page answers of pointer().
    static constexpr std::string_view COARSE = "coarse";
    static constexpr std::string_view FINE = "fine";
    static constexpr std::string_view UNKNOWN = "unknown";

    // `script` is the engine's script bridge; on the web the page is reached through it once it is available.
    explicit Bridge(engine::ScriptBridge* script = nullptr);
    ~Bridge() override;

    // Replaceable operations, set to their defaults at creation.
    // The core's hello text (the `Core` node's hello()).
    std::function<std::string()> hello;
    // The page's visibility for the home link (the `Net` node's page_hidden).
    std::function<void(bool hidden)> page_hidden;
    // On a mobile device with a touch screen (the answer of pointer() outside the web).
    std::function<bool()> touch_device = [] { return false; };

    // Opens the page around the game in the script bridge's browser (a web run): "" once the game's document is
    // up, else why not. `query` is the page address's query, without the "?".
    static std::string host_page(engine::ScriptBridge& script, std::string_view query = {});

    // Whether the page is reached: a run in the browser whose script bridge is up.
    bool on_web() const;

    // ---- Page facts (bridge.cpp)
    std::string location() const override;
    std::string shell_language() const override;
    bool public_build() const override;
    std::string socket() const;
    std::string version() const override;
    bool gesture() const;
    // "coarse", "fine" or "unknown".
    std::string pointer() const;
    // The shorter side of the screen in CSS pixels; 0 when the page gives no number.
    double screen_short_css() const;
    void splash_done() override;

    // Off the web: the native address becomes "native:///index.html?" + the query + "&" (when the query is not
    // empty) + "dump=1", and dumps are on. Nothing on the web.
    void open_native(std::string_view query);
    // The developer hook: the native address as it is; dumps follow its query.
    void set_native_address(std::string address);
    // Dumps are wanted: the query's "dump" is "1", or it has the key "moment".
    static bool dumps(engine::Dict const& query);

    // ---- Message links with the parent window (bridge_links.cpp); on the web only
    void listen_shell(std::function<void(std::string const& text)> heard) override;
    void post_shell(std::string const& text) override;
    // Answers each message of an allowed parent origin with answer_of(message), posted back to that origin;
    // posts `ready` to each allowed origin first.
    void listen_gallery(std::function<std::string(std::string const& text)> answer_of, std::string ready) override;
    // The ready text of the last listen_gallery(), and its answer (tests speak to the gallery with it).
    std::string const& gallery_ready() const { return m_gallery_ready; }
    std::function<std::string(std::string const&)> const& gallery_answer() const { return m_gallery_answer; }
    // The allowed origins of the file, each element as text; empty when the file is missing or no array.
    static std::vector<std::string> gallery_origins(std::string_view path = ORIGINS);

    // ---- State dumps (bridge_dumps.cpp)
    bool dumping() const override { return m_dumping; }
    void set_dumping(bool on) { m_dumping = on; }
    // The dump of one step; every argument after `version` may be empty.
    static engine::Dict dump(std::string const& hello, std::string const& version, engine::Dict const& frame,
        engine::Dict const& camera, engine::Dict const& moment, engine::Dict const& hud, engine::Dict const& drawn);
    engine::Dict dump(std::string const& hello, std::string const& version, engine::Dict const& frame,
        engine::Dict const& camera, engine::Dict const& moment) const override;
    // Fills the drawn parts of a dump that lack them.
    static void add_drawn(engine::Dict& dump, engine::Dict const& drawn);
    // What the nodes on screen have drawn, the HUD's view, the order marker's view (empty without a tree).
    static engine::Dict drawn_state(engine::SceneTree* tree);
    engine::Dict drawn_state() const override;
    static engine::Dict hud_state(engine::SceneTree* tree);
    static engine::Dict marker_state(engine::SceneTree* tree);
    // The dump completed from the screen.
    engine::Dict complete(engine::Dict dump) const override;
    // On the web `__tavik` becomes the JSON of complete(dump); elsewhere, with a native address set, last() does.
    void publish(engine::Dict const& dump) override;
    engine::Dict const& last() const { return m_last; }
    // The WebGL probe record of the page; empty off the web.
    engine::Dict gl_probe() const;
    // On the web `__tileProbe` becomes the JSON of the record.
    void publish_probe(engine::Dict const& record);

    // How often splash_done() was called.
    int splash_done_calls() const { return m_splash_done; }

protected:
    void ready() override;

private:
    engine::Value eval(std::string_view script) const;
    bool run(std::string_view script) const;
    std::string text_global(std::string_view name) const;
    void watch_visibility();
    void watch_gestures();

    engine::ScriptBridge* m_script;
    std::string m_address;
    bool m_dumping { false };
    engine::Dict m_last;
    int m_splash_done { 0 };

    // The callbacks handed to the page, which live as long as the node.
    std::function<void(std::string const&)> m_shell_heard;
    std::function<std::string(std::string const&)> m_gallery_answer;
    std::string m_gallery_ready;
    std::vector<engine::JsObject> m_held;
};

}
