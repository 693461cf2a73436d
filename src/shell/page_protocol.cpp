#include "src/shell/page_protocol.h"

#include "engine/value/json.h"
#include "engine/view/meta.h"
#include "engine/view/view.h"
#include "views/page_protocol/meta.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

namespace tavik::shell {

namespace {

using engine::Dict;
using engine::Value;
using engine::view::Check;
using engine::view::ClassMeta;
using engine::view::Field;
using engine::view::Form;
using engine::view::Shape;
using engine::view::Union;
using engine::view::Words;

// One step of the way to a value: the message's word at the root, then a key or a list index. The steps live on
// the stack of the check and are spelled only when it fails.
struct Path {
    Path const* up { nullptr };
    std::string_view key {};
    std::size_t index { 0 };
    bool is_index { false };
};

void spell(Path const& at, std::string& out)
{
    if (at.up)
        spell(*at.up, out);
    if (at.is_index) {
        out += '[';
        out += std::to_string(at.index);
        out += ']';
        return;
    }
    if (at.up)
        out += '.';
    out += at.key;
}

std::string spell(Path const& at)
{
    std::string out;
    spell(at, out);
    return out;
}

// What a value must be: a field's shape, or the shape of a list's items or a map's values.
struct Expect {
    Shape shape;
    Shape item;
    ClassMeta const* record;
    Words const* words;
    // The field's type as written, for a shape the check does not know.
    std::string_view spelling;
};

Expect expect_of(Field const& f)
{
    return { f.shape, f.item, f.record, f.words, f.type };
}

// A list's items and a map's values carry no shape of their own beyond the item shape: a list of lists or a
// plain map stops at a shape the check does not know.
Expect items_of(Expect const& e)
{
    return { e.item, Shape::None, e.record, e.words, e.spelling };
}

// The kinds a strict reason names a value by.
std::string_view kind_name(Value const& v)
{
    switch (v.type()) {
    case engine::Type::Null:
        return "Nil";
    case engine::Type::Bool:
        return "bool";
    case engine::Type::Int:
        return "int";
    case engine::Type::Real:
        return "float";
    case engine::Type::String:
        return "String";
    case engine::Type::Bytes:
        return "Bytes";
    case engine::Type::Array:
        return "Array";
    case engine::Type::Dict:
        return "Dictionary";
    }
    return "Nil";
}

std::string compact_json(Value const& v)
{
    engine::json::WriteOptions options;
    options.sort_keys = false;
    return engine::json::write(v, options);
}

// ["bots", "practice"]
std::string spell_words(Words const& words)
{
    std::string out = "[";
    for (std::size_t i = 0; i < words.words.size(); ++i) {
        out += i ? ", \"" : "\"";
        out += words.words[i];
        out += '"';
    }
    return out + "]";
}

bool is_blank(Value const& v)
{
    auto const* text = v.if_string();
    auto const* map = v.if_dict();
    return (text && text->empty()) || (map && map->empty());
}

ClassMeta const NO_FIELDS {};

// Checks one message. With CONVERT it also turns each whole-number field held as a real into the whole number
// itself, as it passes it: the parse functions hand back only messages that pass, so a message that fails later
// on takes its early conversions with it, unseen.
template<bool CONVERT>
class Checker {
public:
    using DictRef = std::conditional_t<CONVERT, Dict, Dict const>;
    using ValueRef = std::conditional_t<CONVERT, Value, Value const>;

    explicit Checker(Union const& family)
        : m_family(family)
        , m_strict(family.check == Check::Strict)
    {
    }

    // True when the message passes; else the reason is kept.
    bool message(DictRef& m)
    {
        auto const* type = m.find(m_family.tag);
        auto const* word = type ? type->if_string() : nullptr;
        auto const* variant = word ? engine::view::find_variant(m_family, *word) : nullptr;
        if (!variant) {
            Value const& value = type ? *type : engine::null_value();
            std::string what;
            if (m_strict)
                what = "a " + std::string(kind_name(value));
            else if (word)
                what = "`" + *word + "`";
            else
                what = compact_json(value);
            return fail("`" + std::string(m_family.tag) + "` " + what + " is no word of the bridge");
        }
        Path const root { nullptr, variant->word };
        return record(variant->view ? *variant->view : NO_FIELDS, m, root, true);
    }

    std::string take_reason() { return std::move(m_reason); }

private:
    bool fail(std::string reason)
    {
        m_reason = std::move(reason);
        return false;
    }

    bool fail_at(Path const& at, Value const& v, std::string_view what)
    {
        return fail(spell(at) + ": " + describe(v) + " " + std::string(what));
    }

    // Strict: the value's kind; lenient: the value itself.
    std::string describe(Value const& v) const { return m_strict ? "a " + std::string(kind_name(v)) : compact_json(v); }

    // A message (top) or a nested record: undeclared keys first (strict only), then the fields in table order.
    bool record(ClassMeta const& c, DictRef& m, Path const& at, bool top)
    {
        if (m_strict) {
            for (auto const& item : m) {
                if (top && item.key == m_family.tag)
                    continue;
                if (!engine::view::find_field(c, item.key))
                    return fail(spell(at) + ": `" + item.key + "` is no field of it");
            }
        }
        for (auto const& f : c.fields) {
            auto* v = m.find(f.key);
            if (!v) {
                if (f.form == Form::Always)
                    return fail(spell(at) + "." + std::string(f.key) + " is missing");
                continue;
            }
            if (f.form == Form::Nullable && v->is_null())
                continue;
            if (f.form == Form::Empty && is_blank(*v))
                continue;
            Path const here { &at, f.key };
            if (!value(expect_of(f), *v, here))
                return false;
        }
        return true;
    }

    bool value(Expect const& e, ValueRef& v, Path const& at)
    {
        switch (e.shape) {
        case Shape::Any:
            return true;
        case Shape::Text:
            if (e.words) {
                auto const* text = v.if_string();
                auto const& words = e.words->words;
                if (text && std::find(words.begin(), words.end(), *text) != words.end())
                    return true;
                return fail_at(at, v, "is none of " + spell_words(*e.words));
            }
            return v.is_string() || fail_at(at, v, "is no text");
        case Shape::Int: {
            auto const whole = engine::view::whole_of(v);
            if (!whole)
                return fail_at(at, v, "is no whole number");
            if constexpr (CONVERT) {
                if (v.is_real())
                    v = Value(*whole);
            }
            return true;
        }
        case Shape::Real:
            return v.is_number() || fail_at(at, v, "is no number");
        case Shape::Bool:
            return v.is_bool() || fail_at(at, v, "is no boolean");
        case Shape::List: {
            auto* list = v.if_array();
            if (!list)
                return fail_at(at, v, "is no list");
            auto const items = items_of(e);
            for (std::size_t i = 0; i < list->size(); ++i) {
                Path const here { &at, {}, i, true };
                if (!value(items, (*list)[i], here))
                    return false;
            }
            return true;
        }
        case Shape::Map: {
            auto* map = v.if_dict();
            if (!map)
                return fail_at(at, v, "is no object");
            auto const values = items_of(e);
            for (std::size_t i = 0; i < map->size(); ++i) {
                Path const here { &at, map->item_at(i).key };
                if (!value(values, value_at(*map, i), here))
                    return false;
            }
            return true;
        }
        case Shape::Record: {
            auto* map = v.if_dict();
            if (!map)
                return fail_at(at, v, "is no object");
            if (!e.record)
                break;
            return record(*e.record, *map, at, false);
        }
        case Shape::None:
            break;
        }
        return fail(spell(at) + ": no shape " + std::string(e.spelling));
    }

    static ValueRef& value_at(DictRef& map, std::size_t i)
    {
        if constexpr (CONVERT)
            return map.value_at(i);
        else
            return map.item_at(i).value;
    }

    Union const& m_family;
    bool m_strict;
    std::string m_reason;
};

Union const& find_family(std::string_view name)
{
    // Both unions are declared in schema/page_protocol.schema, whose tables are built in.
    return *engine::view::find_union(tavik::page::module_meta(), name);
}

Union const& commands()
{
    static Union const& u = find_family("PageCommand");
    return u;
}

Union const& replies()
{
    static Union const& u = find_family("PageReply");
    return u;
}

// The text's first character other than a blank opens an object.
bool opens_object(std::string_view text)
{
    std::size_t const first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

Refusal refusal_of(std::string_view text, Union const& family)
{
    if (text.size() > MAX_MESSAGE_BYTES) {
        return { opens_object(text),
            fmt::format("the message is {} bytes, over the limit of {}", text.size(), MAX_MESSAGE_BYTES) };
    }
    engine::json::ParseOptions options;
    options.max_depth = MAX_MESSAGE_DEPTH;
    options.max_bytes = MAX_MESSAGE_BYTES;
    auto parsed = engine::json::parse(text, options);
    if (!parsed.ok()) {
        if (parsed.why() == "too_deep")
            return { opens_object(text), fmt::format("the message nests deeper than {} levels", MAX_MESSAGE_DEPTH) };
        return { false, parsed.detail() };
    }
    Dict const* message = parsed.value().if_dict();
    if (!message)
        return { false, "not a JSON object" };
    return { true, wrong_message(family, *message) };
}

Dict parse_message(std::string_view text, Union const& family)
{
    engine::json::ParseOptions options;
    options.max_depth = MAX_MESSAGE_DEPTH;
    options.max_bytes = MAX_MESSAGE_BYTES;
    auto parsed = engine::json::parse_dict(text, options);
    if (!parsed.ok())
        return Dict {};
    Dict message = std::move(parsed).value();
    return Checker<true>(family).message(message) ? message : Dict {};
}

}

Dict parse_command(std::string_view text)
{
    return parse_message(text, commands());
}

Dict parse_reply(std::string_view text)
{
    return parse_message(text, replies());
}

std::string wrong_message(Union const& family, Dict const& message)
{
    Checker<false> checker(family);
    return checker.message(message) ? std::string {} : checker.take_reason();
}

std::string wrong_command(Dict const& command)
{
    return wrong_message(commands(), command);
}

std::string wrong_reply(Dict const& reply)
{
    return wrong_message(replies(), reply);
}

Refusal command_refusal(std::string_view text)
{
    return refusal_of(text, commands());
}

Refusal reply_refusal(std::string_view text)
{
    return refusal_of(text, replies());
}

}
