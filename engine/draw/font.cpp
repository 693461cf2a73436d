/*
 * Turns font bytes and UTF-8 text into glyphs placed along a baseline, and measures the line. A
 * FontFace joins three libraries over one block of bytes: FreeType reads glyphs and metrics,
 * HarfBuzz shapes, and Cairo's face decides how long the bytes live. A Font is a list of such
 * faces in order of preference. Text goes through shaped(), which decodes it, splits it into runs
 * by face and caches the result in font units; place() then scales that, so one cached shape
 * serves different sizes.
 */
#include "engine/draw/font.h"

#include "engine/draw/font_face.h"
#include "engine/io/file.h"

#include <atomic>

#include <cairo-ft.h>
#include FT_ADVANCES_H

namespace engine {

namespace detail {

namespace {

FT_Library library()
{
    // Made once and kept for the process: faces may be freed by Cairo as late as its own shutdown.
    static FT_Library lib = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return lib;
}

// What Cairo frees with the face: the FreeType face, then the bytes it reads from.
struct FaceMemory {
    FT_Face face { nullptr };
    Bytes bytes;
};

void free_face_memory(void* data)
{
    auto* memory = static_cast<FaceMemory*>(data);
    // FreeType reads the bytes in place, so the face has to go before the memory that holds them.
    FT_Done_Face(memory->face);
    delete memory;
}

cairo_user_data_key_t const FACE_MEMORY_KEY {};

}

std::unique_ptr<FontFace> FontFace::open(Bytes bytes, std::string name, std::string& why)
{
    FT_Library lib = library();
    if (!lib) {
        why = "FreeType did not start";
        return nullptr;
    }
    auto memory = std::make_unique<FaceMemory>();
    // The bytes move to their lasting place on the heap first, since FreeType and HarfBuzz both
    // keep pointers into them instead of copying.
    memory->bytes = std::move(bytes);
    if (FT_New_Memory_Face(lib, memory->bytes.data(), static_cast<FT_Long>(memory->bytes.size()), 0, &memory->face)
        != 0) {
        why = "not a font FreeType reads";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(memory->face) || memory->face->units_per_EM == 0) {
        // FaceMemory has no destructor that closes the face, so it is closed by hand here; the
        // unique_ptr then frees the bytes.
        FT_Done_Face(memory->face);
        why = "not a scalable font";
        return nullptr;
    }
    std::unique_ptr<FontFace> face(new FontFace());
    static std::atomic<std::uint64_t> serials { 0 };
    face->m_name = std::move(name);
    face->m_serial = ++serials;
    face->m_face = memory->face;
    face->m_units_per_em = memory->face->units_per_EM;
    face->m_cairo = cairo_ft_font_face_create_for_ft_face(memory->face, FT_LOAD_NO_HINTING);
    // The shaper reads the same bytes, which live until Cairo frees the face: after this object, which frees
    // the shaper first.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(memory->bytes.data()),
        static_cast<unsigned>(memory->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hb_face = hb_face_create(blob, 0);
    face->m_shaper = hb_font_create(hb_face);
    // With the em's own units as its scale, HarfBuzz answers in font units, which place() later
    // multiplies by size over units per em.
    hb_font_set_scale(face->m_shaper, memory->face->units_per_EM, memory->face->units_per_EM);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);
    FaceMemory* owned = memory.release();
    if (cairo_font_face_set_user_data(face->m_cairo, &FACE_MEMORY_KEY, owned, free_face_memory)
        != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face->m_cairo);
        free_face_memory(owned);
        why = "Cairo refused the face";
        return nullptr;
    }
    return face;
}

FontFace::~FontFace()
{
    hb_font_destroy(m_shaper);
    cairo_font_face_destroy(m_cairo);
}

std::vector<FontFace::Shaped> FontFace::shape(
    std::u32string_view text, std::size_t from, std::size_t to, bool ligatures) const
{
    std::vector<Shaped> out;
    if (from >= to || !m_shaper)
        return out;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in with the run marked inside it, so the shaper sees the letters on
    // either side. Clusters therefore count from the start of the text, not of the run, and
    // place() can compare them across runs.
    hb_buffer_add_utf32(buffer, reinterpret_cast<std::uint32_t const*>(text.data()), static_cast<int>(text.size()),
        static_cast<unsigned>(from), static_cast<int>(to - from));
    hb_buffer_guess_segment_properties(buffer);
    // Spaced letters read as single letters: joined ones would take the spacing only once.
    static hb_feature_t const no_ligatures[] = {
        { HB_TAG('l', 'i', 'g', 'a'), 0, 0, static_cast<unsigned>(-1) },
        { HB_TAG('c', 'l', 'i', 'g'), 0, 0, static_cast<unsigned>(-1) },
        { HB_TAG('d', 'l', 'i', 'g'), 0, 0, static_cast<unsigned>(-1) },
    };
    hb_shape(m_shaper, buffer, ligatures ? nullptr : no_ligatures, ligatures ? 0 : 3);
    unsigned count = 0;
    hb_glyph_info_t const* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t const* pos = hb_buffer_get_glyph_positions(buffer, &count);
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({ info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset });
    hb_buffer_destroy(buffer);
    return out;
}

std::uint32_t FontFace::glyph_of(char32_t letter) const
{
    // Glyph 0 is the missing-letter box, so callers read 0 as a letter this face does not have.
    return FT_Get_Char_Index(m_face, letter);
}

double FontFace::advance(std::uint32_t glyph, double size) const
{
    FT_Fixed units = 0;
    if (FT_Get_Advance(m_face, glyph, FT_LOAD_NO_SCALE, &units) != 0)
        return 0.0;
    return static_cast<double>(units) * size / m_units_per_em;
}

double FontFace::ascent(double size) const
{
    return m_face->ascender * size / m_units_per_em;
}

double FontFace::descent(double size) const
{
    // FreeType gives the descender as negative below the baseline, and the sign is turned here:
    // -200 in an em of 1000 at size 20 gives 4.
    return -m_face->descender * size / m_units_per_em;
}

}

std::u32string decode_utf8(std::string_view s)
{
    static constexpr char32_t LEAST[] = { 0, 0x80, 0x800, 0x10000 };
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto byte = static_cast<unsigned char>(s[i]);
        int extra = byte < 0x80 ? 0 : (byte >> 5) == 0x6 ? 1 : (byte >> 4) == 0xe ? 2 : (byte >> 3) == 0x1e ? 3 : -1;
        // Keeps the lead byte's payload bits. For E2 82 AC extra is 2 and the mask 0x0f leaves 2;
        // the next two bytes make it 0x82 and then 0x20ac, the euro sign.
        char32_t cp = extra <= 0 ? byte : byte & (0x3f >> extra);
        bool ok = extra >= 0 && i + extra < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(s[i + k]);
            ok = (next & 0xc0) == 0x80;
            cp = (cp << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are bad sequences too.
        if (!ok || cp < LEAST[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            out.push_back(U'\uFFFD');
            // Only one byte is skipped, so a good letter after a broken lead byte is still read:
            // E2 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

Result<Font> Font::load(std::filesystem::path const& path)
{
    auto bytes = read_bytes(path, MAX_FILE_BYTES);
    if (!bytes.ok())
        return Result<Font>::failure(bytes.why(), bytes.detail());
    return from_bytes(std::move(bytes.value()), path.filename().string());
}

Result<Font> Font::from_bytes(Bytes bytes, std::string name)
{
    std::string why;
    auto face = detail::FontFace::open(std::move(bytes), name, why);
    if (!face)
        return Result<Font>::failure("bad_font", name + ": " + why);
    Font font;
    font.m_data = std::make_shared<Data>();
    font.m_data->faces.push_back(std::move(face));
    return font;
}

Font const& Font::fallback()
{
    static Font const font = [] {
        auto loaded = load(std::filesystem::path(DEFAULT_FILE));
        // A file that fails to load leaves the empty font here for the rest of the process; the
        // load is not tried again, and layout() then gives no glyphs.
        return loaded.ok() ? loaded.value() : Font();
    }();
    return font;
}

std::string const& Font::name() const
{
    static std::string const none;
    return is_empty() ? none : m_data->faces.front()->name();
}

void Font::add_fallback(Font const& other)
{
    // With shared data the loop below would append to the very vector it walks.
    if (other.is_empty() || other.m_data == m_data)
        return;
    if (!m_data)
        m_data = std::make_shared<Data>();
    for (auto const& face : other.m_data->faces)
        m_data->faces.push_back(face);
    // The cached shapes chose their faces from the shorter list; a letter that fell to the
    // missing-letter box may have a face now.
    m_data->shapes.clear();
}

bool Font::has_letter(char32_t letter) const
{
    if (is_empty())
        return false;
    for (auto const& face : m_data->faces) {
        if (face->glyph_of(letter) != 0)
            return true;
    }
    return false;
}

std::vector<PlacedGlyph> Font::layout(std::string_view utf8, double size, double letter_spacing) const
{
    return place(utf8, size, letter_spacing).glyphs;
}

Font::Line Font::place(std::string_view utf8, double size, double letter_spacing) const
{
    Line line;
    if (is_empty() || size <= 0.0)
        return line;
    // Any spacing other than zero asks for the shape without ligatures. The reference points into
    // the cache, which a later shaped() or add_fallback() may clear, so it must not be kept beyond
    // this call.
    Shape const& shape = shaped(utf8, letter_spacing == 0.0);
    line.glyphs.reserve(shape.glyphs.size());
    double x = 0.0;
    std::uint32_t cluster = 0;
    for (std::size_t i = 0; i < shape.glyphs.size(); ++i) {
        auto const& g = shape.glyphs[i];
        double const k = size / g.face->units_per_em();
        // The spacing goes between letters: between clusters, never inside one (a letter and its marks).
        if (i > 0 && g.cluster != cluster)
            x += letter_spacing;
        cluster = g.cluster;
        line.glyphs.push_back({ g.face, g.glyph, { x + g.x_offset * k, -g.y_offset * k } });
        // With k 0.02, advances of 500 and 600 and a spacing of 3, the letters start at 0 and 13
        // and the width is 25: no spacing follows the last letter.
        x += g.x_advance * k;
    }
    line.width = x;
    return line;
}

Font::Shape const& Font::shaped(std::string_view utf8, bool ligatures) const
{
    auto& cache = m_data->shapes;
    std::string key(utf8);
    // The flag is the last byte of every key, so the two shapings of one text never share an
    // entry.
    key.push_back(ligatures ? '\x01' : '\x00');
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    // Labels redraw the same few texts every frame; a bounded cache keeps the shaper out of the frame.
    if (cache.size() >= MAX_SHAPES)
        cache.clear();
    std::u32string const letters = decode_utf8(utf8);
    // Runs of letters that one face has, the first face that has each; letters no face has go to the first face
    // (its missing-letter box), and marks stay with the letter before them when its face has them too.
    auto face_for = [this](char32_t letter) {
        for (auto const& candidate : m_data->faces) {
            if (candidate->glyph_of(letter) != 0)
                return candidate.get();
        }
        return m_data->faces.front().get();
    };
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    Shape shape;
    std::size_t start = 0;
    detail::FontFace const* run_face = nullptr;
    auto flush = [&](std::size_t end) {
        for (auto const& g : run_face->shape(letters, start, end, ligatures))
            shape.glyphs.push_back({ run_face, g.glyph, g.cluster, g.x_advance, g.x_offset, g.y_offset });
    };
    for (std::size_t i = 0; i < letters.size(); ++i) {
        detail::FontFace const* face = face_for(letters[i]);
        if (i == start) {
            run_face = face;
            continue;
        }
        if (face == run_face)
            continue;
        bool const mark
            = hb_unicode_general_category(unicode, letters[i]) == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
        // Take a run in the second face and a mark that both faces have: face_for() names the
        // first face, yet the mark stays in the run, so the shaper can set it on its letter.
        if (mark && run_face->glyph_of(letters[i]) != 0)
            continue;
        flush(i);
        start = i;
        run_face = face;
    }
    // Empty text has no run and no face to flush; its empty shape is cached like the others.
    if (run_face)
        flush(letters.size());
    return cache.emplace(std::move(key), std::move(shape)).first->second;
}

TextMetrics Font::measure(std::string_view utf8, double size, double letter_spacing) const
{
    TextMetrics metrics;
    if (is_empty() || size <= 0.0)
        return metrics;
    metrics.width = place(utf8, size, letter_spacing).width;
    // The height comes from the first face alone, so letters drawn from a fallback face do not
    // change it, and empty text still has a height.
    auto const& first = *m_data->faces.front();
    metrics.ascent = first.ascent(size);
    metrics.descent = first.descent(size);
    return metrics;
}

}
