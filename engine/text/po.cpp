/*
 * Turns .po text into a Translation in one pass over its lines. A line continues the current
 * string, opens a field of the entry being collected, or is a comment. Entries have no end mark,
 * so one is stored when something that cannot belong to it arrives or the text ends; it is then
 * checked as a whole and added to the table, applied as the header, or dropped. The first fault
 * stops the reading and waits in members until run() returns it.
 */
#include "engine/text/po.h"

#include "engine/text/ascii.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

using ascii::hex_value;
using ascii::trim;

bool is_utf8(std::string_view text)
{
    return simdjson::validate_utf8(text.data(), text.size());
}

// Where the text of the keyword being read goes.
enum class Field { None, Context, Id, Plural, Form };

// Optionals tell a field given as "" from one that never appeared: the header has an empty msgid,
// while an entry with no msgid at all is a fault.
struct Entry {
    std::optional<std::string> context;
    std::optional<std::string> id;
    std::optional<std::string> plural;
    std::vector<std::string> forms;
    bool fuzzy { false };
    std::size_t line { 0 };

    bool started() const { return context || id; }
};

class Reader {
public:
    Result<Translation> run(std::string_view text)
    {
        // A UTF-8 byte order mark would otherwise stick to the first line and spoil its keyword or
        // '#'.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        while (!text.empty()) {
            ++m_line;
            auto const end = text.find('\n');
            auto const line = trim(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
            if (!read_line(line))
                return failure();
        }
        // Nothing follows the last entry to close it, so it is stored here; an entry cut off
        // before its msgstr is caught here too.
        if (!finish())
            return failure();
        return std::move(m_table);
    }

private:
    Result<Translation> failure() const { return Result<Translation>::failure(m_why, m_detail); }

    // Returns false so that callers can report and leave in one statement. Lines count from 1,
    // which leaves 0 free to mean the line being read.
    bool fail(std::string_view why, std::string_view what, std::size_t line = 0)
    {
        m_why = why;
        m_detail = fmt::format("line {}: {}", line ? line : m_line, what);
        return false;
    }

    bool read_line(std::string_view line)
    {
        if (line.empty())
            return true;
        if (line.front() == '#') {
            // A comment opens the next entry; obsolete "#~" entries are comments as a whole.
            if (!m_entry.forms.empty() && !finish())
                return false;
            if (line.starts_with("#,") && has_fuzzy_flag(line.substr(2)))
                m_fuzzy_next = true;
            return true;
        }
        if (line.front() == '"') {
            if (m_field == Field::None)
                return fail("bad_syntax", "a string without a keyword before it");
            return read_string(line, *target());
        }
        // The quote ends the keyword too, so msgid"x" splits properly without a space.
        auto const space = line.find_first_of(" \t\"");
        auto const keyword = line.substr(0, space);
        auto const rest = space == std::string_view::npos ? std::string_view {} : trim(line.substr(space));
        if (!rest.starts_with('"'))
            return fail("bad_syntax", fmt::format("\"{}\" without a quoted string", keyword));
        if (!start_field(keyword))
            return false;
        return read_string(rest, *target());
    }

    // Flags are a comma list: " c-format, fuzzy" is tried as "c-format", then as "fuzzy".
    static bool has_fuzzy_flag(std::string_view flags)
    {
        while (!flags.empty()) {
            auto const comma = flags.find(',');
            if (trim(flags.substr(0, comma)) == "fuzzy")
                return true;
            flags = comma == std::string_view::npos ? std::string_view {} : flags.substr(comma + 1);
        }
        return false;
    }

    // The string that quoted text is appended to. start_field() sets m_field only after creating
    // the matching part, so the dereferences and back() hold; null comes only with Field::None,
    // which read_line() rules out first.
    std::string* target()
    {
        switch (m_field) {
        case Field::Context:
            return &*m_entry.context;
        case Field::Id:
            return &*m_entry.id;
        case Field::Plural:
            return &*m_entry.plural;
        case Field::Form:
            return &m_entry.forms.back();
        case Field::None:
            break;
        }
        return nullptr;
    }

    // Runs at the entry's first keyword only. A second run, at a msgid after its msgctxt, would
    // overwrite the fuzzy flag with the already cleared m_fuzzy_next and move the entry's line.
    void begin_entry()
    {
        m_entry.fuzzy = m_fuzzy_next;
        m_entry.line = m_line;
        m_fuzzy_next = false;
    }

    bool start_field(std::string_view keyword)
    {
        if (keyword == "msgctxt" || keyword == "msgid") {
            // Forms already read mean the previous entry is complete. finish() empties m_entry, so
            // the checks below see the new entry alone.
            if (!m_entry.forms.empty() && !finish())
                return false;
            if (m_entry.id)
                return fail("bad_syntax", "msgid without msgstr");
            if (keyword == "msgctxt") {
                if (m_entry.context)
                    return fail("bad_syntax", "two msgctxt in one entry");
                begin_entry();
                m_entry.context.emplace();
                m_field = Field::Context;
            } else {
                if (!m_entry.context)
                    begin_entry();
                m_entry.id.emplace();
                m_field = Field::Id;
            }
            return true;
        }
        if (!m_entry.id)
            return fail("bad_syntax", fmt::format("{} before msgid", keyword));
        if (keyword == "msgid_plural") {
            if (m_entry.plural || !m_entry.forms.empty())
                return fail("bad_syntax", "msgid_plural out of place");
            m_entry.plural.emplace();
            m_field = Field::Plural;
            return true;
        }
        if (keyword == "msgstr") {
            if (m_entry.plural)
                return fail("bad_syntax", "a plural message takes msgstr[0], msgstr[1], ...");
            if (!m_entry.forms.empty())
                return fail("bad_syntax", "two msgstr in one entry");
            m_entry.forms.emplace_back();
            m_field = Field::Form;
            return true;
        }
        if (keyword.starts_with("msgstr[") && keyword.ends_with(']')) {
            if (!m_entry.plural)
                return fail("bad_syntax", "msgstr[N] without msgid_plural");
            // Drops the 7 characters of "msgstr[" and the closing bracket: "msgstr[2]" has 9, so
            // one is taken from position 7. It must equal the number of forms so far, which
            // refuses gaps, repeats, an empty index and spellings such as "01".
            auto const index = keyword.substr(7, keyword.size() - 8);
            if (index != std::to_string(m_entry.forms.size()))
                return fail("bad_syntax", fmt::format("{} out of order", keyword));
            if (m_entry.forms.size() == PluralRule::MAX_FORMS)
                return fail("bad_syntax", "too many plural forms");
            m_entry.forms.emplace_back();
            m_field = Field::Form;
            return true;
        }
        return fail("bad_syntax", fmt::format("unknown keyword \"{}\"", keyword));
    }

    // Appends the quoted string that `text` starts with; only white space may follow it.
    bool read_string(std::string_view text, std::string& out)
    {
        std::size_t at = 1;
        while (true) {
            if (at >= text.size())
                return fail("bad_string", "the string is not closed");
            char const c = text[at++];
            if (c == '"')
                break;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at >= text.size())
                return fail("bad_string", "the string is not closed");
            char const e = text[at++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'a':
                out.push_back('\a');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case '\\':
            case '"':
            case '\'':
            case '?':
                out.push_back(e);
                break;
            case 'x': {
                int value = 0;
                int digits = 0;
                // At most two digits are taken, unlike in C, where the escape runs on: \x41B is
                // 'A' followed by 'B'. The value thus fits one byte.
                while (digits < 2 && at < text.size() && hex_value(text[at]) >= 0)
                    value = value * 16 + hex_value(text[at++]), ++digits;
                if (digits == 0)
                    return fail("bad_string", "\\x without hex digits");
                out.push_back(static_cast<char>(value));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // One to three digits: \101 is (1 * 8 + 0) * 8 + 1 = 65, 'A'. Three can reach
                    // 511, hence the check: \400 is 256 and does not fit a byte.
                    int value = e - '0';
                    for (int digits = 1; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits)
                        value = value * 8 + (text[at++] - '0');
                    if (value > 0xff)
                        return fail("bad_string", "an octal escape above \\377");
                    out.push_back(static_cast<char>(value));
                    break;
                }
                return fail("bad_string", fmt::format("unknown escape \\{}", e));
            }
        }
        if (!trim(text.substr(at)).empty())
            return fail("bad_string", "text after the closing quote");
        return true;
    }

    // Stores the entry read so far and starts an empty one.
    bool finish()
    {
        // The state is reset before any check, so it is the same whichever way this returns. With
        // m_field cleared, a quoted line that follows needs a new keyword first.
        Entry entry = std::move(m_entry);
        m_entry = {};
        m_field = Field::None;
        if (!entry.started())
            return true;
        // Faults of the entry as a whole are told at the line it began on.
        auto const line = entry.line;
        // read_line() and start_field() call this only once a form was read, so this fault and the
        // next can show only at the end of the text.
        if (!entry.id)
            return fail("bad_syntax", "msgctxt without msgid", line);
        if (entry.forms.empty())
            return fail("bad_syntax", "msgid without msgstr", line);
        // Checked on the joined, unescaped text: "\xC3" and "\xA9" on two lines are each broken
        // alone but together make one character.
        bool utf8 = is_utf8(*entry.id) && is_utf8(entry.context.value_or("")) && is_utf8(entry.plural.value_or(""));
        for (auto const& form : entry.forms)
            utf8 = utf8 && is_utf8(form);
        if (!utf8)
            return fail("bad_utf8", "the entry is not UTF-8", line);

        // An empty context makes the same key as none, so the two collide. The key is noted before
        // the entry can be dropped, so fuzzy and untranslated entries count as duplicates too.
        auto const context = entry.context.value_or("");
        if (!m_seen.insert(message_key(*entry.id, context)).second)
            return fail("duplicate", fmt::format("\"{}\" is given twice", *entry.id), line);
        // Taken before the fuzzy test, so the header's settings hold even when it is flagged
        // fuzzy. forms.front() exists, as an entry with no forms was refused above.
        if (entry.id->empty() && !entry.context)
            return read_header(entry.forms.front(), line);
        if (entry.fuzzy)
            return true;
        // One filled form is enough. Empty ones stay in place to keep the indexes the plural rule
        // gives; Translation::find_plural() returns nullptr for them.
        bool translated = false;
        for (auto const& form : entry.forms)
            translated = translated || !form.empty();
        if (translated)
            m_table.add(*entry.id, std::move(entry.forms), context);
        return true;
    }

    // Splits the header at the newlines its \n escapes made; lines without a colon and names not
    // handled here are passed over. Faults are told at line_of_entry because m_line may already be
    // past the header.
    bool read_header(std::string_view header, std::size_t line_of_entry)
    {
        while (!header.empty()) {
            auto const end = header.find('\n');
            auto const line = header.substr(0, end);
            header = end == std::string_view::npos ? std::string_view {} : header.substr(end + 1);
            auto const colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            auto const name = trim(line.substr(0, colon));
            auto const value = trim(line.substr(colon + 1));
            if (ascii::equal_ignoring_case(name, "Language")) {
                m_table.set_locale(std::string(value));
            } else if (ascii::equal_ignoring_case(name, "Plural-Forms")) {
                auto rule = PluralRule::parse(value);
                if (!rule.ok())
                    return fail(rule.why(), rule.detail(), line_of_entry);
                m_table.set_plural_rule(std::move(rule.value()));
            } else if (ascii::equal_ignoring_case(name, "Content-Type")) {
                auto const at = value.find("charset=");
                if (at == std::string_view::npos)
                    continue;
                // 8 is the length of "charset="; from "text/plain; charset=UTF-8" this leaves
                // "UTF-8".
                auto charset = value.substr(at + 8);
                charset = trim(charset.substr(0, charset.find_first_of("; \t")));
                // ASCII is valid UTF-8 as it stands. "charset" lets through the CHARSET
                // placeholder of an unfilled gettext template.
                bool const known = ascii::equal_ignoring_case(charset, "utf-8")
                    || ascii::equal_ignoring_case(charset, "utf8") || ascii::equal_ignoring_case(charset, "ascii")
                    || ascii::equal_ignoring_case(charset, "us-ascii")
                    || ascii::equal_ignoring_case(charset, "charset");
                if (!known)
                    return fail("charset", fmt::format("the charset {} is not UTF-8", charset), line_of_entry);
            }
        }
        return true;
    }

    Translation m_table;
    Entry m_entry;
    Field m_field { Field::None };
    bool m_fuzzy_next { false };
    std::size_t m_line { 0 };
    // Keys of the entries finished so far, kept apart from m_table because that holds neither the
    // header nor dropped entries.
    std::unordered_set<std::string> m_seen;
    std::string m_why;
    std::string m_detail;
};

}

Result<Translation> read_po(std::string_view text)
{
    return Reader().run(text);
}

Result<Translation> load_po(Resources const& resources, std::string_view path)
{
    auto text = resources.read_text(path, MAX_PO_BYTES);
    if (!text.ok())
        return Result<Translation>::failure(text.why(), text.detail());
    auto table = read_po(text.value());
    if (!table.ok())
        return Result<Translation>::failure(table.why(), fmt::format("{}: {}", path, table.detail()));
    if (table->locale().empty()) {
        // With no '/' rfind() gives npos, and npos + 1 wraps to 0, so the whole path is the name.
        // The cut is at the first dot: "i18n/ru.po" and "i18n/ru.old.po" both give "ru".
        auto name = path.substr(path.rfind('/') + 1);
        table->set_locale(std::string(name.substr(0, name.find('.'))));
    }
    return table;
}

}
