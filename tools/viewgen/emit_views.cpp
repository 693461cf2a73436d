// The C++ views of a module: one header and one source per record, union and builder class, so that a reader
// of one record compiles its header and the forward declarations, not the whole module. Headers hold the
// scalar accessors inline; nested records, lists and keyed maps read through the class's cache block, whose
// type lives in the source.

#include "tools/viewgen/code.h"
#include "tools/viewgen/emit.h"
#include "tools/viewgen/names.h"

#include <algorithm>
#include <set>

namespace viewgen {

namespace {

// The kinds whose converted form a view keeps between reads. A Map is not one, so its accessors
// stay inline in the header. The Cache struct, its clear() and the accessor definitions spell out
// the same two kinds, so a further kind has to be added there as well.
bool is_cached(Field const& f)
{
    return f.type.kind == Kind::List || f.type.kind == Kind::Record;
}

// Asked by both the header and the source emitter, so m_cache is declared exactly when the source
// defines the Cache struct it refers to.
bool has_cache(Record const& c)
{
    return std::any_of(c.fields.begin(), c.fields.end(), is_cached);
}

std::string list_type(Module const& m, Type const& t)
{
    return "std::vector<" + item_type(m, t) + ">";
}

// Always and any other form not named here share Required. For Always this matters to the setter
// only, since its getter goes through read_built, which takes no form.
std::string nested_form(Form form)
{
    switch (form) {
    case Form::Optional:
    case Form::Empty:
        return "engine::view::Nested::Optional";
    case Form::Nullable:
        return "engine::view::Nested::Nullable";
    default:
        return "engine::view::Nested::Required";
    }
}

std::string header_path(Module const& m, std::string const& name)
{
    return module_dir(m) + "/" + snake_case(name) + ".h";
}

// Records that a class's source must see whole: those its cached fields and keyed maps hold.
std::set<std::string> records_used(Record const& c)
{
    std::set<std::string> used;
    for (auto const& f : c.fields) {
        // A list of plain values names no record. A keyed map is not cached, but its at method
        // returns a view by value, so the record's full type is needed for it too.
        if (!f.type.record.empty() && (is_cached(f) || !f.at.empty()))
            used.insert(f.type.record);
    }
    return used;
}

void emit_scalar_accessors(Code& code, Field const& f)
{
    auto const key = quoted(f.key);
    switch (f.type.kind) {
    case Kind::Text:
        code.line("std::string_view " + f.property + "() const { return engine::view::read_text(m_d, " + key + "); }");
        code.line(
            "void " + f.setter + "(std::string_view value) { engine::view::write_text(m_d, " + key + ", value); }");
        break;
    case Kind::Int:
        code.line("std::int64_t " + f.property + "() const { return engine::view::read_int(m_d, " + key + "); }");
        code.line("void " + f.setter + "(std::int64_t value) { engine::view::write(m_d, " + key + ", value); }");
        break;
    case Kind::Real:
        code.line("double " + f.property + "() const { return engine::view::read_real(m_d, " + key + "); }");
        code.line("void " + f.setter + "(double value) { engine::view::write(m_d, " + key + ", value); }");
        break;
    case Kind::Bool:
        code.line("bool " + f.property + "() const { return engine::view::read_bool(m_d, " + key + "); }");
        code.line("void " + f.setter + "(bool value) { engine::view::write(m_d, " + key + ", value); }");
        break;
    case Kind::Any:
        code.line("// The stored value as it is; nullptr when the key is missing.");
        code.line(
            "engine::Value const* " + f.property + "() const { return engine::view::read_any(m_d, " + key + "); }");
        code.line(
            "void " + f.setter + "(engine::Value value) { engine::view::write(m_d, " + key + ", std::move(value)); }");
        break;
    case Kind::Map:
        code.line("// The stored map itself, or a new empty map (not put into the record) when missing.");
        code.line("engine::Dict " + f.property + "() const { return engine::view::read_map(m_d, " + key + "); }");
        code.line(
            "void " + f.setter + "(engine::Dict value) { engine::view::write(m_d, " + key + ", std::move(value)); }");
        break;
    default:
        break;
    }
}

// Lists and records are only declared, because their bodies need the Cache struct and the nested
// record's full type, which the header lacks. The has and at methods depend on their own names
// being set, not on the kind.
void emit_field_declarations(Code& code, Module const& m, Field const& f)
{
    code.doc(f.doc);
    auto const& t = f.type;
    if (t.kind == Kind::List) {
        code.line("// Converted on first read and kept until written through this view.");
        code.line(list_type(m, t) + "& " + f.property + "() const;");
        code.line("void " + f.setter + "(" + list_type(m, t) + " const& value);");
    } else if (t.kind == Kind::Record) {
        auto const x = qualified_record(m, t.record);
        if (f.form == Form::Always) {
            code.line("// Always a view: over a new empty map, not put into the record, when the key is missing.");
            code.line(x + "& " + f.property + "() const;");
        } else if (f.form == Form::Nullable) {
            code.line("// nullptr unless the key holds a map; an empty map reads as an empty view.");
            code.line(x + "* " + f.property + "() const;");
        } else {
            code.line("// nullptr when the key is missing or holds an empty map.");
            code.line(x + "* " + f.property + "() const;");
        }
        // Of the two overloads, only the pointer one can be given no view. The comment written for
        // it has to follow nested_form's grouping: Optional and Empty remove the key, Nullable
        // stores null, the rest store an empty map.
        code.line("void " + f.setter + "(" + x + " const& value);");
        switch (f.form) {
        case Form::Optional:
        case Form::Empty:
            code.line("// nullptr removes the key.");
            break;
        case Form::Nullable:
            code.line("// nullptr stores null.");
            break;
        default:
            code.line("// nullptr stores an empty map.");
            break;
        }
        code.line("void " + f.setter + "(" + x + " const* value);");
    } else {
        emit_scalar_accessors(code, f);
    }
    if (!f.has.empty()) {
        // A Nullable field can have its key present with null stored under it, so a test for the
        // key alone would report a value that is not there.
        auto const test = f.form == Form::Nullable ? "has_value" : "has_key";
        code.line("bool " + f.has + "() const { return engine::view::" + test + "(m_d, " + quoted(f.key) + "); }");
    }
    // The header can name an optional of a record it has only seen declared, because a function
    // declaration does not need a complete return type.
    if (!f.at.empty()) {
        code.line("// A new view over the record stored under k, or none.");
        code.line("std::optional<" + qualified_record(m, t.record) + "> " + f.at + "(std::string_view k) const;");
    }
}

// A record or a variant's view class. A variant is defined outside its union as Union::Name.
void emit_class_declaration(Code& code, Module const& m, Record const& c, Union const* u, Variant const* v)
{
    // u and v come together: both null for a plain record, both set for a variant, so v is read
    // only under a test of u.
    std::string const name = c.name;
    if (!u)
        code.doc(c.doc);
    // The head is qualified for a variant, as Shape::Circle for a Circle in Shape, and that
    // compiles only because union_files has declared Circle inside Shape before. In the body the
    // plain name is enough.
    code.line("class " + (u ? u->name + "::" : "") + name + " : public engine::view::View {");
    code.line("public:");
    code.indent();
    code.line("// Over a new empty map.");
    code.line(name + "() = default;");
    code.line("// Over the given map itself, not a copy.");
    code.line("explicit " + name + "(engine::Dict d)");
    code.line("    : View(std::move(d))");
    code.line("{");
    code.line("}");
    code.line();
    code.line("// A view over a deep copy of the map; its caches start empty.");
    code.line(name + " copy() const { return " + name + "(m_d.deep_copy()); }");
    if (u) {
        code.line("// A view over a new map that holds only " + quoted(u->tag) + ": " + quoted(v->word) + ".");
        code.line("static " + name + " make() { return engine::view::make_variant<" + name + ">(" + quoted(u->tag)
            + ", " + quoted(v->word) + "); }");
    }
    if (c.element) {
        code.line("// One view per element map, each over that map itself; an element that is no map reads empty.");
        code.line("static std::vector<" + name + "> list(engine::Array const& maps) { return engine::view::list_of<"
            + name + ">(maps); }");
        code.line("// A new plain list of the views' own maps.");
        code.line("static engine::Array dicts(std::vector<" + name
            + "> const& views) { return engine::view::dicts_of(views); }");
    }
    for (auto const& f : c.fields) {
        code.line();
        emit_field_declarations(code, m, f);
    }
    code.dedent();
    // The header sees Cache as a name only, which keeps the nested records' headers out of it;
    // CacheBox therefore has to work with an incomplete type. It is mutable so that const getters
    // can fill it.
    if (has_cache(c)) {
        code.line();
        code.line("private:");
        code.indent();
        code.line("struct Cache;");
        code.line("mutable engine::view::CacheBox<Cache> m_cache;");
        code.dedent();
    }
    code.line("};");
}

// Writes the Cache struct first, as the accessors take pointers to its members, then the bodies.
// The signatures are built apart from those in emit_field_declarations and must match them, or the
// generated source does not compile.
void emit_class_definitions(Code& code, Module const& m, Record const& c)
{
    // With neither cached fields nor an at method, everything already stands in the header, and
    // the source is left with an empty namespace.
    if (!has_cache(c) && std::none_of(c.fields.begin(), c.fields.end(), [](Field const& f) { return !f.at.empty(); }))
        return;
    // For a variant, scope must be the union's name, since the declaration was written with
    // u->name: scope Shape and name Circle give Shape::Circle.
    std::string const cls = c.scope.empty() ? c.name : c.scope + "::" + c.name;
    if (has_cache(c)) {
        code.line();
        code.line("struct " + cls + "::Cache {");
        code.indent();
        // One slot per cached field, named after its property. The optional holds the nested view
        // by value, which is why records_used brings in that record's header.
        for (auto const& f : c.fields) {
            if (f.type.kind == Kind::List)
                code.line("engine::view::ListSlot<" + item_type(m, f.type) + "> " + f.property + ";");
            else if (f.type.kind == Kind::Record)
                code.line("std::optional<" + qualified_record(m, f.type.record) + "> " + f.property + ";");
        }
        code.line();
        code.line("// Lets go of every view and map, keeping the lists' room.");
        code.line("void clear()");
        code.line("{");
        // Must cover the same kinds as the member loop above; a slot left out here would keep its
        // old view after clear().
        for (auto const& f : c.fields) {
            if (f.type.kind == Kind::List || f.type.kind == Kind::Record)
                code.line("    " + f.property + ".reset();");
        }
        code.line("}");
        code.dedent();
        code.line("};");
    }
    for (auto const& f : c.fields) {
        auto const key = quoted(f.key);
        // A pointer to member, such as &Cache::items, tells the shared helper which slot of the
        // block belongs to this field. Getter and setter get the same one, so that a write can
        // reach what a read has kept.
        auto const slot = "&Cache::" + f.property;
        if (f.type.kind == Kind::List) {
            auto const list = list_type(m, f.type);
            code.line();
            code.line(list + "& " + cls + "::" + f.property + "() const");
            code.line("{");
            code.line("    return engine::view::read_list(m_d, " + key + ", m_cache, " + slot + ");");
            code.line("}");
            code.line();
            code.line("void " + cls + "::" + f.setter + "(" + list + " const& value)");
            code.line("{");
            code.line("    engine::view::write_list(m_d, " + key + ", value, m_cache, " + slot + ");");
            code.line("}");
        } else if (f.type.kind == Kind::Record) {
            auto const x = qualified_record(m, f.type.record);
            code.line();
            if (f.form == Form::Always) {
                code.line(x + "& " + cls + "::" + f.property + "() const");
                code.line("{");
                code.line("    return engine::view::read_built(m_d, " + key + ", m_cache, " + slot + ");");
            } else {
                code.line(x + "* " + cls + "::" + f.property + "() const");
                code.line("{");
                code.line("    return engine::view::read_record(m_d, " + key + ", " + nested_form(f.form)
                    + ", m_cache, " + slot + ");");
            }
            code.line("}");
            code.line();
            // Forwards to the pointer overload, so storing is written in one place. The address of
            // value is never null, so the form's rule for nullptr does not come into play.
            code.line("void " + cls + "::" + f.setter + "(" + x + " const& value) { " + f.setter + "(&value); }");
            code.line();
            code.line("void " + cls + "::" + f.setter + "(" + x + " const* value)");
            code.line("{");
            code.line("    engine::view::write_record(m_d, " + key + ", value, " + nested_form(f.form) + ", m_cache, "
                + slot + ");");
            code.line("}");
        }
        // Stands outside the kind branches, as in the header. No cache or slot is passed, so each
        // call returns a view of its own.
        if (!f.at.empty()) {
            auto const x = qualified_record(m, f.type.record);
            code.line();
            code.line("std::optional<" + x + "> " + cls + "::" + f.at + "(std::string_view k) const");
            code.line("{");
            code.line("    return engine::view::read_at<" + x + ">(m_d, " + key + ", k);");
            code.line("}");
        }
    }
}

// Leaves the namespace open for close_namespace to end. With forward.h a header can name other
// records by pointer or reference without their headers, so two records can refer to each other.
void open_header(Code& code, Module const& m)
{
    open_plain_header(code, m);
    code.line("#include \"engine/view/view.h\"");
    code.line("#include \"" + module_dir(m) + "/forward.h\"");
    code.line();
    code.line("namespace " + m.cpp_namespace + " {");
    code.line();
}

// A header's class that holds words and static functions only: no object of it is made.
void open_word_class(Code& code, Module const& m, std::string const& name, std::string const& doc)
{
    // Leaves both the namespace and the class open, with the text indented for members. The caller
    // has to dedent, write the closing brace and semicolon, and end the namespace itself.
    open_header(code, m);
    code.doc(doc);
    code.line("class " + name + " {");
    code.line("public:");
    code.indent();
    code.line(name + "() = delete;");
}

void open_source(Code& code, Module const& m, std::string const& own, std::set<std::string> const& used)
{
    code.line(banner(m));
    code.line("#include \"" + header_path(m, own) + "\"");
    code.line();
    // A record that holds its own type is in used as well; its header is already included above,
    // so it is passed over.
    for (auto const& r : used) {
        if (r != own)
            code.line("#include \"" + header_path(m, r) + "\"");
    }
    if (!used.empty())
        code.line();
    code.line("namespace " + m.cpp_namespace + " {");
}

void close_namespace(Code& code)
{
    code.line();
    code.line("}");
}

std::vector<OutFile> record_files(Module const& m, Record const& r)
{
    Code header;
    open_header(header, m);
    emit_class_declaration(header, m, r, nullptr, nullptr);
    close_namespace(header);

    Code source;
    open_source(source, m, r.name, records_used(r));
    emit_class_definitions(source, m, r);
    close_namespace(source);
    // Both files are returned even if the source holds no definitions, so a stem in class_files
    // stands for a .h and .cpp pair.
    auto const stem = module_dir(m) + "/" + snake_case(r.name);
    return { { stem + ".h", header.text() }, { stem + ".cpp", source.text() } };
}

std::vector<OutFile> union_files(Module const& m, Union const& u)
{
    // The header goes in two steps: the word class with its constants and bare declarations of the
    // variants, then, once that class is closed, each variant's definition. One source takes the
    // bodies of all the variants.
    Code header;
    open_word_class(header, m, u.name, u.doc);
    for (auto const& v : u.words) {
        header.line();
        header.doc(v.doc);
        header.line("static constexpr std::string_view " + v.constant + " { " + quoted(v.word) + " };");
    }
    if (u.word_of) {
        header.line();
        header.line(
            "// The text under " + quoted(u.tag) + "; the empty word when the key is missing or holds no text.");
        header.line("static std::string_view word_of(engine::Dict const& map) { return engine::view::read_word(map, "
            + quoted(u.tag) + "); }");
    }
    bool any_view = false;
    for (auto const& v : u.words) {
        if (!v.has_view())
            continue;
        if (!any_view)
            header.line();
        any_view = true;
        header.line("class " + v.view.name + ";");
    }
    header.dedent();
    header.line("};");
    std::set<std::string> used;
    for (auto const& v : u.words) {
        if (!v.has_view())
            continue;
        header.line();
        header.doc(v.doc);
        emit_class_declaration(header, m, v.view, &u, &v);
        // Variants can share nested records; merge moves over the names not yet present and leaves
        // the rest in the temporary, so the source includes each header once.
        used.merge(records_used(v.view));
    }
    close_namespace(header);

    Code source;
    open_source(source, m, u.name, used);
    for (auto const& v : u.words) {
        if (v.has_view())
            emit_class_definitions(source, m, v.view);
    }
    close_namespace(source);
    auto const stem = module_dir(m) + "/" + snake_case(u.name);
    return { { stem + ".h", header.text() }, { stem + ".cpp", source.text() } };
}

// Serves both the declaration and the definition, so the two cannot drift apart. An Int count
// followed by a text title gives std::int64_t count, std::string_view title: out is empty on the
// first turn, so the comma comes only with the second. Any kind but Int becomes a string_view.
std::string param_list(BuilderWord const& w)
{
    std::string out;
    for (auto const& p : w.params)
        out += (out.empty() ? "" : ", ") + std::string(p.kind == Kind::Int ? "std::int64_t " : "std::string_view ")
            + p.name;
    return out;
}

std::vector<OutFile> builder_files(Module const& m, Builders const& b)
{
    Code header;
    open_word_class(header, m, b.name, b.doc);
    header.line();
    for (auto const& w : b.words)
        header.line("static constexpr std::string_view " + w.constant + " { " + quoted(w.word) + " };");
    for (auto const& w : b.words) {
        header.line();
        header.doc(w.doc);
        for (auto const& p : w.params) {
            if (!p.doc.empty())
                header.doc(p.name + ": " + p.doc);
        }
        header.line("// A new map: " + quoted(b.tag) + " holds " + quoted(w.word)
            + (w.params.empty() ? ", and nothing else." : ", each argument stands under its name."));
        header.line("static engine::Dict " + w.function + "(" + param_list(w) + ");");
    }
    header.dedent();
    header.line("};");
    close_namespace(header);

    Code source;
    open_source(source, m, b.name, {});
    for (auto const& w : b.words) {
        source.line();
        source.line("engine::Dict " + b.name + "::" + w.function + "(" + param_list(w) + ")");
        source.line("{");
        source.indent();
        // The entries of a braced Dict, the tag first. With tag type, word stop and a parameter of
        // key max-count and name max_count, this ends as { "type", "stop" }, { "max-count",
        // max_count }: the key is a quoted string, the name a C++ variable, and the two may
        // differ.
        std::string entries = "{ " + quoted(b.tag) + ", " + quoted(w.word) + " }";
        for (auto const& p : w.params)
            entries += ", { " + quoted(p.key) + ", " + p.name + " }";
        source.line("return engine::Dict { " + entries + " };");
        source.dedent();
        source.line("}");
    }
    close_namespace(source);
    auto const stem = module_dir(m) + "/" + snake_case(b.name);
    return { { stem + ".h", header.text() }, { stem + ".cpp", source.text() } };
}

OutFile keywords_file(Module const& m)
{
    Code code;
    // A plain header, without view.h and forward.h, so code that only needs the words does not
    // depend on the view classes.
    open_plain_header(code, m);
    code.line("#include <string_view>");
    code.line();
    code.line("namespace " + m.cpp_namespace + " {");
    for (auto const& k : m.keywords) {
        code.line();
        code.doc(k.doc);
        code.line("struct " + k.name + " {");
        code.indent();
        // The constant is the word in capitals, so read becomes READ; words of one struct that
        // differ only in case would give the same constant twice.
        for (auto const& word : k.words)
            code.line("static constexpr std::string_view " + constant_name(word) + " { " + quoted(word) + " };");
        code.dedent();
        code.line("};");
    }
    if (m.has_spoken)
        code.array("inline constexpr std::string_view SPOKEN[] =", quoted_all(m.spoken), m.spoken_doc);
    close_namespace(code);
    return { module_dir(m) + "/keywords.h", code.text() };
}

OutFile forward_file(Module const& m)
{
    Code code;
    open_plain_header(code, m);
    code.line("namespace " + m.cpp_namespace + " {");
    code.line();
    // class and struct follow the definitions, as some compilers warn when the two disagree.
    // Variants cannot be listed: C++ cannot declare a member class from outside its class, so code
    // that names one needs the union's header.
    for (auto const& r : m.records)
        code.line("class " + r.name + ";");
    for (auto const& u : m.unions)
        code.line("class " + u.name + ";");
    for (auto const& b : m.builders)
        code.line("class " + b.name + ";");
    for (auto const& k : m.keywords)
        code.line("struct " + k.name + ";");
    close_namespace(code);
    return { module_dir(m) + "/forward.h", code.text() };
}

OutFile umbrella_file(Module const& m)
{
    Code code;
    open_plain_header(code, m);
    code.line("// Every view of the module; a reader of one record includes that record's header instead.");
    code.line("#include \"" + module_dir(m) + "/keywords.h\"");
    // emit_views makes no meta.h itself, so this include relies on another emitter to supply one.
    code.line("#include \"" + module_dir(m) + "/meta.h\"");
    for (auto const& stem : class_files(m))
        code.line("#include \"" + module_dir(m) + "/" + stem + ".h\"");
    // Stands beside the module's directory, not in it: a module_dir of views/chat gives
    // views/chat.h.
    return { module_dir(m) + ".h", code.text() };
}

}

// main.cpp compares these stems with the --expect list before anything is written, and
// umbrella_file includes them, so a new sort of class has to be added here and in emit_views
// alike.
std::vector<std::string> class_files(Module const& module)
{
    std::vector<std::string> stems;
    for (auto const& r : module.records)
        stems.push_back(snake_case(r.name));
    for (auto const& u : module.unions)
        stems.push_back(snake_case(u.name));
    for (auto const& b : module.builders)
        stems.push_back(snake_case(b.name));
    return stems;
}

std::vector<OutFile> emit_views(Module const& module)
{
    std::vector<OutFile> files;
    // Takes the vector by value, so the text of each file can be moved out instead of copied.
    auto add = [&](std::vector<OutFile> more) {
        for (auto& f : more)
            files.push_back(std::move(f));
    };
    for (auto const& r : module.records)
        add(record_files(module, r));
    for (auto const& u : module.unions)
        add(union_files(module, u));
    for (auto const& b : module.builders)
        add(builder_files(module, b));
    // Made once per module even if it has no keywords or classes, since umbrella_file includes
    // keywords.h regardless.
    files.push_back(keywords_file(module));
    files.push_back(forward_file(module));
    files.push_back(umbrella_file(module));
    return files;
}

}
