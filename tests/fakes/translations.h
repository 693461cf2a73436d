#pragma once

#include "engine/text/translation.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace tavik::test {

// The app's catalogue (engine::translations()) holding only the tables a test gives it. The catalogue is
// emptied at the start and again at the end, where the locale goes back to the default.
class ScopedTranslations {
public:
    using Message = std::pair<std::string_view, std::string_view>;
    struct Table {
        std::string_view locale;
        std::initializer_list<Message> messages;
    };

    explicit ScopedTranslations(std::initializer_list<Table> tables = {});
    ~ScopedTranslations();
    ScopedTranslations(ScopedTranslations const&) = delete;
    ScopedTranslations& operator=(ScopedTranslations const&) = delete;

    // Adds (or replaces) one table.
    void add(Table table);
};

// A table of one locale's messages.
engine::Translation table_of(ScopedTranslations::Table table);

}
