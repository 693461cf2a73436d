/*
 * Turns a schema text into a module description, or into a list of problems with their line
 * numbers. Parser goes through the text line by line: a line at indent 0 closes the open
 * declaration and starts another, and indented lines add to the one that is open. Resolver then
 * works on the finished module in place, checking names and references and filling in the C++
 * names derived from keys and words. It runs only if Parser reported no problem, so it can rely on
 * well-formed declarations. Both stages record a problem and carry on, so one run can report
 * several.
 */
#include "tools/viewgen/parse.h"

#include "tools/viewgen/names.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace viewgen {

namespace {

// One schema line cut into tokens and doc. Blank lines are dropped before one is built, so a Line
// without tokens is a line of only a doc. `has_doc` is kept apart from `doc` because a bare `--`
// is a doc whose text is empty.
struct Line {
    int number { 0 };
    int indent { 0 };
    std::vector<std::string> tokens;
    bool has_doc { false };
    std::string doc;
};

// Strips blanks at both ends; a text of nothing but blanks gives an empty string, which also keeps
// `npos` out of the subtraction below.
std::string trim(std::string_view s)
{
    auto const begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    auto const end = s.find_last_not_of(" \t\r");
    return std::string(s.substr(begin, end - begin + 1));
}

// Splits a line into tokens up to the first token that begins with "--"; the rest of the line is its doc.
void split(std::string_view content, Line& line)
{
    std::size_t at = 0;
    while (at < content.size()) {
        while (at < content.size() && content[at] == ' ')
            ++at;
        if (at >= content.size())
            break;
        // Tested only where a token begins, so `--` inside a token does not start a doc: `a--b`
        // stays one token, while `a --b` is the token `a` with the doc `b`.
        if (content.substr(at, 2) == "--") {
            line.has_doc = true;
            line.doc = trim(content.substr(at + 2));
            return;
        }
        auto const end = content.find(' ', at);
        auto const token = content.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        line.tokens.emplace_back(token);
        at += token.size();
    }
}

// The capital first letter is what tells a record's name from the lower-case type words such as
// `map` and `text`.
bool is_class_name(std::string_view name)
{
    return is_identifier(name) && name[0] >= 'A' && name[0] <= 'Z';
}

// A linear search through a small fixed table. The array's size is deduced, so a row can be added
// without touching a count; an unknown word gives nullopt, which lets the caller try another
// reading.
template<typename T, std::size_t N>
std::optional<T> lookup(std::pair<std::string_view, T> const (&table)[N], std::string_view word)
{
    for (auto const& [name, value] : table) {
        if (name == word)
            return value;
    }
    return std::nullopt;
}

constexpr std::pair<std::string_view, Kind> SCALARS[] = {
    { "text", Kind::Text },
    { "int", Kind::Int },
    { "real", Kind::Real },
    { "bool", Kind::Bool },
    { "any", Kind::Any },
};

constexpr std::pair<std::string_view, Form> FORMS[] = {
    { "optional", Form::Optional },
    { "required", Form::Required },
    { "always", Form::Always },
    { "nullable", Form::Nullable },
    { "empty", Form::Empty },
};

std::optional<Kind> scalar_kind(std::string_view word)
{
    return lookup(SCALARS, word);
}

// "text", "Unit", "list<int>", "list<Unit>", "list<list>", "list<map>", "map", "map<int>", "map<any>",
// "map<map>", "map<Unit>".
std::optional<Type> parse_type(std::string_view spelling)
{
    Type type;
    type.spelling = spelling;
    // Whole-word spellings are tried before the bracketed ones. A name such as `list<Unit>` is not
    // an identifier because of its brackets, so it falls through the class name test to the code
    // that looks for `<`.
    if (auto kind = scalar_kind(spelling)) {
        type.kind = *kind;
        return type;
    }
    if (spelling == "map") {
        type.kind = Kind::Map;
        return type;
    }
    // Only the spelling is judged here. Whether the record exists is checked in resolve_field,
    // once the whole schema is read, so a field may name a record declared further down.
    if (is_class_name(spelling)) {
        type.kind = Kind::Record;
        type.record = spelling;
        return type;
    }
    auto const open = spelling.find('<');
    // `back()` is reached only once a `<` was found, so the spelling cannot be empty there. A
    // closing `>` after the `<` also means at least `open + 2` characters, so the length computed
    // below cannot wrap around.
    if (open == std::string_view::npos || spelling.back() != '>')
        return std::nullopt;
    auto const outer = spelling.substr(0, open);
    // For `list<Unit>`, `open` is 4 and the size is 10, so the inner part starts at 5 and has 10 -
    // 4 - 2 = 4 characters: `Unit`.
    auto const inner = spelling.substr(open + 1, spelling.size() - open - 2);
    if (outer == "list") {
        type.kind = Kind::List;
        // The inner types are listed one by one because list and map accept different sets:
        // `list<text>` is a type and `map<text>` is not, `map<any>` is one and `list<any>` is not.
        if (inner == "text" || inner == "int" || inner == "real")
            type.item = *scalar_kind(inner);
        else if (inner == "list")
            type.item = Kind::List;
        else if (inner == "map")
            type.item = Kind::Map;
        else if (is_class_name(inner))
            type.item = Kind::Record;
        else
            return std::nullopt;
    } else if (outer == "map") {
        type.kind = Kind::Map;
        if (inner == "int" || inner == "any")
            type.item = *scalar_kind(inner);
        else if (inner == "map")
            type.item = Kind::Map;
        else if (is_class_name(inner))
            type.item = Kind::Record;
        else
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // `record` is thus filled for a direct record, a list of records and a map of records alike,
    // and resolve_field can check the reference without looking at the outer kind.
    if (type.item == Kind::Record)
        type.record = inner;
    return type;
}

std::optional<Form> parse_form(std::string_view word)
{
    return lookup(FORMS, word);
}

// Builds the module as the lines come in. The open declaration waits in one of the optionals and
// moves into the module when the next line at indent 0, or the end of the text, closes it. Holds
// only a view of the text, which must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, std::string source)
        : m_text(text)
    {
        m_module.source = std::move(source);
    }

    Parsed run()
    {
        read_lines();
        // No further line at indent 0 follows the last declaration, so it has to be closed here or
        // it would be lost.
        finish_declaration();
        if (m_module.name.empty())
            problem(1, "the schema names no module: begin it with `module <name> <namespace>`");
        return Parsed { std::move(m_module), std::move(m_problems) };
    }

private:
    // Which declaration the indented lines belong to. Record, Union, Builders and Keywords each go
    // with the optional of that kind being filled, which is why the member methods dereference it
    // unchecked; Spoken has none and writes straight into the module.
    enum class In { Nothing, Record, Union, Builders, Keywords, Spoken };

    void problem(int line, std::string message) { m_problems.push_back(Problem { line, std::move(message) }); }

    void read_lines()
    {
        int number = 0;
        std::size_t at = 0;
        // The bound is `<=` so that the text after the last newline counts as a line too, even
        // when empty. With `a\nb`, `at` goes 0, 2, then 4, one past the size of 3, which ends the
        // loop.
        while (at <= m_text.size()) {
            auto const end = m_text.find('\n', at);
            auto raw = m_text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? m_text.size() + 1 : end + 1;
            // Counted before any line is skipped, so that problems name the line as an editor
            // shows it.
            ++number;
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            auto const first = raw.find_first_not_of(' ');
            if (first == std::string_view::npos)
                continue;
            // Comes before the tab check, so a comment line may hold tabs after its `#`. Blank and
            // comment lines never reach take(), so a doc can continue below them.
            if (raw[first] == '#')
                continue;
            // Indents are counted in spaces and split() separates at spaces only; a tab would end
            // up inside a token or upset the count, so the line is reported and dropped.
            if (raw.find('\t') != std::string_view::npos) {
                problem(number, "a tab: indent with spaces and separate with spaces");
                continue;
            }
            Line line;
            line.number = number;
            line.indent = static_cast<int>(first);
            split(raw.substr(first), line);
            take(line);
        }
    }

    // Sends one line to the open declaration, or starts a new one. Doc lines are dealt with first
    // and may have any indent, since they belong to the last item whatever its depth.
    void take(Line const& line)
    {
        // A line of only a doc continues the doc of the item above it.
        if (line.tokens.empty()) {
            if (!m_doc)
                problem(line.number, "a doc line with no item above it");
            else
                *m_doc += (m_doc->empty() ? "" : " ") + line.doc;
            return;
        }
        // Cleared before the line is handled, because adding an item can move the vector that
        // holds the old doc. It also means that a doc line below a rejected item is reported
        // instead of joining an earlier item.
        m_doc = nullptr;
        if (line.indent == 0) {
            // Must come before declaration(), which fills the same optionals and `m_in` anew. An
            // unknown declaration word therefore leaves `m_in` at Nothing, and the indented lines
            // below it are reported as well.
            finish_declaration();
            declaration(line);
            return;
        }
        if (line.indent != 4 && line.indent != 8) {
            problem(line.number, "indent by 4 spaces for members and 8 for a word's fields or params");
            return;
        }
        switch (m_in) {
        case In::Nothing:
            problem(line.number, "an indented line outside any declaration");
            break;
        case In::Record:
            if (line.indent != 4)
                problem(line.number, "a record's fields are indented by 4 spaces");
            else
                field(line, m_record->fields);
            break;
        case In::Union:
            union_member(line);
            break;
        case In::Builders:
            builder_member(line);
            break;
        case In::Keywords:
        case In::Spoken:
            word_list(line);
            break;
        }
    }

    void declaration(Line const& line)
    {
        auto const& t = line.tokens;
        auto const& what = t[0];
        if (what == "module") {
            if (!m_module.name.empty()) {
                problem(line.number, "a second module line");
                return;
            }
            if (t.size() != 3) {
                problem(line.number, "write the module as `module <name> <namespace>`");
                return;
            }
            m_module.name = t[1];
            m_module.cpp_namespace = t[2];
            m_module.doc = line.doc;
            m_doc = &m_module.doc;
            return;
        }
        // Reported without returning, so the declaration is still read and its own problems come
        // out in the same run.
        if (m_module.name.empty())
            problem(line.number, "declarations come after the module line");
        if (what == "record")
            record(line);
        else if (what == "union")
            union_(line);
        else if (what == "builders")
            builders(line);
        else if (what == "keywords")
            keywords(line);
        else if (what == "spoken")
            spoken(line);
        else
            problem(line.number, "`" + what + "` is no declaration: record, union, builders, keywords or spoken");
    }

    // Starts a declaration: its line and doc, and what the indented lines below it belong to.
    template<typename T>
    T& start(std::optional<T>& slot, Line const& line, In in)
    {
        // The doc pointer set below points into the optional itself. It stays good while the
        // declaration is open, and finish_declaration() clears it when the item moves out.
        auto& item = slot.emplace();
        item.line = line.number;
        item.doc = line.doc;
        m_doc = &item.doc;
        m_in = in;
        return item;
    }

    void record(Line const& line)
    {
        // The fields gather in a single record without a name; the names wait in `m_record_names`
        // until finish_declaration() makes a copy for each.
        start(m_record, line, In::Record);
        m_record_names.clear();
        // `record MeterBar, PartBar element`: several classes of one table.
        std::string names;
        for (std::size_t i = 1; i < line.tokens.size(); ++i) {
            auto const& token = line.tokens[i];
            if (token == "element") {
                if (i + 1 != line.tokens.size())
                    problem(line.number, "`element` ends the record line");
                m_record->element = true;
                break;
            }
            // The tokens are joined again so that commas may stand anywhere: `A,B`, `A, B` and `A
            // , B` give the same names. The space added after each token also means that the
            // `find` below always hits.
            names += token + " ";
        }
        std::replace(names.begin(), names.end(), ',', ' ');
        // `MeterBar, PartBar` has become `MeterBar  PartBar ` with 18 characters. The ends found
        // are 8, 9 and 17: the first gives `MeterBar`, the second is an empty piece between two
        // spaces and is skipped, the third gives `PartBar`, and `at` reaches 18.
        for (std::size_t at = 0; at < names.size();) {
            auto const end = names.find(' ', at);
            if (end > at)
                m_record_names.push_back(names.substr(at, end - at));
            at = end + 1;
        }
        if (m_record_names.empty())
            problem(line.number, "a record without a name");
    }

    // Options may come in any order after the name. The `tag` option takes the token after it, and
    // a `tag` at the end of the line falls through to the problem below. That a union has a tag at
    // all is checked in resolve_union.
    void union_(Line const& line)
    {
        start(m_union, line, In::Union);
        auto const& t = line.tokens;
        if (t.size() < 2) {
            problem(line.number, "a union without a name");
        } else {
            m_union->name = t[1];
        }
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (t[i] == "tag" && i + 1 < t.size())
                m_union->tag = t[++i];
            else if (t[i] == "word_of")
                m_union->word_of = true;
            else if (t[i] == "strict" || t[i] == "lenient") {
                if (m_union->check != Check::None)
                    problem(line.number, "say strict or lenient once");
                m_union->check = t[i] == "strict" ? Check::Strict : Check::Lenient;
            } else
                problem(line.number, "`" + t[i] + "` on a union: write tag <key>, word_of, strict or lenient");
        }
    }

    void builders(Line const& line)
    {
        start(m_builders, line, In::Builders);
        auto const& t = line.tokens;
        if (t.size() == 4 && t[2] == "tag") {
            m_builders->name = t[1];
            m_builders->tag = t[3];
        } else {
            problem(line.number, "write builders as `builders <Name> tag <key>`");
        }
    }

    void keywords(Line const& line)
    {
        start(m_keywords, line, In::Keywords);
        if (line.tokens.size() == 2)
            m_keywords->name = line.tokens[1];
        else
            problem(line.number, "write keywords as `keywords <Name>`, the words on the lines below");
    }

    // Unlike the other declarations it goes directly into the module, so finish_declaration() has
    // nothing to move. After a second `spoken` line the words still join the same list, but the
    // problem keeps the Resolver from running.
    void spoken(Line const& line)
    {
        if (m_module.has_spoken)
            problem(line.number, "a second spoken list");
        if (line.tokens.size() != 1)
            problem(line.number, "write `spoken`, the words on the lines below");
        m_module.has_spoken = true;
        m_module.spoken_doc = line.doc;
        m_doc = &m_module.spoken_doc;
        m_in = In::Spoken;
    }

    // Serves both records and the view classes of a union's words; the caller passes the list to
    // add to. A field with an unknown type or annotation is still added, so that a doc below it
    // finds its item.
    void field(Line const& line, std::vector<Field>& fields)
    {
        auto const& t = line.tokens;
        if (t.size() < 2) {
            problem(line.number, "a field is `<key> <type>`, then its form and annotations");
            return;
        }
        Field f;
        f.line = line.number;
        f.key = t[0];
        f.doc = line.doc;
        if (auto type = parse_type(t[1]))
            f.type = *type;
        else
            problem(line.number, "`" + t[1] + "` is no type");
        bool form_given = false;
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (auto form = parse_form(t[i])) {
                if (form_given)
                    problem(line.number, "a field takes one form");
                form_given = true;
                f.form = *form;
            } else if ((t[i] == "words" || t[i] == "union" || t[i] == "as") && i + 1 < t.size()) {
                // The three annotations differ only in where the next token goes, so one reference
                // picks the target. For `unit text words Units as label`, `words` stores `Units`
                // and `as` stores `label` as the property.
                auto& slot = t[i] == "words" ? f.words : t[i] == "union" ? f.union_name : f.property;
                if (!slot.empty())
                    problem(line.number, "`" + t[i] + "` given twice");
                slot = t[++i];
                // `i` already stands on the value here, so the annotation's own word is at `i -
                // 1`. The flag lets resolve_field tell a chosen property from one it must derive
                // from the key.
                f.property_given = f.property_given || t[i - 1] == "as";
            } else {
                problem(line.number,
                    "`" + t[i]
                        + "` after a field's type: write optional, required, always, nullable, words <Class>, "
                          "union <Union> or as <property>");
            }
        }
        fields.push_back(std::move(f));
        // Taken after the push_back, which may have moved the whole vector.
        m_doc = &fields.back().doc;
    }

    void union_member(Line const& line)
    {
        // Indent 8 adds a field to the latest word, indent 4 starts a new word. A word without a
        // view class is a mere constant and has no place for fields.
        if (line.indent == 8) {
            if (!m_union || m_union->words.empty()) {
                problem(line.number, "a field before any word of the union");
                return;
            }
            auto& variant = m_union->words.back();
            if (!variant.has_view()) {
                problem(line.number,
                    "the word `" + variant.word + "` has no view class to hold fields: name one after the word");
                return;
            }
            field(line, variant.view.fields);
            return;
        }
        auto const& t = line.tokens;
        if (t.size() > 2) {
            problem(line.number, "a union's word is `<word>`, or `<word> <ViewClass>` when it has fields");
            return;
        }
        Variant v;
        v.line = line.number;
        v.word = t[0];
        v.doc = line.doc;
        if (t.size() == 2) {
            v.view.line = line.number;
            v.view.name = t[1];
            // The scope marks the view as nested in the union: resolve_class then puts the union's
            // name in its messages and keeps the name `make` for the class.
            v.view.scope = m_union->name;
            v.view.doc = line.doc;
        }
        m_union->words.push_back(std::move(v));
        m_doc = &m_union->words.back().doc;
    }

    // The same two levels as in a union: a word at indent 4, its params at indent 8. Params are
    // simpler than fields, with two types and no form or annotation.
    void builder_member(Line const& line)
    {
        auto const& t = line.tokens;
        if (line.indent == 4) {
            if (t.size() != 1) {
                problem(line.number, "a builder's word stands alone on its line, its params below it");
                return;
            }
            BuilderWord w;
            w.line = line.number;
            w.word = t[0];
            w.doc = line.doc;
            m_builders->words.push_back(std::move(w));
            m_doc = &m_builders->words.back().doc;
            return;
        }
        if (m_builders->words.empty()) {
            problem(line.number, "a param before any word of the builders");
            return;
        }
        if (t.size() != 2 || (t[1] != "text" && t[1] != "int")) {
            problem(line.number, "a builder's param is `<key> text` or `<key> int`");
            return;
        }
        Param p;
        p.line = line.number;
        p.key = t[0];
        p.kind = t[1] == "int" ? Kind::Int : Kind::Text;
        p.doc = line.doc;
        auto& params = m_builders->words.back().params;
        params.push_back(std::move(p));
        m_doc = &params.back().doc;
    }

    // Several words may stand on one line and several lines may follow each other; they are
    // appended in order.
    void word_list(Line const& line)
    {
        if (line.indent != 4)
            problem(line.number, "words are indented by 4 spaces");
        if (line.has_doc)
            problem(line.number, "a line of words takes no doc: give it on the declaration");
        auto& words = m_in == In::Keywords ? m_keywords->words : m_module.spoken;
        auto& lines = m_in == In::Keywords ? m_keywords->lines : m_module.spoken_lines;
        words.insert(words.end(), line.tokens.begin(), line.tokens.end());
        // Adds the line number once per word, so that `words` and `lines` keep the same length and
        // index `i` means the same word in both. The Resolver relies on this to name the line of a
        // bad word.
        lines.insert(lines.end(), line.tokens.size(), line.number);
    }

    // Moves the open declaration into the module and returns to the state between declarations.
    // With none open it does nothing harmful, so the first declaration and the end of the text
    // need no special case.
    void finish_declaration()
    {
        if (m_record) {
            for (auto const& name : m_record_names) {
                // Copied, not moved, since one `record A, B` line gives two records with equal
                // fields, each of which is resolved on its own later.
                Record copy = *m_record;
                copy.name = name;
                m_module.records.push_back(std::move(copy));
            }
            m_record.reset();
        }
        if (m_union)
            m_module.unions.push_back(std::move(*m_union));
        if (m_builders)
            m_module.builders.push_back(std::move(*m_builders));
        if (m_keywords)
            m_module.keywords.push_back(std::move(*m_keywords));
        // Moving from an optional's value leaves the optional engaged. Without these resets the
        // next call would add the emptied declaration to the module again.
        m_union.reset();
        m_builders.reset();
        m_keywords.reset();
        m_in = In::Nothing;
        m_doc = nullptr;
    }

    std::string_view m_text;
    Module m_module;
    std::vector<Problem> m_problems;
    In m_in { In::Nothing };
    std::optional<Record> m_record;
    std::vector<std::string> m_record_names;
    std::optional<Union> m_union;
    std::optional<Builders> m_builders;
    std::optional<Keywords> m_keywords;
    // The doc that a following line of only a doc extends, or null. It points into the module, an
    // open optional or the last element of a vector, so it must be cleared or set anew whenever
    // that place may move.
    std::string* m_doc { nullptr };
};

// ---- Resolving

class Resolver {
public:
    Resolver(Module& module, std::vector<Problem>& problems)
        : m_module(module)
        , m_problems(problems)
    {
    }

    void run()
    {
        check_module();
        // Must run before the classes are resolved: it fills the name sets that fields are checked
        // against, which is what makes the order of declarations in the schema free.
        declare_names();
        for (auto& r : m_module.records)
            resolve_class(r);
        for (auto& u : m_module.unions)
            resolve_union(u);
        for (auto& b : m_module.builders)
            resolve_builders(b);
        for (auto& k : m_module.keywords)
            resolve_keywords(k);
        check_spoken();
        // The checks go by kind of declaration, not by position, so the problems are put in line
        // order at the end. The stable sort keeps those of one line in the order they were found.
        std::stable_sort(
            m_problems.begin(), m_problems.end(), [](Problem const& a, Problem const& b) { return a.line < b.line; });
    }

private:
    void problem(int line, std::string message) { m_problems.push_back(Problem { line, std::move(message) }); }

    void check_module()
    {
        if (!m_module.name.empty() && (!is_identifier(m_module.name) || m_module.name != snake_case(m_module.name)))
            problem(1, "the module's name `" + m_module.name + "` is not a snake_case name");
        auto const& ns = m_module.cpp_namespace;
        for (std::size_t at = 0; !ns.empty() && at <= ns.size();) {
            // Without a further `::` the `min` turns `npos` into the size. For `a::b` the parts
            // are 0 to 1 and 3 to 4, then `at` is 6 and the loop ends. The `<=` above lets the
            // empty part after a trailing `::` be checked too.
            auto const end = std::min(ns.find("::", at), ns.size());
            auto const part = ns.substr(at, end - at);
            if (!is_identifier(part) || is_reserved(part)) {
                problem(1, "the namespace `" + ns + "` is not a C++ namespace");
                break;
            }
            at = end + 2;
        }
    }

    // Records, unions, builders and keyword classes share one name space, and their files one folder.
    void declare_names()
    {
        static constexpr std::string_view FIXED_FILES[] = { "forward", "keywords", "meta", "probes" };
        std::map<std::string, int> names;
        std::map<std::string, std::string> files;
        // Reports at most one problem per name. Keyword classes pass false for `has_file`: they
        // take a name but claim no file.
        auto declare = [&](std::string const& name, int line, bool has_file) {
            if (!is_class_name(name) || is_reserved(name)) {
                problem(line, "`" + name + "` is not an UpperCamel class name");
                return;
            }
            if (name == "View") {
                problem(line, "`View` names the views' base class");
                return;
            }
            // A failed emplace leaves the first entry alone, so a third declaration of a name
            // still cites the line of the first.
            if (auto [it, fresh] = names.emplace(name, line); !fresh) {
                problem(line, "`" + name + "` is declared twice (first on line " + std::to_string(it->second) + ")");
                return;
            }
            if (!has_file)
                return;
            auto file = snake_case(name);
            if (std::find(std::begin(FIXED_FILES), std::end(FIXED_FILES), file) != std::end(FIXED_FILES))
                problem(line, "`" + name + "` would be written to " + file + ".h, a file the module keeps for itself");
            else if (auto [it, fresh] = files.emplace(file, name); !fresh)
                problem(line, "`" + name + "` and `" + it->second + "` would share the file " + file + ".h");
        };
        for (auto const& r : m_module.records) {
            declare(r.name, r.line, true);
            // Added even when declare() has reported the name, so that fields using it do not
            // bring a second problem for the same cause.
            m_records.insert(r.name);
        }
        for (auto const& u : m_module.unions) {
            declare(u.name, u.line, true);
            m_unions.insert(u.name);
        }
        for (auto const& b : m_module.builders)
            declare(b.name, b.line, true);
        for (auto const& k : m_module.keywords) {
            declare(k.name, k.line, false);
            m_keywords.insert(k.name);
        }
    }

    // Resolves the fields of a record or of a union word's view class, and makes sure that no two
    // members of the generated class share a name.
    void resolve_class(Record& c)
    {
        std::string const where = (c.scope.empty() ? "" : c.scope + ".") + c.name;
        // The members a view class has of its own: a field's accessor may not take their names.
        std::map<std::string, std::string> members {
            { "d", "the map" },
            { "is_empty", "is_empty()" },
            { "copy", "copy()" },
            { "m_d", "the map" },
            { "m_cache", "the cache" },
        };
        if (c.element) {
            members.emplace("list", "list()");
            members.emplace("dicts", "dicts()");
        }
        if (!c.scope.empty())
            members.emplace("make", "make()");
        std::set<std::string> keys;
        for (auto& f : c.fields) {
            if (!keys.insert(f.key).second)
                problem(f.line, where + ": the key `" + f.key + "` is given twice");
            resolve_field(where, f);
            // The derived names count as well as the property: an optional field `unit` takes
            // `unit`, `set_unit` and `has_unit`, so a second field with the key `has_unit`
            // clashes. Names left empty stand for accessors the field does not have.
            for (auto const* name : { &f.property, &f.setter, &f.has, &f.at }) {
                if (name->empty())
                    continue;
                if (auto [it, fresh] = members.emplace(*name, "the field " + f.key); !fresh)
                    problem(f.line, where + "." + f.key + ": its accessor " + *name + " clashes with " + it->second);
            }
        }
    }

    // Fills in the property, setter, has and at names, then checks that the type, form, words and
    // union fit together. The names come first because resolve_class reads them right after this
    // returns.
    void resolve_field(std::string const& where, Field& f)
    {
        std::string const at = where + "." + f.key;
        if (f.property_given) {
            if (!is_identifier(f.property) || is_reserved(f.property) || is_view_member(f.property))
                problem(f.line, at + ": `" + f.property + "` cannot name a property");
        } else if (!is_identifier(f.key)) {
            problem(f.line, at + ": the key is no C++ name: give its property with `as <name>`");
        } else {
            // An underscore is added where the key itself cannot be the getter's name: the key
            // `class` gives the property `class_`.
            f.property = is_reserved(f.key) || is_view_member(f.key) ? f.key + "_" : f.key;
        }
        auto base = f.property;
        // The trailing underscore is needed only where the bare word would clash, so the prefixed
        // names drop it: `class_` gives `set_class` and `has_class`. A property made only of
        // underscores leaves nothing and is reported.
        while (!base.empty() && base.back() == '_')
            base.pop_back();
        if (base.empty() && !f.property.empty())
            problem(f.line, at + ": `" + f.property + "` cannot name a property");
        f.setter = "set_" + base;
        if (f.form == Form::Optional || f.form == Form::Nullable || f.form == Form::Empty)
            f.has = "has_" + base;
        if (f.type.kind == Kind::Map && f.type.item == Kind::Record)
            f.at = base + "_at";

        auto const& type = f.type;
        // Only records declared at the top level are in the set, so the view class of a union's
        // word cannot serve as a field's type.
        if (!type.record.empty() && !m_records.contains(type.record))
            problem(f.line, at + ": `" + type.record + "` is no record of this module");
        // Concerns only a field that is itself a record; `list<Unit>` and `map<Unit>` have the
        // kinds List and Map and pass without a form.
        if (type.kind == Kind::Record && f.form == Form::Plain)
            problem(f.line, at + ": a nested record takes a form: optional, required, always or nullable");
        if (f.form == Form::Required && type.kind != Kind::Record)
            problem(f.line, at + ": only a nested record can be required");
        if (!f.words.empty()) {
            bool const texts = type.kind == Kind::Text || (type.kind == Kind::List && type.item == Kind::Text);
            if (!texts)
                problem(f.line, at + ": words go on a text or a list<text>");
            else if (!m_keywords.contains(f.words))
                problem(f.line, at + ": `" + f.words + "` is no keyword class of this module");
        }
        if (!f.union_name.empty()) {
            // One value (map), or values by key (map<map>) or in order (list<map>).
            bool const maps = (type.kind == Kind::Map && (type.item == Kind::None || type.item == Kind::Map))
                || (type.kind == Kind::List && type.item == Kind::Map);
            if (!maps)
                problem(f.line, at + ": a union's values are held by a map, a map<map> or a list<map>");
            else if (!m_unions.contains(f.union_name))
                problem(f.line, at + ": `" + f.union_name + "` is no union of this module");
        }
    }

    // A constant's name: the word in capitals, which must make a C++ name.
    void constant(
        int line, std::string const& where, std::string const& word, std::string& out, std::set<std::string>& taken)
    {
        // Stored before the checks, since the capital form is the one tested and inserted:
        // `firstOpen` and `firstopen` are different words, but both make `FIRSTOPEN` and the
        // second is reported.
        out = constant_name(word);
        if (!is_identifier(word) || is_reserved(out))
            problem(line, where + ": the word `" + word + "` makes no constant name");
        else if (!taken.insert(out).second)
            problem(line, where + ": the word `" + word + "` is given twice, or another makes the constant " + out);
    }

    void resolve_union(Union& u)
    {
        if (u.tag.empty())
            problem(u.line, u.name + ": a union needs its tag key: `tag <key>`");
        // Constants and view classes are members of one union class, so they share this set. The
        // union's own name is in it from the start: in a union `AB`, the word `ab` would make the
        // constant `AB` and is reported.
        std::set<std::string> members { "word_of", u.name };
        for (auto& v : u.words) {
            constant(v.line, u.name, v.word, v.constant, members);
            if (!v.has_view())
                continue;
            if (!is_class_name(v.view.name) || is_reserved(v.view.name) || v.view.name == "View")
                problem(v.line, u.name + ": `" + v.view.name + "` cannot name a view class");
            else if (!members.insert(v.view.name).second)
                problem(v.line, u.name + ": the class `" + v.view.name + "` clashes with another member of the union");
            resolve_class(v.view);
            // make() writes the tag itself, so a field with the same key would be a second source
            // for one value.
            for (auto const& f : v.view.fields) {
                if (f.key == u.tag)
                    problem(f.line,
                        u.name + "." + v.view.name + ": the tag `" + u.tag + "` is stamped by make(), not a field");
            }
        }
    }

    void resolve_builders(Builders& b)
    {
        // Two sets, because constants and functions can clash independently: `default` and
        // `default_` make the constants `DEFAULT` and `DEFAULT_`, yet both functions would be
        // called `default_`.
        std::set<std::string> constants;
        std::set<std::string> functions;
        for (auto& w : b.words) {
            constant(w.line, b.name, w.word, w.constant, constants);
            w.function = is_reserved(w.word) ? w.word + "_" : w.word;
            // A word that is no identifier was already reported by constant(), so it is left out
            // here.
            if (is_identifier(w.word) && !functions.insert(w.function).second)
                problem(w.line, b.name + ": two builders would be named " + w.function);
            // Starts with the tag, so a param that repeats the tag's key is reported like one that
            // repeats another param.
            std::set<std::string> keys { b.tag };
            for (auto& p : w.params) {
                if (!is_identifier(p.key))
                    problem(p.line, b.name + "." + w.word + ": the param `" + p.key + "` is no C++ name");
                else if (!keys.insert(p.key).second)
                    problem(p.line, b.name + "." + w.word + ": the key `" + p.key + "` is taken");
                p.name = is_reserved(p.key) ? p.key + "_" : p.key;
            }
        }
    }

    void resolve_keywords(Keywords& k)
    {
        std::set<std::string> constants;
        // constant() needs a place for the name it makes; for keywords only its checks matter
        // here, and the name is not kept.
        std::string unused;
        if (k.words.empty())
            problem(k.line, k.name + ": a keyword class without words");
        for (std::size_t i = 0; i < k.words.size(); ++i)
            constant(k.lines[i], k.name, k.words[i], unused, constants);
    }

    // Spoken words make no C++ names, so only exact repeats are reported: `Open` and `open` may
    // stand side by side.
    void check_spoken()
    {
        std::set<std::string> seen;
        for (std::size_t i = 0; i < m_module.spoken.size(); ++i) {
            auto const& word = m_module.spoken[i];
            if (!seen.insert(word).second)
                problem(m_module.spoken_lines[i], "spoken: the word `" + word + "` is given twice");
        }
    }

    Module& m_module;
    std::vector<Problem>& m_problems;
    std::set<std::string> m_records;
    std::set<std::string> m_unions;
    std::set<std::string> m_keywords;
};

}

Parsed parse_schema(std::string_view text, std::string source)
{
    Parsed parsed = Parser(text, std::move(source)).run();
    // After a reading problem, declarations may lack names or fields, and resolving them would add
    // problems that merely follow from the first. The derived C++ names are therefore filled in
    // only when the reading went through; a caller must look at `problems` before using the
    // module.
    if (parsed.problems.empty())
        Resolver(parsed.module, parsed.problems).run();
    return parsed;
}

}
