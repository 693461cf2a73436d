/*
 * Fills the app's shared catalogue from a test's tables for one scope; two objects alive at once
 * would clear each other's tables.
 */
#include "tests/fakes/translations.h"

#include "engine/text/catalogue.h"

#include <memory>
#include <string>

namespace tavik::test {

engine::Translation table_of(ScopedTranslations::Table table)
{
    engine::Translation out;
    out.set_locale(std::string(table.locale));
    for (auto const& [key, text] : table.messages)
        out.add(key, { std::string(text) });
    return out;
}

ScopedTranslations::ScopedTranslations(std::initializer_list<Table> tables)
{
    engine::translations().clear();
    // Added in list order, so a later table for the same locale replaces the earlier one.
    for (auto const& table : tables)
        add(table);
}

ScopedTranslations::~ScopedTranslations()
{
    engine::translations().clear();
}

void ScopedTranslations::add(Table table)
{
    engine::translations().add(std::make_shared<engine::Translation const>(table_of(table)));
}

}
