// The module's tables (meta.h, meta.cpp) and the tests' probes (probes.cpp). The tables are constant data: the
// classes sit in one array, declared before the fields that point at them, so records may hold each other and
// themselves.

#include "tools/viewgen/code.h"
#include "tools/viewgen/emit.h"
#include "tools/viewgen/names.h"

#include <algorithm>
#include <map>

namespace viewgen {

namespace {

// The enumerators' names, in the order of their values (engine/view/meta.h).
constexpr std::string_view SHAPES[] = { "None", "Text", "Int", "Real", "Bool", "Any", "Record", "List", "Map" };
constexpr std::string_view FORMS[] = { "Plain", "Optional", "Required", "Always", "Nullable", "Empty" };
constexpr std::string_view CHECKS[] = { "None", "Lenient", "Strict" };

// Looks the name up by the enumerator's value, so index 2 of SHAPES gives
// `engine::view::Shape::Int`. The value must be below N, and a new enumerator has to enter the
// array at its own position, or all names after it shift.
template<typename E, std::size_t N>
std::string enumerator(std::string_view type, std::string_view const (&names)[N], E value)
{
    return "engine::view::" + std::string(type) + "::" + std::string(names[static_cast<std::size_t>(value)]);
}

std::string shape(Kind kind)
{
    return enumerator("Shape", SHAPES, kind);
}
std::string form(Form f)
{
    return enumerator("Form", FORMS, f);
}
std::string check(Check c)
{
    return enumerator("Check", CHECKS, c);
}

std::string n(std::size_t i)
{
    return std::to_string(i);
}

// A span over the array, or an empty one: C++ has no arrays of no elements.
std::string span_of(std::string const& array, bool empty)
{
    return empty ? "{}" : array;
}

std::string flag(bool b)
{
    return b ? "true" : "false";
}

// Every class of the module in one order: the records, then each union's view classes.
struct Classes {
    // Pointers into the module's own vectors: the module must outlive this object and keep its
    // vectors unchanged while it is in use.
    std::vector<Record const*> all;
    // Position in `all` by record name. View classes are not in here; they are found by address
    // through index_of.
    std::map<std::string, std::size_t> records;

    explicit Classes(Module const& m)
    {
        for (auto const& r : m.records) {
            // The size before the push is the record's position. As records go in first, it equals
            // the position in Module::records, which module_spans and class_stems count on.
            records[r.name] = all.size();
            all.push_back(&r);
        }
        for (auto const& u : m.unions) {
            for (auto const& v : u.words) {
                // A word without a view takes no place in `all`. class_stems skips the same words,
                // which keeps the two lists parallel.
                if (v.has_view())
                    all.push_back(&v.view);
            }
        }
    }

    // Compares addresses, so the pointer must be to the module's own object and not to a copy. A
    // pointer that is not found gives all.size(), one past the last class.
    std::size_t index_of(Record const* c) const
    {
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), c) - all.begin());
    }

    // at() throws for a name that is no record of the module, so a wrong reference stops the
    // generator before it writes an index.
    std::string of_record(std::string const& name) const { return "&CLASSES[" + n(records.at(name)) + "]"; }
    std::string of(Record const* c) const { return "&CLASSES[" + n(index_of(c)) + "]"; }
    // The array's length; at least one, so that a module without classes still declares it.
    std::string size() const { return n(std::max<std::size_t>(all.size(), 1)); }
};

// The module's own spans: the records are the first entries of the class array.
std::vector<std::string> module_spans(Module const& m)
{
    // Both meta.cpp and probes.cpp use these entries, so each has to define arrays under exactly
    // these names. With 3 records and 2 view classes CLASSES has 5 entries, and the first span
    // takes only the leading 3.
    return {
        m.records.empty() ? "{}" : "std::span(CLASSES, " + n(m.records.size()) + ")",
        m.unions.empty() ? "{}" : "UNIONS",
        m.builders.empty() ? "{}" : "BUILDERS",
        m.keywords.empty() ? "{}" : "KEYWORDS",
    };
}

OutFile meta_header(Module const& m)
{
    Code code;
    open_plain_header(code, m);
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

// One positional initializer: the order of the parts must match the members of
// engine::view::Field. The record and the word list are written as addresses into CLASSES and
// KEYWORDS, so both arrays must be declared above the place where the entry lands.
std::string field_entry(Field const& f, Classes const& classes, std::map<std::string, std::size_t> const& keywords)
{
    auto const record = f.type.record.empty() ? std::string("nullptr") : classes.of_record(f.type.record);
    auto const words = f.words.empty() ? std::string("nullptr") : "&KEYWORDS[" + n(keywords.at(f.words)) + "]";
    return "{ " + quoted(f.key) + ", " + quoted(f.property) + ", " + quoted(f.type.spelling) + ", " + shape(f.type.kind)
        + ", " + shape(f.type.item) + ", " + record + ", " + words + ", " + quoted(f.union_name) + ", " + form(f.form)
        + ", " + quoted(f.doc) + " }";
}

// Writes the arrays from the inside out, each one above those that name it: words before KEYWORDS,
// fields before CLASSES, variants before UNIONS, parameters before builder words and BUILDERS, and
// MODULE last.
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
    // This declaration lets the field arrays take addresses in CLASSES ahead of its definition,
    // which itself needs the field arrays. It repeats the length of the definition, since both
    // come from classes.size().
    code.line("extern engine::view::ClassMeta const CLASSES[" + classes.size() + "];");

    std::vector<std::string> keywords;
    for (std::size_t i = 0; i < m.keywords.size(); ++i) {
        auto const& k = m.keywords[i];
        code.array("constexpr std::string_view WORDS_" + n(i) + "[] =", quoted_all(k.words));
        keywords.push_back("{ " + quoted(k.name) + ", WORDS_" + n(i) + ", " + quoted(k.doc) + " }");
    }
    if (!keywords.empty())
        code.array("engine::view::Words const KEYWORDS[] =", keywords);

    std::vector<std::string> class_entries;
    // The index is the class's position in Classes::all, so FIELDS_4 belongs to CLASSES[4]. A
    // class without fields gets no array and leaves a gap in the numbering.
    for (std::size_t i = 0; i < classes.all.size(); ++i) {
        auto const& c = *classes.all[i];
        std::vector<std::string> fields;
        for (auto const& f : c.fields)
            fields.push_back(field_entry(f, classes, keyword_index));
        if (!fields.empty())
            code.array("constexpr engine::view::Field FIELDS_" + n(i) + "[] =", fields);
        class_entries.push_back("{ " + quoted(c.name) + ", " + quoted(c.scope) + ", "
            + span_of("FIELDS_" + n(i), fields.empty()) + ", " + flag(c.element) + ", " + quoted(c.doc) + " }");
    }
    // A module without classes still gets one empty entry, to fill the length of 1 that size()
    // reports. The module's record span stays empty, so the filler is not listed as a record.
    if (class_entries.empty())
        class_entries.push_back("{}");
    code.array("engine::view::ClassMeta const CLASSES[" + classes.size() + "] =", class_entries);

    std::vector<std::string> unions;
    for (std::size_t i = 0; i < m.unions.size(); ++i) {
        // The union and its words are taken by reference because classes.of finds a view by its
        // address, which a copy would not share.
        auto const& u = m.unions[i];
        std::vector<std::string> variants;
        for (auto const& v : u.words)
            variants.push_back("{ " + quoted(v.word) + ", " + (v.has_view() ? classes.of(&v.view) : "nullptr") + ", "
                + quoted(v.doc) + " }");
        if (!variants.empty())
            code.array("engine::view::Variant const VARIANTS_" + n(i) + "[] =", variants);
        unions.push_back("{ " + quoted(u.name) + ", " + quoted(u.tag) + ", " + flag(u.word_of) + ", " + check(u.check)
            + ", " + span_of("VARIANTS_" + n(i), variants.empty()) + ", " + quoted(u.doc) + " }");
    }
    if (!unions.empty())
        code.array("engine::view::Union const UNIONS[] =", unions);

    std::vector<std::string> builders;
    for (std::size_t i = 0; i < m.builders.size(); ++i) {
        auto const& b = m.builders[i];
        std::vector<std::string> words;
        for (std::size_t j = 0; j < b.words.size(); ++j) {
            auto const& w = b.words[j];
            // Builder first, then word: PARAMS_1_0 holds the parameters of the first word of the
            // second builder.
            auto const params = "PARAMS_" + n(i) + "_" + n(j);
            std::vector<std::string> entries;
            for (auto const& p : w.params)
                entries.push_back("{ " + quoted(p.key) + ", " + shape(p.kind) + ", " + quoted(p.doc) + " }");
            if (!entries.empty())
                code.array("engine::view::Param const " + params + "[] =", entries);
            words.push_back(
                "{ " + quoted(w.word) + ", " + span_of(params, entries.empty()) + ", " + quoted(w.doc) + " }");
        }
        if (!words.empty())
            code.array("engine::view::BuilderWord const BUILDER_WORDS_" + n(i) + "[] =", words);
        builders.push_back("{ " + quoted(b.name) + ", " + quoted(b.tag) + ", "
            + span_of("BUILDER_WORDS_" + n(i), words.empty()) + ", " + quoted(b.doc) + " }");
    }
    if (!builders.empty())
        code.array("engine::view::Builder const BUILDERS[] =", builders);
    if (!m.spoken.empty())
        code.array("constexpr std::string_view SPOKEN[] =", quoted_all(m.spoken));

    auto entries = module_spans(m);
    // MODULE takes eight positional entries: name and namespace, the four spans, the spoken words
    // and the doc. An absent list is written as `{}` so that the later entries keep their places.
    entries.insert(entries.begin(), { quoted(m.name), quoted(m.cpp_namespace) });
    entries.push_back(m.spoken.empty() ? "{}" : "SPOKEN");
    entries.push_back(quoted(m.doc));
    code.array("engine::view::Module const MODULE", entries);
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

// What the field's setter takes, as ProbeArg's type.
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
    case Kind::Map:
        return "engine::Dict";
    case Kind::Record:
        return qualified_record(m, t.record);
    case Kind::List:
        return "std::vector<" + item_type(m, t) + ">";
    // `Any`, and a kind that has no case above, is handed to the setter as a plain Value.
    default:
        return "engine::Value";
    }
}

// Writes one initializer of five functions in a fixed order: read, set, has, look up by key, and
// read twice. Where the class has no such method the slot holds `nullptr`, which keeps the others
// in place.
std::string field_probe(Module const& m, std::string const& cls, Field const& f)
{
    Code code;
    code.line("{");
    code.indent();
    code.line("[](engine::Dict const& m) { return engine::view::probe_read(" + cls + "(m)." + f.property + "()); },");
    code.line("[](engine::Dict const& m, engine::Value const& v) {");
    code.line("    " + cls + " view(m);");
    code.line("    engine::view::ProbeArg<" + probe_arg(m, f.type) + "> const arg(v);");
    code.line("    view." + f.setter + "(arg.get());");
    code.line("},");
    code.line(f.has.empty() ? "nullptr," : "[](engine::Dict const& m) { return " + cls + "(m)." + f.has + "(); },");
    if (f.at.empty()) {
        code.line("nullptr,");
    } else {
        code.line("[](engine::Dict const& m, std::string_view k) -> std::optional<engine::Dict> {");
        code.line("    auto const view = " + cls + "(m)." + f.at + "(k);");
        // The lookup's result is turned into the dictionary behind it, so the probe has one return
        // type whatever class the lookup gives; no view becomes nullopt.
        code.line("    return view ? std::optional<engine::Dict>(view->d()) : std::nullopt;");
        code.line("},");
    }
    if (f.type.kind == Kind::List || f.type.kind == Kind::Record) {
        // Lists and always-built records read as references, the other records as pointers.
        bool const pointer = f.type.kind == Kind::Record && f.form != Form::Always;
        auto const take = pointer ? "" : "&";
        code.line("[](engine::Dict const& m) {");
        code.line("    " + cls + " const view(m);");
        // Both reads go through the same view object, and the probe is true when they give the
        // same address, so it tells whether a second read hands out the object of the first. Two
        // null pointers compare equal too.
        code.line("    auto const* first = " + std::string(take) + "view." + f.property + "();");
        code.line("    return first == " + std::string(take) + "view." + f.property + "();");
        code.line("},");
    } else {
        code.line("nullptr,");
    }
    code.dedent();
    code.line("}");
    // The entry goes into an array that adds its own comma and newline.
    auto text = code.text();
    text.pop_back();
    return text;
}

std::string class_probe(std::string const& cls, Record const& c, std::string const& fields)
{
    // A class with a scope is created through its static make(), one without by its default
    // constructor.
    std::string const made = c.scope.empty() ? cls + "()" : cls + "::make()";
    // Only element classes have list() and dicts(), so only for them does the probe send an array
    // through both and back.
    std::string const lists = c.element
        ? "[](engine::Array const& maps) { return " + cls + "::dicts(" + cls + "::list(maps)); }"
        : "nullptr";
    // Six positional entries: the fields, then make, copy, is_empty, d and the list round trip.
    return "{ " + fields + ", [] { return " + made + ".d(); }, [](engine::Dict const& m) { return " + cls
        + "(m).copy().d(); }, [](engine::Dict const& m) { return " + cls
        + "(m).is_empty(); }, [](engine::Dict const& m) { return " + cls + "(m).d(); }, " + lists + " }";
}

std::vector<std::string> constants_of(std::string const& cls, std::vector<std::string> const& constants)
{
    std::vector<std::string> out;
    for (auto const& c : constants)
        out.push_back(cls + "::" + c);
    return out;
}

// The class file (class_files order) that each class of Classes::all is written to: a record's own, or its
// union's for a variant class.
std::vector<std::size_t> class_stems(Module const& m)
{
    // Two records followed by a union with two views and one plain word give 0, 1, 2, 2: the views
    // share their union's file, and the plain word adds nothing.
    std::vector<std::size_t> stems;
    for (std::size_t i = 0; i < m.records.size(); ++i)
        stems.push_back(i);
    for (std::size_t i = 0; i < m.unions.size(); ++i) {
        for (auto const& v : m.unions[i].words) {
            if (v.has_view())
                stems.push_back(m.records.size() + i);
        }
    }
    return stems;
}

// "extern engine::view::FieldProbe const FIELDS_3[7];": the chunk that defines the array declares it first too,
// so both sides agree on its linkage and length.
std::string probe_declaration(std::size_t i, std::size_t size)
{
    return "extern engine::view::FieldProbe const FIELDS_" + n(i) + "[" + n(size) + "];";
}

// The field probes of every class, in probes_<k>.cpp, and the tables over them in probes.cpp. One source would
// hold thousands of small functions and take one core for minutes; the chunks compile side by side.
std::vector<OutFile> probes_sources(Module const& m, std::size_t chunks)
{
    Classes const classes(m);
    auto const stems = class_stems(m);
    // A count of 0 is treated as 1, so there is a chunk to put the field probes in.
    chunks = std::max<std::size_t>(chunks, 1);

    // The chunks share the class files out in schema order, about alike in fields: a file weighs one more than
    // the fields of its classes.
    std::vector<std::size_t> weights(class_files(m).size(), 1);
    // The starting weight of 1 also keeps the total above zero whenever there is a file to place,
    // so the division below has a valid divisor.
    for (std::size_t i = 0; i < classes.all.size(); ++i)
        weights[stems[i]] += classes.all[i]->fields.size();
    std::size_t total = 0;
    std::vector<std::size_t> chunk_of;
    for (auto const w : weights) {
        // Records where each file starts in the running total, before its own weight is added. The
        // start is therefore below the final total, and the chunk number computed from it is below
        // `chunks`.
        chunk_of.push_back(total);
        total += w;
    }
    for (auto& at : chunk_of)
        at = at * chunks / total;

    // Leaves the probe_tables namespace open: each source that starts with this must write the
    // closing brace itself, as the end of this function does for probes.cpp and for each chunk.
    auto const open = [&](Code& code, std::string_view what) {
        code.line(banner(m));
        code.line(what);
        code.line("#include \"" + module_dir(m) + ".h\"");
        code.line();
        code.line("#include \"engine/view/probe.h\"");
        code.line();
        code.line("namespace " + m.cpp_namespace + "::probe_tables {");
    };
    std::vector<Code> chunk_code(chunks);
    for (auto& chunk : chunk_code)
        open(chunk, "// Only the tests link this file: the field probes of some classes, for probes.cpp.");
    Code code;
    open(code, "// Only the tests link this file: the module's probes, over the field probes of probes_<n>.cpp.");
    code.line();

    std::vector<std::string> class_probes;
    for (std::size_t i = 0; i < classes.all.size(); ++i) {
        auto const& c = *classes.all[i];
        auto const cls = qualified(m, c);
        std::vector<std::string> fields;
        for (auto const& f : c.fields)
            fields.push_back(field_probe(m, cls, f));
        if (!fields.empty()) {
            // The chunk is chosen by class file and not by class, so the views of one union stay
            // together.
            auto& chunk = chunk_code[chunk_of[stems[i]]];
            chunk.line();
            chunk.line(probe_declaration(i, fields.size()));
            chunk.array("engine::view::FieldProbe const FIELDS_" + n(i) + "[" + n(fields.size()) + "] =", fields);
            // probes.cpp gets only the declaration, and the array itself sits in the chunk. Both
            // lines use the same index and length, so they name one array.
            code.line(probe_declaration(i, fields.size()));
        }
        class_probes.push_back(class_probe(cls, c, span_of("FIELDS_" + n(i), fields.empty())));
    }
    code.line();
    // Opened only after the loop has written the extern declarations. Inside an unnamed namespace
    // they would declare other arrays, private to this source, and the chunks' definitions would
    // not match them.
    code.line("namespace {");
    if (!class_probes.empty())
        code.array("engine::view::ClassProbe const CLASSES[] =", class_probes);

    std::vector<std::string> unions;
    for (std::size_t i = 0; i < m.unions.size(); ++i) {
        auto const& u = m.unions[i];
        auto const cls = qualified_record(m, u.name);
        std::vector<std::string> constants;
        std::vector<std::string> views;
        for (auto const& v : u.words) {
            constants.push_back(v.constant);
            // In probes.cpp `&CLASSES[i]` means the ClassProbe array just written, not the
            // ClassMeta array of meta.cpp. A word without a view gets `nullptr`, so constants and
            // views keep the same index.
            views.push_back(v.has_view() ? classes.of(&v.view) : "nullptr");
        }
        if (!u.words.empty()) {
            code.array("std::string_view const UNION_CONSTANTS_" + n(i) + "[] =", constants_of(cls, constants));
            code.array("engine::view::ClassProbe const* const UNION_VIEWS_" + n(i) + "[] =", views);
        }
        auto const word_of = u.word_of ? "[](engine::Dict const& m) { return " + cls + "::word_of(m); }" : "nullptr";
        unions.push_back("{ " + word_of + ", " + span_of("UNION_CONSTANTS_" + n(i), u.words.empty()) + ", "
            + span_of("UNION_VIEWS_" + n(i), u.words.empty()) + " }");
    }
    if (!unions.empty())
        code.array("engine::view::UnionProbe const UNIONS[] =", unions);

    std::vector<std::string> builders;
    for (std::size_t i = 0; i < m.builders.size(); ++i) {
        auto const& b = m.builders[i];
        auto const cls = qualified_record(m, b.name);
        std::vector<std::string> constants;
        std::vector<std::string> builds;
        for (auto const& w : b.words) {
            constants.push_back(w.constant);
            std::string args;
            for (std::size_t j = 0; j < w.params.size(); ++j) {
                auto const type = w.params[j].kind == Kind::Int ? "std::int64_t" : "std::string_view";
                // An Int and a Text parameter give
                // `engine::view::ProbeArg<std::int64_t>(a[0]).get(),
                // engine::view::ProbeArg<std::string_view>(a[1]).get()`. The ProbeArg temporaries
                // live until the call has returned, so a view into one stays valid for as long as
                // the builder runs.
                args += (j ? ", " : "") + std::string("engine::view::ProbeArg<") + type + ">(a[" + n(j) + "]).get()";
            }
            // Without parameters the span stays unnamed, so the generated function has no unused
            // parameter to warn about.
            builds.push_back(std::string("[](std::span<engine::Value const> ") + (w.params.empty() ? "" : "a")
                + ") { return " + cls + "::" + w.function + "(" + args + "); }");
        }
        if (!b.words.empty()) {
            code.array("std::string_view const BUILDER_CONSTANTS_" + n(i) + "[] =", constants_of(cls, constants));
            code.array("engine::view::BuilderProbe::Build const BUILDS_" + n(i) + "[] =", builds);
        }
        builders.push_back("{ " + span_of("BUILDER_CONSTANTS_" + n(i), b.words.empty()) + ", "
            + span_of("BUILDS_" + n(i), b.words.empty()) + " }");
    }
    if (!builders.empty())
        code.array("engine::view::BuilderProbe const BUILDERS[] =", builders);

    std::vector<std::string> keywords;
    for (std::size_t i = 0; i < m.keywords.size(); ++i) {
        auto const& k = m.keywords[i];
        std::vector<std::string> constants;
        for (auto const& w : k.words)
            constants.push_back(constant_name(w));
        code.array("std::string_view const KEYWORD_CONSTANTS_" + n(i) + "[] =",
            constants_of(qualified_record(m, k.name), constants));
        keywords.push_back("{ KEYWORD_CONSTANTS_" + n(i) + " }");
    }
    if (!keywords.empty())
        code.array("engine::view::KeywordProbe const KEYWORDS[] =", keywords);

    auto entries = module_spans(m);
    // Five entries here: the address of the module's tables takes the place of the name and
    // namespace, and the four spans now refer to the probe arrays of this source.
    entries.insert(entries.begin(), "&" + qualified_record(m, "module_meta") + "()");
    code.array("engine::view::ModuleProbe const MODULE", entries);
    code.line();
    // Written after MODULE because objects in one source are initialized in the order of their
    // definition, so MODULE is complete when the registration takes it.
    code.line("engine::view::RegisterProbe const REGISTERED { MODULE };");
    code.line();
    code.line("}");
    code.line();
    code.line("}");

    std::vector<OutFile> files { { module_dir(m) + "/probes.cpp", code.text() } };
    // Each chunk becomes a file, even one that no class fell into. Weights 10 and 1 over three
    // chunks start at 0 and 10 of 11 and land in chunks 0 and 2, and probes_1.cpp is still
    // written, so the file names depend only on the count.
    for (std::size_t k = 0; k < chunks; ++k) {
        chunk_code[k].line();
        chunk_code[k].line("}");
        files.push_back({ module_dir(m) + "/probes_" + n(k) + ".cpp", chunk_code[k].text() });
    }
    return files;
}

}

// With the default of one probe file the result is meta.h, meta.cpp, probes.cpp and probes_0.cpp,
// in that order.
std::vector<OutFile> emit_tables(Module const& module, std::size_t probe_files)
{
    std::vector<OutFile> files { meta_header(module), meta_source(module) };
    for (auto& f : probes_sources(module, probe_files))
        files.push_back(std::move(f));
    return files;
}

}
