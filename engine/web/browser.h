#pragma once

// The browser stand-in of a run in the browser (platform().web): one web view showing a hosting page (the
// parent window) that holds the game's document in a frame, as a web page holds the game's frame. The engine's
// script bridge (script_bridge.h) speaks to the game's document through it. The web plug-in (PLUGIN_FILE, on
// WebKitGTK) implements it and offers it as its SERVICE; nothing is loaded before a web run asks for it.
//
// Both documents are served under the "tavik" scheme without any network: each host of an address is an origin
// of its own. The hosting page must share the game's origin for the engine to reach into its frame.
//
// Main thread.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Browser {
public:
    static constexpr std::string_view PLUGIN_FILE = "libtavik-web.so";
    static constexpr std::string_view SERVICE = "browser";
    // The script message handler the game's document sends the engine's callbacks through.
    static constexpr std::string_view HANDLER = "engine";

    struct Page {
        // The hosting page and its address (with its query).
        std::string html;
        std::string address;
        // The game's document and its address without a query; the hosting page loads it in a frame.
        std::string game_html;
        std::string game_address;
    };

    enum class Where { Page, Game };

    virtual ~Browser() = default;

    // Shows the hosting page and waits, at most `wait_ms`, until one of its frames holds the game's document
    // and that document has loaded; "" then, else why not ("no display ...", "no game frame ...").
    virtual std::string open(Page const& page, int wait_ms) = 0;
    // Runs a script in the hosting page, or in the game's document, and gives its value as JSON text; nothing
    // when it threw or no answer came, with why in `error`.
    virtual std::optional<std::string> eval(Where where, std::string const& script, std::string* error) = 0;
    // The next text the game's document sent through HANDLER, oldest first.
    virtual std::optional<std::string> take() = 0;
    // Serves one more document (another origin's page, for a frame of the hosting page).
    virtual void serve(std::string const& address, std::string const& html) = 0;
    // The window in front, or hidden.
    virtual void show(bool on) = 0;
    // A PNG of what the window shows; false when none could be taken.
    virtual bool snapshot(std::string const& path) = 0;
};

}
