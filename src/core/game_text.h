#pragma once

// The names and texts of abilities, items and glossary terms in the player's language, from the game-text
// tables "text/<language>.json" of the packaged resources:
//
//     { "abilities": { "<id>": { "fields": { "name": { "text": "..." }, "tooltip": { "text": "..." },
//                                            "<field>": { "template": "...", "values": { ... } } } } },
//       "items": { "<id>": { "name": "...", "description": "..." } },
//       "glossary": { "<term>": { "name": { "text": "..." } } } }
//
// A part that is missing or of another type counts as empty. Each table is read on its first use and kept for
// the run (a missing or broken one as an empty table; a broken one is reported on the error channel). The four
// lookups by id give the current language's text or the caller's fallback; English has no table of its own
// for them, so under English they always give the fallback, while ability_field() and glossary_name() fall
// back to the English table by themselves.
//
// Everything is static and shared by the whole app; the language choice refreshes it at every change of
// language. Main thread.

#include "engine/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavik::core {

class GameText {
public:
    // A larger table is refused (and counts as empty).
    static constexpr std::uint64_t MAX_TABLE_BYTES = 16u << 20;

    // Reads the language from the locale (its first two letters) and fills the four maps from its table.
    static void refresh();

    // The parsed table of a language, read on the first ask.
    static engine::Dict table(std::string_view language);
    // Whether the language's table was read (or put) in this run.
    static bool has_table(std::string_view language);
    // Puts a table in the cache in place of the file's.
    static void set_table(std::string_view language, engine::Dict table);
    // Empties the cache of tables, so the files are read again. For tests.
    static void forget_tables();

    static std::string ability_name(std::string_view id, std::string_view fallback);
    static std::string ability_text(std::string_view id, std::string_view fallback);
    static std::string item_name(std::string_view id, std::string_view fallback);
    static std::string item_text(std::string_view id, std::string_view fallback);

    // {"template": text, "values": map} of the ability's field, from the spoken language's table, else the
    // English one; an empty map when neither has a template for it.
    static engine::Dict ability_field(std::string_view id, std::string_view name);
    // The first hint of the ability's "hints" template (hints are separated by "|"), trimmed; empty when none.
    static std::string ability_hint(std::string_view id);
    // The term's glossary name in the spoken language, else in English, else empty.
    static std::string glossary_name(std::string_view term);
};

}
