#pragma once

// One translation table: the messages of one locale, each a key (with an optional context) and its forms, and
// the plural rule that picks a form for a count. Tables are read from .po text (engine/text/po.h) and kept by
// the catalogue (engine/text/catalogue.h).
//
// A plain value; once made it is shared read-only, and lookups may then run on any threads at once.

#include "engine/text/plural_rule.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Translation {
public:
    // "ru", "pt_BR": what the table is for.
    std::string const& locale() const { return m_locale; }
    void set_locale(std::string locale) { m_locale = std::move(locale); }

    PluralRule const& plural_rule() const { return m_plural_rule; }
    void set_plural_rule(PluralRule rule) { m_plural_rule = std::move(rule); }

    // Adds a message, or replaces one with the same key and context. `forms` holds the translation, or for a
    // plural message one text per form of the plural rule.
    void add(std::string_view key, std::vector<std::string> forms, std::string_view context = {});
    bool contains(std::string_view key, std::string_view context = {}) const;

    // Messages held; the header is not one.
    std::size_t message_count() const { return m_messages.size(); }

    // The translation, or nullptr when the table has none (or only an empty one).
    std::string const* find(std::string_view key, std::string_view context = {}) const;
    // The form the plural rule picks for `n`, or nullptr when there is none to give.
    std::string const* find_plural(std::string_view key, std::uint64_t n, std::string_view context = {}) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    using Messages = std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>>;

    std::vector<std::string> const* forms_of(std::string_view key, std::string_view context) const;

    std::string m_locale;
    PluralRule m_plural_rule;
    Messages m_messages;
};

// How a key with a context is stored: the context, the byte 0x04, the key (as gettext's tables do).
std::string message_key(std::string_view key, std::string_view context);

}
