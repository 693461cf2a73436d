// One walk over every generated class of every module linked into the tests, driven by the module tables:
// zero reads, has_, write-then-read, the forms of nested records, keyed maps, values of another type, copies,
// element lists, unions, builders and keyword constants.

#include "engine/view/meta.h"
#include "engine/view/probe.h"

#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;
using engine::view::ClassMeta;
using engine::view::ClassProbe;
using engine::view::Field;
using engine::view::FieldProbe;
using engine::view::Form;
using engine::view::Shape;

// The bare word absent cannot be mistaken for a value: a text with that content would be written
// in quotes, and a stored null is written as null.
std::string json(std::optional<Value> const& v)
{
    return v ? engine::json::write(*v) : "absent";
}

// None of these is the zero of its shape, so a write that got lost cannot pass for one that
// worked. Each call builds new containers, which the same-storage checks in walk_field depend on.
Value sample_of(Shape shape)
{
    switch (shape) {
    case Shape::Text:
        return "w";
    case Shape::Int:
        return 7;
    case Shape::Real:
        return 2.5;
    case Shape::Bool:
        return true;
    case Shape::Any:
        return Array { 1 };
    case Shape::Record:
    case Shape::Map:
    case Shape::None:
        return Dict { { "probe", 1 } };
    case Shape::List:
        return Array { 1 };
    }
    return {};
}

// A value the field can hold, as its read gives it back.
Value sample(Field const& f)
{
    // A list gets one item and a map one entry under k, the key walk_field later asks at() for. A
    // map without an item shape holds a plain 1.
    switch (f.shape) {
    case Shape::List:
        return Array { sample_of(f.item) };
    case Shape::Map:
        return Dict { { "k", f.item == Shape::None ? Value(1) : sample_of(f.item) } };
    default:
        return sample_of(f.shape);
    }
}

// What the field reads over a map without its key.
std::optional<Value> zero(Field const& f)
{
    // The form matters for records only: an Always record reads as an empty map, the other forms
    // as absent. An Any field has no zero of its own, so it reads absent too.
    switch (f.shape) {
    case Shape::Text:
        return Value("");
    case Shape::Int:
        return Value(0);
    case Shape::Real:
        return Value(0.0);
    case Shape::Bool:
        return Value(false);
    case Shape::Any:
        return std::nullopt;
    case Shape::Record:
        return f.form == Form::Always ? std::optional<Value>(Dict {}) : std::nullopt;
    case Shape::List:
        return Value(Array {});
    case Shape::Map:
    case Shape::None:
        return Value(Dict {});
    }
    return std::nullopt;
}

// A value of another type than the field's.
Value foreign(Field const& f)
{
    // For an Any field the text is not foreign at all; walk_field handles that case separately.
    return f.shape == Shape::Text ? Value(3) : Value("x");
}

// Containers count as shared only when they are the same storage, however equal their contents.
// Other values, and a dict set against an array, fall through to plain equality.
bool shares_maps(Value const& a, Value const& b)
{
    if (a.is_dict() && b.is_dict())
        return a.if_dict()->same(*b.if_dict());
    if (a.is_array() && b.is_array())
        return a.if_array()->same(*b.if_array());
    return a == b;
}

// Takes one field through its probe. has, at and cached are null for fields that lack them, so
// calls to them are guarded. Most blocks use a map of their own; the absent write goes over the
// sample written to m earlier.
void walk_field(Field const& f, FieldProbe const& p)
{
    SCOPED_TRACE(
        std::string(f.key) + " (" + std::string(f.type) + ", " + std::string(engine::view::form_name(f.form)) + ")");
    bool const record = f.shape == Shape::Record;

    // Zero: a map without the key reads the zero, and reading adds nothing to it.
    Dict empty;
    EXPECT_EQ(json(p.read(empty)), json(zero(f)));
    EXPECT_TRUE(empty.empty());
    if (p.has) {
        EXPECT_FALSE(p.has(empty));
    }
    if (p.at) {
        EXPECT_FALSE(p.at(empty, "k").has_value());
    }
    // These three lines check that each optional probe exists exactly when the field's form and
    // shape call for it. Without them, a probe missing by mistake would only skip its guarded
    // checks.
    EXPECT_EQ(p.has != nullptr, f.form == Form::Optional || f.form == Form::Nullable || f.form == Form::Empty);
    EXPECT_EQ(p.at != nullptr, f.shape == Shape::Map && f.item == Shape::Record);
    EXPECT_EQ(p.cached != nullptr, record || f.shape == Shape::List);

    // Write then read: the value is stored under the key, records and maps shared, lists as new plain lists.
    Dict m;
    Value const value = sample(f);
    p.write(m, value);
    ASSERT_TRUE(m.contains(f.key));
    Value const& stored = m.get(f.key);
    EXPECT_EQ(json(p.read(m)), json(value));
    if (record || f.shape == Shape::Map) {
        // Equal text would not be enough: the write must store the caller's map, and the read must
        // hand that same map out, so that later changes reach it.
        EXPECT_TRUE(stored.if_dict()->same(*value.if_dict()));
        EXPECT_TRUE(p.read(m)->if_dict()->same(*value.if_dict()));
    }
    if (f.shape == Shape::List) {
        // The outer list is new but its items are not: a record inside it is still the map that
        // was passed in.
        EXPECT_FALSE(stored.if_array()->same(*value.if_array()));
        EXPECT_TRUE(shares_maps((*stored.if_array())[0], (*value.if_array())[0]));
    }
    if (p.has) {
        EXPECT_TRUE(p.has(m));
    }
    if (p.cached) {
        EXPECT_TRUE(p.cached(m));
    }
    if (p.at) {
        // sample() put its entry under k; nothing was written under z.
        EXPECT_TRUE(p.at(m, "k")->same(*value.if_dict()->get("k").if_dict()));
        EXPECT_FALSE(p.at(m, "z").has_value());
    }

    // The forms of a nested record: an empty map, and writing absent.
    if (record) {
        Dict held { { f.key, Dict {} } };
        // For the remaining forms a stored empty map reads just like a missing key.
        bool const empty_is_view = f.form == Form::Always || f.form == Form::Nullable;
        EXPECT_EQ(p.read(held).has_value(), empty_is_view);
        // m still holds the sample, so an optional field has a key to lose, and the null or the
        // empty map of the other forms replaces a real value.
        p.write(m, nullptr);
        switch (f.form) {
        case Form::Optional:
        case Form::Empty:
            EXPECT_FALSE(m.contains(f.key));
            break;
        case Form::Nullable:
            EXPECT_TRUE(m.get(f.key).is_null());
            EXPECT_FALSE(p.has(m));
            EXPECT_FALSE(p.read(m).has_value());
            break;
        default:
            EXPECT_EQ(json(m.get(f.key)), "{}");
            break;
        }
    }
    // Null: has_ tells a nullable field's null from a value; an optional field's key is there all the same.
    if (p.has) {
        Dict null_held { { f.key, nullptr } };
        EXPECT_EQ(p.has(null_held), f.form != Form::Nullable);
    }

    // A value of another type reads as the zero (an any field reads it as it is).
    Dict wrong { { f.key, foreign(f) } };
    // A text field holding 3 must read as empty text, and an int field holding x as 0.
    auto const read = p.read(wrong);
    if (f.shape == Shape::Any) {
        EXPECT_EQ(json(read), json(foreign(f)));
    } else if (record && f.form == Form::Always) {
        EXPECT_EQ(json(read), "{}");
    } else {
        EXPECT_EQ(json(read), json(zero(f)));
    }
}

// Checks one class and then each of its fields. tag and word are empty for a plain record; for a
// union's variant they are the one entry make() must stamp. An ASSERT here ends only this call,
// and the caller goes on to the next class.
void walk_class(ClassMeta const& c, ClassProbe const& probe, std::string_view tag, std::string_view word)
{
    SCOPED_TRACE((c.scope.empty() ? "" : std::string(c.scope) + ".") + std::string(c.name));
    // The loop below pairs descriptions and probes by index, so their counts must agree first.
    ASSERT_EQ(probe.fields.size(), c.fields.size());
    Dict const made = probe.make();
    if (tag.empty()) {
        EXPECT_TRUE(made.empty());
    } else {
        EXPECT_EQ(engine::json::write(made), engine::json::write(Dict { { tag, word } }));
    }
    EXPECT_TRUE(probe.is_empty(Dict {}));
    Dict m;
    // A view holds the handle it is given, so taking the map back yields the same storage.
    EXPECT_TRUE(probe.wrapped(m).same(m));
    EXPECT_EQ(probe.list_dicts != nullptr, c.element);

    std::set<std::string_view> properties;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        auto const& f = c.fields[i];
        // insert reports false for a name already there, so two fields of one class cannot share a
        // property.
        EXPECT_TRUE(properties.insert(f.property).second);
        walk_field(f, probe.fields[i]);
        // m gathers a sample of every field, which gives the copy check below nested maps to
        // compare.
        probe.fields[i].write(m, sample(f));
    }
    if (!c.fields.empty()) {
        // copy() is deep: equal contents, no storage shared.
        Dict const copy = probe.copy(m);
        EXPECT_FALSE(copy.same(m));
        EXPECT_EQ(copy, m);
        for (auto const& item : copy) {
            if (auto const* inner = item.value.if_dict()) {
                // The dereference relies on the equality above: where the copy holds a dict, m
                // holds one under the same key.
                EXPECT_FALSE(inner->same(*m.get(item.key).if_dict()));
            }
        }
    }
    if (probe.list_dicts) {
        // The second map is empty to show that an empty element is kept, not dropped.
        Array const maps { Dict { { "a", 1 } }, Dict {} };
        Array const back = probe.list_dicts(maps);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_FALSE(back.same(maps));
        EXPECT_TRUE(back[0].if_dict()->same(*maps[0].if_dict()));
    }
}

TEST(ViewMeta, EveryClassOfEveryModule)
{
    auto const& modules = engine::view::probe_modules();
    std::set<std::string_view> names;
    for (auto const* module : modules) {
        auto const& meta = *module->meta;
        SCOPED_TRACE(meta.name);
        names.insert(meta.name);
        // The tables of a module run parallel and are walked by index, so a difference in length
        // stops the test before an index could run past the end.
        ASSERT_EQ(module->records.size(), meta.records.size());
        ASSERT_EQ(module->unions.size(), meta.unions.size());
        ASSERT_EQ(module->builders.size(), meta.builders.size());
        ASSERT_EQ(module->keywords.size(), meta.keywords.size());

        // Plain records have no tag, so make() must give an empty map.
        for (std::size_t i = 0; i < meta.records.size(); ++i)
            walk_class(meta.records[i], module->records[i], {}, {});

        for (std::size_t i = 0; i < meta.unions.size(); ++i) {
            auto const& u = meta.unions[i];
            auto const& probe = module->unions[i];
            SCOPED_TRACE(u.name);
            ASSERT_EQ(probe.constants.size(), u.words.size());
            EXPECT_EQ(probe.word_of != nullptr, u.word_of);
            if (probe.word_of) {
                EXPECT_EQ(probe.word_of(Dict {}), "");
                // A tag that holds a number has no word, just like a missing one.
                EXPECT_EQ(probe.word_of(Dict { { u.tag, 3 } }), "");
            }
            for (std::size_t w = 0; w < u.words.size(); ++w) {
                auto const& variant = u.words[w];
                EXPECT_EQ(probe.constants[w], variant.word);
                if (probe.word_of) {
                    EXPECT_EQ(probe.word_of(Dict { { u.tag, variant.word } }), variant.word);
                }
                // A union word may come without a view, as bye does in the fixture's Message.
                // Description and probe must agree on that before either is dereferenced.
                ASSERT_EQ(probe.variants[w] != nullptr, variant.view != nullptr);
                if (variant.view)
                    walk_class(*variant.view, *probe.variants[w], u.tag, variant.word);
            }
        }

        for (std::size_t i = 0; i < meta.builders.size(); ++i) {
            auto const& b = meta.builders[i];
            auto const& probe = module->builders[i];
            SCOPED_TRACE(b.name);
            ASSERT_EQ(probe.build.size(), b.words.size());
            for (std::size_t w = 0; w < b.words.size(); ++w) {
                auto const& word = b.words[w];
                SCOPED_TRACE(word.word);
                EXPECT_EQ(probe.constants[w], word.word);
                std::vector<Value> args;
                Dict expected { { b.tag, word.word } };
                // Arguments follow from their position: at position 1 an int parameter gets 11 and
                // any other gets the text t1. As they all differ, two swapped arguments show in
                // the result.
                for (std::size_t a = 0; a < word.params.size(); ++a) {
                    auto const& param = word.params[a];
                    args.push_back(
                        param.shape == Shape::Int ? Value(static_cast<int>(a) + 10) : Value("t" + std::to_string(a)));
                    expected.set(param.key, args.back());
                }
                Dict const built = probe.build[w](args);
                EXPECT_EQ(engine::json::write(built), engine::json::write(expected));
                // A second call with the same arguments must give a map of its own, or a caller
                // changing one result would change the other.
                EXPECT_FALSE(built.same(probe.build[w](args)));
            }
        }

        for (std::size_t i = 0; i < meta.keywords.size(); ++i) {
            auto const& k = meta.keywords[i];
            SCOPED_TRACE(k.name);
            ASSERT_EQ(module->keywords[i].constants.size(), k.words.size());
            for (std::size_t w = 0; w < k.words.size(); ++w)
                EXPECT_EQ(module->keywords[i].constants[w], k.words[w]);
        }
    }
    // The loops would pass over an empty module table without a complaint; these names make sure
    // that the expected modules were walked.
    EXPECT_TRUE(names.contains("contract"));
    EXPECT_TRUE(names.contains("fixture"));
    EXPECT_TRUE(names.contains("page_protocol"));
    EXPECT_TRUE(names.contains("presentation"));
}

TEST(ViewMeta, LookupsByName)
{
    engine::view::Module const* fixture = nullptr;
    for (auto const* module : engine::view::probe_modules()) {
        if (module->meta->name == "fixture")
            fixture = module->meta;
    }
    ASSERT_NE(fixture, nullptr);
    auto const* sheet = engine::view::find_record(*fixture, "Sheet");
    ASSERT_NE(sheet, nullptr);
    auto const* spots = engine::view::find_field(*sheet, "spots");
    ASSERT_NE(spots, nullptr);
    // Compares addresses: the field points at the very entry the lookup returns, not at an equal
    // one. The words of mood are checked the same way.
    EXPECT_EQ(spots->record, engine::view::find_record(*fixture, "Point"));
    EXPECT_EQ(engine::view::find_field(*sheet, "mood")->words, engine::view::find_words(*fixture, "Mood"));
    // Lookup goes by the stored key, match, while the property carries the underscore.
    EXPECT_EQ(engine::view::find_field(*sheet, "match")->property, "match_");
    auto const* message = engine::view::find_union(*fixture, "Message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->check, engine::view::Check::Strict);
    EXPECT_EQ(engine::view::find_variant(*message, "packs")->view->name, "Packs_");
    EXPECT_EQ(engine::view::find_variant(*message, "bye")->view, nullptr);
    EXPECT_EQ(engine::view::find_record(*fixture, "Nothing"), nullptr);
    EXPECT_EQ(fixture->spoken.size(), 3u);
}

}
