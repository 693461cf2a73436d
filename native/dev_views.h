#pragma once

// The developer views the main scene loads by path and only calls: the arena preview scene, the effects
// gallery script and the tile probe script. Each is a node made by the class registry from the class its file
// names (a scene file's "class", a script file's one line). native/views holds our stand-ins.
// Main thread.

#include "engine/os/class_registry.h"
#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <functional>
#include <string>
#include <string_view>

namespace native {

// "scenes/arena/preview": the arena without a match, in place of the game.
class ArenaPreview : public engine::Node, public engine::Object {
public:
    static constexpr std::string_view SCENE = "scenes/arena/preview.scene";

    using engine::Node::Node;

    // Opens the preview for the page query map.
    virtual void open(engine::Dict const& query) = 0;
    // What the preview shows, put whole into the developer dump under "arena".
    virtual engine::Dict state() const = 0;
};

// "scenes/gallery/live": a gallery of effects driven by a page around the game.
class Gallery : public engine::Node, public engine::Object {
public:
    static constexpr std::string_view SCRIPT = "scenes/gallery/live.script";

    using engine::Node::Node;

    // Answers one message of the page (a text) with a text.
    virtual std::string ask(std::string const& message) = 0;
    // Posted to the page once, before any answer.
    virtual std::string ready_text() const = 0;
};

// "scenes/arena/tile_probe": probes a tile set of the arena beside the running game.
class TileProbe : public engine::Node, public engine::Object {
public:
    static constexpr std::string_view SCRIPT = "scenes/arena/tile_probe.script";

    using engine::Node::Node;

    // Set before open(): hands an ask to the match's `Arena` and gives its answer.
    std::function<engine::Value(engine::Value const& ask)> relay;

    virtual void open(std::string const& tile_set, bool flag) = 0;
};

}
