#pragma once

// A schema as the parser reads it and the emitters write it out. schema/README.md tells the language.

#include "engine/view/meta.h"

#include <string>
#include <vector>

namespace viewgen {

// The shapes, forms and checks are the tables' own, so what is read is what the tables say.
using Kind = engine::view::Shape;
using Form = engine::view::Form;
using Check = engine::view::Check;

struct Type {
    Kind kind { Kind::None };
    // Of a list or map: the items' kind; None for a plain map and for every other kind.
    Kind item { Kind::None };
    // The record of a Record type, or of the items of a list or map of records.
    std::string record;
    // As the schema spells it.
    std::string spelling;
};

struct Field {
    int line { 0 };
    std::string key;
    Type type;
    Form form { Form::Plain };
    std::string words;
    std::string union_name;
    // Given with `as`; else empty until resolved, then the getter's name.
    std::string property;
    bool property_given { false };
    std::string doc;

    // Resolved: the setter, has_ and _at names (has and at empty when the field has none).
    std::string setter;
    std::string has;
    std::string at;
};

// A record, or the view class of a union's word.
struct Record {
    int line { 0 };
    std::string name;
    // The union of a variant class; empty for a record.
    std::string scope;
    bool element { false };
    std::vector<Field> fields;
    std::string doc;
};

struct Variant {
    int line { 0 };
    std::string word;
    std::string constant;
    // The view class; its name is empty for a word without one.
    Record view;
    std::string doc;

    bool has_view() const { return !view.name.empty(); }
};

struct Union {
    int line { 0 };
    std::string name;
    std::string tag;
    bool word_of { false };
    Check check { Check::None };
    std::vector<Variant> words;
    std::string doc;
};

struct Param {
    int line { 0 };
    std::string key;
    Kind kind { Kind::Text };
    // The C++ parameter's name.
    std::string name;
    std::string doc;
};

struct BuilderWord {
    int line { 0 };
    std::string word;
    std::string constant;
    // The builder function's name.
    std::string function;
    std::vector<Param> params;
    std::string doc;
};

struct Builders {
    int line { 0 };
    std::string name;
    std::string tag;
    std::vector<BuilderWord> words;
    std::string doc;
};

struct Keywords {
    int line { 0 };
    std::string name;
    std::vector<std::string> words;
    // The line of each word.
    std::vector<int> lines;
    std::string doc;
};

struct Module {
    // Where it was read from, for messages and banners.
    std::string source;
    std::string name;
    std::string cpp_namespace;
    std::string doc;
    std::vector<Record> records;
    std::vector<Union> unions;
    std::vector<Builders> builders;
    std::vector<Keywords> keywords;
    bool has_spoken { false };
    std::vector<std::string> spoken;
    std::vector<int> spoken_lines;
    std::string spoken_doc;
};

}
