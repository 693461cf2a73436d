/*
 * Lays rows of premultiplied 32-bit pixels, alpha in the top byte, over other rows, either
 * source-over or by addition held at 255. composite_word defines the arithmetic one channel at a
 * time, and the integer, SSE2 and AVX2 versions reach the same bytes with more channels at once.
 * The AVX2 path finishes a row by itself, while SSE2 leaves its last words to plain_words. The
 * paths this machine can run are listed once, narrowest first, and composite_row without a path
 * takes the last.
 */
#include "engine/draw/pixel_words.h"

#include <algorithm>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// These compilers accept a target for a single function, so the AVX2 code is built even when the
// rest of the program is not compiled for it.
#define ENGINE_ROWS_AVX2 1
#endif

namespace engine {

std::uint32_t composite_word(std::uint32_t under, std::uint32_t over, bool add)
{
    std::uint32_t const left = 255 - (over >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t const o = (over >> shift) & 0xff;
        std::uint32_t u = (under >> shift) & 0xff;
        if (!add) {
            // Division by 255, rounded, without dividing. For u = 200 and left = 127: t = 25400 +
            // 128 = 25528, t >> 8 = 99, and 25627 >> 8 = 100, where 25400 / 255 is 99.6.
            std::uint32_t const t = u * left + 0x80;
            u = (t + (t >> 8)) >> 8;
        }
        // Without the min, an addition, or a colour greater than its alpha, could spill into the
        // next channel.
        out |= std::min(255u, o + u) << shift;
    }
    return out;
}

namespace {

// Two channels of a word, each alone in 16 bits.
constexpr std::uint32_t LANES = 0x00ff00ffu;

// Each lane of `sum` (at most 510) held at 255.
std::uint32_t held(std::uint32_t sum)
{
    // A lane at 300 (0x12c) has bit 8 set; that bit times 0xff, shifted down by 8, is 0xff, which
    // fills the lane. Lanes up to 255 lack the bit and pass unchanged.
    return (sum | (((sum & 0x01000100u) * 0xffu) >> 8)) & LANES;
}

// composite_word two channels at a time in one integer.
std::uint32_t lay_word(std::uint32_t under, std::uint32_t over, bool add)
{
    std::uint32_t rb = under & LANES;
    std::uint32_t ag = (under >> 8) & LANES;
    if (!add) {
        std::uint32_t const left = 255 - (over >> 24);
        // A lane reaches at most 255 * 255 + 128 = 65153, and 65407 after the next step, so
        // nothing carries into its neighbour.
        rb = rb * left + 0x00800080u;
        // The inner mask drops the upper lane's low byte, which the shift moves into the lower
        // lane.
        rb = ((rb + ((rb >> 8) & LANES)) >> 8) & LANES;
        ag = ag * left + 0x00800080u;
        ag = ((ag + ((ag >> 8) & LANES)) >> 8) & LANES;
    }
    return held(rb + (over & LANES)) | (held(ag + ((over >> 8) & LANES)) << 8);
}

void plain_words(std::uint32_t* row, std::uint32_t const* words, int from, int n, bool add)
{
    for (int i = from; i < n; ++i) {
        // A zero word leaves the pixel as it is in both modes: with left at 255 the rounding gives
        // u back exactly.
        if (words[i] != 0)
            row[i] = lay_word(row[i], words[i], add);
    }
}

// The blocks below keep each pixel's channels in two 16-bit lanes apiece, blue and red in one register, green
// and alpha in another, so no unpacking is needed; (t · 257) >> 16 is (t + (t >> 8)) >> 8 for every t < 2^16.

#ifdef __SSE2__
__m128i sse2_over(__m128i under, __m128i over)
{
    __m128i const low8 = _mm_set1_epi16(0xff);
    __m128i const alpha = _mm_srli_epi32(over, 24);
    // Alpha is copied into both 16-bit halves of its word, so either channel there is multiplied
    // by 255 - alpha.
    __m128i const left = _mm_sub_epi16(low8, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    auto times = [&](__m128i channels) {
        return _mm_mulhi_epu16(
            _mm_add_epi16(_mm_mullo_epi16(channels, left), _mm_set1_epi16(0x80)), _mm_set1_epi16(257));
    };
    __m128i const kept
        = _mm_or_si128(times(_mm_and_si128(under, low8)), _mm_slli_epi16(times(_mm_srli_epi16(under, 8)), 8));
    return _mm_adds_epu8(over, kept);
}

// Four words at a time from `from`; the index it stopped at.
int sse2_words(std::uint32_t* row, std::uint32_t const* words, int from, int n, bool add)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const ones = _mm_set1_epi8(static_cast<char>(0xff));
    int i = from;
    for (; i + 4 <= n; i += 4) {
        __m128i const over = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + i));
        // All four words are zero, so the row stays as it is and is not even loaded.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, zero)) == 0xffff)
            continue;
        auto* const at = reinterpret_cast<__m128i*>(row + i);
        // In the byte mask, bits 3, 7, 11 and 15 (0x8888) stand for the four alpha bytes. When all
        // are 0xff nothing underneath shows, so the words are copied; this holds for source-over
        // only, hence the test for add first.
        if (add)
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), over));
        else if ((_mm_movemask_epi8(_mm_cmpeq_epi8(over, ones)) & 0x8888) == 0x8888)
            _mm_storeu_si128(at, over);
        else
            _mm_storeu_si128(at, sse2_over(_mm_loadu_si128(at), over));
    }
    // With from = 0 and n = 10, the blocks start at 0 and 4 and 8 is returned, leaving words 8 and
    // 9 to the caller.
    return i;
}
#endif

#ifdef ENGINE_ROWS_AVX2
// Lambdas and helpers without this target would not inline here, so the helper takes it too.
__attribute__((target("avx2"))) inline __m256i avx2_over(__m256i under, __m256i over)
{
    __m256i const low8 = _mm256_set1_epi16(0xff);
    __m256i const half = _mm256_set1_epi16(0x80);
    __m256i const m257 = _mm256_set1_epi16(257);
    __m256i const alpha = _mm256_srli_epi32(over, 24);
    __m256i const left = _mm256_sub_epi16(low8, _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16)));
    __m256i const rb
        = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(under, low8), left), half), m257);
    __m256i const ag
        = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(under, 8), left), half), m257);
    return _mm256_adds_epu8(over, _mm256_or_si256(rb, _mm256_slli_epi16(ag, 8)));
}

// Eight words at a time from `from`, and the last one to seven as one block with the words past the row masked
// out of every load and store.
__attribute__((target("avx2"))) void avx2_words(
    std::uint32_t* row, std::uint32_t const* words, int from, int n, bool add)
{
    __m256i const alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int i = from;
    for (; i + 8 <= n; i += 8) {
        __m256i const over = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(words + i));
        if (_mm256_testz_si256(over, over))
            continue;
        auto* const at = reinterpret_cast<__m256i*>(row + i);
        // testc is true when every bit of alphas is also set in over, that is, when all eight
        // words are opaque.
        if (add)
            _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), over));
        else if (_mm256_testc_si256(over, alphas))
            _mm256_storeu_si256(at, over);
        else
            _mm256_storeu_si256(at, avx2_over(_mm256_loadu_si256(at), over));
    }
    if (i == n)
        return;
    // With three words left, 3 > 0, 1, 2 sets the first three lanes and clears the other five.
    __m256i const mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i const over = _mm256_maskload_epi32(reinterpret_cast<int const*>(words + i), mask);
    if (_mm256_testz_si256(over, over))
        return;
    __m256i const under = _mm256_maskload_epi32(reinterpret_cast<int const*>(row + i), mask);
    _mm256_maskstore_epi32(
        reinterpret_cast<int*>(row + i), mask, add ? _mm256_adds_epu8(under, over) : avx2_over(under, over));
}
#endif

std::vector<RowPath> const& paths()
{
    static std::vector<RowPath> const found = [] {
        std::vector<RowPath> all { RowPath::Plain };
#ifdef __SSE2__
        all.push_back(RowPath::Sse2);
#endif
#ifdef ENGINE_ROWS_AVX2
        // Asked at run time, since the build alone does not tell whether this processor has AVX2.
        // The order of the pushes matters: the last entry is taken as the widest.
        if (__builtin_cpu_supports("avx2"))
            all.push_back(RowPath::Avx2);
#endif
        return all;
    }();
    return found;
}

}

std::span<RowPath const> row_paths()
{
    return paths();
}

void composite_row(RowPath path, std::uint32_t* row, std::uint32_t const* words, int n, bool add)
{
#ifdef ENGINE_ROWS_AVX2
    // The processor is not asked again here, so callers must pass a path that row_paths() lists.
    if (path == RowPath::Avx2) {
        avx2_words(row, words, 0, n, add);
        return;
    }
#endif
    int i = 0;
#ifdef __SSE2__
    // i stays 0 on the plain path, so plain_words then does the whole row.
    if (path != RowPath::Plain)
        i = sse2_words(row, words, i, n, add);
#endif
    plain_words(row, words, i, n, add);
}

void composite_row(std::uint32_t* row, std::uint32_t const* words, int n, bool add)
{
    static RowPath const widest = paths().back();
    composite_row(widest, row, words, n, add);
}

}
