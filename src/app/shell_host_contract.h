#pragma once

// What the main scene uses of the shell host, the node that shows the shell page over the game when a page
// hosts it (named `ShellHost`, a child of the main scene). The page shell's node is tavik::shell::ShellHost
// (src/shell/shell_host.h); the main scene reaches it only through this class, and is given a maker for it
// (MainScene::Setup::shell_host).
//
// Main thread.

#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavik::app {

class ShellHostContract : public engine::Node {
public:
    static constexpr std::string_view NAME = "ShellHost";
    static constexpr std::string_view SHELL = "--shell";
    static constexpr std::string_view NO_SHELL = "--no-shell";

    ShellHostContract()
        : Node(std::string(NAME))
    {
    }

    // Whether a shell page hosts the game: in a browser when the page query `shell` is "1"; elsewhere only on
    // Android and iOS, never with "--no-shell", and then with "--shell" or in an exported build.
    static bool asked(std::span<std::string const> args, std::string_view shell_query, bool exported, bool web,
        std::string_view os_name);

    // Set by the main scene before the node enters the tree.
    // Given the device's "settings" map when the settings are to be applied again.
    std::function<void(engine::Dict const& settings)> pace = [](engine::Dict const&) {};
    // Play may be lit.
    std::function<bool()> playable = [] { return true; };
    std::function<bool()> update_owed = [] { return false; };
    std::function<void()> retry = [] {};
    std::function<bool()> end_panel = [] { return false; };

    // The frame cap chosen for the device (0 = none), applied through the host's idle rule at once.
    virtual void set_cap(int cap) = 0;
    // Every step: the core's frame, and the milliseconds since the step before (0 at the first).
    virtual void see(engine::Dict const& frame, double delta_ms) = 0;
    // Every step: the packs state {"state", "n", "of", "loaded", "total", and "why", "why_code" or
    // "store_why" when present}.
    virtual void packs(engine::Dict const& state) = 0;
    // Writes the key into the host's device file and acts on it (settings pace the game again).
    virtual void keep(std::string const& key, engine::Value const& value) = 0;
    virtual std::filesystem::path device_file() const = 0;

    // A launch splash exists and is not yet cut.
    virtual bool splashing() const = 0;
    // splashing(), or less than 600 ms since the cut while the splash still exists.
    virtual bool splash_up() const = 0;
    // The page has said hello (false again once it is unloaded or reloaded).
    virtual bool page_up() const = 0;
    // The page has the glass, the game does not show the match screen, and no splash plays.
    virtual bool idling() const = 0;
    // The page is loaded again at the next quiet moment.
    virtual void reload_page() = 0;
    // The game takes the glass for the restart window and keeps it.
    virtual void hold_for_restart() = 0;
    // The start cover, handed over while the host idles: the host frees it once it stops idling. The cover
    // stays where it is in the tree; the host only queues it for freeing.
    virtual void set_cover(engine::Node* cover) = 0;

    // The app's milliseconds when the host came up, and when the page first said hello (0 until then).
    virtual std::int64_t shown_ms() const = 0;
    virtual std::int64_t hello_ms() const = 0;
};

}
