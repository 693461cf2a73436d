/*
 * Stores pictures as 32-bit premultiplied words, alpha in the top byte and then red, green and
 * blue, and samples, shrinks, scales and fills them. Straight colours are multiplied by alpha on
 * the way in and divided by it on the way out, so the mixing in between works on premultiplied
 * channels. A texture's pixels and version live in a Data block, which a view of some rows refers
 * to instead of copying. The row sampler picks between a fixed-point path for level rows and a
 * general one, and both mix with 8-bit weights.
 */
#include "engine/draw/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Counts four bytes for each pixel a Data block owns. The constructor, the destructor and resize()
// must keep it in step; a view from rows() owns no pixels and adds nothing.
std::atomic<std::size_t> g_texture_bytes { 0 };
// One counter serves all textures, so two of them do not get the same version number. The first
// one handed out is 1.
std::atomic<std::uint64_t> g_versions { 0 };

std::uint64_t next_version()
{
    return ++g_versions;
}

std::uint32_t channel_8bit(double c)
{
    // Clamps before rounding, so a channel out of range cannot spill into its neighbour's bits;
    // 0.5 becomes 127.5 and rounds to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

struct Premultiplied {
    double r, g, b, a;
};

Premultiplied unpack(std::uint32_t word)
{
    return { ((word >> 16) & 0xff) / 255.0, ((word >> 8) & 0xff) / 255.0, (word & 0xff) / 255.0, (word >> 24) / 255.0 };
}

// Two premultiplied words mixed with an 8-bit weight, two channels at a time: (a·(256 − t) + b·t) / 256.
std::uint32_t lerp_words(std::uint32_t a, std::uint32_t b, std::uint32_t t)
{
    // The mask leaves an empty byte above each channel, and 255 · 256 = 65280 still fits in 16
    // bits, so no carry reaches the next channel. The result is truncated: 255 and 0 mixed with t
    // = 128 give 127. With t = 0 the first word comes back unchanged.
    std::uint32_t const rb = (((a & 0xff00ffu) * (256 - t) + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
    // Alpha and green were shifted down by 8 before the multiply, so their products already have
    // the wanted byte in its final place and need only the mask.
    std::uint32_t const ag = ((((a >> 8) & 0xff00ffu) * (256 - t) + ((b >> 8) & 0xff00ffu) * t)) & 0xff00ff00u;
    return rb | ag;
}

// A premultiplied word with every channel times k/256, two channels at a time.
std::uint32_t scaled_word(std::uint32_t word, std::uint32_t k)
{
    // Holds for k up to 256, where the word is unchanged; a larger k could carry into the next
    // channel. A channel of 255 with k = 128 becomes 127.
    return ((((word & 0xff00ffu) * k) >> 8) & 0xff00ffu) | ((((word >> 8) & 0xff00ffu) * k) & 0xff00ff00u);
}

#ifdef __SSE2__
// The weights of a texel pair in 16-bit lanes, (256 − t) four times then t four times, for every t.
struct PairWeights {
    // The alignment is required by _mm_load_si128, which reads a whole row of eight lanes at once.
    alignas(16) std::int16_t lanes[257][8];

    PairWeights()
    {
        for (int t = 0; t <= 256; ++t) {
            for (int k = 0; k < 4; ++k) {
                lanes[t][k] = static_cast<std::int16_t>(256 - t);
                lanes[t][k + 4] = static_cast<std::int16_t>(t);
            }
        }
    }
};

PairWeights const& pair_weights()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // several drawing threads arrive together.
    static PairWeights const weights;
    return weights;
}

// Texel words a and a + 1 (the low eight bytes of `pair`) mixed by the weights: one word.
std::uint32_t lerp_pair(__m128i pair, __m128i weights)
{
    // Widens the eight channel bytes to 16-bit lanes and multiplies the first texel by 256 − t and
    // the second by t. The two weights add up to 256, so the later sum is at most 65280 and fits
    // an unsigned lane.
    __m128i const weighed = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, _mm_setzero_si128()), weights);
    // Moving the upper half down by eight bytes lines the second texel's channels up with the
    // first's. The shift must be the logical one, since sums above 32767 would count as negative
    // in an arithmetic shift.
    __m128i const sum = _mm_srli_epi16(_mm_add_epi16(weighed, _mm_srli_si128(weighed, 8)), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}
#endif

// Bilinear samples along one pair of texel rows, x in 16.16 fixed point from `at` by `step`, held to [0, last].
// The rows are mixed first, once for each texel column the samples reach (the weight down is the same for all of
// them), then each sample mixes its two columns: the same words as mixing each sample's four texels, for far
// less work when the samples step about a texel each.
void sample_along(std::uint32_t const* top, std::uint32_t const* bottom, int w, std::uint32_t ty, std::int64_t at,
    std::int64_t step, std::int64_t last, int count, std::uint32_t* out)
{
    if (count <= 0)
        return;
    // The two end samples bound all the others because the step is constant. A negative step makes
    // the final one the smaller, hence the min and max below.
    std::int64_t const first = std::clamp<std::int64_t>(at, 0, last);
    std::int64_t const final = std::clamp<std::int64_t>(at + step * (count - 1), 0, last);
    int const lo = static_cast<int>(std::min(first, final) >> 16);
    int const hi = static_cast<int>(std::max(first, final) >> 16);
    // Columns lo to hi + 1, the last one repeated past the texture's edge.
    int const span = hi - lo + 2;
#ifdef __SSE2__
    PairWeights const& weights = pair_weights();
    // Mixing whole columns pays only while the columns are not many more than the samples: 100
    // samples take this path for a span of up to 216 columns. Beyond that most mixed columns would
    // go unread.
    if (span <= 2 * count + 16) {
        // Each thread has its own buffer, which keeps its capacity from row to row, so drawing
        // threads neither share it nor allocate for every run.
        thread_local std::vector<std::uint32_t> columns;
        columns.resize(static_cast<std::size_t>(span));
        std::uint32_t* mixed = columns.data();
        // The last column that exists in the texture. When hi is w − 1, column hi + 1 does not,
        // and it is filled in after the loops.
        int const end = std::min(hi + 1, w - 1);
        __m128i const zero = _mm_setzero_si128();
        __m128i const down = _mm_set1_epi16(static_cast<short>(ty));
        __m128i const up = _mm_set1_epi16(static_cast<short>(256 - ty));
        int c = lo;
        // Loads four texels only while c + 3 is still at or before end, so nothing past the row is
        // read; the single-texel loop takes the rest.
        for (; c + 4 <= end + 1; c += 4) {
            __m128i const t = _mm_loadu_si128(reinterpret_cast<__m128i const*>(top + c));
            __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(bottom + c));
            __m128i const low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), up),
                                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), down)),
                8);
            __m128i const high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), up),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), down)),
                8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + (c - lo)), _mm_packus_epi16(low, high));
        }
        for (; c <= end; ++c)
            mixed[c - lo] = lerp_words(top[c], bottom[c], ty);
        // A sample in the last column still loads two words, so the slot after it has to be there.
        // Samples are held to `last`, whose fraction is zero, so this repeated column gets no
        // weight.
        if (hi + 1 > end)
            mixed[span - 1] = mixed[span - 2];
        // Two samples at a time: each one's pair of columns times its weights, then the two halves added.
        auto weighed = [&](std::int64_t x) {
            __m128i const pair
                = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(mixed + (static_cast<int>(x >> 16) - lo)));
            // The upper 16 bits of x are the column and the next 8 the weight: 0x28000 is column 2
            // with weight 128, halfway to column 3.
            __m128i const w = _mm_load_si128(reinterpret_cast<__m128i const*>(weights.lanes[(x >> 8) & 0xff]));
            return _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), w);
        };
        int i = 0;
        for (; i + 2 <= count; i += 2, at += 2 * step) {
            // Only the value used is clamped, not `at` itself, so a run that starts left of the
            // texture repeats the first texel until its true position comes inside.
            __m128i const a = weighed(std::clamp<std::int64_t>(at, 0, last));
            __m128i const b = weighed(std::clamp<std::int64_t>(at + step, 0, last));
            // The low halves hold the first texel of each sample and the high halves the second,
            // so one addition finishes both samples.
            __m128i const sum = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
        }
        // Takes the one sample left over when count is odd.
        for (; i < count; ++i, at += step) {
            std::int64_t const x = std::clamp<std::int64_t>(at, 0, last);
            auto const tx = static_cast<std::size_t>((x >> 8) & 0xff);
            __m128i const pair
                = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(mixed + (static_cast<int>(x >> 16) - lo)));
            out[i] = lerp_pair(pair, _mm_load_si128(reinterpret_cast<__m128i const*>(weights.lanes[tx])));
        }
        return;
    }
    // Samples far apart: each mixes its own four texels.
    __m128i const zero = _mm_setzero_si128();
    __m128i const down = _mm_set1_epi16(static_cast<short>(ty));
    __m128i const up = _mm_set1_epi16(static_cast<short>(256 - ty));
    for (int i = 0; i < count; ++i, at += step) {
        std::int64_t const x = std::clamp<std::int64_t>(at, 0, last);
        int const xa = static_cast<int>(x >> 16);
        auto const tx = static_cast<std::size_t>((x >> 8) & 0xff);
        __m128i t;
        __m128i b;
        // The 8-byte load takes the texel and its right neighbour. In the last column that would
        // read beyond the row, so the texel is put in both places instead.
        if (xa + 1 < w) {
            t = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(top + xa));
            b = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(bottom + xa));
        } else {
            t = _mm_set_epi32(0, 0, static_cast<int>(top[xa]), static_cast<int>(top[xa]));
            b = _mm_set_epi32(0, 0, static_cast<int>(bottom[xa]), static_cast<int>(bottom[xa]));
        }
        __m128i const v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), up),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), down)),
            8);
        // lerp_pair expects bytes, so the two columns mixed from top to bottom are packed again
        // before they are mixed across.
        out[i] = lerp_pair(_mm_packus_epi16(v, v), _mm_load_si128(reinterpret_cast<__m128i const*>(weights.lanes[tx])));
    }
#else
    (void)span;
    for (int i = 0; i < count; ++i, at += step) {
        std::int64_t const x = std::clamp<std::int64_t>(at, 0, last);
        int const xa = static_cast<int>(x >> 16);
        int const xb = std::min(xa + 1, w - 1);
        auto const tx = static_cast<std::uint32_t>((x >> 8) & 0xff);
        // Mixes down first and then across, the order the vector code uses. Each mix truncates, so
        // the other order could give slightly different words.
        out[i] = lerp_words(lerp_words(top[xa], bottom[xa], ty), lerp_words(top[xb], bottom[xb], ty), tx);
    }
#endif
}

}

// Negative sizes become 0, and the pixels start as zero words, which are fully transparent. The
// pixel count is taken from the clamped members, so width and height must be initialised before
// pixels.
Texture::Data::Data(int w, int h, std::string n)
    : width(std::max(w, 0))
    , height(std::max(h, 0))
    , name(std::move(n))
    , pixels(static_cast<std::size_t>(width) * height, 0)
    , version(next_version())
{
    g_texture_bytes += pixels.size() * 4;
}

Texture::Data::~Data()
{
    g_texture_bytes -= pixels.size() * 4;
}

Texture Texture::make(int width, int height, std::string name)
{
    Texture texture;
    texture.m_data = std::make_shared<Data>(width, height, std::move(name));
    return texture;
}

Texture Texture::from_image(Image const& image, std::string name)
{
    Texture texture = make(image.width(), image.height(), std::move(name));
    auto out = texture.pixels();
    auto in = image.bytes();
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t r = in[i * 4];
        std::uint32_t g = in[i * 4 + 1];
        std::uint32_t b = in[i * 4 + 2];
        std::uint32_t a = in[i * 4 + 3];
        // Rounded division by 255, as the canvas does it.
        auto pm = [a](std::uint32_t c) {
            // Gives the rounded c · a / 255 without a division: c = 200 and a = 128 make t =
            // 25728, then (25728 + 100) >> 8 = 100, where the exact value is 100.39.
            std::uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        out[i] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
    return texture;
}

std::string const& Texture::name() const
{
    // The function returns a reference, so an empty handle needs a string that outlives the call.
    static std::string const none;
    return m_data ? m_data->name : none;
}

void Texture::resize(int width, int height)
{
    if (!m_data)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The old size has to leave the byte count before the pixels are reassigned, and the new size
    // joins it afterwards. The old picture is not kept: all words become zero and the mipmaps are
    // dropped.
    g_texture_bytes -= m_data->pixels.size() * 4;
    m_data->mipmaps.clear();
    // A view stops being one here: it lets go of the rows it borrowed and of their owner, and gets
    // pixels of its own.
    m_data->shared_rows = nullptr;
    m_data->owner.reset();
    m_data->version = next_version();
    m_data->width = width;
    m_data->height = height;
    m_data->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    g_texture_bytes += m_data->pixels.size() * 4;
}

std::span<std::uint32_t> Texture::pixels()
{
    if (!m_data)
        return {};
    // The version goes up when the writable words are handed out, not when they are written.
    changed();
    return m_data->words();
}

void Texture::changed()
{
    if (!m_data)
        return;
    m_data->version = next_version();
    // A view writes into its owner's words, so the owner's version must move too, or whoever
    // compares versions would take the owner as unchanged.
    if (m_data->owner)
        m_data->owner->version = next_version();
}

Texture Texture::rows(int first, int count) const
{
    int const h = height();
    first = std::clamp(first, 0, h);
    // Uses the first row as already clamped: with a height of 10, first = 8 and count = 5 leave 2
    // rows.
    count = std::clamp(count, 0, h - first);
    // Made with no pixels of its own, so the view does not add to the byte count; its size and row
    // pointer are set directly below.
    Texture view = make(0, 0, name() + " rows");
    if (!m_data)
        return view;
    view.m_data->width = width();
    view.m_data->height = count;
    view.m_data->shared_rows = m_data->words().data() + static_cast<std::size_t>(first) * width();
    // Holding the source's data here keeps the borrowed rows alive even if the texture they came
    // from is dropped.
    view.m_data->owner = m_data;
    return view;
}

Image Texture::image() const
{
    Image image(width(), height());
    auto in = pixels();
    auto out = image.bytes();
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint32_t w = in[i];
        std::uint32_t a = w >> 24;
        // Divides by alpha with rounding; alpha 0 gives 0 and avoids a division by zero, and the
        // cap catches a channel larger than its alpha. The 8-bit round trip can lose a little: 200
        // at alpha 128 is stored as 100 and comes back as 199.
        auto unpm = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
        out[i * 4] = static_cast<std::uint8_t>(unpm((w >> 16) & 0xff));
        out[i * 4 + 1] = static_cast<std::uint8_t>(unpm((w >> 8) & 0xff));
        out[i * 4 + 2] = static_cast<std::uint8_t>(unpm(w & 0xff));
        out[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return image;
}

Color Texture::sample(Vec2 uv, Filter filter) const
{
    int w = width();
    int h = height();
    if (w == 0 || h == 0)
        return colors::TRANSPARENT;
    auto px = pixels();
    auto word_at = [&](int x, int y) {
        // Positions outside the texture repeat its edge texels.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[static_cast<std::size_t>(y) * w + x];
    };
    // Subtracting a half puts texel centres on whole numbers. With w = 4, a uv.x of 0.5 gives 1.5,
    // an equal mix of texels 1 and 2; Nearest adds the half back and takes texel 2.
    double fx = uv.x * w - 0.5;
    double fy = uv.y * h - 0.5;
    if (filter == Filter::Nearest || !std::isfinite(fx) || !std::isfinite(fy))
        return straight_color(word_at(static_cast<int>(std::floor(fx + 0.5)), static_cast<int>(std::floor(fy + 0.5))));
    int x0 = static_cast<int>(std::floor(fx));
    int y0 = static_cast<int>(std::floor(fy));
    double tx = fx - x0;
    double ty = fy - y0;
    // Blended premultiplied, as a GPU does, so transparent texels do not bleed their colour.
    Premultiplied c00 = unpack(word_at(x0, y0));
    Premultiplied c10 = unpack(word_at(x0 + 1, y0));
    Premultiplied c01 = unpack(word_at(x0, y0 + 1));
    Premultiplied c11 = unpack(word_at(x0 + 1, y0 + 1));
    auto mix = [&](double Premultiplied::*c) {
        double top = c00.*c + (c10.*c - c00.*c) * tx;
        double bottom = c01.*c + (c11.*c - c01.*c) * tx;
        return top + (bottom - top) * ty;
    };
    double a = mix(&Premultiplied::a);
    // Must come before the division by alpha below, which turns the premultiplied mix back into a
    // straight colour.
    if (a <= 0.0)
        return colors::TRANSPARENT;
    return { mix(&Premultiplied::r) / a, mix(&Premultiplied::g) / a, mix(&Premultiplied::b) / a, a };
}

Texture::Texel Texture::sample_premultiplied(Vec2 uv) const
{
    int const w = width();
    int const h = height();
    if (w == 0 || h == 0)
        return { 0, 0, 0, 0 };
    double fx = uv.x * w - 0.5;
    double fy = uv.y * h - 0.5;
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return { 0, 0, 0, 0 };
    // Clamped before the conversion to int, which a huge uv would overflow. One texel beyond each
    // edge is enough, since everything further out reads the same edge texel.
    fx = std::clamp(fx, -1.0, static_cast<double>(w));
    fy = std::clamp(fy, -1.0, static_cast<double>(h));
    int const x0 = static_cast<int>(std::floor(fx));
    int const y0 = static_cast<int>(std::floor(fy));
    float const tx = static_cast<float>(fx - x0);
    float const ty = static_cast<float>(fy - y0);
    int const xa = std::clamp(x0, 0, w - 1);
    int const xb = std::clamp(x0 + 1, 0, w - 1);
    std::uint32_t const* px = m_data->words().data();
    std::uint32_t const* top = px + static_cast<std::size_t>(std::clamp(y0, 0, h - 1)) * w;
    std::uint32_t const* bottom = px + static_cast<std::size_t>(std::clamp(y0 + 1, 0, h - 1)) * w;
    // The four weights add up to 1. At tx = 0.25 and ty = 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125.
    float const w00 = (1 - tx) * (1 - ty);
    float const w10 = tx * (1 - ty);
    float const w01 = (1 - tx) * ty;
    float const w11 = tx * ty;
    auto channel = [&](int shift) {
        auto c = [shift](std::uint32_t word) { return static_cast<float>((word >> shift) & 0xff); };
        return (c(top[xa]) * w00 + c(top[xb]) * w10 + c(bottom[xa]) * w01 + c(bottom[xb]) * w11) * (1.0f / 255.0f);
    };
    return { channel(16), channel(8), channel(0), channel(24) };
}

void Texture::sample_row(Vec2 uv, Vec2 step, int count, std::uint32_t* out) const
{
    int const w = width();
    int const h = height();
    if (w == 0 || h == 0 || !std::isfinite(uv.x) || !std::isfinite(uv.y) || !std::isfinite(step.x)
        || !std::isfinite(step.y)) {
        // The whole run is still written, as transparent words, so the caller never reads stale
        // output.
        std::fill(out, out + std::max(0, count), 0u);
        return;
    }
    std::uint32_t const* px = m_data->words().data();
    // 16.16 fixed point texel positions, centres at .5.
    double const fx = uv.x * w - 0.5;
    double const fy = uv.y * h - 0.5;
    double const dx = step.x * w;
    double const dy = step.y * h;
    // The fixed-point path needs a single y for the whole run, so the vertical step must be
    // exactly zero. The limits on x keep its 16.16 values far inside 64 bits; other runs go
    // through the loop below.
    if (dy == 0.0 && std::abs(dx) < 1e4 && std::abs(fx) < 1e6 && std::abs(fx + dx * count) < 1e6) {
        // Along a row of texels (the common case: a picture scaled, not turned): one pair of rows, and x in
        // 16.16 fixed point.
        double const y = std::clamp(fy, -1.0, static_cast<double>(h));
        int const y0 = static_cast<int>(std::floor(y));
        // The fraction is below 1, so the weight is 0 to 255: 0.25 gives 64.
        auto const ty = static_cast<std::uint32_t>((y - y0) * 256.0);
        std::uint32_t const* top = px + static_cast<std::size_t>(std::clamp(y0, 0, h - 1)) * w;
        std::uint32_t const* bottom = px + static_cast<std::size_t>(std::clamp(y0 + 1, 0, h - 1)) * w;
        // A step of half a texel becomes 32768. Rounding is off by at most half of 1/65536 of a
        // texel for each sample.
        auto const step_fixed = static_cast<std::int64_t>(std::llround(dx * 65536.0));
        std::int64_t const at = static_cast<std::int64_t>(std::llround(fx * 65536.0));
        std::int64_t const last = static_cast<std::int64_t>(w - 1) << 16;
        sample_along(top, bottom, w, ty, at, step_fixed, last, count, out);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Each position is worked out from i and not added up, so rounding errors do not gather
        // along the run; the clamp comes before the conversion to int.
        double const x = std::clamp(fx + dx * i, -1.0, static_cast<double>(w));
        double const y = std::clamp(fy + dy * i, -1.0, static_cast<double>(h));
        int const x0 = static_cast<int>(std::floor(x));
        int const y0 = static_cast<int>(std::floor(y));
        auto const tx = static_cast<std::uint32_t>((x - x0) * 256.0);
        auto const ty = static_cast<std::uint32_t>((y - y0) * 256.0);
        int const xa = std::clamp(x0, 0, w - 1);
        int const xb = std::clamp(x0 + 1, 0, w - 1);
        std::uint32_t const* top = px + static_cast<std::size_t>(std::clamp(y0, 0, h - 1)) * w;
        std::uint32_t const* bottom = px + static_cast<std::size_t>(std::clamp(y0 + 1, 0, h - 1)) * w;
        // Mixes across first and then down, so its truncation can differ slightly from
        // sample_along's.
        out[i] = lerp_words(lerp_words(top[xa], top[xb], tx), lerp_words(bottom[xa], bottom[xb], tx), ty);
    }
}

void Texture::make_mipmaps()
{
    if (!m_data)
        return;
    m_data->mipmaps.clear();
    Texture above = *this;
    while (above.width() > 1 || above.height() > 1) {
        // Halves each side rounding down, but never below 1, so a long thin texture keeps
        // shrinking along its longer side: 8 by 2 gives 4 by 1, 2 by 1 and 1 by 1.
        int const w = std::max(1, above.width() / 2);
        int const h = std::max(1, above.height() / 2);
        Texture level = make(w, h, name() + " mipmap");
        auto in = above.pixels();
        auto out = level.pixels();
        int const aw = above.width();
        int const ah = above.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The min matters once a side is 1 texel long: 2x + 1 would be column 1, so column
                // 0 counts twice.
                int const xs[2] = { std::min(2 * x, aw - 1), std::min(2 * x + 1, aw - 1) };
                int const ys[2] = { std::min(2 * y, ah - 1), std::min(2 * y + 1, ah - 1) };
                std::uint32_t word = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Starting at 2 rounds the mean of four to the nearest: 10, 10, 11 and 11 give
                    // 44 / 4 = 11. The channels are premultiplied, so transparent texels bring no
                    // colour into the mean.
                    std::uint32_t sum = 2;
                    for (int yy : ys) {
                        for (int xx : xs)
                            sum += (in[static_cast<std::size_t>(yy) * aw + xx] >> shift) & 0xff;
                    }
                    word |= (sum / 4) << shift;
                }
                out[static_cast<std::size_t>(y) * w + x] = word;
            }
        }
        m_data->mipmaps.push_back(level);
        // The next level is averaged from this one and not from the full picture.
        above = level;
    }
}

Texture const& Texture::level_for(double texels_per_pixel) const
{
    // Written as a negated comparison so that a NaN also picks the full-size texture.
    if (!has_mipmaps() || !(texels_per_pixel > 1.5))
        return *this;
    // Level n halves n times: it suits up to 1.5 · 2^n texels a pixel.
    std::size_t const n = static_cast<std::size_t>(std::floor(std::log2(texels_per_pixel / 1.5))) + 1;
    // For 4 texels a pixel, log2(4 / 1.5) is about 1.4, so n is 2 and the quarter-size level at
    // index 1 is taken; larger ratios stop at the smallest level. The reference points into the
    // mipmap list, so it lasts only until make_mipmaps() or resize() clears that list.
    return m_data->mipmaps[std::min(n, m_data->mipmaps.size()) - 1];
}

std::size_t Texture::bytes_in_use()
{
    return g_texture_bytes.load();
}

void scale_words(std::uint32_t* words, int n, std::uint32_t k)
{
    // A weight of 256 or more means full strength, so the words are left as they are.
    if (k >= 256 || n <= 0)
        return;
    int i = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const times = _mm_set1_epi16(static_cast<short>(k));
    for (; i + 4 <= n; i += 4) {
        __m128i const w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + i));
        __m128i const low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(w, zero), times), 8);
        __m128i const high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(w, zero), times), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), _mm_packus_epi16(low, high));
    }
#endif
    // Finishes the last words, or all of them without SSE2, with the same truncation as the vector
    // loop.
    for (; i < n; ++i)
        words[i] = scaled_word(words[i], k);
}

void scale_each(std::uint32_t* words, std::uint32_t const* k, int n)
{
    int i = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i const w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + i));
        // Each word's weight in the four 16-bit lanes of its channels.
        __m128i const k16 = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(k + i)), zero);
        // Spreads the weights in two doublings: k0 k1 k2 k3 becomes k0 k0 k1 k1 k2 k2 k3 k3 here,
        // and the 32-bit unpacks below make four copies of k0 and k1 for the low two words and of
        // k2 and k3 for the high two.
        __m128i const pairs = _mm_unpacklo_epi16(k16, k16);
        __m128i const low
            = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(w, zero), _mm_unpacklo_epi32(pairs, pairs)), 8);
        __m128i const high
            = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(w, zero), _mm_unpackhi_epi32(pairs, pairs)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        words[i] = scaled_word(words[i], std::min(k[i], 256u));
}

std::uint32_t premultiplied_word(Color const& c)
{
    // Alpha is clamped before it multiplies the colour, so an alpha above 1 does not brighten it.
    // Pure red at alpha 0.5 becomes 0x80800000.
    double a = std::clamp(c.a, 0.0, 1.0);
    return (channel_8bit(a) << 24) | (channel_8bit(c.r * a) << 16) | (channel_8bit(c.g * a) << 8)
        | channel_8bit(c.b * a);
}

Color straight_color(std::uint32_t word)
{
    Premultiplied p = unpack(word);
    if (p.a <= 0.0)
        return colors::TRANSPARENT;
    // The cap is for words whose colour is larger than their alpha, which premultiplied_word makes
    // from a channel above 1: red 2 at alpha 0.5 is stored as 255 over 128.
    return { std::min(1.0, p.r / p.a), std::min(1.0, p.g / p.a), std::min(1.0, p.b / p.a), p.a };
}

// Expects the stops in rising order of offset, since the first one at or past the offset ends the
// search. Offsets outside the stops take the nearest end's colour. Of two stops at the same
// offset, the first gives the colour exactly there and the second begins just after, which makes a
// hard edge.
Color Gradient::at(double offset) const
{
    if (stops.empty())
        return colors::TRANSPARENT;
    if (offset <= stops.front().offset)
        return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        Stop const& next = stops[i];
        if (offset <= next.offset) {
            Stop const& prev = stops[i - 1];
            double span = next.offset - prev.offset;
            // With stops at 0 and 0.5, an offset of 0.25 is halfway between their colours.
            return span > 0.0 ? Color::lerp(prev.color, next.color, (offset - prev.offset) / span) : next.color;
        }
    }
    return stops.back().color;
}

Texture gradient_texture(
    Gradient const& gradient, int width, int height, GradientShape shape, Vec2 from, Vec2 to, std::string name)
{
    Texture texture = Texture::make(width, height, std::move(name));
    auto px = texture.pixels();
    Vec2 axis = to - from;
    double reach = axis.length();
    double axis_sq = axis.x * axis.x + axis.y * axis.y;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples at pixel centres: in a width of 4, column 1 is at 0.375.
            Vec2 uv { (x + 0.5) / width, (y + 0.5) / height };
            Vec2 d = uv - from;
            double t = 0.0;
            // Linear projects the point onto the axis, giving 0 at from and 1 at to; the other
            // shape divides the distance from `from` by the axis length. When both ends coincide t
            // is 0, which avoids a division by zero. Values outside 0 to 1 go to Gradient::at as
            // they are.
            if (shape == GradientShape::Linear)
                t = axis_sq > 0.0 ? (d.x * axis.x + d.y * axis.y) / axis_sq : 0.0;
            else
                t = reach > 0.0 ? d.length() / reach : 0.0;
            px[static_cast<std::size_t>(y) * width + x] = premultiplied_word(gradient.at(t));
        }
    }
    return texture;
}

}
