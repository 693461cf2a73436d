#include "engine/io/resource_loader.h"

#include <utility>

namespace engine {

namespace {

Result<ResourceRef> read_resource(
    Resources const& resources, ResourceLoader::Reader const& reader, std::string const& path)
{
    auto bytes = resources.read_bytes(path);
    if (!bytes.ok())
        return Result<ResourceRef>::failure(bytes.why(), bytes.detail());
    return reader(path, std::move(bytes.value()));
}

}

ResourceLoader::ResourceLoader(Resources& resources, int threads)
    : m_resources(resources)
    , m_workers(threads)
{
    m_readers.emplace("", [](std::string const& path, Bytes bytes) -> Result<ResourceRef> {
        return ResourceRef(std::make_shared<FileResource>(path, std::move(bytes)));
    });
}

ResourceLoader::~ResourceLoader()
{
    m_workers.wait_idle();
}

void ResourceLoader::add_type(std::string hint, Reader reader)
{
    if (hint.empty() || !reader)
        return;
    m_readers.insert_or_assign(std::move(hint), std::move(reader));
}

bool ResourceLoader::knows_type(std::string_view hint) const
{
    return reader_of(hint) != nullptr;
}

ResourceLoader::Reader const* ResourceLoader::reader_of(std::string_view hint) const
{
    auto it = m_readers.find(hint);
    return it == m_readers.end() ? nullptr : &it->second;
}

bool ResourceLoader::cached(std::string_view path) const
{
    auto it = m_cache.find(path);
    return it != m_cache.end() && !it->second.expired();
}

bool ResourceLoader::exists(std::string_view path, std::string_view hint) const
{
    return knows_type(hint) && m_resources.exists(path);
}

void ResourceLoader::remember(ResourceRef const& resource)
{
    std::erase_if(m_cache, [](auto const& item) { return item.second.expired(); });
    m_cache.insert_or_assign(resource->path(), resource);
}

Result<ResourceRef> ResourceLoader::load(std::string const& path, std::string_view hint)
{
    if (auto it = m_cache.find(path); it != m_cache.end()) {
        if (auto held = it->second.lock())
            return held;
    }
    return load_again(path, hint);
}

Result<ResourceRef> ResourceLoader::load_again(std::string const& path, std::string_view hint)
{
    Reader const* reader = reader_of(hint);
    if (!reader)
        return Result<ResourceRef>::failure("unknown_type", "no reader of type \"" + std::string(hint) + "\"");
    auto made = read_resource(m_resources, *reader, path);
    if (made.ok() && made.value())
        remember(made.value());
    return made;
}

bool ResourceLoader::request(std::string const& path, std::string_view hint)
{
    Reader const* reader = reader_of(hint);
    if (!reader || m_requests.contains(path) || !m_resources.exists(path))
        return false;
    Request request;
    request.job = m_workers.post(
        [resources = &m_resources, read = *reader, path] { return read_resource(*resources, read, path); });
    m_requests.emplace(path, std::move(request));
    return true;
}

void ResourceLoader::settle(Request& request, bool wait)
{
    if (request.result || !(wait || request.job.finished()))
        return;
    auto result = request.job.take();
    request.result
        = result ? std::move(*result) : Result<ResourceRef>::failure("read_failed", "the read ended with nothing");
}

ResourceLoader::Status ResourceLoader::status(std::string_view path) const
{
    auto it = m_requests.find(path);
    if (it == m_requests.end())
        return Status::None;
    Request& request = it->second;
    settle(request, false);
    if (!request.result)
        return Status::InProgress;
    return request.result->ok() && request.result->value() ? Status::Loaded : Status::Failed;
}

void ResourceLoader::wait(std::string_view path)
{
    if (auto it = m_requests.find(path); it != m_requests.end())
        settle(it->second, true);
}

Result<ResourceRef> ResourceLoader::take(std::string_view path)
{
    auto it = m_requests.find(path);
    if (it == m_requests.end())
        return Result<ResourceRef>::failure("not_requested", std::string(path) + " was not requested");
    settle(it->second, true);
    Result<ResourceRef> result = std::move(*it->second.result);
    m_requests.erase(it);
    if (result.ok() && result.value())
        remember(result.value());
    return result;
}

void ResourceLoader::cancel(std::string_view path)
{
    if (auto it = m_requests.find(path); it != m_requests.end())
        m_requests.erase(it);
}

ResourceLoader& loader()
{
    // resources() is made first, so it outlives the loader that reads it.
    static ResourceLoader instance(resources());
    return instance;
}

}
