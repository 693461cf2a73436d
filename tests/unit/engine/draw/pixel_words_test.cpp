#include "engine/draw/pixel_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t EDGE_ALPHAS[] = { 0, 1, 127, 128, 254, 255 };

std::uint32_t word(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A premultiplied word of the given alpha whose channels run from 0 up to that alpha.
std::uint32_t tinted(std::uint32_t a, std::uint32_t i)
{
    return word(a, a, a * (i % 3) / 2, a * (i % 5) / 4);
}

struct OverCase {
    std::string_view name;
    std::function<std::uint32_t(std::uint32_t i)> over;
};

// What is laid, by its place along the row: whole blocks clear or opaque, edges between them, and words that
// are brighter than their alpha.
OverCase const OVERS[] = {
    { "clear", [](std::uint32_t) { return 0u; } },
    { "opaque", [](std::uint32_t i) { return tinted(255, i); } },
    { "edge alphas", [](std::uint32_t i) { return tinted(EDGE_ALPHAS[i % 6], i); } },
    { "edge alphas, bright", [](std::uint32_t i) { return word(EDGE_ALPHAS[i % 6], 255, 200 + i % 56, 255); } },
    { "runs of clear, opaque and edges",
        [](std::uint32_t i) {
            std::uint32_t const run = i / 5 % 3;
            return run == 0 ? 0u : run == 1 ? tinted(255, i) : tinted(EDGE_ALPHAS[i % 6], i);
        } },
    { "one partial word among opaque ones", [](std::uint32_t i) { return tinted(i == 6 ? 128 : 255, i); } },
    { "one partial word among clear ones", [](std::uint32_t i) { return i == 9 ? tinted(1, i) : 0u; } },
};

std::string_view name_of(engine::RowPath path)
{
    switch (path) {
    case engine::RowPath::Plain:
        return "plain";
    case engine::RowPath::Sse2:
        return "sse2";
    case engine::RowPath::Avx2:
        return "avx2";
    }
    return "?";
}

}

TEST(PixelWords, OverRoundsWhatIsLeftBeneathToTheNearestLevel)
{
    // Every channel beneath, times every share an alpha leaves of it, against the exact quotient.
    for (std::uint32_t u = 0; u < 256; ++u) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            std::uint32_t const got = engine::composite_word(word(u, u, u, u), word(a, 0, 0, 0), false);
            auto const kept = static_cast<std::uint32_t>(std::lround(u * (255.0 - a) / 255.0));
            ASSERT_EQ(got, word(std::min(255u, a + kept), kept, kept, kept)) << u << " under alpha " << a;
        }
    }
    // Light brighter than its alpha is held at full; adding saturates.
    EXPECT_EQ(engine::composite_word(0xff808080u, 0x00ff4020u, false), 0xffffc0a0u);
    EXPECT_EQ(engine::composite_word(0x40102030u, 0x80808040u, true), 0xc090a070u);
    EXPECT_EQ(engine::composite_word(0x80c0c0c0u, 0x80808040u, true), 0xffffffffu);
}

TEST(PixelWords, EveryPathLaysARowAsEachWordIsLaid)
{
    // Runs of 0 to 17 words from unaligned starts, over rows of every sort of word, laid and added.
    constexpr int GUARD = 9;
    constexpr std::uint32_t UNTOUCHED = 0x5a5a5a5au;
    auto const paths = engine::row_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), engine::RowPath::Plain);
    for (engine::RowPath const path : paths) {
        for (OverCase const& c : OVERS) {
            for (bool const add : { false, true }) {
                for (int start = 0; start < 8; ++start) {
                    for (int n = 0; n <= 17; ++n) {
                        SCOPED_TRACE(testing::Message() << name_of(path) << ", " << c.name << (add ? ", added" : "")
                                                        << ", start " << start << ", " << n << " words");
                        std::vector<std::uint32_t> row(static_cast<std::size_t>(start + n + GUARD), UNTOUCHED);
                        std::vector<std::uint32_t> over(row.size(), 0xffffffffu);
                        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(n * 31 + start);
                        for (int i = 0; i < n; ++i) {
                            auto const at = static_cast<std::size_t>(start + i);
                            seed = seed * 1664525u + 1013904223u;
                            // Beneath: anything, opaque and clear among it.
                            row[at] = i % 7 == 3 ? 0u : i % 7 == 5 ? (seed | 0xff000000u) : seed;
                            over[at] = c.over(static_cast<std::uint32_t>(i));
                        }
                        std::vector<std::uint32_t> want = row;
                        for (int i = 0; i < n; ++i) {
                            auto const at = static_cast<std::size_t>(start + i);
                            want[at] = engine::composite_word(row[at], over[at], add);
                        }
                        engine::composite_row(path, row.data() + start, over.data() + start, n, add);
                        ASSERT_EQ(row, want);
                    }
                }
            }
        }
    }
}
