#pragma once

// The resource loader: packaged resources read and made into objects, on the spot or ahead of need on the
// loader's own worker threads.
//
// A resource is made from a file's bytes by the reader of its type hint ("" gives the plain bytes; other types
// are added, e.g. "scene" by engine/scene/packed_scene.h). The loader remembers every resource it made for as
// long as someone holds it, so a second load of the path shares the first one ("in memory"), and a request
// for it is refused: the caller takes the one in memory.
//
// Threads: readers run on a worker for background reads, so they must touch nothing but their arguments. All
// bookkeeping (load, request, status, take, cancel) belongs to one thread, the main thread; take() and
// wait() may block it until a read ends.
//
// Why words of load(): "unknown_type", those of Resources::read_bytes ("missing", "too_big", ...), and those
// of the type's reader.

#include "engine/io/resources.h"
#include "engine/os/worker_pool.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// One resource: made once, then only read, from any thread.
class Resource {
public:
    explicit Resource(std::string path)
        : m_path(std::move(path))
    {
    }
    virtual ~Resource() = default;
    Resource(Resource const&) = delete;
    Resource& operator=(Resource const&) = delete;

    // The resource path it was read from.
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

using ResourceRef = std::shared_ptr<Resource const>;

// The resource of type "": the file's bytes as they are.
class FileResource final : public Resource {
public:
    FileResource(std::string path, Bytes bytes)
        : Resource(std::move(path))
        , m_bytes(std::move(bytes))
    {
    }

    Bytes const& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

class ResourceLoader {
public:
    enum class Status {
        // Never requested, or already taken or cancelled.
        None,
        InProgress,
        Loaded,
        Failed,
    };

    // Makes the resource of a file's bytes. Runs on a worker for background reads.
    using Reader = std::function<Result<ResourceRef>(std::string const& path, Bytes bytes)>;

    // Reads from `resources`, which must outlive the loader; the threads start at the first request.
    explicit ResourceLoader(Resources& resources = engine::resources(), int threads = 2);
    // Waits for the reads under way; their results are dropped.
    ~ResourceLoader();
    ResourceLoader(ResourceLoader const&) = delete;
    ResourceLoader& operator=(ResourceLoader const&) = delete;

    // Adds or replaces the reader of a type hint; "" cannot be replaced.
    void add_type(std::string hint, Reader reader);
    bool knows_type(std::string_view hint) const;

    // A resource read from the path is still held by someone.
    bool cached(std::string_view path) const;
    // The path is a packaged resource and the hint a known type.
    bool exists(std::string_view path, std::string_view hint = {}) const;

    // The resource in memory, else read and made on this thread (and remembered).
    [[nodiscard]] Result<ResourceRef> load(std::string const& path, std::string_view hint = {});
    // Read and made anew on this thread, and remembered in place of the one in memory; those who hold the old
    // one keep it. A failed read leaves the one in memory.
    [[nodiscard]] Result<ResourceRef> load_again(std::string const& path, std::string_view hint = {});

    // Starts reading the path on a worker. Refused (false): an unknown type, a file that is not there, a path
    // already requested and not yet taken.
    bool request(std::string const& path, std::string_view hint = {});
    Status status(std::string_view path) const;
    // The requested read's resource, waiting for it while it runs; the request is then forgotten. The result
    // is the read's why word when it failed, "not_requested" when the path was never requested.
    [[nodiscard]] Result<ResourceRef> take(std::string_view path);
    // Waits until the requested read has ended, keeping its result for take().
    void wait(std::string_view path);
    // Forgets a request; its read, when it runs, ends on the worker and its result is dropped.
    void cancel(std::string_view path);
    // Requests not yet taken or cancelled.
    std::size_t requested() const { return m_requests.size(); }

    // Blocks until no read is under way.
    void wait_idle() { m_workers.wait_idle(); }

private:
    struct Request {
        Job<Result<ResourceRef>> job;
        // Set once the job ended and its result was fetched.
        std::optional<Result<ResourceRef>> result;
    };

    Reader const* reader_of(std::string_view hint) const;
    // Fetches the job's result into the request when the job has ended (wait: waits for it first).
    static void settle(Request& request, bool wait);
    void remember(ResourceRef const& resource);

    Resources& m_resources;
    std::map<std::string, Reader, std::less<>> m_readers;
    std::map<std::string, std::weak_ptr<Resource const>, std::less<>> m_cache;
    // status() fetches a finished job's result into its request.
    mutable std::map<std::string, Request, std::less<>> m_requests;
    // Last, so the workers end before the requests and readers they may still be running with.
    WorkerPool m_workers;
};

// The app's loader over resources(). Main thread.
ResourceLoader& loader();

}
