#pragma once

// One loaded face of a Font. Inside engine/draw only: it holds FreeType, HarfBuzz and Cairo objects.

#include "engine/value/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace engine::detail {

class FontFace {
public:
    // Takes the bytes; nullptr when FreeType refuses them or the face is not scalable.
    static std::unique_ptr<FontFace> open(Bytes bytes, std::string name, std::string& why);
    ~FontFace();
    FontFace(FontFace const&) = delete;
    FontFace& operator=(FontFace const&) = delete;

    std::string const& name() const { return m_name; }
    // Unique in the process, never reused: caches key drawn letters by it.
    std::uint64_t serial() const { return m_serial; }
    // 0 when the face lacks the letter.
    std::uint32_t glyph_of(char32_t letter) const;
    // In pixels at the size, unhinted, so layout does not depend on who draws.
    double advance(std::uint32_t glyph, double size) const;
    double ascent(double size) const;
    double descent(double size) const;
    double units_per_em() const { return m_units_per_em; }

    // One glyph of a shaped run, in font units (y up, as HarfBuzz gives it).
    struct Shaped {
        std::uint32_t glyph;
        std::uint32_t cluster;
        std::int32_t x_advance;
        std::int32_t x_offset;
        std::int32_t y_offset;
    };
    // The letters `text[from, to)` shaped by HarfBuzz (kerning, ligatures unless `ligatures` is false, marks),
    // the text around them given as context. Clusters are indices into `text`.
    std::vector<Shaped> shape(std::u32string_view text, std::size_t from, std::size_t to, bool ligatures) const;

    // The Cairo face over the same FreeType face; the canvas sets the size it draws at.
    cairo_font_face_t* cairo_face() const { return m_cairo; }

private:
    FontFace() = default;

    std::string m_name;
    std::uint64_t m_serial { 0 };
    FT_Face m_face { nullptr };
    double m_units_per_em { 1.0 };
    // Over the same bytes, at the size of the em in font units, so shaped positions scale to any size.
    hb_font_t* m_shaper { nullptr };
    // Owns the FreeType face (and its bytes) from the start: Cairo may keep it beyond this object.
    cairo_font_face_t* m_cairo { nullptr };
};

}
