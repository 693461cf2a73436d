/*
 * Stores messages under one string joined from context and key, and looks them up by the same
 * string. Lookups go through forms_of(); find() takes the first form, find_plural() the one the
 * plural rule names, and both give nullptr for an empty text. The pointers lead into the table, so
 * replacing a message ends those to its old forms.
 */
#include "engine/text/translation.h"

namespace engine {

std::string message_key(std::string_view key, std::string_view context)
{
    std::string joined;
    if (!context.empty()) {
        joined.reserve(context.size() + 1 + key.size());
        joined.append(context);
        joined.push_back('\x04');
    }
    joined.append(key);
    return joined;
}

void Translation::add(std::string_view key, std::vector<std::string> forms, std::string_view context)
{
    m_messages.insert_or_assign(message_key(key, context), std::move(forms));
}

bool Translation::contains(std::string_view key, std::string_view context) const
{
    return forms_of(key, context) != nullptr;
}

std::vector<std::string> const* Translation::forms_of(std::string_view key, std::string_view context) const
{
    // Without a context the stored key is the key itself, so the view is looked up with no string
    // built.
    auto const found = context.empty() ? m_messages.find(key) : m_messages.find(message_key(key, context));
    return found == m_messages.end() ? nullptr : &found->second;
}

std::string const* Translation::find(std::string_view key, std::string_view context) const
{
    auto const* forms = forms_of(key, context);
    if (!forms || forms->empty() || forms->front().empty())
        return nullptr;
    return &forms->front();
}

std::string const* Translation::find_plural(std::string_view key, std::uint64_t n, std::string_view context) const
{
    auto const* forms = forms_of(key, context);
    if (!forms)
        return nullptr;
    auto const form = m_plural_rule.form(n);
    // A message may hold fewer forms than the rule counts: with one form and the default rule, n =
    // 5 picks index 1 and gives nullptr.
    if (!form || *form >= forms->size() || (*forms)[*form].empty())
        return nullptr;
    return &(*forms)[*form];
}

}
