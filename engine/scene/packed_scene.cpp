/*
 * Turns a small JSON record into a resource holding a class name and a node name, from which the
 * node is made later. read() does the checks and builds no node; instantiate() asks a registry
 * again and may still give null. add_scene_type() ties read() to the loader.
 */
#include "engine/scene/packed_scene.h"

#include "engine/value/json.h"

#include <string_view>
#include <utility>

namespace engine {

Result<ResourceRef> PackedScene::read(std::string const& path, Bytes const& bytes, ClassRegistry const& registry)
{
    std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    auto record = json::parse_dict(text, { .max_depth = 8, .max_bytes = MAX_BYTES });
    if (!record.ok())
        return Result<ResourceRef>::failure("bad_scene", path + ": " + record.detail());
    std::string_view const root_class = record->get("class").string_or();
    if (root_class.empty())
        return Result<ResourceRef>::failure("bad_scene", path + ": no \"class\" text");
    if (!registry.has(root_class))
        return Result<ResourceRef>::failure("no_class", path + ": no class " + std::string(root_class));
    return ResourceRef(
        std::make_shared<PackedScene>(path, std::string(root_class), std::string(record->get("name").string_or())));
}

PackedScene::PackedScene(std::string path, std::string root_class, std::string root_name)
    : Resource(std::move(path))
    , m_root_class(std::move(root_class))
    , m_root_name(std::move(root_name))
{
}

std::unique_ptr<Node> PackedScene::instantiate(ClassRegistry const& registry) const
{
    auto node = registry.make<Node>(m_root_class);
    // With no name in the file, the node keeps the one its class gave it.
    if (node && !m_root_name.empty())
        node->set_name(m_root_name);
    return node;
}

void add_scene_type(ResourceLoader& loader, ClassRegistry const& registry)
{
    // The lambda holds the registry by reference, so the registry must live as long as the loader
    // can call it.
    loader.add_type(std::string(PackedScene::TYPE),
        [&registry](std::string const& path, Bytes bytes) { return PackedScene::read(path, bytes, registry); });
}

}
