#include "engine/draw/raster_canvas.h"

#include "engine/draw/font_face.h"
#include "engine/draw/pixel_words.h"
#include "engine/os/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// A mask bigger than this (a blur under a giant transform) is not made.
constexpr std::int64_t MAX_MASK_PIXELS = std::int64_t { 1 } << 26;

bool finite(double v)
{
    return std::isfinite(v);
}

bool finite(Vec2 v)
{
    return finite(v.x) && finite(v.y);
}

bool finite(Rect const& r)
{
    return finite(r.position) && finite(r.size);
}

bool usable(Transform2D const& t)
{
    double det = t.determinant();
    return finite(t.ox) && finite(t.oy) && finite(det) && det != 0.0;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

void set_color(cairo_t* cr, Color const& c)
{
    cairo_set_source_rgba(cr, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
}

cairo_matrix_t to_cairo(Transform2D const& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.xx, t.xy, t.yx, t.yy, t.ox, t.oy);
    return m;
}

cairo_operator_t to_cairo(Blend blend)
{
    return blend == Blend::Add ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER;
}

void set_font_options(cairo_t* cr)
{
    // Unhinted outlines at the positions layout gave, so a text looks the same at every size and place.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// The canvas state on the Cairo context for one command; the context is put back afterwards.
class Scope {
public:
    Scope(cairo_t* cr, Transform2D const& transform, Blend blend)
        : m_cr(cr)
        , m_ok(usable(transform))
    {
        cairo_save(m_cr);
        if (!m_ok)
            return;
        cairo_matrix_t m = to_cairo(transform);
        cairo_set_matrix(m_cr, &m);
        cairo_set_operator(m_cr, to_cairo(blend));
    }
    ~Scope()
    {
        cairo_new_path(m_cr);
        cairo_restore(m_cr);
    }
    Scope(Scope const&) = delete;
    Scope& operator=(Scope const&) = delete;

    explicit operator bool() const { return m_ok; }

private:
    cairo_t* m_cr;
    bool m_ok;
};

// A Cairo view of a texture's pixels (which Cairo only reads through it).
struct SurfaceRef {
    cairo_surface_t* surface { nullptr };

    SurfaceRef() = default;
    explicit SurfaceRef(cairo_surface_t* s)
        : surface(s)
    {
    }
    ~SurfaceRef()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    SurfaceRef(SurfaceRef&& other) noexcept
        : surface(std::exchange(other.surface, nullptr))
    {
    }
    SurfaceRef& operator=(SurfaceRef&&) = delete;
};

SurfaceRef surface_of(Texture const& texture)
{
    // Cairo writes through the surface only when it is a canvas's own target, which says so at its frame's end.
    auto px = texture.pixels();
    if (px.empty())
        return {};
    return SurfaceRef(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(px.data())),
            CAIRO_FORMAT_ARGB32, texture.width(), texture.height(), texture.width() * 4));
}

// The texture with every premultiplied channel times the tint (colour and alpha).
SurfaceRef tinted_surface_of(Texture const& texture, Color const& tint)
{
    int w = texture.width();
    int h = texture.height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return SurfaceRef(surface);
    cairo_surface_flush(surface);
    auto* out = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    double a = clamp01(tint.a);
    std::uint32_t const k[4] = {
        static_cast<std::uint32_t>(std::lround(clamp01(tint.b) * a * 256.0)),
        static_cast<std::uint32_t>(std::lround(clamp01(tint.g) * a * 256.0)),
        static_cast<std::uint32_t>(std::lround(clamp01(tint.r) * a * 256.0)),
        static_cast<std::uint32_t>(std::lround(a * 256.0)),
    };
    auto in = texture.pixels();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t word = in[static_cast<std::size_t>(y) * w + x];
            std::uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                std::uint32_t v = (word >> (8 * c)) & 0xff;
                result |= ((v * k[c]) >> 8) << (8 * c);
            }
            row[x] = result;
        }
    }
    cairo_surface_mark_dirty(surface);
    return SurfaceRef(surface);
}

void set_texture_source(cairo_t* cr, cairo_surface_t* surface, cairo_matrix_t const& user_to_texture, Filter filter)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &user_to_texture);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter == Filter::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

void rounded_rect(cairo_t* cr, Rect const& r, double radius)
{
    radius = std::clamp(radius, 0.0, std::min(r.size.x, r.size.y) / 2.0);
    if (radius <= 0.0) {
        cairo_rectangle(cr, r.left(), r.top(), r.size.x, r.size.y);
        return;
    }
    double const half = std::numbers::pi / 2.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right() - radius, r.top() + radius, radius, -half, 0.0);
    cairo_arc(cr, r.right() - radius, r.bottom() - radius, radius, 0.0, half);
    cairo_arc(cr, r.left() + radius, r.bottom() - radius, radius, half, 2.0 * half);
    cairo_arc(cr, r.left() + radius, r.top() + radius, radius, 2.0 * half, 3.0 * half);
    cairo_close_path(cr);
}

// Three box passes of this radius, one after another across and down, come close to a Gaussian.
void box_blur(unsigned char* data, int stride, int w, int h, int radius)
{
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(w, h)));
    int const window = 2 * radius + 1;
    auto pass = [&](unsigned char* start, int count, int step) {
        for (int i = 0; i < count; ++i)
            line[i] = start[static_cast<std::ptrdiff_t>(i) * step];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? line[i] : 0;
        for (int i = 0; i < count; ++i) {
            start[static_cast<std::ptrdiff_t>(i) * step] = static_cast<unsigned char>((sum + window / 2) / window);
            int out = i - radius;
            int in = i + radius + 1;
            sum += (in < count ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(data + static_cast<std::ptrdiff_t>(y) * stride, w, 1);
        for (int x = 0; x < w; ++x)
            pass(data + x, h, stride);
    }
}

struct Bounds {
    Vec2 lo;
    Vec2 hi;
};

// The device box round a rectangle given in the caller's units.
Bounds device_bounds(Transform2D const& t, Rect const& r)
{
    Bounds b { { 1e300, 1e300 }, { -1e300, -1e300 } };
    for (Vec2 corner :
        { r.position, Vec2 { r.right(), r.top() }, Vec2 { r.left(), r.bottom() }, Vec2 { r.right(), r.bottom() } }) {
        // Held far outside any canvas but within what a pixel index can hold.
        Vec2 d = t.apply(corner);
        d = { std::clamp(d.x, -1e9, 1e9), std::clamp(d.y, -1e9, 1e9) };
        b.lo = { std::min(b.lo.x, d.x), std::min(b.lo.y, d.y) };
        b.hi = { std::max(b.hi.x, d.x), std::max(b.hi.y, d.y) };
    }
    return b;
}

// An 8-bit coverage picture and where its corner lies (in device pixels, relative to whatever the caller
// measured `t` from).
struct Mask {
    cairo_surface_t* surface { nullptr };
    int x { 0 };
    int y { 0 };

    Mask() = default;
    Mask(Mask&& other) noexcept
        : surface(std::exchange(other.surface, nullptr))
        , x(other.x)
        , y(other.y)
    {
    }
    Mask& operator=(Mask&& other) noexcept
    {
        std::swap(surface, other.surface);
        x = other.x;
        y = other.y;
        return *this;
    }
    ~Mask()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// The mask cut to the box of its pixels that cover anything: it is drawn every frame it is kept, and a text's
// mask leaves room round its letters that would otherwise be composited for nothing.
Mask cropped(Mask mask)
{
    cairo_surface_flush(mask.surface);
    int const w = cairo_image_surface_get_width(mask.surface);
    int const h = cairo_image_surface_get_height(mask.surface);
    int const stride = cairo_image_surface_get_stride(mask.surface);
    unsigned char const* data = cairo_image_surface_get_data(mask.surface);
    if (!data)
        return mask;
    int x0 = w;
    int y0 = h;
    int x1 = 0;
    int y1 = 0;
    for (int y = 0; y < h; ++y) {
        unsigned char const* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        int first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        int last = w;
        while (row[last - 1] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    if (x1 <= x0)
        return {};
    // Too little to gain.
    if (static_cast<std::int64_t>(x1 - x0) * (y1 - y0) * 4 > static_cast<std::int64_t>(w) * h * 3)
        return mask;
    Mask cut;
    cut.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    if (cairo_surface_status(cut.surface) != CAIRO_STATUS_SUCCESS)
        return mask;
    cut.x = mask.x + x0;
    cut.y = mask.y + y0;
    cairo_surface_flush(cut.surface);
    unsigned char* out = cairo_image_surface_get_data(cut.surface);
    int const out_stride = cairo_image_surface_get_stride(cut.surface);
    for (int y = y0; y < y1; ++y)
        std::memcpy(out + static_cast<std::ptrdiff_t>(y - y0) * out_stride,
            data + static_cast<std::ptrdiff_t>(y) * stride + x0, static_cast<std::size_t>(x1 - x0));
    cairo_surface_mark_dirty(cut.surface);
    return cut;
}

// Paints `shape` (in the caller's units under `t`, which holds it within `bounds`) white into a mask, blurred by
// `blur` device pixels when that is half a pixel or more. `clip` (device pixels), when given, limits the mask to
// what can reach the canvas. No mask for a shape off the clip or too big to make.
Mask make_mask(Transform2D const& t, Rect const& bounds, double blur, std::function<void(cairo_t*)> const& shape,
    Rect const* clip = nullptr)
{
    Bounds b = device_bounds(t, bounds);
    int pad = blur >= 0.5 ? static_cast<int>(std::ceil(blur)) + 2 : 1;
    int x0 = static_cast<int>(std::floor(b.lo.x)) - pad;
    int y0 = static_cast<int>(std::floor(b.lo.y)) - pad;
    int x1 = static_cast<int>(std::ceil(b.hi.x)) + pad;
    int y1 = static_cast<int>(std::ceil(b.hi.y)) + pad;
    if (clip) {
        // Shapes just off the canvas still blur onto it.
        x0 = std::max(x0, static_cast<int>(clip->left()) - pad);
        y0 = std::max(y0, static_cast<int>(clip->top()) - pad);
        x1 = std::min(x1, static_cast<int>(clip->right()) + pad);
        y1 = std::min(y1, static_cast<int>(clip->bottom()) + pad);
    }
    Mask mask;
    if (x1 <= x0 || y1 <= y0 || static_cast<std::int64_t>(x1 - x0) * (y1 - y0) > MAX_MASK_PIXELS)
        return mask;
    mask.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    mask.x = x0;
    mask.y = y0;
    cairo_t* mcr = cairo_create(mask.surface);
    set_font_options(mcr);
    cairo_matrix_t m = to_cairo(Transform2D::translation({ -double(x0), -double(y0) }) * t);
    cairo_set_matrix(mcr, &m);
    cairo_set_source_rgba(mcr, 1, 1, 1, 1);
    shape(mcr);
    cairo_destroy(mcr);
    if (blur >= 0.5) {
        cairo_surface_flush(mask.surface);
        box_blur(cairo_image_surface_get_data(mask.surface), cairo_image_surface_get_stride(mask.surface), x1 - x0,
            y1 - y0, std::max(1, static_cast<int>(std::lround(blur / 3.0))));
        cairo_surface_mark_dirty(mask.surface);
    }
    return cropped(std::move(mask));
}

// Fills the canvas through the mask, its corner moved by `offset` device pixels, with the context's operator.
void paint_mask(cairo_t* cr, Mask const& mask, Color const& color, int offset_x = 0, int offset_y = 0)
{
    if (!mask.surface)
        return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    set_color(cr, color);
    cairo_mask_surface(cr, mask.surface, mask.x + offset_x, mask.y + offset_y);
    cairo_restore(cr);
}

// How many device pixels one unit of the caller's is, on average.
double device_scale(Transform2D const& t)
{
    return std::sqrt(std::abs(t.determinant()));
}

struct GlyphRun {
    cairo_font_face_t* face;
    std::vector<cairo_glyph_t> glyphs;
};

std::vector<GlyphRun> glyph_runs(std::vector<PlacedGlyph> const& placed, Vec2 baseline)
{
    std::vector<GlyphRun> runs;
    for (auto const& g : placed) {
        cairo_font_face_t* face = g.face->cairo_face();
        if (runs.empty() || runs.back().face != face)
            runs.push_back({ face, {} });
        runs.back().glyphs.push_back({ g.glyph, baseline.x + g.origin.x, baseline.y + g.origin.y });
    }
    return runs;
}

void glyph_path(cairo_t* cr, std::vector<GlyphRun> const& runs, double size)
{
    for (auto const& run : runs) {
        cairo_set_font_face(cr, run.face);
        cairo_set_font_size(cr, size);
        cairo_glyph_path(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    }
}

bool invertible(cairo_matrix_t m)
{
    return cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
}

// Solves uv = L·p + t from three of the points; true when every point agrees, so one pattern maps the whole
// polygon. `out` then maps the caller's units to texture pixels.
bool affine_uv_map(std::span<Vec2 const> p, std::span<Vec2 const> uv, Vec2 texture_size, cairo_matrix_t& out)
{
    std::size_t n = p.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            Vec2 a = p[i] - p[0];
            Vec2 b = p[j] - p[0];
            double det = a.x * b.y - a.y * b.x;
            if (std::abs(det) < 1e-9)
                continue;
            Vec2 ua = uv[i] - uv[0];
            Vec2 ub = uv[j] - uv[0];
            // L = U · P⁻¹ with P = [a b], U = [ua ub] (columns).
            double ixx = b.y / det, iyx = -b.x / det, ixy = -a.y / det, iyy = a.x / det;
            double lxx = ua.x * ixx + ub.x * ixy;
            double lyx = ua.x * iyx + ub.x * iyy;
            double lxy = ua.y * ixx + ub.y * ixy;
            double lyy = ua.y * iyx + ub.y * iyy;
            double tx = uv[0].x - (lxx * p[0].x + lyx * p[0].y);
            double ty = uv[0].y - (lxy * p[0].x + lyy * p[0].y);
            for (std::size_t k = 0; k < n; ++k) {
                double ux = lxx * p[k].x + lyx * p[k].y + tx;
                double uy = lxy * p[k].x + lyy * p[k].y + ty;
                if (std::abs(ux - uv[k].x) > 1e-6 || std::abs(uy - uv[k].y) > 1e-6)
                    return false;
            }
            cairo_matrix_init(&out, lxx * texture_size.x, lxy * texture_size.y, lyx * texture_size.x,
                lyy * texture_size.y, tx * texture_size.x, ty * texture_size.y);
            // Cairo needs a map it can invert; uvs along a line (one row of a texture) give none, and a nudge
            // far too small to show in any sample gives one.
            if (!invertible(out)) {
                out.xx += 1e-9;
                out.yy += 1e-9;
            }
            if (!invertible(out)) {
                out.xy += 1e-9;
                out.yx -= 1e-9;
            }
            return invertible(out);
        }
        break;
    }
    return false;
}

double cross(Vec2 o, Vec2 a, Vec2 b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Ear clipping of a simple polygon; a fan when the outline is not simple enough to clip.
std::vector<std::array<std::size_t, 3>> triangulate(std::span<Vec2 const> p)
{
    std::vector<std::array<std::size_t, 3>> triangles;
    std::size_t n = p.size();
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    std::vector<std::size_t> left(n);
    for (std::size_t i = 0; i < n; ++i)
        left[i] = area >= 0.0 ? i : n - 1 - i;
    auto inside = [&](Vec2 q, Vec2 a, Vec2 b, Vec2 c) {
        return cross(a, b, q) >= 0.0 && cross(b, c, q) >= 0.0 && cross(c, a, q) >= 0.0;
    };
    std::size_t guard = 0;
    while (left.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            std::size_t ia = left[(i + left.size() - 1) % left.size()];
            std::size_t ib = left[i];
            std::size_t ic = left[(i + 1) % left.size()];
            if (cross(p[ia], p[ib], p[ic]) <= 0.0)
                continue;
            bool ear = true;
            for (std::size_t k : left) {
                if (k != ia && k != ib && k != ic && inside(p[k], p[ia], p[ib], p[ic])) {
                    ear = false;
                    break;
                }
            }
            if (!ear)
                continue;
            triangles.push_back({ ia, ib, ic });
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped)
            break;
    }
    if (left.size() == 3) {
        triangles.push_back({ left[0], left[1], left[2] });
    } else {
        for (std::size_t i = 1; i + 1 < left.size(); ++i)
            triangles.push_back({ left[0], left[i], left[i + 1] });
    }
    return triangles;
}

}

// A small picture as Cairo draws it scaled, onto nothing, at one place within a pixel: laid over the canvas whole
// pixels away, it is the same as drawing the picture there, for the cost of a copy.
struct ScaledPicture {
    Texture source;
    std::uint64_t version { 0 };
    double xx { 0.0 };
    double yy { 0.0 };
    // The place within a pixel, in 1/1024ths.
    long phase_x { 0 };
    long phase_y { 0 };
    Rect rect;
    Rect src;
    Filter filter { Filter::Linear };
    Texture drawn;
    std::uint64_t used { 0 };
};

// Where a picture laid down whole has anything to lay: the runs of texels that are not clear, row by row, found
// once for each version of it. A label's text leaves most of its box clear.
struct RasterCanvas::ShownRuns {
    Texture source;
    std::uint64_t version { 0 };
    // Row r's runs are runs[first[r]] up to runs[first[r + 1]], each [from, to) in texels.
    std::vector<std::uint32_t> first;
    std::vector<std::array<int, 2>> runs;
    std::uint64_t used { 0 };
};

// A text's masks, made once for its letters, style, scale and place within a pixel, and drawn while it stays.
struct CachedText {
    Mask shadow;
    Mask outline;
    Mask fill;
    std::uint64_t used { 0 };
};

namespace {

// Threads that draw bands of rows and shade rows beside the drawing thread, made at first use.
WorkerPool& drawing_pool()
{
    static WorkerPool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 15));
    return pool;
}

// Runs work(0) .. work(count - 1) on the drawing threads and this one, each index once, taken in turn as
// threads come free, so a thread the system holds back delays one piece, not a share. It returns once every
// piece is done: a helper that starts later finds nothing left and ends, touching only the shared counters.
void share_out(int count, std::function<void(int)> const& work)
{
    if (count <= 1) {
        if (count == 1)
            work(0);
        return;
    }
    struct Share {
        std::atomic<int> next { 0 };
        std::atomic<int> done { 0 };
        int count { 0 };
        std::function<void(int)> const* work { nullptr };
        std::mutex lock;
        std::condition_variable all_done;
    };
    auto share = std::make_shared<Share>();
    share->count = count;
    share->work = &work;
    auto take = [share] {
        for (int i = share->next++; i < share->count; i = share->next++) {
            (*share->work)(i);
            if (++share->done == share->count) {
                std::lock_guard held(share->lock);
                share->all_done.notify_all();
            }
        }
        return true;
    };
    int const helpers = std::min(count - 1, drawing_pool().threads());
    for (int k = 0; k < helpers; ++k)
        (void)drawing_pool().post(take);
    take();
    std::unique_lock held(share->lock);
    share->all_done.wait(held, [&share] { return share->done.load() == share->count; });
}

}

namespace {

// One shaded colour (straight alpha) laid on a premultiplied word, over it or added to it.
void blend_into(std::uint32_t& word, Color const& out, bool add)
{
    double a = finite(out.a) ? clamp01(out.a) : 0.0;
    if (a <= 0.0 && !add)
        return;
    double s[3] = { finite(out.r) ? clamp01(out.r) * a : 0.0, finite(out.g) ? clamp01(out.g) * a : 0.0,
        finite(out.b) ? clamp01(out.b) * a : 0.0 };
    double d[4]
        = { ((word >> 16) & 0xff) / 255.0, ((word >> 8) & 0xff) / 255.0, (word & 0xff) / 255.0, (word >> 24) / 255.0 };
    double r[4];
    for (int c = 0; c < 3; ++c)
        r[c] = add ? std::min(1.0, s[c] + d[c]) : s[c] + d[c] * (1.0 - a);
    r[3] = add ? std::min(1.0, a + d[3]) : a + d[3] * (1.0 - a);
    auto ch = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    word = (ch(r[3]) << 24) | (ch(r[0]) << 16) | (ch(r[1]) << 8) | ch(r[2]);
}

// A premultiplied word laid on another, over it or added to it.
std::uint32_t blend_words(std::uint32_t under, std::uint32_t over, bool add)
{
    std::uint32_t const keep = add ? 256 : 256 - (over >> 24) - ((over >> 31) & 1);
    // Two channels at a time: what lies beneath, times what the word leaves of it.
    std::uint32_t const rb = (((under & 0xff00ffu) * keep) >> 8) & 0xff00ffu;
    std::uint32_t const ag = (((under >> 8) & 0xff00ffu) * keep) & 0xff00ff00u;
    std::uint32_t const kept = rb | ag;
    // Then the word, each channel held at full (light may be brighter than its alpha).
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min(255u, ((kept >> shift) & 0xff) + ((over >> shift) & 0xff)) << shift;
    return out;
}

// Lays `n` premultiplied words on a row, over it or added to it, as blend_words does one.
void blend_row(std::uint32_t* row, std::uint32_t const* words, int n, bool add)
{
    int i = 0;
#ifdef __SSE2__
    __m128i const zero = _mm_setzero_si128();
    __m128i const full = _mm_set1_epi32(256);
    __m128i const opaque = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        __m128i const over = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + i));
        // Four clear words leave the row as it is; four opaque ones laid over it replace it.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, zero)) == 0xffff)
            continue;
        __m128i const alpha = _mm_srli_epi32(over, 24);
        if (!add && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), over);
            continue;
        }
        __m128i const under = _mm_loadu_si128(reinterpret_cast<__m128i const*>(row + i));
        if (add) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_adds_epu8(under, over));
            continue;
        }
        // What each word leaves of what lies beneath: 256 - alpha - (alpha >> 7), in every lane of its pixel.
        __m128i const keep = _mm_sub_epi32(_mm_sub_epi32(full, alpha), _mm_srli_epi32(alpha, 7));
        __m128i const keep16 = _mm_packs_epi32(keep, keep);
        __m128i const pairs = _mm_unpacklo_epi16(keep16, keep16);
        __m128i const low
            = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(pairs, pairs)), 8);
        __m128i const high
            = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(pairs, pairs)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_adds_epu8(_mm_packus_epi16(low, high), over));
    }
#endif
    for (; i < n; ++i) {
        if (words[i] != 0)
            row[i] = blend_words(row[i], words[i], add);
    }
}

// The runs of words that are not clear along a row, gaps shorter than a few words bridged.
void clear_gaps(std::uint32_t const* row, int n, std::vector<std::array<int, 2>>& runs)
{
    constexpr int BRIDGED = 8;
    int i = 0;
    while (i < n) {
        while (i < n && row[i] == 0)
            ++i;
        if (i == n)
            break;
        int const from = i;
        int last = i;
        while (i < n && i - last <= BRIDGED) {
            if (row[i] != 0)
                last = i;
            ++i;
        }
        runs.push_back({ from, last + 1 });
        i = last + 1;
    }
}

// A closed line round a circle of many even segments: its centre and radius, when it is one.
struct Round {
    Vec2 centre;
    double radius { 0.0 };
    int segments { 0 };
};

std::optional<Round> round_line(std::span<Vec2 const> points)
{
    std::size_t const n = points.size() - 1;
    if (points.size() < 17 || points.front() != points.back())
        return std::nullopt;
    Vec2 sum {};
    for (std::size_t i = 0; i < n; ++i)
        sum = sum + points[i];
    Round round { sum / static_cast<double>(n), 0.0, static_cast<int>(n) };
    round.radius = (points[0] - round.centre).length();
    double const side = (points[1] - points[0]).length();
    if (!(round.radius > 0.0))
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs((points[i] - round.centre).length() - round.radius) > 1e-6 * round.radius
            || std::abs((points[i + 1] - points[i]).length() - side) > 1e-6 * round.radius)
            return std::nullopt;
    }
    return round;
}

// The pixels of row y (centres at x + 0.5) whose local point lies in the rectangle: [from, to).
std::pair<int, int> row_inside(Transform2D const& inverse, Rect const& rect, int y, int x0, int x1)
{
    Vec2 const start = inverse.apply({ x0 + 0.5, y + 0.5 });
    Vec2 const step { inverse.xx, inverse.xy };
    double lo = 0.0;
    double hi = x1 - x0;
    // Each edge of the rectangle bounds i, the pixel's index along the row, from one side.
    auto bound = [&](double at, double per_pixel, double edge, bool below) {
        if (per_pixel == 0.0) {
            if (below ? !(at < edge) : !(at >= edge))
                hi = -1.0;
            return;
        }
        double const i = (edge - at) / per_pixel;
        if ((per_pixel > 0.0) == below)
            hi = std::min(hi, i);
        else
            lo = std::max(lo, i);
    };
    bound(start.x, step.x, rect.left(), false);
    bound(start.x, step.x, rect.right(), true);
    bound(start.y, step.y, rect.top(), false);
    bound(start.y, step.y, rect.bottom(), true);
    if (!(hi > lo - 1.0))
        return { x0, x0 };
    int from = x0 + std::max(0, static_cast<int>(std::floor(lo)) - 1);
    int to = x0 + std::min(x1 - x0, static_cast<int>(std::ceil(hi)) + 1);
    // Rounding may put the ends a pixel out: the exact test settles them.
    while (from < to && !rect.contains(inverse.apply({ from + 0.5, y + 0.5 })))
        ++from;
    while (to > from && !rect.contains(inverse.apply({ to - 0.5, y + 0.5 })))
        --to;
    return { from, to };
}

}

int RasterCanvas::drawing_threads()
{
    return drawing_pool().threads();
}

struct RasterCanvas::Cairo {
    // Texts not drawn for this many frames are dropped; past MAX_TEXTS, all not drawn in the current frame.
    static constexpr std::uint64_t TEXT_FRAMES = 60;
    static constexpr std::size_t MAX_TEXTS = 4096;

    cairo_surface_t* surface { nullptr };
    cairo_t* cr { nullptr };
    std::unordered_map<std::string, CachedText> texts;
    std::vector<ScaledPicture> scaled;
    std::vector<ShownRuns> shown;
    std::uint64_t frame { 0 };

    ~Cairo()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

RasterCanvas::RasterCanvas(int width, int height)
    : RasterCanvas(Texture::make(width, height, "screen"))
{
}

RasterCanvas::RasterCanvas(Texture target)
    : m_target(std::move(target))
{
    if (!m_target)
        m_target = Texture::make(0, 0, "screen");
    bind();
}

RasterCanvas::~RasterCanvas() = default;

void RasterCanvas::bind()
{
    m_cairo = std::make_unique<Cairo>();
    SurfaceRef ref = surface_of(m_target);
    if (!ref.surface)
        return;
    m_cairo->surface = std::exchange(ref.surface, nullptr);
    m_cairo->cr = cairo_create(m_cairo->surface);
    set_font_options(m_cairo->cr);
}

bool RasterCanvas::ready()
{
    if (!m_cairo->cr)
        return false;
    // A context in error draws nothing ever again; a fresh one over the same pixels keeps them.
    if (cairo_status(m_cairo->cr) != CAIRO_STATUS_SUCCESS)
        bind();
    return m_cairo->cr != nullptr;
}

void RasterCanvas::resize(int width, int height)
{
    m_cairo.reset();
    m_target.resize(width, height);
    bind();
}

void RasterCanvas::begin_frame(Color background)
{
    reset_state();
    m_screen_copy = Texture();
    m_pending.clear();
    age_texts();
    if (!ready())
        return;
    cairo_surface_flush(m_cairo->surface);
    if (m_bands > 1) {
        // Each band covers its own rows first, on its thread.
        m_clear = premultiplied_word(background);
        return;
    }
    auto px = m_target.pixels();
    std::fill(px.begin(), px.end(), premultiplied_word(background));
    cairo_surface_mark_dirty(m_cairo->surface);
}

void RasterCanvas::age_texts()
{
    auto& texts = m_cairo->texts;
    std::uint64_t now = ++m_cairo->frame;
    std::erase_if(texts, [now, crowded = texts.size() > Cairo::MAX_TEXTS](auto const& entry) {
        return entry.second.used + (crowded ? 0 : Cairo::TEXT_FRAMES) < now;
    });
    std::erase_if(m_cairo->scaled, [now](ScaledPicture const& p) { return p.used + Cairo::TEXT_FRAMES < now; });
    std::erase_if(m_cairo->shown, [now](ShownRuns const& r) { return r.used + Cairo::TEXT_FRAMES < now; });
}

void RasterCanvas::end_frame()
{
    draw_bands();
    if (m_cairo->surface)
        cairo_surface_flush(m_cairo->surface);
    m_target.changed();
}

void RasterCanvas::set_bands(int bands)
{
    m_bands = std::max(1, bands);
}

bool RasterCanvas::deferred(std::function<void(RasterCanvas&)> command)
{
    if (m_bands <= 1 || m_in_band)
        return false;
    count();
    m_pending.push_back([t = transform(), m = modulate(), b = blend(), command = std::move(command)](
                            RasterCanvas& band, Transform2D const& offset) {
        band.set_transform(offset * t);
        band.set_modulate(m);
        band.set_blend(b);
        command(band);
    });
    return true;
}

void RasterCanvas::draw_bands()
{
    if (!m_cairo->surface)
        return;
    if (m_pending.empty()) {
        if (m_clear) {
            cairo_surface_flush(m_cairo->surface);
            auto px = m_target.pixels();
            std::fill(px.begin(), px.end(), *std::exchange(m_clear, std::nullopt));
            cairo_surface_mark_dirty(m_cairo->surface);
        }
        return;
    }
    int const w = width();
    int const h = height();
    int const n = std::clamp(h / 32, 1, m_bands);
    m_band_canvases.resize(static_cast<std::size_t>(n));
    cairo_surface_flush(m_cairo->surface);
    std::optional<std::uint32_t> const clear = std::exchange(m_clear, std::nullopt);
    auto run = [this, w, h, n, clear](int i) {
        int const y0 = h * i / n;
        int const y1 = h * (i + 1) / n;
        if (clear) {
            auto px = m_target.pixels();
            std::fill(px.begin() + static_cast<std::ptrdiff_t>(y0) * w,
                px.begin() + static_cast<std::ptrdiff_t>(y1) * w, *clear);
        }
        auto& band = m_band_canvases[static_cast<std::size_t>(i)];
        // The band draws straight into its rows of the target (made again when the target's pixels moved).
        std::uint32_t const* rows = m_target.pixels().data() + static_cast<std::size_t>(y0) * w;
        if (!band || band->width() != w || band->height() != y1 - y0 || band->m_target.pixels().data() != rows)
            band = std::make_unique<RasterCanvas>(m_target.rows(y0, y1 - y0));
        band->m_in_band = true;
        band->reset_state();
        band->m_screen_copy = Texture();
        band->age_texts();
        if (!band->ready())
            return true;
        cairo_surface_mark_dirty(band->m_cairo->surface);
        Transform2D const offset = Transform2D::translation({ 0.0, -static_cast<double>(y0) });
        for (auto const& command : m_pending)
            command(*band, offset);
        band->end_frame();
        return true;
    };
    share_out(n, [&run](int i) { run(i); });
    m_pending.clear();
    cairo_surface_mark_dirty(m_cairo->surface);
}

void RasterCanvas::paint_with(Color const& color, std::uint64_t primitives, std::function<void(Cairo&)> const& paint)
{
    Color c = color * modulate();
    if (!ready() || c.a <= 0.0)
        return;
    cairo_t* cr = m_cairo->cr;
    Scope scope(cr, transform(), blend());
    if (!scope)
        return;
    count(primitives);
    set_color(cr, c);
    paint(*m_cairo);
}

void RasterCanvas::do_fill_rect(Rect const& rect, Color const& color)
{
    if (deferred([rect, color](RasterCanvas& c) { c.fill_rect(rect, color); }))
        return;
    if (rect.is_empty() || !finite(rect))
        return;
    paint_with(color, 1, [&rect](Cairo& c) {
        cairo_rectangle(c.cr, rect.left(), rect.top(), rect.size.x, rect.size.y);
        cairo_fill(c.cr);
    });
}

void RasterCanvas::do_draw_box(Rect const& rect, BoxStyle const& style)
{
    if (deferred([rect, style](RasterCanvas& c) { c.draw_box(rect, style); }))
        return;
    if (!ready() || rect.is_empty() || !finite(rect))
        return;
    cairo_t* cr = m_cairo->cr;
    Scope scope(cr, transform(), blend());
    if (!scope)
        return;
    count(3);
    Color shadow = style.shadow_color * modulate();
    if (shadow.a > 0.0 && (style.shadow_size > 0.0 || style.shadow_offset != Vec2 {})) {
        Rect shadow_rect { rect.position + style.shadow_offset, rect.size };
        double blur = std::max(0.0, style.shadow_size) * device_scale(transform());
        auto shape = [&](cairo_t* target) {
            rounded_rect(target, shadow_rect, style.corner_radius);
            cairo_fill(target);
        };
        if (blur < 0.5) {
            set_color(cr, shadow);
            shape(cr);
        } else {
            Vec2 reach { style.shadow_size, style.shadow_size };
            Rect bounds { shadow_rect.position - reach, shadow_rect.size + reach * 2.0 };
            Rect clip { {}, size() };
            paint_mask(cr, make_mask(transform(), bounds, blur, shape, &clip), shadow);
        }
    }
    double edge = std::clamp(style.edge_width, 0.0, std::min(rect.size.x, rect.size.y) / 2.0);
    Rect inner { rect.position + Vec2 { edge, edge }, rect.size - Vec2 { edge, edge } * 2.0 };
    double inner_radius = std::max(0.0, style.corner_radius - edge);
    Color fill = style.fill * modulate();
    if (fill.a > 0.0 && !inner.is_empty()) {
        set_color(cr, fill);
        rounded_rect(cr, inner, inner_radius);
        cairo_fill(cr);
    }
    Color edge_color = style.edge * modulate();
    if (edge > 0.0 && edge_color.a > 0.0) {
        // The ring between the outer and the inner outline, so a see-through fill shows no edge beneath it.
        set_color(cr, edge_color);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        rounded_rect(cr, rect, style.corner_radius);
        if (!inner.is_empty())
            rounded_rect(cr, inner, inner_radius);
        cairo_fill(cr);
    }
}

void RasterCanvas::do_fill_circle(Vec2 center, double radius, Color const& color)
{
    if (deferred([center, radius, color](RasterCanvas& c) { c.fill_circle(center, radius, color); }))
        return;
    if (!(radius > 0.0) || !finite(center) || !finite(radius))
        return;
    paint_with(color, 1, [&](Cairo& c) {
        cairo_new_sub_path(c.cr);
        cairo_arc(c.cr, center.x, center.y, radius, 0.0, 2.0 * std::numbers::pi);
        cairo_fill(c.cr);
    });
}

void RasterCanvas::do_draw_polyline(std::span<Vec2 const> points, Color const& color, double width, bool antialiased)
{
    if (deferred([pts = std::vector<Vec2>(points.begin(), points.end()), color, width, antialiased](
                     RasterCanvas& c) { c.draw_polyline(pts, color, width, antialiased); }))
        return;
    if (points.size() < 2 || !(width > 0.0) || !finite(width))
        return;
    if (!std::all_of(points.begin(), points.end(), [](Vec2 p) { return finite(p); }))
        return;
    if (antialiased && draw_round(points, color, width))
        return;
    paint_with(color, points.size() - 1, [&](Cairo& c) {
        cairo_t* cr = c.cr;
        cairo_set_antialias(cr, antialiased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr, points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr, points[i].x, points[i].y);
        // A line that comes back to its start joins there instead of showing two cut ends.
        if (points.size() > 2 && points.front() == points.back())
            cairo_close_path(cr);
        cairo_stroke(cr);
    });
}

bool RasterCanvas::draw_round(std::span<Vec2 const> points, Color const& color, double line_width)
{
    Transform2D const& t = transform();
    std::optional<Round> const round = round_line(points);
    // Kept round only by a transform that turns and scales alike in both directions.
    if (!round || t.xx != t.yy || t.xy != -t.yx || !usable(t))
        return false;
    double const scale = device_scale(t);
    double const r = round->radius * scale;
    double const half = line_width * scale / 2.0;
    // Mitred even segments: the stroke lies between two polygons of the same many sides, each within this
    // much of a circle; drawn as the two circles, for a picture within a tenth of a pixel of Cairo's.
    double const bend = std::cos(std::numbers::pi / round->segments);
    double const apothem = r * bend;
    double const outer = apothem + half;
    double const inner = apothem - half;
    if ((outer / bend - outer) / 2.0 > 0.1 || !(inner > 1.0) || outer > 1e6)
        return false;
    Color c = color * modulate();
    if (!ready() || c.a <= 0.0)
        return true;
    count(points.size() - 1);
    // Each circle taken halfway between its polygon's sides and corners.
    double const ro = (outer + outer / bend) / 2.0;
    double const ri = (inner + inner / bend) / 2.0;
    Vec2 const centre = t.apply(round->centre);
    if (std::abs(centre.x) > 1e7 || std::abs(centre.y) > 1e7)
        return false;
    int const y0 = std::max(0, static_cast<int>(std::floor(centre.y - ro - 1.0)));
    int const y1 = std::min(height(), static_cast<int>(std::ceil(centre.y + ro + 1.0)));
    if (y1 <= y0)
        return true;
    std::uint32_t const word = premultiplied_word(c);
    bool const add = blend() == Blend::Add;
    cairo_surface_flush(m_cairo->surface);
    auto px = m_target.pixels();
    int const w = width();
    auto rows = [&](int from_y, int to_y) {
        std::vector<std::uint32_t> line;
        std::vector<std::uint32_t> weights;
        for (int y = from_y; y < to_y; ++y) {
            double const dy = y + 0.5 - centre.y;
            double const reach = ro + 0.5;
            if (std::abs(dy) >= reach)
                continue;
            double const across = std::sqrt(reach * reach - dy * dy);
            double const hole = ri - 0.5 > std::abs(dy) ? std::sqrt((ri - 0.5) * (ri - 0.5) - dy * dy) : 0.0;
            // The left and the right arc of the row; they meet where the row passes the hole by.
            int const xl0 = std::max(0, static_cast<int>(std::floor(centre.x - across)));
            int const xl1 = std::min(w, static_cast<int>(std::ceil(centre.x - hole)));
            int const xr0 = std::max(xl1, static_cast<int>(std::floor(centre.x + hole)));
            int const xr1 = std::min(w, static_cast<int>(std::ceil(centre.x + across)));
            for (auto const& [from, to] : { std::pair { xl0, xl1 }, std::pair { xr0, xr1 } }) {
                if (from >= to)
                    continue;
                auto const n = static_cast<std::size_t>(to - from);
                line.assign(n, word);
                weights.resize(n);
                for (int x = from; x < to; ++x) {
                    double const dx = x + 0.5 - centre.x;
                    double const rho = std::sqrt(dx * dx + dy * dy);
                    double const cover = std::clamp(ro + 0.5 - rho, 0.0, 1.0) - std::clamp(ri + 0.5 - rho, 0.0, 1.0);
                    weights[static_cast<std::size_t>(x - from)] = static_cast<std::uint32_t>(cover * 256.0 + 0.5);
                }
                scale_each(line.data(), weights.data(), to - from);
                // Laid as Cairo lays a shape, so an opaque canvas stays opaque.
                composite_row(&px[static_cast<std::size_t>(y) * w + from], line.data(), to - from, add);
            }
        }
    };
    constexpr int ROWS_A_PIECE = 16;
    if (m_in_band || y1 - y0 <= ROWS_A_PIECE)
        rows(y0, y1);
    else
        share_out((y1 - y0 + ROWS_A_PIECE - 1) / ROWS_A_PIECE,
            [&](int i) { rows(y0 + i * ROWS_A_PIECE, std::min(y1, y0 + (i + 1) * ROWS_A_PIECE)); });
    cairo_surface_mark_dirty(m_cairo->surface);
    return true;
}

void RasterCanvas::do_fill_polygon(
    std::span<Vec2 const> points, Color const& color, Texture const* texture, std::span<Vec2 const> uvs)
{
    if (deferred([pts = std::vector<Vec2>(points.begin(), points.end()), color, tex = texture ? *texture : Texture(),
                     uv = std::vector<Vec2>(uvs.begin(), uvs.end())](
                     RasterCanvas& c) { c.fill_polygon(pts, color, tex ? &tex : nullptr, uv); }))
        return;
    Color c = color * modulate();
    if (!ready() || points.size() < 3 || c.a <= 0.0)
        return;
    if (!std::all_of(points.begin(), points.end(), [](Vec2 p) { return finite(p); }))
        return;
    bool textured = texture && texture->width() > 0 && texture->height() > 0 && uvs.size() == points.size();
    cairo_t* cr = m_cairo->cr;
    Scope scope(cr, transform(), blend());
    if (!scope)
        return;
    auto outline = [cr](std::span<Vec2 const> pts) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
    };
    if (!textured) {
        count();
        set_color(cr, c);
        outline(points);
        cairo_fill(cr);
        return;
    }
    bool white = c.r >= 1.0 && c.g >= 1.0 && c.b >= 1.0;
    SurfaceRef surface = white ? surface_of(*texture) : tinted_surface_of(*texture, c);
    double alpha = white ? clamp01(c.a) : 1.0;
    auto paint = [&](cairo_matrix_t const& map) {
        set_texture_source(cr, surface.surface, map, Filter::Linear);
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    };
    cairo_matrix_t map;
    if (affine_uv_map(points, uvs, texture->size(), map)) {
        count();
        outline(points);
        paint(map);
        return;
    }
    // Each triangle takes its own map, as a GPU would interpolate the uvs.
    auto triangles = triangulate(points);
    count(triangles.size());
    for (auto const& t : triangles) {
        Vec2 const tp[3] = { points[t[0]], points[t[1]], points[t[2]] };
        Vec2 const tuv[3] = { uvs[t[0]], uvs[t[1]], uvs[t[2]] };
        if (!affine_uv_map(tp, tuv, texture->size(), map))
            continue;
        outline(tp);
        paint(map);
    }
}

void RasterCanvas::do_draw_texture(
    Texture const& texture, Rect const& rect, Rect const& source, Color const& tint, Filter filter)
{
    if (deferred([texture, rect, source, tint, filter](
                     RasterCanvas& c) { c.draw_texture(texture, rect, source, tint, filter); }))
        return;
    Color c = tint * modulate();
    if (!ready() || texture.width() == 0 || texture.height() == 0 || rect.is_empty() || !finite(rect) || c.a <= 0.0)
        return;
    Rect src = source.is_empty() ? Rect { {}, texture.size() } : source;
    if (!finite(src))
        return;
    cairo_t* cr = m_cairo->cr;
    Scope scope(cr, transform(), blend());
    if (!scope)
        return;
    count();
    // A picture with mipmaps draws from the level nearest its size, filtered bilinearly.
    Texture const* from = &texture;
    bool from_level = false;
    if (texture.has_mipmaps() && filter == Filter::Linear) {
        double const texels = src.size.x / (rect.size.x * device_scale(transform()));
        Texture const& level = texture.level_for(texels);
        double const k = static_cast<double>(level.width()) / texture.width();
        src = { src.position * k, src.size * k };
        from = &level;
        from_level = true;
    }
    bool white = c.r >= 1.0 && c.g >= 1.0 && c.b >= 1.0;
    if (white && c.a >= 1.0 && blit(*from, rect, src))
        return;
    if (from_level && white) {
        draw_level(*from, rect, src, clamp01(c.a));
        return;
    }
    if (white && c.a >= 1.0 && !from_level && transform().xy == 0.0 && transform().yx == 0.0
        && draw_scaled(*from, rect, src, filter))
        return;
    SurfaceRef surface = white ? surface_of(*from) : tinted_surface_of(*from, c);
    double sx = src.size.x / rect.size.x;
    double sy = src.size.y / rect.size.y;
    cairo_matrix_t map;
    cairo_matrix_init(&map, sx, 0.0, 0.0, sy, src.left() - rect.left() * sx, src.top() - rect.top() * sy);
    set_texture_source(cr, surface.surface, map, filter);
    if (from_level)
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, rect.left(), rect.top(), rect.size.x, rect.size.y);
    double alpha = white ? clamp01(c.a) : 1.0;
    if (alpha >= 1.0) {
        cairo_fill(cr);
        return;
    }
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
}

bool RasterCanvas::blit(Texture const& texture, Rect const& rect, Rect const& src)
{
    // Only a picture that lands texel on pixel: unscaled, unturned, on whole pixels, from whole texels.
    Transform2D const& t = transform();
    if (t.xx != 1.0 || t.yy != 1.0 || t.xy != 0.0 || t.yx != 0.0 || rect.size != src.size)
        return false;
    Vec2 const corner = t.apply(rect.position);
    Vec2 const far = corner + rect.size;
    auto whole = [](double v) { return std::abs(v) < 1e9 && v == std::floor(v); };
    if (!whole(corner.x) || !whole(corner.y) || !whole(far.x) || !whole(far.y) || !whole(src.left())
        || !whole(src.top()))
        return false;
    int const tw = texture.width();
    int const th = texture.height();
    if (src.left() < 0.0 || src.top() < 0.0 || src.right() > tw || src.bottom() > th)
        return false;
    count();
    composite(texture, { static_cast<int>(src.left()), static_cast<int>(src.top()) },
        { static_cast<int>(src.size.x), static_cast<int>(src.size.y) },
        { static_cast<int>(corner.x), static_cast<int>(corner.y) });
    return true;
}

void RasterCanvas::composite(
    Texture const& picture, std::array<int, 2> from, std::array<int, 2> size, std::array<int, 2> at)
{
    int const x0 = std::max(0, at[0]);
    int const y0 = std::max(0, at[1]);
    int const x1 = std::min(width(), at[0] + size[0]);
    int const y1 = std::min(height(), at[1] + size[1]);
    if (x1 <= x0 || y1 <= y0)
        return;
    // Texel (sx, sy) lands on pixel (sx + dx, sy + dy).
    int const dx = at[0] - from[0];
    int const dy = at[1] - from[1];
    int const tw = picture.width();
    ShownRuns const& shown = shown_runs(picture);
    cairo_surface_flush(m_cairo->surface);
    auto px = m_target.pixels();
    auto texels = picture.pixels();
    int const w = width();
    bool const add = blend() == Blend::Add;
    for (int y = y0; y < y1; ++y) {
        auto const row = static_cast<std::size_t>(y - dy);
        for (std::uint32_t k = shown.first[row]; k < shown.first[row + 1]; ++k) {
            // The run, in canvas pixels, cut to what is drawn.
            int const from = std::max(x0, shown.runs[k][0] + dx);
            int const to = std::min(x1, shown.runs[k][1] + dx);
            if (from < to) {
                composite_row(&px[static_cast<std::size_t>(y) * w + from],
                    &texels[row * static_cast<std::size_t>(tw) + static_cast<std::size_t>(from - dx)], to - from, add);
            }
        }
    }
    cairo_surface_mark_dirty(m_cairo->surface);
}

RasterCanvas::ShownRuns const& RasterCanvas::shown_runs(Texture const& picture)
{
    auto& cache = m_cairo->shown;
    auto found = std::find_if(cache.begin(), cache.end(),
        [&](ShownRuns const& r) { return r.source.same(picture) && r.version == picture.version(); });
    if (found == cache.end()) {
        constexpr std::size_t MOST_KEPT = 16;
        if (cache.size() >= MOST_KEPT) {
            cache.erase(std::min_element(
                cache.begin(), cache.end(), [](ShownRuns const& a, ShownRuns const& b) { return a.used < b.used; }));
        }
        ShownRuns made;
        made.source = picture;
        made.version = picture.version();
        auto const texels = std::as_const(picture).pixels();
        int const w = picture.width();
        for (int y = 0; y < picture.height(); ++y) {
            made.first.push_back(static_cast<std::uint32_t>(made.runs.size()));
            clear_gaps(&texels[static_cast<std::size_t>(y) * w], w, made.runs);
        }
        made.first.push_back(static_cast<std::uint32_t>(made.runs.size()));
        cache.push_back(std::move(made));
        found = cache.end() - 1;
    }
    found->used = m_cairo->frame;
    return *found;
}

bool RasterCanvas::draw_scaled(Texture const& texture, Rect const& rect, Rect const& src, Filter filter)
{
    // Small pictures only: the copy is kept.
    constexpr double MOST_PIXELS = 65536.0;
    Transform2D const& t = transform();
    Bounds const b = device_bounds(t, rect);
    double const x = std::floor(b.lo.x);
    double const y = std::floor(b.lo.y);
    double const w = std::ceil(b.hi.x) - x;
    double const h = std::ceil(b.hi.y) - y;
    if (!(w > 0.0 && h > 0.0) || w * h > MOST_PIXELS || std::abs(x) > 1e9 || std::abs(y) > 1e9)
        return false;
    Transform2D const placed = Transform2D::translation({ -x, -y }) * t;
    auto const phase_x = std::lround((b.lo.x - x) * 1024.0);
    auto const phase_y = std::lround((b.lo.y - y) * 1024.0);
    auto& cache = m_cairo->scaled;
    auto found = std::find_if(cache.begin(), cache.end(), [&](ScaledPicture const& p) {
        return p.source.same(texture) && p.version == texture.version() && p.xx == t.xx && p.yy == t.yy
            && p.phase_x == phase_x && p.phase_y == phase_y && p.rect == rect && p.src == src && p.filter == filter;
    });
    if (found == cache.end()) {
        constexpr std::size_t MOST_KEPT = 8;
        if (cache.size() >= MOST_KEPT) {
            cache.erase(std::min_element(cache.begin(), cache.end(),
                [](ScaledPicture const& a, ScaledPicture const& b) { return a.used < b.used; }));
        }
        ScaledPicture made { texture, texture.version(), t.xx, t.yy, phase_x, phase_y, rect, src, filter,
            Texture::make(static_cast<int>(w), static_cast<int>(h), "scaled " + texture.name()), 0 };
        {
            // Drawn as the canvas draws it, a whole number of pixels away.
            SurfaceRef target = surface_of(made.drawn);
            SurfaceRef picture = surface_of(texture);
            cairo_t* cr = cairo_create(target.surface);
            cairo_matrix_t m = to_cairo(placed);
            cairo_set_matrix(cr, &m);
            double const sx = src.size.x / rect.size.x;
            double const sy = src.size.y / rect.size.y;
            cairo_matrix_t map;
            cairo_matrix_init(&map, sx, 0.0, 0.0, sy, src.left() - rect.left() * sx, src.top() - rect.top() * sy);
            set_texture_source(cr, picture.surface, map, filter);
            cairo_rectangle(cr, rect.left(), rect.top(), rect.size.x, rect.size.y);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(target.surface);
        }
        made.drawn.changed();
        cache.push_back(std::move(made));
        found = cache.end() - 1;
    }
    found->used = m_cairo->frame;
    composite(found->drawn, { 0, 0 }, { found->drawn.width(), found->drawn.height() },
        { static_cast<int>(x), static_cast<int>(y) });
    return true;
}

void RasterCanvas::draw_level(Texture const& level, Rect const& rect, Rect const& src, double alpha)
{
    Transform2D const t = transform();
    Bounds b = device_bounds(t, rect);
    int const x0 = std::max(0, static_cast<int>(std::floor(b.lo.x)));
    int const y0 = std::max(0, static_cast<int>(std::floor(b.lo.y)));
    int const x1 = std::min(width(), static_cast<int>(std::ceil(b.hi.x)));
    int const y1 = std::min(height(), static_cast<int>(std::ceil(b.hi.y)));
    if (x1 <= x0 || y1 <= y0)
        return;
    count();
    cairo_surface_flush(m_cairo->surface);
    // Pixel centres inside the rectangle, in the level's uv: each pixel along a row steps by the same amount.
    Transform2D const inverse = t.inverse();
    double const kx = src.size.x / rect.size.x / level.width();
    double const ky = src.size.y / rect.size.y / level.height();
    auto uv_of = [&](Vec2 local) {
        return Vec2 { (src.left() + (local.x - rect.left()) * src.size.x / rect.size.x) / level.width(),
            (src.top() + (local.y - rect.top()) * src.size.y / rect.size.y) / level.height() };
    };
    auto const scale = static_cast<std::uint32_t>(std::lround(alpha * 256.0));
    bool const add = blend() == Blend::Add;
    auto px = m_target.pixels();
    int const w = width();
    auto rows = [&](int from_y, int to_y) {
        std::vector<std::uint32_t> line(static_cast<std::size_t>(x1 - x0));
        for (int y = from_y; y < to_y; ++y) {
            auto const [from, to] = row_inside(inverse, rect, y, x0, x1);
            if (from >= to)
                continue;
            level.sample_row(uv_of(inverse.apply({ from + 0.5, y + 0.5 })), { inverse.xx * kx, inverse.xy * ky },
                to - from, line.data());
            scale_words(line.data(), to - from, scale);
            blend_row(&px[static_cast<std::size_t>(y) * w + from], line.data(), to - from, add);
        }
    };
    // Big pictures share their rows out to the drawing threads; a band of a banded canvas draws its own.
    constexpr int ROWS_A_PIECE = 16;
    int const rows_in_all = y1 - y0;
    if (m_in_band || static_cast<std::int64_t>(x1 - x0) * rows_in_all < 65536)
        rows(y0, y1);
    else
        share_out((rows_in_all + ROWS_A_PIECE - 1) / ROWS_A_PIECE,
            [&](int i) { rows(y0 + i * ROWS_A_PIECE, std::min(y1, y0 + (i + 1) * ROWS_A_PIECE)); });
    cairo_surface_mark_dirty(m_cairo->surface);
}

void RasterCanvas::do_draw_text(Font const& font, Vec2 baseline, std::string_view text, TextStyle const& style)
{
    if (m_bands > 1 && !m_in_band) {
        // Laid out here, so the bands only read the font's shapes.
        (void)font.layout(text, style.size, style.letter_spacing);
        if (deferred([font, baseline, words = std::string(text), style](
                         RasterCanvas& c) { c.draw_text(font, baseline, words, style); }))
            return;
    }
    if (!ready() || font.is_empty() || text.empty() || !(style.size > 0.0) || !finite(style.size) || !finite(baseline))
        return;
    Color fill = style.color * modulate();
    Color outline = style.outline_color * modulate();
    Color shadow = style.shadow_color * modulate();
    double outline_width = std::max(0.0, style.outline_size) * 2.0;
    bool has_outline = outline_width > 0.0 && outline.a > 0.0;
    bool has_shadow = shadow.a > 0.0 && (style.shadow_size > 0.0 || style.shadow_offset != Vec2 {});
    if (fill.a <= 0.0 && !has_outline && !has_shadow)
        return;
    Transform2D const t = transform();
    if (!usable(t) || !finite(style.letter_spacing) || !finite(style.shadow_offset))
        return;
    auto placed = font.layout(text, style.size, style.letter_spacing);
    count(placed.size());

    // Letters are drawn through masks made in device pixels for the whole text: stroking the outlines of every
    // letter again each frame would cost most of a frame. The text is placed to a quarter of a pixel.
    Vec2 device = t.apply(baseline);
    if (std::abs(device.x) > 1e9 || std::abs(device.y) > 1e9)
        return;
    double qx = std::round(device.x * 4.0);
    double qy = std::round(device.y * 4.0);
    double ix = std::floor(qx / 4.0);
    double iy = std::floor(qy / 4.0);
    Vec2 quarter { (qx - ix * 4.0) / 4.0, (qy - iy * 4.0) / 4.0 };
    double blur = has_shadow ? std::max(0.0, style.shadow_size) * device_scale(t) : 0.0;

    std::string key;
    auto put = [&key](auto value) { key.append(reinterpret_cast<char const*>(&value), sizeof value); };
    for (double v : { t.xx, t.xy, t.yx, t.yy, quarter.x, quarter.y, style.size, outline_width })
        put(v);
    put(has_shadow);
    if (has_shadow) {
        put(blur);
        put(style.shadow_offset.x);
        put(style.shadow_offset.y);
    }
    for (auto const& g : placed) {
        put(g.face->serial());
        put(g.glyph);
        put(g.origin.x);
    }

    cairo_t* cr = m_cairo->cr;
    auto& texts = m_cairo->texts;
    auto found = texts.find(key);
    if (found == texts.end()) {
        // The text's own units, with the baseline's device point at `quarter`.
        Transform2D local { t.xx, t.xy, t.yx, t.yy, quarter.x, quarter.y };
        local = local * Transform2D::translation(Vec2 {} - baseline);
        auto runs = glyph_runs(placed, baseline);
        TextMetrics m = font.measure(text, style.size, style.letter_spacing);
        // Letters may reach past the font's ascent and their advance: room of half the size on every side.
        double grow = outline_width + style.size * 0.5;
        Rect box { { baseline.x - grow, baseline.y - m.ascent - grow },
            { m.width + 2.0 * grow, m.height() + 2.0 * grow } };
        auto letters = [&](cairo_t* target) {
            for (auto const& run : runs) {
                cairo_set_font_face(target, run.face);
                cairo_set_font_size(target, style.size);
                cairo_show_glyphs(target, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
            }
        };
        auto stroke = [&](cairo_t* target) {
            glyph_path(target, runs, style.size);
            cairo_set_line_width(target, outline_width);
            cairo_set_line_join(target, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(target);
        };
        CachedText made;
        made.fill = make_mask(local, box, 0.0, letters);
        if (outline_width > 0.0)
            made.outline = make_mask(local, box, 0.0, stroke);
        if (has_shadow) {
            made.shadow = make_mask(local * Transform2D::translation(style.shadow_offset), box, blur, [&](cairo_t* c) {
                if (outline_width > 0.0)
                    stroke(c);
                letters(c);
            });
        }
        found = texts.emplace(std::move(key), std::move(made)).first;
    }
    CachedText& cached = found->second;
    cached.used = m_cairo->frame;

    cairo_save(cr);
    cairo_set_operator(cr, to_cairo(blend()));
    int ox = static_cast<int>(ix);
    int oy = static_cast<int>(iy);
    if (has_shadow)
        paint_mask(cr, cached.shadow, shadow, ox, oy);
    if (has_outline)
        paint_mask(cr, cached.outline, outline, ox, oy);
    if (fill.a > 0.0)
        paint_mask(cr, cached.fill, fill, ox, oy);
    cairo_restore(cr);
}

void RasterCanvas::do_draw_shaded(Rect const& rect, Material const& material, Texture const* texture, Color const& tint)
{
    if (deferred([rect, material, tex = texture ? *texture : Texture(), tint](
                     RasterCanvas& c) { c.draw_shaded(rect, material, tex ? &tex : nullptr, tint); }))
        return;
    if (!ready() || rect.is_empty() || !finite(rect) || !usable(transform()))
        return;
    Transform2D const t = transform();
    Bounds b = device_bounds(t, rect);
    int x0 = std::max(0, static_cast<int>(std::floor(b.lo.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(b.lo.y)));
    int x1 = std::min(width(), static_cast<int>(std::ceil(b.hi.x)));
    int y1 = std::min(height(), static_cast<int>(std::ceil(b.hi.y)));
    if (x1 <= x0 || y1 <= y0)
        return;
    count();
    cairo_surface_flush(m_cairo->surface);

    Transform2D const inverse = t.inverse();
    Color const base = tint * modulate();
    bool const textured = texture && texture->width() > 0 && texture->height() > 0;
    ShaderParams const& params = material.params();
    bool const add = blend() == Blend::Add;
    auto px = m_target.pixels();
    int const w = width();
    Texture const* screen = m_screen_copy ? &m_screen_copy : nullptr;

    if (RunProgram const& runs = material.shader().runs()) {
        RunKernel const kernel = runs(params);
        Vec2 const dlocal { inverse.xx, inverse.xy };
        Vec2 const duv { dlocal.x / rect.size.x, dlocal.y / rect.size.y };
        auto shade_rows = [&](int from_y, int to_y) {
            std::vector<std::uint32_t> out(static_cast<std::size_t>(x1 - x0));
            FragmentRun run;
            run.dlocal = dlocal;
            run.duv = duv;
            run.canvas_size = size();
            run.texture = textured ? texture : nullptr;
            run.screen = screen;
            run.base = base;
            for (int y = from_y; y < to_y; ++y) {
                auto const [from, to] = row_inside(inverse, rect, y, x0, x1);
                if (from >= to)
                    continue;
                run.x = from;
                run.y = y;
                run.count = to - from;
                run.local = inverse.apply({ from + 0.5, y + 0.5 });
                run.uv = { (run.local.x - rect.left()) / rect.size.x, (run.local.y - rect.top()) / rect.size.y };
                kernel(run, out.data());
                // A run that shaded nothing (a light view over an empty surface, say) leaves its row as it is.
                std::uint32_t any = 0;
                for (int i = 0; i < to - from; ++i)
                    any |= out[static_cast<std::size_t>(i)];
                if (any != 0)
                    blend_row(&px[static_cast<std::size_t>(y) * w + from], out.data(), to - from, add);
            }
        };
        // Pieces of a few rows shade at once, on the drawing threads and this one; a band of a banded canvas is
        // on a drawing thread already and shades its rows itself.
        int const rows = y1 - y0;
        constexpr int ROWS_A_PIECE = 8;
        int const pieces = m_in_band ? 1 : (rows + ROWS_A_PIECE - 1) / ROWS_A_PIECE;
        if (pieces <= 1) {
            shade_rows(y0, y1);
        } else {
            share_out(
                pieces, [&](int i) { shade_rows(y0 + i * ROWS_A_PIECE, std::min(y1, y0 + (i + 1) * ROWS_A_PIECE)); });
        }
        cairo_surface_mark_dirty(m_cairo->surface);
        return;
    }

    ShaderProgram const& program = material.shader().program();
    Fragment f;
    f.texture = textured ? texture : nullptr;
    f.screen = screen;
    f.base = base;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Vec2 pixel { x + 0.5, y + 0.5 };
            Vec2 local = inverse.apply(pixel);
            if (!rect.contains(local))
                continue;
            f.local = local;
            f.uv = { (local.x - rect.left()) / rect.size.x, (local.y - rect.top()) / rect.size.y };
            f.pixel = pixel;
            f.screen_uv = { pixel.x / w, pixel.y / height() };
            f.color = textured ? texture->sample(f.uv) * base : base;
            Color out = program ? program(f, params) : f.color;
            blend_into(px[static_cast<std::size_t>(y) * w + x], out, add);
        }
    }
    cairo_surface_mark_dirty(m_cairo->surface);
}

void RasterCanvas::do_copy_screen(Texture& into)
{
    // The copy holds every command before it.
    draw_bands();
    if (!into)
        into = Texture::make(width(), height(), "screen copy");
    else if (into.width() != width() || into.height() != height())
        into.resize(width(), height());
    count(0);
    if (into.same(m_target))
        return;
    if (m_cairo->surface)
        cairo_surface_flush(m_cairo->surface);
    auto from = m_target.pixels();
    std::copy(from.begin(), from.end(), into.pixels().begin());
    m_screen_copy = into;
}

std::unique_ptr<Canvas> RasterCanvas::make_offscreen(Texture target)
{
    return std::make_unique<RasterCanvas>(std::move(target));
}

}
