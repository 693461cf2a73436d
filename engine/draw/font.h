#pragma once

// Fonts: TrueType and OpenType faces (FreeType), each with a chain of fall-backs for the letters it lacks.
//
// A Font is a shared handle to its faces. Text is laid out along the baseline by HarfBuzz: each run of letters
// that one face has is shaped by that face (kerning, ligatures, marks placed on their letters), the first face
// that has a letter drawing it, plus the letter spacing asked for between letters (ligatures are off then, so
// every letter takes it). A letter no face has is drawn with the first face's missing-letter box. The empty Font
// draws and measures nothing. Left-to-right lines only: no text of the client's languages runs the other way.
// Why words of loading: those of read_bytes (engine/io/file.h), then "bad_font".
// Main thread only.

#include "engine/draw/geometry.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace detail {
class FontFace;
}

// One letter placed by layout: which face draws it, its glyph there and where its origin lies on the baseline.
struct PlacedGlyph {
    detail::FontFace const* face;
    std::uint32_t glyph;
    // Its pen position plus the shaper's offset (y down).
    Vec2 origin;
};

struct TextMetrics {
    // Advance of the whole line: the shaped advances plus the spacing between letters.
    double width { 0.0 };
    // Above and below the baseline (both positive), from the first face's design.
    double ascent { 0.0 };
    double descent { 0.0 };
    double height() const { return ascent + descent; }
};

class Font {
public:
    static constexpr std::uint64_t MAX_FILE_BYTES = 64ull << 20;
    // The engine's own font, used where a text has none: DejaVu Sans from the system's fonts.
    static constexpr std::string_view DEFAULT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    Font() = default;
    [[nodiscard]] static Result<Font> load(std::filesystem::path const& path);
    [[nodiscard]] static Result<Font> from_bytes(Bytes bytes, std::string name);
    // DEFAULT_FILE, loaded once; the empty font when it is missing.
    static Font const& fallback();

    bool is_empty() const { return !m_data || m_data->faces.empty(); }
    // The first face's name (its file's base name, or the name given).
    std::string const& name() const;

    // Letters this font's faces lack come from `other`'s faces, in order, after any added before.
    void add_fallback(Font const& other);
    bool has_letter(char32_t letter) const;

    TextMetrics measure(std::string_view utf8, double size, double letter_spacing = 0.0) const;
    // The letters of the line with their origins, the first at (0, 0) on the baseline. Bad UTF-8 bytes count as
    // U+FFFD; line breaks are letters like any other.
    std::vector<PlacedGlyph> layout(std::string_view utf8, double size, double letter_spacing = 0.0) const;

private:
    // Shaped texts kept per font; past this many the cache starts again.
    static constexpr std::size_t MAX_SHAPES = 512;

    struct ShapedGlyph {
        detail::FontFace const* face;
        std::uint32_t glyph;
        std::uint32_t cluster;
        std::int32_t x_advance;
        std::int32_t x_offset;
        std::int32_t y_offset;
    };
    // A text shaped in font units, at no size.
    struct Shape {
        std::vector<ShapedGlyph> glyphs;
    };
    struct Line {
        std::vector<PlacedGlyph> glyphs;
        double width { 0.0 };
    };
    struct Data {
        std::vector<std::shared_ptr<detail::FontFace>> faces;
        std::map<std::string, Shape, std::less<>> shapes;
    };

    Line place(std::string_view utf8, double size, double letter_spacing) const;
    Shape const& shaped(std::string_view utf8, bool ligatures) const;

    std::shared_ptr<Data> m_data;
};

// The code points of a UTF-8 text; each byte of a bad sequence gives U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

}
