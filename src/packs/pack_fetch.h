#pragma once

// What the two pack downloads share (the loading screen's and the optional packs'): the stall watch, the
// address of a pack, its ".part" file, and the check of a downloaded file against its record.
//
// The check runs on the worker pool and follows the download: each time the file has grown it hashes the new
// bytes in a short task, so that when the last byte lands only the tail, the length and the directory are
// left. The verdict is the packs folder's (HeldPacks::matches): the length, the SHA-256 of the whole file
// compared as text, and the directory digest. At most one task of a check is out at a time; the main thread
// reads its result only after the task has completed. Main thread, except inside the tasks.

#include "engine/os/worker_pool.h"
#include "src/packs/pack_manifest.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavik::packs {

// Counts the quiet time of a request: a byte count that moved sets it back to 0.
class StallWatch {
public:
    static constexpr double STALL_SECONDS = 30.0;

    // No bytes seen, no quiet time.
    void reset();
    // True when the quiet time has reached STALL_SECONDS; it starts again from 0 then.
    bool stalled(std::int64_t got, double delta);

private:
    std::int64_t m_seen { 0 };
    double m_quiet { 0.0 };
};

// The base address joined with the pack's file name, one "/" between them.
std::string pack_url(std::string_view base, std::string_view file);
// The folder's download file of the pack: its file name and ".part".
std::filesystem::path part_path(std::filesystem::path const& dir, Pack const& pack);

class PackCheck {
public:
    // Checks the file at `path` against the pack as it grows.
    PackCheck(engine::WorkerPool& pool, std::filesystem::path path, Pack pack);
    // Waits for a task that is out.
    ~PackCheck();
    PackCheck(PackCheck const&) = delete;
    PackCheck& operator=(PackCheck const&) = delete;

    // The download has written this many bytes: hashes the new ones on a worker unless a task is out.
    void grown(std::int64_t bytes);
    // The download is over: the last task hashes what is left and judges the file.
    void finish();
    // The verdict is in; never blocks (it may start the last task). False before finish().
    bool finished();
    // Waits for the verdict. True: the file is the pack. False also before finish().
    bool verdict();

private:
    struct State;

    engine::WorkerPool& m_pool;
    std::shared_ptr<State> m_state;
    engine::Job<bool> m_slice;
    engine::Job<bool> m_final;
    bool m_finishing { false };
};

}
