/*
 * Turns lines of [section] and key=value text into typed settings and back. parse() goes line by
 * line, remembers the section last opened and lets parse_value() pick each value's type from its
 * spelling; text() spells values so that parsing them again gives the same types. load() and
 * save() put files around these two, and keep_in() chains load, set and save to change one
 * setting. Comments and blank lines are not stored, so saving a loaded file drops them.
 */
#include "engine/io/config_file.h"

#include "engine/io/atomic_file.h"
#include "engine/text/ascii.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace engine {

namespace {

    bool is_space(char c)
    {
        return c == ' ' || c == '\t';
    }

    // The result is a view into the same characters, so it lasts only as long as they do. Text of
    // blanks alone comes back empty.
    std::string_view trim(std::string_view text)
    {
        while (!text.empty() && is_space(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && is_space(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // The allowed characters leave out blanks, quotes, "=", brackets, ";" and "#", so a name
    // written by text() cannot be read back as a comment, a header or a shorter key.
    bool valid_name(std::string_view name)
    {
        if (name.empty())
            return false;
        for (char const c : name) {
            bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                || c == '-' || c == '.' || c == ':' || c == '/';
            if (!ok)
                return false;
        }
        return true;
    }

    bool is_digit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // Skips a run of digits from `at`; false when there is none.
    bool skip_digits(std::string_view text, std::size_t& at)
    {
        std::size_t const start = at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        return at > start;
    }

    // None is no error: parse_value() keeps such text as a plain string.
    enum class NumberShape { None, Whole, Real };

    // Accepts a minus, digits, a point with digits and an exponent with digits, of which only the
    // first digits are required. "-12" is Whole, "1.5" and "2e3" are Real, while "+5", ".5", "1."
    // and "1.2.3" are None. Checking the shape first also keeps from_chars from reading words such
    // as "inf" and "nan" as reals.
    NumberShape shape_of(std::string_view text)
    {
        std::size_t at = 0;
        if (at < text.size() && text[at] == '-')
            ++at;
        if (!skip_digits(text, at))
            return NumberShape::None;
        bool real = false;
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (!skip_digits(text, at))
                return NumberShape::None;
            real = true;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (!skip_digits(text, at))
                return NumberShape::None;
            real = true;
        }
        // Something is left over, as in "12px", so the text is not a number.
        if (at != text.size())
            return NumberShape::None;
        return real ? NumberShape::Real : NumberShape::Whole;
    }

    // `text` starts with the opening quote and is trimmed.
    Result<Value> parse_quoted(std::string_view text)
    {
        std::string out;
        for (std::size_t at = 1; at < text.size(); ++at) {
            char const c = text[at];
            if (c == '"') {
                // An unescaped quote must be the last character; a comment after a quoted value is
                // therefore an error.
                if (at + 1 != text.size())
                    return Result<Value>::failure("bad_line", "text after the closing quote");
                return Value(std::move(out));
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the very end has nothing to escape, and leaving the loop reports the
            // missing quote.
            if (++at == text.size())
                break;
            switch (text[at]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // For \x41 the digits are 4 and 1, and 4 * 16 + 1 = 65 is "A". Text that ends too
                // early counts as a bad digit instead of being read past its end.
                int const high = at + 1 < text.size() ? ascii::hex_value(text[at + 1]) : -1;
                int const low = at + 2 < text.size() ? ascii::hex_value(text[at + 2]) : -1;
                if (high < 0 || low < 0)
                    return Result<Value>::failure("bad_line", "\\x needs two hex digits");
                out += static_cast<char>(high * 16 + low);
                // Stops on the second digit; the loop's own step then moves past it.
                at += 2;
                break;
            }
            default:
                return Result<Value>::failure("bad_line", "unknown escape in a quoted string");
            }
        }
        return Result<Value>::failure("bad_line", "no closing quote");
    }

    // `text` is trimmed.
    Result<Value> parse_value(std::string_view text)
    {
        // The quote is looked at first, so "true" or "12" in quotes stays a string. Bare text that
        // is no boolean or number, even empty text as after "key=", becomes a string as it stands.
        if (!text.empty() && text.front() == '"')
            return parse_quoted(text);
        if (text == "true")
            return Value(true);
        if (text == "false")
            return Value(false);
        char const* const first = text.data();
        char const* const last = text.data() + text.size();
        switch (shape_of(text)) {
        case NumberShape::Whole: {
            std::int64_t whole = 0;
            auto const [end, error] = std::from_chars(first, last, whole);
            // The shape is already known to be right, so a failure here means the number does not
            // fit: 9223372036854775808, one above the largest 64-bit value, is refused and not
            // kept as a string.
            if (error != std::errc() || end != last)
                return Result<Value>::failure("bad_line", "whole number out of range");
            return Value(whole);
        }
        case NumberShape::Real: {
            double real = 0;
            auto const [end, error] = std::from_chars(first, last, real);
            if (error != std::errc() || end != last)
                return Result<Value>::failure("bad_line", "real number out of range");
            return Value(real);
        }
        case NumberShape::None:
            break;
        }
        return Value(std::string(text));
    }

    // The counterpart of parse_quoted(): it writes only escapes that function knows, and no line
    // break gets out unescaped, so a value stays on its line.
    void write_quoted(std::string& out, std::string_view text)
    {
        static constexpr char HEX[] = "0123456789abcdef";
        out += '"';
        for (char const c : text) {
            // A plain char may be negative. As an unsigned byte, the bytes of UTF-8 letters are
            // 0x80 or more and go out unchanged.
            auto const byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    // The upper four bits give the first digit and the lower four the second: 0x1f
                    // becomes \x1f.
                    out += HEX[byte >> 4];
                    out += HEX[byte & 0xf];
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    }

    void write_value(std::string& out, Value const& value)
    {
        if (auto const* b = value.if_bool()) {
            out += *b ? "true" : "false";
        } else if (auto const* i = value.if_int()) {
            out += std::to_string(*i);
        } else if (auto const* r = value.if_real()) {
            std::string const text = fmt::format("{}", *r);
            out += text;
            // A real such as 3.0 is formatted as "3", which would be read back as an int, so ".0"
            // is added. "1e+20" already has its exponent and stays.
            if (text.find_first_of(".eE") == std::string::npos)
                out += ".0";
        } else if (auto const* s = value.if_string()) {
            write_quoted(out, *s);
        }
    }

    Result<ConfigFile> line_failure(std::size_t line, std::string_view what)
    {
        return Result<ConfigFile>::failure("bad_line", fmt::format("line {}: {}", line, what));
    }

}

// The first bad line ends the parse with its number, counted from 1, and nothing of the file is
// returned.
Result<ConfigFile> ConfigFile::parse(std::string_view text)
{
    // This is UTF-8's byte order mark, which some editors put first. Left in, it would hide the
    // "[" of a header on the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    ConfigFile file;
    Section* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        // Without a newline the search gives npos and substr takes all that is left, so the last
        // line needs no line end.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;

        if (line.front() == '[') {
            // A lone "[" fails here, because its last character is "[" too. So the line has at
            // least two characters when 2 is taken from its size below.
            if (line.back() != ']')
                return line_failure(number, "a section header must end with \"]\"");
            std::string_view const name = trim(line.substr(1, line.size() - 2));
            if (!valid_name(name))
                return line_failure(number, "bad section name (letters, digits and _ - . : / only)");
            // A header seen before opens the same section again. Adding a section may move the
            // others in memory, but the pointer is replaced at each header and no section is added
            // between headers.
            current = &file.section_named(name);
            continue;
        }

        // The first "=" divides the line, so "a=b=c" is key "a" with the value "b=c".
        std::size_t const equals = line.find('=');
        if (equals == std::string_view::npos)
            return line_failure(number, "expected [section] or key=value");
        std::string_view const key = trim(line.substr(0, equals));
        if (!valid_name(key))
            return line_failure(number, "bad key name (letters, digits and _ - . : / only)");
        if (!current)
            return line_failure(number, "key=value before any [section]");
        auto value = parse_value(trim(line.substr(equals + 1)));
        if (!value.ok())
            return line_failure(number, value.detail());
        // A repeated key keeps its first place in the section and takes the last value.
        auto it = std::find_if(
            current->items.begin(), current->items.end(), [&](auto const& item) { return item.first == key; });
        if (it != current->items.end())
            it->second = std::move(value.value());
        else
            current->items.emplace_back(std::string(key), std::move(value.value()));
    }
    return file;
}

Result<ConfigFile> ConfigFile::load(std::filesystem::path const& path)
{
    auto text = read_text(path, MAX_BYTES);
    if (!text.ok())
        return Result<ConfigFile>::failure(text.why(), text.detail());
    auto parsed = parse(text.value());
    // The path goes in front of the line number, so the detail names both the file and the line.
    if (!parsed.ok())
        return Result<ConfigFile>::failure(parsed.why(), path.string() + " " + parsed.detail());
    return parsed;
}

std::string ConfigFile::text() const
{
    std::string out;
    for (auto const& section : m_sections) {
        if (!out.empty())
            out += '\n';
        out += '[';
        out += section.name;
        out += "]\n";
        for (auto const& [key, value] : section.items) {
            out += key;
            out += '=';
            write_value(out, value);
            out += '\n';
        }
    }
    return out;
}

// The file is replaced as a whole, so a failed save leaves the old settings as they were.
Result<void> ConfigFile::save(std::filesystem::path const& path, FileMode mode) const
{
    return write_atomic(path, text(), mode);
}

Result<void> ConfigFile::keep_in(
    std::filesystem::path const& path, std::string_view section, std::string_view key, Value value, FileMode mode)
{
    auto loaded = load(path);
    // Only a missing file counts as empty. After any other failure, such as a bad line, the method
    // stops, because saving would replace the user's settings with this one key.
    if (!loaded.ok() && loaded.why() != "missing")
        return Result<void>::failure(loaded.why(), loaded.detail());
    ConfigFile file = loaded.ok() ? std::move(loaded.value()) : ConfigFile {};
    if (auto set_it = file.set(section, key, std::move(value)); !set_it.ok())
        return set_it;
    return file.save(path, mode);
}

// The pointer is good until a section is added, which may move the list.
ConfigFile::Section const* ConfigFile::find(std::string_view section) const
{
    for (auto const& s : m_sections) {
        if (s.name == section)
            return &s;
    }
    return nullptr;
}

// Adds the section at the end when it is not there. The name is not checked here; parse() and
// set() do that before they call it.
ConfigFile::Section& ConfigFile::section_named(std::string_view section)
{
    for (auto& s : m_sections) {
        if (s.name == section)
            return s;
    }
    return m_sections.emplace_back(Section { std::string(section), {} });
}

bool ConfigFile::has_section(std::string_view section) const
{
    return find(section) != nullptr;
}

// Null can stand for "not there" because neither parse() nor set() stores a null value.
bool ConfigFile::has(std::string_view section, std::string_view key) const
{
    return !get(section, key).is_null();
}

// A missing section and a missing key give the same null value.
Value ConfigFile::get(std::string_view section, std::string_view key) const
{
    if (auto const* s = find(section)) {
        for (auto const& [name, value] : s->items) {
            if (name == key)
                return value;
        }
    }
    return {};
}

Result<void> ConfigFile::set(std::string_view section, std::string_view key, Value value)
{
    if (!valid_name(section) || !valid_name(key))
        return Result<void>::failure("bad_name", "section and key names are letters, digits and _ - . : / only");
    switch (value.type()) {
    case Type::Bool:
    case Type::Int:
    case Type::String:
        break;
    case Type::Real:
        // Infinity would be written as "inf.0", which has no number's shape and would come back as
        // a string.
        if (!std::isfinite(*value.if_real()))
            return Result<void>::failure("not_finite", "a setting cannot hold an infinite or undefined real");
        break;
    default:
        return Result<void>::failure(
            "bad_type", "a setting holds a bool, int, real or string, not " + std::string(value.type_name()));
    }
    // Reached only after all checks, so a refused call does not leave an empty section behind.
    auto& items = section_named(section).items;
    for (auto& [name, stored] : items) {
        if (name == key) {
            stored = std::move(value);
            return {};
        }
    }
    items.emplace_back(std::string(key), std::move(value));
    return {};
}

std::vector<std::string> ConfigFile::sections() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (auto const& s : m_sections)
        names.push_back(s.name);
    return names;
}

// The keys come in the order they were first added. An unknown section gives an empty list, just
// as a section without keys does.
std::vector<std::string> ConfigFile::keys(std::string_view section) const
{
    std::vector<std::string> names;
    if (auto const* s = find(section)) {
        names.reserve(s->items.size());
        for (auto const& item : s->items)
            names.push_back(item.first);
    }
    return names;
}

}
