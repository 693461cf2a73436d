// A picture of outlined text laid over a screen's rows, word by word, the way the canvas lays a gathered label
// each frame: 497 by 25 words, mostly clear, with opaque strokes and their soft edges. `ns_per_word` is a frame's
// time over the picture's words, for each way the processor can run it.

#include "engine/draw/pixel_words.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = 497;
constexpr int HEIGHT = 25;

// Letters: a few words of edge, a stroke, a fill, a stroke, an edge, then a gap; rows near the top and bottom
// are clear.
std::vector<std::uint32_t> text_like()
{
    constexpr std::uint32_t LETTER[] = { 0x20000000u, 0x90000000u, 0xff000000u, 0xff000000u, 0xffffffffu, 0xffffffffu,
        0xff000000u, 0xc0000000u, 0x40000000u, 0, 0, 0 };
    std::vector<std::uint32_t> words(static_cast<std::size_t>(WIDTH) * HEIGHT, 0u);
    for (int y = 3; y < HEIGHT - 3; ++y) {
        for (int x = 0; x < WIDTH; ++x)
            words[static_cast<std::size_t>(y) * WIDTH + x] = LETTER[(x + y / 4) % 12];
    }
    return words;
}

void BM_CompositeRow(benchmark::State& state)
{
    auto const paths = engine::row_paths();
    auto const at = static_cast<std::size_t>(state.range(0));
    if (at >= paths.size()) {
        state.SkipWithError("this processor has no such way");
        return;
    }
    engine::RowPath const path = paths[at];
    std::vector<std::uint32_t> const picture = text_like();
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(1280) * HEIGHT, 0xff223344u);
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT; ++y) {
            engine::composite_row(path, &screen[static_cast<std::size_t>(y) * 1280 + 12],
                &picture[static_cast<std::size_t>(y) * WIDTH], WIDTH, false);
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(path == engine::RowPath::Plain ? "plain" : path == engine::RowPath::Sse2 ? "sse2" : "avx2");
    state.counters["ns_per_word"] = benchmark::Counter(static_cast<double>(state.iterations()) * WIDTH * HEIGHT,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CompositeRow)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
