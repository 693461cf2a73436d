/*
 * Turns the view tables' enum values into fixed words and finds table entries by name. The lookups
 * share one linear scan and return pointers into the caller's constant tables, so nothing is
 * allocated or owned here.
 */
#include "engine/view/meta.h"

namespace engine::view {

namespace {

// T is deduced only from an actual std::span, so a vector or array must be converted first.
// Matching is exact and case-sensitive, and the first of several equal names wins.
template<typename T, typename Key>
T const* find_in(std::span<T const> items, std::string_view wanted, Key key)
{
    for (auto const& item : items) {
        if (key(item) == wanted)
            return &item;
    }
    return nullptr;
}

}

std::string_view form_name(Form form)
{
    switch (form) {
    case Form::Plain:
        return "";
    case Form::Optional:
        return "optional";
    case Form::Required:
        return "required";
    case Form::Always:
        return "always";
    case Form::Nullable:
        return "nullable";
    case Form::Empty:
        return "empty";
    }
    // Reached only by a value outside the enumerators, such as 6 cast to Form; it then reads like
    // Plain.
    return "";
}

std::string_view shape_name(Shape shape)
{
    switch (shape) {
    case Shape::None:
        return "none";
    case Shape::Text:
        return "text";
    case Shape::Int:
        return "int";
    case Shape::Real:
        return "real";
    case Shape::Bool:
        return "bool";
    case Shape::Any:
        return "any";
    case Shape::Record:
        return "record";
    case Shape::List:
        return "list";
    case Shape::Map:
        return "map";
    }
    return "none";
}

// The scope is not compared, so a variant class is found by its bare name too.
ClassMeta const* find_record(Module const& module, std::string_view name)
{
    return find_in(module.records, name, [](ClassMeta const& c) { return c.name; });
}

Union const* find_union(Module const& module, std::string_view name)
{
    return find_in(module.unions, name, [](Union const& u) { return u.name; });
}

Words const* find_words(Module const& module, std::string_view name)
{
    return find_in(module.keywords, name, [](Words const& w) { return w.name; });
}

// A found word may still have a null view, so check both pointers.
Variant const* find_variant(Union const& u, std::string_view word)
{
    return find_in(u.words, word, [](Variant const& v) { return v.word; });
}

// Matches the stored key, not the property: for key "class" with property "class_", only "class"
// finds it.
Field const* find_field(ClassMeta const& c, std::string_view key)
{
    return find_in(c.fields, key, [](Field const& f) { return f.key; });
}

}
