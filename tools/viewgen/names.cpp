/*
 * Turns schema names into file stems and constant names, and answers whether a name can be used in
 * generated code. The two conversions check nothing, so whether a result is legal or free is a
 * separate question for the three predicates. Letters are compared by ASCII range, independent of
 * the locale, and the only state is two constant tables.
 */
#include "tools/viewgen/names.h"

#include <algorithm>
#include <iterator>

namespace viewgen {

namespace {

bool is_lower_or_digit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr std::string_view RESERVED[] = {
    // Keywords and alternative tokens.
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    // Macros of the standard headers.
    "assert",
    "errno",
    "offsetof",
    "setjmp",
    "stdin",
    "stdout",
    "stderr",
};

constexpr std::string_view VIEW_MEMBERS[] = {
    "d",
    "is_empty",
    "copy",
    "list",
    "dicts",
    "make",
    "word_of",
    "match",
    "in",
    "m_d",
    "m_cache",
};

}

std::string snake_case(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char const c = name[i];
        bool const upper = c >= 'A' && c <= 'Z';
        // An underscore goes in only where a capital follows a lower-case letter or digit: FooBar
        // gives foo_bar and Utf8Text utf8_text, but HTTPLog gives httplog. Distinct names can thus
        // share a stem.
        if (upper && i > 0 && is_lower_or_digit(name[i - 1]))
            out += '_';
        out += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Only a to z change, so other characters stay: tool-use gives TOOL-USE, which is no identifier.
std::string constant_name(std::string_view word)
{
    std::string out(word);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool is_identifier(std::string_view name)
{
    // The empty test comes first, since an empty view has no name[0] to read.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool is_reserved(std::string_view name)
{
    // Names with a double underscore, or an underscore and a capital, belong to the implementation.
    if (name.find("__") != std::string_view::npos
        || (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z'))
        return true;
    return std::find(std::begin(RESERVED), std::end(RESERVED), name) != std::end(RESERVED);
}

bool is_view_member(std::string_view name)
{
    return std::find(std::begin(VIEW_MEMBERS), std::end(VIEW_MEMBERS), name) != std::end(VIEW_MEMBERS);
}

}
