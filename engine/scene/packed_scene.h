#pragma once

// Scene files: a packaged resource that says which node class makes the scene's root. A scene file is one
// JSON object:
//
//     {"class": "MatchStandIn", "name": "Match"}
//
// "class" (required) is a class of the class registry (engine/os/class_registry.h) whose objects are nodes;
// "name" (optional) names the root node. Reading a scene checks its text and that the registry has the class;
// making one (instantiate) runs on the main thread, as every node does.
//
// The loader's type "scene" reads these (add_scene_type); a scene read in the background is made later on the
// main thread.

#include "engine/io/resource_loader.h"
#include "engine/os/class_registry.h"
#include "engine/scene/node.h"
#include "engine/value/result.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class PackedScene final : public Resource {
public:
    static constexpr std::string_view TYPE = "scene";
    // A scene file is a few lines.
    static constexpr std::size_t MAX_BYTES = 64 << 10;

    // Why words: "bad_scene" (not a JSON object with a text "class"), "no_class" (the registry lacks it).
    [[nodiscard]] static Result<ResourceRef> read(
        std::string const& path, Bytes const& bytes, ClassRegistry const& registry = classes());

    PackedScene(std::string path, std::string root_class, std::string root_name);

    std::string const& root_class() const { return m_root_class; }
    std::string const& root_name() const { return m_root_name; }

    // A new root node; nullptr when the registry no longer makes the class, or makes something else.
    std::unique_ptr<Node> instantiate(ClassRegistry const& registry = classes()) const;

private:
    std::string m_root_class;
    std::string m_root_name;
};

// Teaches the loader the type "scene".
void add_scene_type(ResourceLoader& loader, ClassRegistry const& registry = classes());

}
