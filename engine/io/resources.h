#pragma once

// Packaged resources: files named by relative paths ("text/en.json", "shell/index.html"), read through a stack
// of layers. The bottom layer is the content folder; mounted packs lie over it, and of two layers that hold one
// file the later (upper) one wins, file by file.
//
// Resource paths are plain relative paths: parts separated by "/", none of them empty, "." or "..", no "\" and
// no NUL. check_resource_path() refuses anything else with a why word; every Resources operation checks the
// path it is given, so paths from outside may be passed straight in.
//
// Threads: the layer list is an immutable snapshot swapped atomically. Reads on any thread use the snapshot
// they started with and keep its layers alive, so mounting a pack on the main thread never disturbs a read
// under way on a worker.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// "empty", "absolute" (starts with "/"), "backslash", "nul", "dot_dot" (a ".." part), "not_canonical" (an empty
// or "." part, as in "a//b", "./a" or "a/").
[[nodiscard]] Result<void> check_resource_path(std::string_view path);

// One source of resource files: the content folder, or a mounted pack (engine/io/pack.h). A layer is immutable once
// made and every method may be called from several threads at once. Paths handed to a layer have passed
// check_resource_path(); a folder of "" is the root.
class ResourceLayer {
public:
    virtual ~ResourceLayer() = default;

    // Where the files come from (a folder or a pack path), for log lines.
    virtual std::string describe() const = 0;
    // The file's length, or none when this layer has no such file.
    virtual std::optional<std::uint64_t> size(std::string_view path) const = 0;
    // The file's bytes; "missing" when this layer has no such file (a lower layer is asked next), "too_big"
    // above the limit, or another why word of read_bytes (engine/io/file.h).
    virtual Result<Bytes> read(std::string_view path, std::uint64_t limit) const = 0;
    // Adds the names directly inside the folder to `names`, sub-folders with a trailing "/"; false when this
    // layer has no such folder.
    virtual bool list(std::string_view folder, std::vector<std::string>& names) const = 0;
};

// A layer over a folder on disk.
std::shared_ptr<ResourceLayer const> folder_layer(std::filesystem::path root);

class Resources {
public:
    using Layers = std::vector<std::shared_ptr<ResourceLayer const>>;

    // Reads above this are refused unless the caller gives its own limit.
    static constexpr std::uint64_t READ_LIMIT = 256ull << 20;

    Resources() = default;
    explicit Resources(Layers layers);

    // Puts a layer on top: its files win over every layer below.
    void push(std::shared_ptr<ResourceLayer const> layer);
    // Replaces the bottom layer (the content folder), keeping the layers over it.
    void set_base(std::shared_ptr<ResourceLayer const> layer);
    // Puts back a stack taken from layers() (tests undo their mounts with it).
    void set_layers(std::shared_ptr<Layers const> layers);
    // The layers now, bottom first.
    std::shared_ptr<Layers const> layers() const;

    bool exists(std::string_view path) const;
    std::optional<std::uint64_t> size(std::string_view path) const;
    // "missing" when no layer holds the file; the why words of check_resource_path and of the layer's read.
    [[nodiscard]] Result<Bytes> read_bytes(std::string_view path, std::uint64_t limit = READ_LIMIT) const;
    [[nodiscard]] Result<std::string> read_text(std::string_view path, std::uint64_t limit = READ_LIMIT) const;
    // The names inside a folder over all layers ("" for the root), sorted, each once; sub-folders end with "/".
    // "missing" when no layer has the folder.
    [[nodiscard]] Result<std::vector<std::string>> list(std::string_view folder) const;

private:
    void store(Layers layers);

    std::atomic<std::shared_ptr<Layers const>> m_layers { std::make_shared<Layers const>() };
    std::mutex m_change; // one change at a time; readers never take it
};

// The app's resources, the content folder at the bottom. Any thread.
Resources& resources();

// The content folder: the engine option "--content=" (set_content_dir), else the source tree's content folder
// of dev builds when it exists, else "content" beside the executable.
std::filesystem::path content_dir();
// Called by main after the engine options are parsed; also moves the bottom layer of resources() there. An
// empty path goes back to the default.
void set_content_dir(std::filesystem::path path);
// An exported app's packaged resources are its own pack: the pack (which may be sparse, its files beside it)
// becomes the bottom layer of resources() in place of the content folder. The why words of opening a pack
// layer (engine/io/pack.h); the resources stay as they were then.
[[nodiscard]] Result<void> set_base_pack(std::filesystem::path const& path);

}
