// The dump: what the generator read, in the views-dump format that the table checker compares.

#include "tools/viewgen/emit.h"

#include "engine/value/json.h"

namespace viewgen {

namespace {

using engine::Array;
using engine::Dict;

// An empty doc leaves the key out altogether instead of writing an empty string.
void add_doc(Dict& d, std::string const& doc)
{
    if (!doc.empty())
        d.set("doc", doc);
}

// The dump's own spelling of a type: the dump has one plain map, so a map of plain maps is a `map` there.
std::string_view dump_type(Type const& type)
{
    if (type.kind == Kind::Map && type.item == Kind::Map)
        return "map";
    return type.spelling;
}

Array fields(std::vector<Field> const& list)
{
    // Only key, type and form are written for every field. The other members appear just where
    // they say something, so whoever compares dumps has to treat a missing one as the default.
    Array out;
    for (auto const& f : list) {
        Dict d { { "key", f.key }, { "type", dump_type(f.type) }, { "form", engine::view::form_name(f.form) } };
        if (!f.words.empty())
            d.set("words", f.words);
        if (!f.union_name.empty())
            d.set("union", f.union_name);
        // A missing `property` means that the property is named like the key.
        if (f.property != f.key)
            d.set("property", f.property);
        add_doc(d, f.doc);
        out.push_back(d);
    }
    return out;
}

}

std::string emit_dump(Module const& module)
{
    Array records;
    for (auto const& r : module.records) {
        Dict d { { "name", r.name }, { "element", r.element }, { "fields", fields(r.fields) } };
        add_doc(d, r.doc);
        records.push_back(d);
    }
    Array unions;
    for (auto const& u : module.unions) {
        Dict d { { "name", u.name }, { "tag", u.tag }, { "word_of", u.word_of } };
        // Three states in one optional key: no key for None, false for Lenient, true for Strict.
        if (u.check != Check::None)
            d.set("strict", u.check == Check::Strict);
        Array words;
        for (auto const& v : u.words) {
            Dict w { { "word", v.word } };
            // A word without a view gets neither key, while a view without fields gets an empty
            // `fields` list, so the two cases stay apart in the dump.
            if (v.has_view()) {
                w.set("class", v.view.name);
                w.set("fields", fields(v.view.fields));
            }
            add_doc(w, v.doc);
            words.push_back(w);
        }
        d.set("words", words);
        add_doc(d, u.doc);
        unions.push_back(d);
    }
    Array builders;
    for (auto const& b : module.builders) {
        Array words;
        for (auto const& w : b.words) {
            Array params;
            for (auto const& p : w.params) {
                // Any kind other than Int is written as `text`.
                Dict param { { "key", p.key }, { "type", p.kind == Kind::Int ? "int" : "text" } };
                add_doc(param, p.doc);
                params.push_back(param);
            }
            Dict word { { "word", w.word }, { "params", params } };
            add_doc(word, w.doc);
            words.push_back(word);
        }
        Dict d { { "name", b.name }, { "tag", b.tag }, { "words", words } };
        add_doc(d, b.doc);
        builders.push_back(d);
    }
    Array keywords;
    for (auto const& k : module.keywords) {
        Array words;
        for (auto const& w : k.words)
            words.push_back(w);
        Dict d { { "name", k.name }, { "words", words } };
        add_doc(d, k.doc);
        keywords.push_back(d);
    }
    Dict dump { { "format", "views-dump 1" }, { "module", module.name }, { "records", records }, { "unions", unions },
        { "builders", builders }, { "keywords", keywords } };
    // has_spoken decides here, not the length of the list: a module with an empty spoken list gets
    // an empty array, one without the list gets no key.
    if (module.has_spoken) {
        Array spoken;
        for (auto const& w : module.spoken)
            spoken.push_back(w);
        dump.set("spoken", spoken);
    }
    add_doc(dump, module.doc);
    engine::json::WriteOptions options;
    // With sorting off, the text follows the order the dictionaries hold their keys in, so moving
    // a set call above can change the dump.
    options.sort_keys = false;
    options.indent = "  ";
    return engine::json::write(dump, options) + "\n";
}

}
