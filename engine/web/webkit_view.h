#pragma once

// A web view on WebKitGTK: one top-level window holding a web view that can be made afresh, the page's script
// messages, scripts run in the page with or without waiting for their value, and a picture of what it shows.
// Built only into the plug-ins (it links GTK and WebKit); nothing of the engine library is used here, so a
// plug-in keeps no engine state of its own.
//
// Pages speak to the view through script message handlers: `window.webkit.messageHandlers.<name>.postMessage(text)`
// in any frame of the page. What they send waits in the view until taken, oldest first, so it never runs inside
// another call. Documents can be served under the "tavik" scheme ("tavik://<host>/<path>"): each host is an
// origin of its own, so a test can stand pages of two origins side by side without any network.
//
// Main thread only; GTK's main context is iterated by pump() (once a frame, through the plug-in's pump) and
// inside a call that waits for a script's value.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::webkit {

inline constexpr std::string_view SCHEME = "tavik";

// Starts GTK on the display once. Empty when it is up, else why it cannot be ("no display: ...").
std::string start();
bool started();
// Runs what waits in GTK's main context without blocking, at most `most` dispatches.
void pump(int most = 200);

// Serves `html` at the address (up to its "?"), under SCHEME; an empty text removes it.
void serve(std::string const& address, std::string const& html);

// A JSON text holding `text` as one string literal, fit to put into a script.
std::string js_string(std::string_view text);

class View {
public:
    struct Options {
        std::string title { "Tavik page" };
        int width { 1280 };
        int height { 720 };
        // The script message handlers every fresh web view gets.
        std::vector<std::string> handlers;
    };

    struct Message {
        std::string handler;
        std::string text;
    };

    // Needs start() to have succeeded. The window is made hidden.
    explicit View(Options options);
    ~View();
    View(View const&) = delete;
    View& operator=(View const&) = delete;

    // A fresh web view (the old one is dropped, with its messages), loading the HTML text at `base` (its
    // address, the page's origin), filled behind with `ground` ("#" and six hex digits) when given.
    void load_html(std::string const& html, std::string const& base, std::optional<std::string> const& ground);
    // A fresh web view loading the address.
    void load_address(std::string const& address);
    // Drops the web view: nothing is heard from its page afterwards.
    void drop();
    bool has_page() const;
    // The page finished loading (its scripts ran); false again after a load or drop.
    bool loaded() const;

    // Runs the script in the main frame and does not wait.
    void run(std::string const& script);
    // Runs the script and waits, iterating GTK's main context, for its value as JSON text ("null" for
    // undefined); nothing when it threw, the page is gone, or the time ran out. `error` gets why.
    std::optional<std::string> evaluate(
        std::string const& script, std::chrono::milliseconds most, std::string* error = nullptr);

    // The next message the page sent, oldest first.
    std::optional<Message> take();
    std::size_t waiting() const;

    // Shows the window on top of the others, or hides it.
    void show(bool on);
    bool shown() const;
    // Opens the web view to the inspector (WebKit's developer extras).
    void inspectable(bool on);
    bool is_inspectable() const;

    // A PNG of what the web view shows now; false when it cannot be taken.
    bool snapshot(std::filesystem::path const& path, std::chrono::milliseconds most);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}
