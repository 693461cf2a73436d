#pragma once

// The translation catalogue: a table per locale, the locale in force, and lookups by key in its table.
//
// A locale is a language code with an optional region: "az", "pt_BR" (or "pt-BR"). Lookups use the table of
// the locale in force, or, when there is none for exactly that locale, one of the same language ("pt_BR" finds
// "pt", "pt" finds "pt_BR"). A key the table does not translate comes back as itself, so a missing text shows
// its key instead of nothing.
//
// The app's catalogue is translations(). On its first use it loads the app's own tables (APP_TABLES, from the
// packaged resources); others are added by whoever owns them. Main thread only.

#include "engine/text/translation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Resources;

class Catalogue {
public:
    // The locale of a catalogue nobody has set yet.
    static constexpr std::string_view DEFAULT_LOCALE = "en";

    // Adds a table under its own locale, in place of one the catalogue held for that locale.
    void add(std::shared_ptr<Translation const> table);
    // Drops every table and goes back to the default locale.
    void clear();

    // Whether a table is held for exactly this locale.
    bool has(std::string_view locale) const;
    // The table lookups use under `locale`: its own, else one of the same language; nullptr when none. The
    // table given may belong to another locale of that language: compare its locale() when that matters.
    Translation const* table_for(std::string_view locale) const;

    std::string const& locale() const { return m_locale; }
    void set_locale(std::string locale) { m_locale = std::move(locale); }

    // The translation of the key under the locale in force, else the key itself.
    std::string translate(std::string_view key, std::string_view context = {}) const;
    // The form for `n` under the locale in force; else `key` when n is 1 and `plural_key` otherwise.
    std::string translate_plural(
        std::string_view key, std::string_view plural_key, std::uint64_t n, std::string_view context = {}) const;

private:
    std::vector<std::shared_ptr<Translation const>> m_tables;
    std::string m_locale { DEFAULT_LOCALE };
};

// The language part of a locale: "pt" of "pt_BR" and of "pt-BR".
std::string_view language_of(std::string_view locale);

// The app's own tables, loaded into translations() on its first use. Tables the app adds later are its code's.
inline constexpr std::array<std::string_view, 2> APP_TABLES { "i18n/az.po", "i18n/en.po" };

// Adds the tables at these resource paths (engine/text/po.h) to the catalogue. One that cannot be read is left
// out, with a line on the error channel; the result counts the tables added.
std::size_t load_tables(Catalogue& catalogue, Resources const& resources, std::span<std::string_view const> paths);

// The app's catalogue, with the tables of APP_TABLES loaded on its first use.
Catalogue& translations();

}
