#pragma once

// The tables that the view generator writes beside each module's views: every class with its fields (key,
// property, shape, form, the words a text takes, the record a field holds), the unions with their tag and words,
// the input builders and the keyword classes. Tests walk them; the page protocol's validator checks messages
// against them. All of it is constant data, made at compile time, safe to read from any thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace engine::view {

enum class Shape : std::uint8_t {
    // The item of a field that is no list or map, and of a plain map, whose values are untyped.
    None,
    Text,
    Int,
    Real,
    Bool,
    // Any value, stored as it is.
    Any,
    Record,
    List,
    Map,
};

enum class Form : std::uint8_t {
    Plain,
    // has_<key>(); a nested record is absent when missing or empty, and writing absent removes the key.
    Optional,
    // A nested record: absent when missing or empty; writing absent stores an empty map.
    Required,
    // The key is always there (messages); a nested record is always built.
    Always,
    // The key may hold null: has_<key>() is true for any other value; writing an absent record stores null.
    Nullable,
    // As Optional in the views; the page protocol's check also passes the key holding "" or an empty map.
    Empty,
};

// "", "optional", "required", "always", "nullable", "empty".
std::string_view form_name(Form form);
// "none", "text", "int", "real", "bool", "any", "record", "list", "map".
std::string_view shape_name(Shape shape);

// A keyword class or enumeration: its words in order.
struct Words {
    std::string_view name;
    std::span<std::string_view const> words;
    std::string_view doc;
};

struct ClassMeta;

struct Field {
    // The stored key.
    std::string_view key;
    // The generated getter's name: the key, or the key with a trailing underscore.
    std::string_view property;
    // As the schema spells it: "int", "list<Unit>", "map<any>".
    std::string_view type;
    Shape shape;
    // Of a list or map: the items' shape (Record, Text, ..., List for a list of lists, Map for a list of plain
    // maps); None for a plain map and for every other shape.
    Shape item;
    // The record of a Record field, or of the items of a list or map of records.
    ClassMeta const* record;
    // The words a text, or the items of a list of texts, take; nullptr when the schema names none.
    Words const* words;
    // The union whose values a plain map or a list of plain maps holds; empty when none.
    std::string_view union_name;
    Form form;
    std::string_view doc;
};

struct ClassMeta {
    // As the schema spells it: "Unit", "CommandAccepted", "Packs_".
    std::string_view name;
    // The union of a variant class; empty for a record.
    std::string_view scope;
    std::span<Field const> fields;
    // Has static list and dicts.
    bool element;
    std::string_view doc;
};

struct Variant {
    std::string_view word;
    // nullptr for a word without a view (and so without fields).
    ClassMeta const* view;
    std::string_view doc;
};

// How a union's messages are checked: not at all (the views check nothing), leniently (undeclared keys pass)
// or strictly (an undeclared key fails).
enum class Check : std::uint8_t { None, Lenient, Strict };

struct Union {
    std::string_view name;
    std::string_view tag;
    bool word_of;
    Check check;
    std::span<Variant const> words;
    std::string_view doc;
};

struct Param {
    std::string_view key;
    // Text or Int.
    Shape shape;
    std::string_view doc;
};

struct BuilderWord {
    std::string_view word;
    std::span<Param const> params;
    std::string_view doc;
};

struct Builder {
    std::string_view name;
    std::string_view tag;
    std::span<BuilderWord const> words;
    std::string_view doc;
};

struct Module {
    // "contract", "page_protocol", "presentation".
    std::string_view name;
    // "tavik::contract".
    std::string_view cpp_namespace;
    std::span<ClassMeta const> records;
    std::span<Union const> unions;
    std::span<Builder const> builders;
    std::span<Words const> keywords;
    // The page protocol's SPOKEN, in its order; empty elsewhere.
    std::span<std::string_view const> spoken;
    std::string_view doc;
};

// Lookups by name; nullptr when there is none.
ClassMeta const* find_record(Module const& module, std::string_view name);
Union const* find_union(Module const& module, std::string_view name);
Words const* find_words(Module const& module, std::string_view name);
Variant const* find_variant(Union const& u, std::string_view word);
Field const* find_field(ClassMeta const& c, std::string_view key);

}
