#pragma once

// One loaded face of a Font. Inside engine/draw only: it holds FreeType and Cairo objects.

#include "engine/value/value.h"

#include <cstdint>
#include <memory>
#include <string>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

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

    // The Cairo face over the same FreeType face; the canvas sets the size it draws at.
    cairo_font_face_t* cairo_face() const { return m_cairo; }

private:
    FontFace() = default;

    std::string m_name;
    std::uint64_t m_serial { 0 };
    FT_Face m_face { nullptr };
    double m_units_per_em { 1.0 };
    // Owns the FreeType face (and its bytes) from the start: Cairo may keep it beyond this object.
    cairo_font_face_t* m_cairo { nullptr };
};

}
