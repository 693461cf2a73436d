// The module's tables (meta.h, meta.cpp) and the tests' probes (probes.cpp). The tables are constant data: the
// classes sit in one array, declared before the fields that point at them, so records may hold each other and
// themselves.

#include "tools/viewgen/code.h"
#include "tools/viewgen/emit.h"
#include "tools/viewgen/names.h"

#include <map>

namespace viewgen {

namespace {

std::string shape(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return "engine::view::Shape::None";
    case Kind::Text:
        return "engine::view::Shape::Text";
    case Kind::Int:
        return "engine::view::Shape::Int";
    case Kind::Real:
        return "engine::view::Shape::Real";
    case Kind::Bool:
        return "engine::view::Shape::Bool";
    case Kind::Any:
        return "engine::view::Shape::Any";
    case Kind::Record:
        return "engine::view::Shape::Record";
    case Kind::List:
        return "engine::view::Shape::List";
    case Kind::Map:
        return "engine::view::Shape::Map";
    }
    return "engine::view::Shape::None";
}

std::string form(Form f)
{
    switch (f) {
    case Form::Plain:
        return "engine::view::Form::Plain";
    case Form::Optional:
        return "engine::view::Form::Optional";
    case Form::Required:
        return "engine::view::Form::Required";
    case Form::Always:
        return "engine::view::Form::Always";
    case Form::Nullable:
        return "engine::view::Form::Nullable";
    }
    return "engine::view::Form::Plain";
}

std::string check(Check c)
{
    switch (c) {
    case Check::None:
        return "engine::view::Check::None";
    case Check::Lenient:
        return "engine::view::Check::Lenient";
    case Check::Strict:
        return "engine::view::Check::Strict";
    }
    return "engine::view::Check::None";
}

std::string span_of(std::string const& array, bool empty)
{
    return empty ? "{}" : array;
}

// Every class of the module in one order: the records, then each union's view classes.
struct Classes {
    std::vector<Record const*> all;
    std::map<std::string, std::size_t> record_index;

    explicit Classes(Module const& m)
    {
        for (auto const& r : m.records) {
            record_index[r.name] = all.size();
            all.push_back(&r);
        }
        for (auto const& u : m.unions) {
            for (auto const& v : u.words) {
                if (v.has_view())
                    all.push_back(&v.view);
            }
        }
    }

    std::size_t index_of(Record const* c) const
    {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == c)
                return i;
        }
        return 0;
    }
};

OutFile meta_header(Module const& m)
{
    Code code;
    code.line(banner(m));
    code.line("#pragma once");
    code.line();
    code.line("#include \"engine/view/meta.h\"");
    code.line();
    code.line("namespace " + m.cpp_namespace + " {");
    code.line();
    code.line("// The tables of every class of the module: fields, unions, builders and keyword classes.");
    code.line("engine::view::Module const& module_meta();");
    code.line();
    code.line("}");
    return { module_dir(m) + "/meta.h", code.text() };
}

OutFile meta_source(Module const& m)
{
    Classes const classes(m);
    std::map<std::string, std::size_t> keyword_index;
    for (std::size_t i = 0; i < m.keywords.size(); ++i)
        keyword_index[m.keywords[i].name] = i;

    Code code;
    code.line(banner(m));
    code.line("#include \"" + module_dir(m) + "/meta.h\"");
    code.line();
    code.line("namespace " + m.cpp_namespace + "::meta_tables {");
    code.line();
    code.line("extern engine::view::ClassMeta const CLASSES["
        + std::to_string(std::max<std::size_t>(classes.all.size(), 1)) + "];");

    // Keyword classes.
    for (std::size_t i = 0; i < m.keywords.size(); ++i) {
        code.line();
        code.line("constexpr std::string_view WORDS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& w : m.keywords[i].words)
            code.line(quoted(w) + ",");
        code.dedent();
        code.line("};");
    }
    if (!m.keywords.empty()) {
        code.line();
        code.line("engine::view::Words const KEYWORDS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.keywords.size(); ++i) {
            auto const& k = m.keywords[i];
            code.line("{ " + quoted(k.name) + ", WORDS_" + std::to_string(i) + ", " + quoted(k.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }

    // Fields of each class.
    for (std::size_t i = 0; i < classes.all.size(); ++i) {
        auto const& c = *classes.all[i];
        if (c.fields.empty())
            continue;
        code.line();
        code.line("constexpr engine::view::Field FIELDS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& f : c.fields) {
            auto const record = f.type.record.empty()
                ? std::string("nullptr")
                : "&CLASSES[" + std::to_string(classes.record_index.at(f.type.record)) + "]";
            auto const words = f.words.empty() ? std::string("nullptr")
                                               : "&KEYWORDS[" + std::to_string(keyword_index.at(f.words)) + "]";
            code.line("{ " + quoted(f.key) + ", " + quoted(f.property) + ", " + quoted(f.type.spelling) + ", "
                + shape(f.type.kind) + ", " + shape(f.type.item) + ", " + record + ", " + words + ", "
                + quoted(f.union_name) + ", " + form(f.form) + ", " + quoted(f.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }
    code.line();
    code.line("engine::view::ClassMeta const CLASSES[" + std::to_string(std::max<std::size_t>(classes.all.size(), 1))
        + "] = {");
    code.indent();
    for (std::size_t i = 0; i < classes.all.size(); ++i) {
        auto const& c = *classes.all[i];
        code.line("{ " + quoted(c.name) + ", " + quoted(c.scope) + ", "
            + span_of("FIELDS_" + std::to_string(i), c.fields.empty()) + ", " + (c.element ? "true" : "false") + ", "
            + quoted(c.doc) + " },");
    }
    if (classes.all.empty())
        code.line("{},");
    code.dedent();
    code.line("};");

    // Unions.
    for (std::size_t i = 0; i < m.unions.size(); ++i) {
        auto const& u = m.unions[i];
        if (u.words.empty())
            continue;
        code.line();
        code.line("engine::view::Variant const VARIANTS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& v : u.words) {
            auto const view
                = v.has_view() ? "&CLASSES[" + std::to_string(classes.index_of(&v.view)) + "]" : std::string("nullptr");
            code.line("{ " + quoted(v.word) + ", " + view + ", " + quoted(v.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }
    if (!m.unions.empty()) {
        code.line();
        code.line("engine::view::Union const UNIONS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.unions.size(); ++i) {
            auto const& u = m.unions[i];
            code.line("{ " + quoted(u.name) + ", " + quoted(u.tag) + ", " + (u.word_of ? "true" : "false") + ", "
                + check(u.check) + ", " + span_of("VARIANTS_" + std::to_string(i), u.words.empty()) + ", "
                + quoted(u.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }

    // Builders.
    for (std::size_t i = 0; i < m.builders.size(); ++i) {
        auto const& b = m.builders[i];
        for (std::size_t j = 0; j < b.words.size(); ++j) {
            auto const& w = b.words[j];
            if (w.params.empty())
                continue;
            code.line();
            code.line("engine::view::Param const PARAMS_" + std::to_string(i) + "_" + std::to_string(j) + "[] = {");
            code.indent();
            for (auto const& p : w.params)
                code.line("{ " + quoted(p.key) + ", " + shape(p.kind) + ", " + quoted(p.doc) + " },");
            code.dedent();
            code.line("};");
        }
        if (b.words.empty())
            continue;
        code.line();
        code.line("engine::view::BuilderWord const BUILDER_WORDS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (std::size_t j = 0; j < b.words.size(); ++j) {
            auto const& w = b.words[j];
            code.line("{ " + quoted(w.word) + ", "
                + span_of("PARAMS_" + std::to_string(i) + "_" + std::to_string(j), w.params.empty()) + ", "
                + quoted(w.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }
    if (!m.builders.empty()) {
        code.line();
        code.line("engine::view::Builder const BUILDERS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.builders.size(); ++i) {
            auto const& b = m.builders[i];
            code.line("{ " + quoted(b.name) + ", " + quoted(b.tag) + ", "
                + span_of("BUILDER_WORDS_" + std::to_string(i), b.words.empty()) + ", " + quoted(b.doc) + " },");
        }
        code.dedent();
        code.line("};");
    }
    if (!m.spoken.empty()) {
        code.line();
        code.line("constexpr std::string_view SPOKEN[] = {");
        code.indent();
        for (auto const& w : m.spoken)
            code.line(quoted(w) + ",");
        code.dedent();
        code.line("};");
    }
    code.line();
    code.line("engine::view::Module const MODULE {");
    code.indent();
    code.line(quoted(m.name) + ",");
    code.line(quoted(m.cpp_namespace) + ",");
    code.line(m.records.empty() ? "{}," : "std::span(CLASSES, " + std::to_string(m.records.size()) + "),");
    code.line(std::string(m.unions.empty() ? "{}" : "UNIONS") + ",");
    code.line(std::string(m.builders.empty() ? "{}" : "BUILDERS") + ",");
    code.line(std::string(m.keywords.empty() ? "{}" : "KEYWORDS") + ",");
    code.line(std::string(m.spoken.empty() ? "{}" : "SPOKEN") + ",");
    code.line(quoted(m.doc) + ",");
    code.dedent();
    code.line("};");
    code.line();
    code.line("}");
    code.line();
    code.line("namespace " + m.cpp_namespace + " {");
    code.line();
    code.line("engine::view::Module const& module_meta() { return meta_tables::MODULE; }");
    code.line();
    code.line("}");
    return { module_dir(m) + "/meta.cpp", code.text() };
}

// ---- Probes

std::string probe_arg(Module const& m, Type const& t)
{
    switch (t.kind) {
    case Kind::Text:
        return "std::string_view";
    case Kind::Int:
        return "std::int64_t";
    case Kind::Real:
        return "double";
    case Kind::Bool:
        return "bool";
    case Kind::Any:
        return "engine::Value";
    case Kind::Map:
        return "engine::Dict";
    case Kind::Record:
        return qualified_record(m, t.record);
    case Kind::List: {
        Type item;
        item.kind = t.item;
        item.record = t.record;
        std::string inner;
        switch (t.item) {
        case Kind::Text:
            inner = "std::string";
            break;
        case Kind::List:
            inner = "engine::Array";
            break;
        case Kind::Map:
            inner = "engine::Dict";
            break;
        default:
            inner = probe_arg(m, item);
            break;
        }
        return "std::vector<" + inner + ">";
    }
    case Kind::None:
        break;
    }
    return "engine::Value";
}

void emit_field_probe(Code& code, Module const& m, std::string const& cls, Field const& f)
{
    bool const cached = f.type.kind == Kind::List || f.type.kind == Kind::Record;
    code.line("{");
    code.indent();
    code.line("[](engine::Dict const& m) { return engine::view::probe_read(" + cls + "(m)." + f.property + "()); },");
    code.line("[](engine::Dict const& m, engine::Value const& v) {");
    code.line("    " + cls + " view(m);");
    code.line("    engine::view::ProbeArg<" + probe_arg(m, f.type) + "> const arg(v);");
    code.line("    view." + f.setter + "(arg.get());");
    code.line("},");
    if (f.has.empty())
        code.line("nullptr,");
    else
        code.line("[](engine::Dict const& m) { return " + cls + "(m)." + f.has + "(); },");
    if (f.at.empty()) {
        code.line("nullptr,");
    } else {
        code.line("[](engine::Dict const& m, std::string_view k) -> std::optional<engine::Dict> {");
        code.line("    auto const view = " + cls + "(m)." + f.at + "(k);");
        code.line("    return view ? std::optional<engine::Dict>(view->d()) : std::nullopt;");
        code.line("},");
    }
    if (cached) {
        // Lists and always-built records read as references, the other records as pointers.
        bool const pointer = f.type.kind == Kind::Record && f.form != Form::Always;
        auto const take = pointer ? std::string() : std::string("&");
        code.line("[](engine::Dict const& m) {");
        code.line("    " + cls + " const view(m);");
        code.line("    auto const* first = " + take + "view." + f.property + "();");
        code.line("    return first == " + take + "view." + f.property + "();");
        code.line("},");
    } else {
        code.line("nullptr,");
    }
    code.dedent();
    code.line("},");
}

void emit_class_probe(Code& code, std::string const& cls, Record const& c, std::string const& fields)
{
    code.line("{");
    code.indent();
    code.line(fields + ",");
    if (c.scope.empty())
        code.line("[] { return " + cls + "().d(); },");
    else
        code.line("[] { return " + cls + "::make().d(); },");
    code.line("[](engine::Dict const& m) { return " + cls + "(m).copy().d(); },");
    code.line("[](engine::Dict const& m) { return " + cls + "(m).is_empty(); },");
    code.line("[](engine::Dict const& m) { return " + cls + "(m).d(); },");
    if (c.element)
        code.line("[](engine::Array const& maps) { return " + cls + "::dicts(" + cls + "::list(maps)); },");
    else
        code.line("nullptr,");
    code.dedent();
    code.line("},");
}

OutFile probes_source(Module const& m)
{
    Classes const classes(m);
    Code code;
    code.line(banner(m));
    code.line("// Only the tests link this file.");
    code.line("#include \"" + module_dir(m) + ".h\"");
    code.line();
    code.line("#include \"engine/view/probe.h\"");
    code.line();
    code.line("namespace {");
    for (std::size_t i = 0; i < classes.all.size(); ++i) {
        auto const& c = *classes.all[i];
        if (c.fields.empty())
            continue;
        auto const cls = qualified(m, c);
        code.line();
        code.line("engine::view::FieldProbe const FIELDS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& f : c.fields)
            emit_field_probe(code, m, cls, f);
        code.dedent();
        code.line("};");
    }
    if (!classes.all.empty()) {
        code.line();
        code.line("engine::view::ClassProbe const CLASSES[] = {");
        code.indent();
        for (std::size_t i = 0; i < classes.all.size(); ++i) {
            auto const& c = *classes.all[i];
            emit_class_probe(code, qualified(m, c), c, span_of("FIELDS_" + std::to_string(i), c.fields.empty()));
        }
        code.dedent();
        code.line("};");
    }
    for (std::size_t i = 0; i < m.unions.size(); ++i) {
        auto const& u = m.unions[i];
        if (u.words.empty())
            continue;
        auto const cls = qualified_record(m, u.name);
        code.line();
        code.line("std::string_view const UNION_CONSTANTS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& v : u.words)
            code.line(cls + "::" + v.constant + ",");
        code.dedent();
        code.line("};");
        code.line();
        code.line("engine::view::ClassProbe const* const UNION_VIEWS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& v : u.words)
            code.line(v.has_view() ? "&CLASSES[" + std::to_string(classes.index_of(&v.view)) + "]," : "nullptr,");
        code.dedent();
        code.line("};");
    }
    if (!m.unions.empty()) {
        code.line();
        code.line("engine::view::UnionProbe const UNIONS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.unions.size(); ++i) {
            auto const& u = m.unions[i];
            auto const cls = qualified_record(m, u.name);
            auto const n = std::to_string(i);
            code.line("{");
            code.indent();
            code.line(u.word_of ? "[](engine::Dict const& m) { return " + cls + "::word_of(m); }," : "nullptr,");
            code.line(span_of("UNION_CONSTANTS_" + n, u.words.empty()) + ",");
            code.line(span_of("UNION_VIEWS_" + n, u.words.empty()) + ",");
            code.dedent();
            code.line("},");
        }
        code.dedent();
        code.line("};");
    }
    for (std::size_t i = 0; i < m.builders.size(); ++i) {
        auto const& b = m.builders[i];
        if (b.words.empty())
            continue;
        auto const cls = qualified_record(m, b.name);
        auto const n = std::to_string(i);
        code.line();
        code.line("std::string_view const BUILDER_CONSTANTS_" + n + "[] = {");
        code.indent();
        for (auto const& w : b.words)
            code.line(cls + "::" + w.constant + ",");
        code.dedent();
        code.line("};");
        code.line();
        code.line("engine::view::BuilderProbe::Build const BUILDS_" + n + "[] = {");
        code.indent();
        for (auto const& w : b.words) {
            std::string args;
            for (std::size_t j = 0; j < w.params.size(); ++j) {
                auto const type = w.params[j].kind == Kind::Int ? "std::int64_t" : "std::string_view";
                args += (j ? ", " : "") + std::string("engine::view::ProbeArg<") + type + ">(a[" + std::to_string(j)
                    + "]).get()";
            }
            code.line(std::string("[](std::span<engine::Value const> ") + (w.params.empty() ? "" : "a") + ") { return "
                + cls + "::" + w.function + "(" + args + "); },");
        }
        code.dedent();
        code.line("};");
    }
    if (!m.builders.empty()) {
        code.line();
        code.line("engine::view::BuilderProbe const BUILDERS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.builders.size(); ++i) {
            auto const n = std::to_string(i);
            bool const empty = m.builders[i].words.empty();
            code.line("{ " + span_of("BUILDER_CONSTANTS_" + n, empty) + ", " + span_of("BUILDS_" + n, empty) + " },");
        }
        code.dedent();
        code.line("};");
    }
    for (std::size_t i = 0; i < m.keywords.size(); ++i) {
        auto const& k = m.keywords[i];
        code.line();
        code.line("std::string_view const KEYWORD_CONSTANTS_" + std::to_string(i) + "[] = {");
        code.indent();
        for (auto const& w : k.words)
            code.line(qualified_record(m, k.name) + "::" + constant_name(w) + ",");
        code.dedent();
        code.line("};");
    }
    if (!m.keywords.empty()) {
        code.line();
        code.line("engine::view::KeywordProbe const KEYWORDS[] = {");
        code.indent();
        for (std::size_t i = 0; i < m.keywords.size(); ++i)
            code.line("{ KEYWORD_CONSTANTS_" + std::to_string(i) + " },");
        code.dedent();
        code.line("};");
    }
    code.line();
    code.line("engine::view::ModuleProbe const MODULE {");
    code.indent();
    code.line("&" + qualified_record(m, "module_meta") + "(),");
    code.line(m.records.empty() ? "{}," : "std::span(CLASSES, " + std::to_string(m.records.size()) + "),");
    code.line(std::string(m.unions.empty() ? "{}" : "UNIONS") + ",");
    code.line(std::string(m.builders.empty() ? "{}" : "BUILDERS") + ",");
    code.line(std::string(m.keywords.empty() ? "{}" : "KEYWORDS") + ",");
    code.dedent();
    code.line("};");
    code.line();
    code.line("engine::view::RegisterProbe const REGISTERED { MODULE };");
    code.line();
    code.line("}");
    return { module_dir(m) + "/probes.cpp", code.text() };
}

}

std::vector<OutFile> emit_tables(Module const& module)
{
    return { meta_header(module), meta_source(module), probes_source(module) };
}

}
