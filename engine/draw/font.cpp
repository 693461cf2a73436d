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
    memory->bytes = std::move(bytes);
    if (FT_New_Memory_Face(lib, memory->bytes.data(), static_cast<FT_Long>(memory->bytes.size()), 0, &memory->face)
        != 0) {
        why = "not a font FreeType reads";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(memory->face) || memory->face->units_per_EM == 0) {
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
    cairo_font_face_destroy(m_cairo);
}

std::uint32_t FontFace::glyph_of(char32_t letter) const
{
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
    if (other.is_empty() || other.m_data == m_data)
        return;
    if (!m_data)
        m_data = std::make_shared<Data>();
    for (auto const& face : other.m_data->faces)
        m_data->faces.push_back(face);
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
    std::vector<PlacedGlyph> placed;
    if (is_empty() || size <= 0.0)
        return placed;
    std::u32string letters = decode_utf8(utf8);
    placed.reserve(letters.size());
    double x = 0.0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        detail::FontFace const* face = m_data->faces.front().get();
        std::uint32_t glyph = 0;
        for (auto const& candidate : m_data->faces) {
            glyph = candidate->glyph_of(letters[i]);
            if (glyph != 0) {
                face = candidate.get();
                break;
            }
        }
        if (i > 0)
            x += letter_spacing;
        placed.push_back({ face, glyph, { x, 0.0 } });
        x += face->advance(glyph, size);
    }
    return placed;
}

TextMetrics Font::measure(std::string_view utf8, double size, double letter_spacing) const
{
    TextMetrics metrics;
    if (is_empty() || size <= 0.0)
        return metrics;
    auto placed = layout(utf8, size, letter_spacing);
    if (!placed.empty()) {
        PlacedGlyph const& last = placed.back();
        metrics.width = last.origin.x + last.face->advance(last.glyph, size);
    }
    auto const& first = *m_data->faces.front();
    metrics.ascent = first.ascent(size);
    metrics.descent = first.descent(size);
    return metrics;
}

}
