// Live reload's look at the disk, which runs every 500 ms beside desk play: the script, stamp and map scene
// tables of the app's own content folder taken afresh. `of_interval` is that time as a share of the 500 ms
// between looks, `of_frame` as a share of one frame at 60 Hz (16.7 ms), and `of_listing` as a share of the bare
// listing of the content folder with the modification time of every file, measured in the same run. The small
// shares are why a rescan serves and no file watcher is kept.

#include "bench/timed.h"
#include "engine/io/resources.h"
#include "src/harness/live_reload.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using tavik::harness::DeskReload;

double g_listing_ns = 0.0;

void BM_ContentListing(benchmark::State& state)
{
    std::filesystem::path const root = engine::content_dir();
    g_listing_ns = tavik::bench::timed(state, [&] {
        std::int64_t sum = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error))
                sum += it->last_write_time(error).time_since_epoch().count();
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_ContentRescan(benchmark::State& state)
{
    std::size_t files = 0;
    double const ns = tavik::bench::timed(state, [&] {
        auto const scripts = DeskReload::times_under(DeskReload::DIRS);
        auto const stamps = DeskReload::stamp_times(DeskReload::STAMP_DIRS);
        auto const scenes = DeskReload::scene_times(DeskReload::MAPS_DIR);
        files = scripts.size() + stamps.size() + scenes.size();
        benchmark::DoNotOptimize(files);
    });
    state.counters["files"] = static_cast<double>(files);
    state.counters["of_interval"] = ns / (static_cast<double>(DeskReload::EVERY_MS) * 1e6);
    state.counters["of_frame"] = ns / (1e9 / 60.0);
    if (g_listing_ns > 0.0)
        state.counters["of_listing"] = ns / g_listing_ns;
}

BENCHMARK(BM_ContentListing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentRescan)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
