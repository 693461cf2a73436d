#pragma once

// The engine's bridge to the browser's script engine: evaluate a short script in the game's document and take
// its value, look up a page object by name, and make a callback the page can call. It works in a run in the
// browser (platform().web) once the hosting page is up (host()); everywhere else it is not available, every
// script gives null and no object is found.
//
// Page objects are held for the engine in the game's window (`window.__engine.refs`), so a handle stays valid
// while that document lives. A callback's calls wait in the browser until the main pumps run (once a frame), so
// the game never hears the page in the middle of one of its own calls.
//
// Main thread.

#include "engine/value/value.h"
#include "engine/web/browser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class ScriptBridge;

// A page object the engine holds.
class JsObject {
public:
    // The script expression that gives the object.
    std::string expression() const;
    std::int64_t id() const { return m_id; }

    // A property's value (null when it is none, or no plain value).
    Value get(std::string_view key) const;
    void set(std::string_view key, Value const& value);
    void set(std::string_view key, JsObject const& object);
    // Calls a method with plain arguments and gives its value.
    Value call(std::string_view method, Array const& args);

private:
    friend class ScriptBridge;
    JsObject(ScriptBridge& bridge, std::int64_t id)
        : m_bridge(&bridge)
        , m_id(id)
    {
    }

    ScriptBridge* m_bridge;
    std::int64_t m_id;
};

class ScriptBridge {
public:
    using Callback = std::function<void(Array const& args)>;

    // The game's own document, with the engine's part of the script bridge in it.
    static std::string game_document();

    // The process's bridge.
    static ScriptBridge& instance();

    // A bridge over a browser of the caller's (tests); nullptr makes one that is not available.
    explicit ScriptBridge(Browser* browser = nullptr);
    ~ScriptBridge();
    ScriptBridge(ScriptBridge const&) = delete;
    ScriptBridge& operator=(ScriptBridge const&) = delete;

    // On a web run: opens the browser (its plug-in, the first time) with the hosting page at its address and the
    // game's document at `game_address`; "" once the game's document is up, else why not. Anywhere else: "not a
    // web run".
    std::string host(std::string const& html, std::string const& address,
        std::string const& game_address = "tavik://game/game.html", int wait_ms = 10000);
    bool available() const { return m_browser != nullptr && m_up; }
    Browser* browser() const { return m_browser; }

    // The script's value in the game's document; null when not available, or when it threw or gave no plain value.
    Value eval(std::string_view script);
    // The script run for its effect; false when it could not run.
    bool run(std::string_view script);
    // The page object of that name in the game's window; none when it is no object.
    std::optional<JsObject> interface_of(std::string_view name);
    // A function of the page that hands its arguments (plain values) to `callback` at the next pump.
    std::optional<JsObject> callback(Callback callback);

    // Hands every call that waits to its callback (the main pump does this once a frame).
    void deliver();

private:
    Browser* m_browser;
    bool m_up { false };
    std::map<std::int64_t, Callback> m_callbacks;
    std::uint64_t m_pump { 0 };
};

// A JSON text of the value, fit to put into a script.
std::string js_literal(Value const& value);

}
