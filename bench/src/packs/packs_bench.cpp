// The packs folder's check of a downloaded pack and the mount of a large pack.
//
// - `matches` on a 256 MiB pack (length, SHA-256 of the file hashed from a mapping, directory digest) against
//   OpenSSL's raw SHA-256 of the same bytes already in memory, the two taking turns: `vs_raw` is the median of
//   our times over OpenSSL's, `throughput_vs_raw` its inverse.
// - Mounting a pack of 10,000 entries (read and check the directory, build the layer): `vs_frame` is the time
//   over one frame at 60 frames a second.
//
// The packs are made in a temporary folder at the first run and removed at exit; nothing big is kept.

#include "bench/scratch_folder.h"
#include "bench/turns.h"
#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "engine/io/pack.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_rules.h"
#include "tools/packtool/pack_writer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t BIG = std::size_t { 256 } << 20;
constexpr int MANY = 10'000;
constexpr double FRAME_NS = 1e9 / 60;

tavik::bench::ScratchFolder& folder()
{
    static tavik::bench::ScratchFolder made("tavik-bench");
    return made;
}

struct BigPack {
    fs::path path;
    tavik::packs::Pack record;
    engine::Bytes bytes; // the whole file, for the in-memory baseline
};

BigPack const& big_pack()
{
    static BigPack const made = [] {
        BigPack out;
        std::vector<tavik::packtool::PackInput> files(3);
        files[0] = { "content/maps/dunes.json", engine::Bytes(4000, '{') };
        files[1].path = "content/engine/imported/dunes.s3tc.ctex";
        files[1].data.resize(BIG);
        std::uint64_t state = 0x9e3779b97f4a7c15ull;
        for (auto& byte : files[1].data) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            byte = static_cast<std::uint8_t>(state >> 56);
        }
        files[2] = { "content/maps/dunes.png.import", engine::Bytes(300, 'p') };
        out.path = folder().path() / "map.dunes.pck";
        if (!tavik::packtool::write_pack(out.path, files).ok())
            return out;
        files.clear();
        tavik::packs::PackRules::Pack const cut { "map.dunes", "", tavik::packs::PackFile::entries(out.path.string()),
            {} };
        out.record.id = "map.dunes";
        out.record.file = cut.file();
        out.record.hash = cut.digest();
        out.record.size = static_cast<std::int64_t>(fs::file_size(out.path));
        out.record.sha256 = engine::sha256_file_hex(out.path).value();
        out.bytes = engine::read_bytes(out.path, BIG * 2).value();
        return out;
    }();
    return made;
}

fs::path const& many_pack()
{
    static fs::path const made = [] {
        std::vector<tavik::packtool::PackInput> files;
        files.reserve(MANY);
        for (int i = 0; i < MANY; ++i) {
            std::string const path
                = "content/units/u" + std::to_string(i / 100) + "/part_" + std::to_string(i) + ".bin";
            files.push_back({ path, engine::Bytes(64 + i % 200, static_cast<std::uint8_t>(i)) });
        }
        fs::path const path = folder().path() / "many.pck";
        (void)tavik::packtool::write_pack(path, files);
        return path;
    }();
    return made;
}

double per_iteration_ns(Clock::time_point start, benchmark::State const& state)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

// Our check of the file and OpenSSL's SHA-256 of the same bytes in memory take turns in each iteration.
void BM_MatchesAgainstRawSha256(benchmark::State& state)
{
    BigPack const& pack = big_pack();
    if (pack.bytes.empty()) {
        state.SkipWithError("the pack could not be made");
        return;
    }
    tavik::bench::Turns turns;
    for (auto _ : state) {
        turns.take(
            [&] {
                if (!tavik::packs::HeldPacks::matches(pack.path, pack.record))
                    state.SkipWithError("the pack does not match its own record");
            },
            [&] {
                unsigned char out[EVP_MAX_MD_SIZE];
                unsigned int length = 0;
                if (EVP_Digest(pack.bytes.data(), pack.bytes.size(), out, &length, EVP_sha256(), nullptr) != 1)
                    state.SkipWithError("OpenSSL failed");
                benchmark::DoNotOptimize(out);
            });
    }
    turns.report(state, "vs_raw");
    // Throughput over OpenSSL's: the figure whose target is a floor.
    state.counters["throughput_vs_raw"] = turns.ratio() > 0 ? 1.0 / turns.ratio() : 0.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.bytes.size()));
}

void BM_Mount10000Entries(benchmark::State& state)
{
    fs::path const& path = many_pack();
    auto const start = Clock::now();
    for (auto _ : state) {
        engine::Resources resources;
        if (!engine::pack::mount(path, resources).ok())
            state.SkipWithError("the pack was refused");
        benchmark::DoNotOptimize(resources);
    }
    state.counters["vs_frame"] = per_iteration_ns(start, state) / FRAME_NS;
    state.SetLabel(std::to_string(MANY) + " entries");
}

BENCHMARK(BM_MatchesAgainstRawSha256)->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(BM_Mount10000Entries)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
