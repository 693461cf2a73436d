#pragma once

// What the main scene uses of the loading scene: the screen that runs the launch check, downloads and mounts
// content packs, and says when the match may be made. The content-packs subsystem builds the real one; the
// main scene is given a maker for it (MainScene::Setup::loading) and reaches it only through this class.
//
// Main thread.

#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavik::app {

class LoadingContract : public engine::Node {
public:
    static constexpr std::string_view NAME = "Loading";
    static constexpr std::string_view FAILED = "failed";
    static constexpr std::string_view MANIFEST = "--manifest=";
    static constexpr std::string_view SERVER = "--server=";

    LoadingContract()
        : Node(std::string(NAME))
    {
    }

    // Whether the launch check runs: only in an exported build outside the browser, when a user argument
    // begins with "--manifest=", or none begins with "--server=", or the match scene's files are missing.
    static bool needed(std::span<std::string const> args, bool exported, bool web, bool has_match);

    // Set by the main scene before the node enters the tree.
    // The match scene is missing, or a page hosts the game: the match waits for the packs.
    bool behind { false };
    bool hosted { false };
    // Empty when the match can be made, else why not.
    std::function<std::string()> ready_check = [] { return std::string(); };
    std::function<bool()> in_match = [] { return false; };
    // The screen raises its restart window over the game.
    std::function<void()> on_restart = [] {};
    // Just before packs are mounted.
    std::function<void()> before_mount = [] {};
    // After packs were mounted at once with the page's own pack among them.
    std::function<void()> on_page = [] {};

    // Once, when the screen ends, with the launch plan's action ("play" without a plan), just before it frees
    // itself.
    engine::Signal<std::string const&> finished;

    // {"state", "n", "of", "loaded", "total"}, plus "why" and "why_code" when failed, "store_why" when the store
    // is offered.
    virtual engine::Dict progress() const = 0;
    virtual bool failed() const = 0;
    // Asks the site again, from the start.
    virtual void start() = 0;
    virtual std::string store_why() const = 0;
    virtual bool owes_restart() const = 0;
    virtual bool owes_update() const = 0;
};

}
