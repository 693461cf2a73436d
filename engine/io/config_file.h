#pragma once

// The sectioned settings file ("tavik.cfg", "settings.cfg"): named sections of key=value lines.
//
//     ; the player's own settings
//     [player]
//     name="Ayla \"the swift\""
//
//     [performance]
//     fps_ping=true
//     scale=1.25
//     frames=60
//
// Lines, one per "\n" (a "\r" before it is dropped):
// - blank, or a comment: the first character after leading white space is ";" or "#". Comments are whole lines
//   only and are not kept when the file is written again.
// - a section header: "[name]", white space allowed around the name and around the brackets.
// - a setting: "key=value" inside a section; white space around the key and the value is dropped. The first "="
//   ends the key. A later setting of the same key replaces the earlier value in its place; a repeated section
//   header continues that section.
// Section and key names are one or more of A-Z a-z 0-9 _ - . : /.
//
// Values:
// - "true" and "false": a bool.
// - a whole number: an optional "-" and decimal digits, inside the int64 range.
// - a real: an optional "-", digits, then "." and digits, an exponent ("e" or "E", an optional sign, digits), or
//   both ("1.5", "2e10", "-0.5E-3"). Out of range is an error; "inf" and "nan" are not reals.
// - a quoted string: from a '"' to the next unescaped '"', nothing but white space after it. Escapes: \" \\ \n
//   \r \t and \xHH (one byte, two hex digits). Any other byte stands for itself, so UTF-8 passes unchanged.
// - anything else, up to the end of the line: the text itself, trimmed (so "key=" is an empty string).
// The writer quotes every string and escapes '"', '\', and bytes below 0x20 and 0x7f, so every string (any
// bytes) reads back exactly; it writes reals in their shortest exact form with ".0" when whole, so a real reads
// back as a real.
//
// Errors: load() and parse() fail with "bad_line" and a detail that starts "line N: "; load() also with the why
// words of read_text (engine/io/file.h). save() writes through write_atomic (engine/io/atomic_file.h).
//
// keep_in() changes one setting of a file and keeps the rest: a missing file starts empty, but a file that is
// there and does not load is never written over (its settings would be lost), so the failure is handed back.
//
// A ConfigFile is a plain value: copies are independent. Not thread-safe; one owner at a time.

#include "engine/io/file.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class ConfigFile {
public:
    // Longer files are refused ("too_big"): a settings file is a few lines.
    static constexpr std::uint64_t MAX_BYTES = 1 << 20;

    [[nodiscard]] static Result<ConfigFile> parse(std::string_view text);
    [[nodiscard]] static Result<ConfigFile> load(std::filesystem::path const& path);

    // The file's text: sections and keys in their order, a blank line between sections.
    std::string text() const;
    [[nodiscard]] Result<void> save(std::filesystem::path const& path, FileMode mode = FileMode::Normal) const;
    // Loads the file (empty when missing), sets the key and saves it whole. Fails with load()'s why words when
    // the file is there but does not load, with set()'s, or with save()'s; the file is then as it was.
    [[nodiscard]] static Result<void> keep_in(std::filesystem::path const& path, std::string_view section,
        std::string_view key, Value value, FileMode mode = FileMode::Normal);

    bool has(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;
    // A bool, int, real or string; null when absent.
    Value get(std::string_view section, std::string_view key) const;
    // Adds the section and key at the end when new; an existing key keeps its place. Refuses "bad_name" (see
    // the names above), "bad_type" (null, bytes, arrays and dicts have no form here) and "not_finite".
    [[nodiscard]] Result<void> set(std::string_view section, std::string_view key, Value value);

    std::vector<std::string> sections() const;
    // The keys of a section in order; empty when the section is absent.
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, Value>> items;
    };

    Section const* find(std::string_view section) const;
    Section& section_named(std::string_view section);

    std::vector<Section> m_sections;
};

}
