/*
 * Holds translation tables, at most one for each locale, and looks texts up in the one that suits
 * the locale in force. Each lookup picks its table anew, so a changed locale or an added table
 * counts from the next call on.
 */
#include "engine/text/catalogue.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/text/po.h"

namespace engine {

std::string_view language_of(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of("_-"));
}

void Catalogue::add(std::shared_ptr<Translation const> table)
{
    for (auto& held : m_tables) {
        if (held->locale() == table->locale()) {
            // This lets go of the old table, so a raw pointer from table_for() outlives the
            // replacement only if something else shares that table.
            held = std::move(table);
            return;
        }
    }
    m_tables.push_back(std::move(table));
}

void Catalogue::clear()
{
    m_tables.clear();
    m_locale = DEFAULT_LOCALE;
}

bool Catalogue::has(std::string_view locale) const
{
    for (auto const& table : m_tables)
        if (table->locale() == locale)
            return true;
    return false;
}

Translation const* Catalogue::table_for(std::string_view locale) const
{
    Translation const* same_language = nullptr;
    auto const language = language_of(locale);
    for (auto const& table : m_tables) {
        // Compared as plain text: "pt-BR" reaches a table for "pt_BR" only through the language.
        if (table->locale() == locale)
            return table.get();
        // The first table of the language is remembered but the search goes on, as an exact match
        // may come later. With "pt_PT" added before "pt_BR", "pt_BR" finds its own table and "pt"
        // finds "pt_PT".
        if (!same_language && language_of(table->locale()) == language)
            same_language = table.get();
    }
    return same_language;
}

std::string Catalogue::translate(std::string_view key, std::string_view context) const
{
    if (auto const* table = table_for(m_locale))
        if (auto const* text = table->find(key, context))
            return *text;
    return std::string(key);
}

std::string Catalogue::translate_plural(
    std::string_view key, std::string_view plural_key, std::uint64_t n, std::string_view context) const
{
    if (auto const* table = table_for(m_locale))
        if (auto const* text = table->find_plural(key, n, context))
            return *text;
    // Reached when there is no table as well as when the table lacks the key. Zero takes the
    // plural text.
    return std::string(n == 1 ? key : plural_key);
}

std::size_t load_tables(Catalogue& catalogue, Resources const& resources, std::span<std::string_view const> paths)
{
    std::size_t added = 0;
    for (auto const path : paths) {
        auto table = load_po(resources, path);
        if (!table.ok()) {
            // The detail quotes the table's own bytes, and a pack may bring the table.
            fault("translations: " + outside_text(table.detail()));
            continue;
        }
        catalogue.add(std::make_shared<Translation const>(std::move(table.value())));
        ++added;
    }
    return added;
}

Catalogue& translations()
{
    // The lambda runs once, so a table that fails to load on the first call is not tried again by
    // later ones.
    static Catalogue app = [] {
        Catalogue catalogue;
        load_tables(catalogue, resources(), APP_TABLES);
        return catalogue;
    }();
    return app;
}

}
