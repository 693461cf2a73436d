#include "engine/io/resources.h"

#include "engine/io/file.h"
#include "engine/io/pack.h"

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace engine {

namespace {

    std::string quoted(std::string_view path)
    {
        std::string text = "\"";
        text += path;
        text += '"';
        return text;
    }

    class FolderLayer final : public ResourceLayer {
    public:
        explicit FolderLayer(std::filesystem::path root)
            : m_root(std::move(root))
        {
        }

        std::string describe() const override { return m_root.string(); }

        std::optional<std::uint64_t> size(std::string_view path) const override
        {
            struct stat info { };
            if (::stat((m_root / path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                return std::nullopt;
            return static_cast<std::uint64_t>(info.st_size);
        }

        Result<Bytes> read(std::string_view path, std::uint64_t limit) const override
        {
            return read_bytes(m_root / path, limit);
        }

        bool list(std::string_view folder, std::vector<std::string>& names) const override
        {
            std::error_code error;
            std::filesystem::directory_iterator it(folder.empty() ? m_root : m_root / folder, error);
            if (error)
                return false;
            for (auto const& entry : it) {
                std::string name = entry.path().filename().string();
                if (entry.is_directory(error))
                    name += '/';
                names.push_back(std::move(name));
            }
            return true;
        }

    private:
        std::filesystem::path m_root;
    };

}

Result<void> check_resource_path(std::string_view path)
{
    if (path.empty())
        return Result<void>::failure("empty", "an empty resource path");
    if (path.find('\0') != std::string_view::npos)
        return Result<void>::failure("nul", "a resource path holds a NUL byte");
    if (path.front() == '/')
        return Result<void>::failure("absolute", "resource path " + quoted(path) + " is absolute");
    if (path.find('\\') != std::string_view::npos)
        return Result<void>::failure("backslash", "resource path " + quoted(path) + " holds a backslash");
    bool odd = false;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::string_view const part = path.substr(start, end - start);
        if (part == "..")
            return Result<void>::failure("dot_dot", "resource path " + quoted(path) + " climbs out with \"..\"");
        odd = odd || part.empty() || part == ".";
        start = end + 1;
    }
    if (odd)
        return Result<void>::failure("not_canonical", "resource path " + quoted(path) + " has an empty or \".\" part");
    return {};
}

std::shared_ptr<ResourceLayer const> folder_layer(std::filesystem::path root)
{
    return std::make_shared<FolderLayer const>(std::move(root));
}

Resources::Resources(Layers layers)
    : m_layers(std::make_shared<Layers const>(std::move(layers)))
{
}

void Resources::store(Layers layers)
{
    m_layers.store(std::make_shared<Layers const>(std::move(layers)));
}

void Resources::push(std::shared_ptr<ResourceLayer const> layer)
{
    std::lock_guard lock(m_change);
    Layers next = *m_layers.load();
    next.push_back(std::move(layer));
    store(std::move(next));
}

void Resources::set_base(std::shared_ptr<ResourceLayer const> layer)
{
    std::lock_guard lock(m_change);
    Layers next = *m_layers.load();
    if (next.empty())
        next.push_back(std::move(layer));
    else
        next.front() = std::move(layer);
    store(std::move(next));
}

void Resources::set_layers(std::shared_ptr<Layers const> layers)
{
    std::lock_guard lock(m_change);
    m_layers.store(layers ? std::move(layers) : std::make_shared<Layers const>());
}

std::shared_ptr<Resources::Layers const> Resources::layers() const
{
    return m_layers.load();
}

bool Resources::exists(std::string_view path) const
{
    return size(path).has_value();
}

std::optional<std::uint64_t> Resources::size(std::string_view path) const
{
    if (!check_resource_path(path).ok())
        return std::nullopt;
    auto const layers = m_layers.load();
    for (auto it = layers->rbegin(); it != layers->rend(); ++it) {
        if (auto size = (*it)->size(path))
            return size;
    }
    return std::nullopt;
}

Result<Bytes> Resources::read_bytes(std::string_view path, std::uint64_t limit) const
{
    if (auto checked = check_resource_path(path); !checked.ok())
        return Result<Bytes>::failure(checked.why(), checked.detail());
    auto const layers = m_layers.load();
    for (auto it = layers->rbegin(); it != layers->rend(); ++it) {
        auto bytes = (*it)->read(path, limit);
        if (bytes.ok() || bytes.why() != "missing")
            return bytes;
    }
    return Result<Bytes>::failure("missing", "no resource " + quoted(path));
}

Result<std::string> Resources::read_text(std::string_view path, std::uint64_t limit) const
{
    auto bytes = read_bytes(path, limit);
    if (!bytes.ok())
        return Result<std::string>::failure(bytes.why(), bytes.detail());
    return std::string(bytes->begin(), bytes->end());
}

Result<std::vector<std::string>> Resources::list(std::string_view folder) const
{
    if (!folder.empty()) {
        if (auto checked = check_resource_path(folder); !checked.ok())
            return Result<std::vector<std::string>>::failure(checked.why(), checked.detail());
    }
    auto const layers = m_layers.load();
    std::vector<std::string> names;
    bool found = false;
    for (auto const& layer : *layers)
        found = layer->list(folder, names) || found;
    if (!found)
        return Result<std::vector<std::string>>::failure("missing", "no resource folder " + quoted(folder));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

namespace {

    std::mutex g_content_mutex;
    std::filesystem::path g_content_chosen;

}

std::filesystem::path content_dir()
{
    {
        std::lock_guard lock(g_content_mutex);
        if (!g_content_chosen.empty())
            return g_content_chosen;
    }
    std::error_code error;
#ifdef TAVIK_CONTENT_DIR
    if (std::filesystem::path const dev = TAVIK_CONTENT_DIR; !dev.empty() && std::filesystem::is_directory(dev, error))
        return dev;
#endif
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path(error) : executable.parent_path()) / "content";
}

void set_content_dir(std::filesystem::path path)
{
    std::error_code error;
    if (!path.empty() && path.is_relative())
        path = std::filesystem::absolute(path, error);
    {
        std::lock_guard lock(g_content_mutex);
        g_content_chosen = std::move(path);
    }
    resources().set_base(folder_layer(content_dir()));
}

Result<void> set_base_pack(std::filesystem::path const& path)
{
    auto layer = pack::open_layer(path, pack::PackUse::Own);
    if (!layer.ok())
        return Result<void>::failure(layer.why(), layer.detail());
    resources().set_base(std::move(layer.value()));
    return {};
}

Resources& resources()
{
    static Resources instance(Resources::Layers { folder_layer(content_dir()) });
    return instance;
}

}
