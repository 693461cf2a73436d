#pragma once

// Probes: for each generated class, small functions that go through its real accessors with plain values in
// and out, so one test can walk every class of every module from the tables of meta.h. The generator writes
// a module's probes into a source of its own that only the tests link; it registers itself at start-up.
//
// Every probe array runs parallel to its table in meta.h: ClassProbe i belongs to Module::records[i], its
// FieldProbe j to that class's fields[j], and so on.

#include "engine/view/meta.h"
#include "engine/view/view.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace engine::view {

struct FieldProbe {
    // The field read through a new view over m, as a value: a text, number or boolean as itself; a list as an
    // array of its items (a record's map for a record item); a map as itself; a nested record as its view's
    // map, or none when the read is absent; an any field's value, or none when absent.
    std::optional<Value> (*read)(Dict const& m);
    // Writes v through a new view over m: null writes an absent record; other values as read() gives them.
    void (*write)(Dict const& m, Value const& v);
    // nullptr when the field has no has_<key>().
    bool (*has)(Dict const& m);
    // Keyed maps: <key>_at(k) as its view's map; nullptr for other fields.
    std::optional<Dict> (*at)(Dict const& m, std::string_view k);
    // Cached fields: two reads through one view give the very same object; nullptr for uncached fields.
    bool (*cached)(Dict const& m);
};

struct ClassProbe {
    std::span<FieldProbe const> fields;
    // A new view's map: make() of a variant, the default constructor of a record.
    Dict (*make)();
    Dict (*copy)(Dict const& m);
    bool (*is_empty)(Dict const& m);
    // The map that a view made over m wraps.
    Dict (*wrapped)(Dict const& m);
    // Element classes: dicts(list(a)); nullptr for the others.
    Array (*list_dicts)(Array const& maps);
};

struct UnionProbe {
    // nullptr when the union has no word_of.
    std::string_view (*word_of)(Dict const& m);
    // The constants, in the order of the words.
    std::span<std::string_view const> constants;
    // Per word: the variant class's probe, or nullptr for a word without one.
    std::span<ClassProbe const* const> variants;
};

struct BuilderProbe {
    using Build = Dict (*)(std::span<Value const> args);

    std::span<std::string_view const> constants;
    // Per word: the builder called with one argument per param (texts and whole numbers).
    std::span<Build const> build;
};

struct KeywordProbe {
    std::span<std::string_view const> constants;
};

struct ModuleProbe {
    Module const* meta;
    std::span<ClassProbe const> records;
    std::span<UnionProbe const> unions;
    std::span<BuilderProbe const> builders;
    std::span<KeywordProbe const> keywords;
};

// Every module whose probes are linked in.
inline std::vector<ModuleProbe const*>& probe_modules()
{
    static std::vector<ModuleProbe const*> modules;
    return modules;
}

struct RegisterProbe {
    explicit RegisterProbe(ModuleProbe const& probe) { probe_modules().push_back(&probe); }
};

// ---- Reads as plain values

inline std::optional<Value> probe_read(std::string_view text)
{
    return Value(text);
}
inline std::optional<Value> probe_read(std::int64_t i)
{
    return Value(i);
}
inline std::optional<Value> probe_read(double d)
{
    return Value(d);
}
inline std::optional<Value> probe_read(bool b)
{
    return Value(b);
}
inline std::optional<Value> probe_read(Dict const& map)
{
    return Value(map);
}

inline std::optional<Value> probe_read(Value const* any)
{
    if (!any)
        return std::nullopt;
    return *any;
}

template<typename X>
requires std::derived_from<X, View> std::optional<Value> probe_read(X const* view)
{
    if (!view)
        return std::nullopt;
    return Value(view->d());
}

template<typename X>
requires std::derived_from<X, View> std::optional<Value> probe_read(X const& view)
{
    return Value(view.d());
}

template<typename T>
std::optional<Value> probe_read(std::vector<T> const& list)
{
    Array::Storage items;
    for (auto const& item : list)
        items.push_back(Item<T>::write(item));
    return Value(Array(std::move(items)));
}

// ---- Writes from plain values: ProbeArg<T>(v).get() is what the setter takes.

template<typename T>
struct ProbeArg;

template<>
struct ProbeArg<std::string_view> {
    explicit ProbeArg(Value const& v)
        : text(v.string_or())
    {
    }
    std::string_view get() const { return text; }
    std::string_view text;
};

template<>
struct ProbeArg<std::int64_t> {
    explicit ProbeArg(Value const& v)
        : number(whole_of(v).value_or(0))
    {
    }
    std::int64_t get() const { return number; }
    std::int64_t number;
};

template<>
struct ProbeArg<double> {
    explicit ProbeArg(Value const& v)
        : number(v.number_or(0.0))
    {
    }
    double get() const { return number; }
    double number;
};

template<>
struct ProbeArg<bool> {
    explicit ProbeArg(Value const& v)
        : flag(v.bool_or(false))
    {
    }
    bool get() const { return flag; }
    bool flag;
};

template<>
struct ProbeArg<Value> {
    explicit ProbeArg(Value const& v)
        : value(v)
    {
    }
    Value get() const { return value; }
    Value value;
};

template<>
struct ProbeArg<Dict> {
    explicit ProbeArg(Value const& v)
        : map(Item<Dict>::read(v))
    {
    }
    Dict get() const { return map; }
    Dict map;
};

// A record: null stands for absent.
template<typename X>
requires std::derived_from<X, View>
struct ProbeArg<X> {
    explicit ProbeArg(Value const& v)
    {
        if (auto const* d = v.if_dict())
            view.emplace(*d);
    }
    X const* get() const { return view ? &*view : nullptr; }
    std::optional<X> view;
};

template<typename T>
struct ProbeArg<std::vector<T>> {
    explicit ProbeArg(Value const& v)
    {
        if (auto const* a = v.if_array()) {
            for (auto const& item : *a)
                list.push_back(Item<T>::read(item));
        }
    }
    std::vector<T> const& get() const { return list; }
    std::vector<T> list;
};

}
