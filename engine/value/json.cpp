#include "engine/value/json.h"

#include "engine/value/json_tape.h"
#include "engine/value/tape.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

namespace od = simdjson::ondemand;
using engine::Array;
using engine::Bytes;
using engine::Dict;
using engine::Result;
using engine::Type;
using engine::Value;
using engine::json::ParseOptions;
using engine::json::WriteOptions;
using simdjson::error_code;

// ---- UTF-8

// The length of the well-formed UTF-8 sequence that starts at s[i] (1 to 4), or 0 when it is broken; then
// `bad` is the length of its longest well-formed prefix (at least 1), the part one U+FFFD stands for.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad)
{
    auto const byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    unsigned char const lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t trail = 0;
    unsigned char low = 0x80, high = 0xbf; // range of the first trail byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        trail = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        trail = 2;
        if (lead == 0xe0)
            low = 0xa0; // overlong
        else if (lead == 0xed)
            high = 0x9f; // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        trail = 3;
        if (lead == 0xf0)
            low = 0x90; // overlong
        else if (lead == 0xf4)
            high = 0x8f; // past U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        bool const fits = i + k < s.size()
            && (k == 1 ? byte(i + k) >= low && byte(i + k) <= high : byte(i + k) >= 0x80 && byte(i + k) <= 0xbf);
        if (!fits) {
            bad = k;
            return 0;
        }
    }
    return trail + 1;
}

// Offset of the first byte that is not UTF-8, or the size when all is well.
std::size_t first_bad_utf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        std::size_t const length = utf8_sequence(s, i, bad);
        if (length == 0)
            return i;
        i += length;
    }
    return s.size();
}

// ---- reading

constexpr std::string_view WHITESPACE = " \t\n\r";

// An array or object being read: where it stands, and where its finished entries start on the scratch stacks.
struct Open {
    bool object { false };
    bool started { false };
    std::size_t first { 0 };
    std::string_view key {}; // of the field being read
    simdjson::simdjson_result<od::array_iterator> item {};
    simdjson::simdjson_result<od::array_iterator> items_end {};
    simdjson::simdjson_result<od::object_iterator> field {};
    simdjson::simdjson_result<od::object_iterator> fields_end {};
};

// What a thread keeps from one parse to the next, freed when a large text made it large:
// - simdjson's parser;
// - the text's copy, padded since simdjson reads up to SIMDJSON_PADDING bytes past the end;
// - the arrays and objects still open, with their finished items and fields, moved into containers of the exact
//   size when they close.
struct Scratch {
    static constexpr std::size_t KEEP_TEXT_UP_TO = std::size_t { 2 } << 20;
    static constexpr std::size_t KEEP_ENTRIES_UP_TO = std::size_t { 1 } << 16;

    od::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t buffer_size { 0 };
    std::vector<Open> open;
    std::vector<Value> items;
    std::vector<Dict::Item> fields;

    char* reserve(std::size_t size)
    {
        if (size > buffer_size) {
            buffer.reset(new char[size]);
            buffer_size = size;
        }
        return buffer.get();
    }

    void done() noexcept
    {
        open.clear();
        items.clear();
        fields.clear();
        if (open.capacity() > KEEP_ENTRIES_UP_TO)
            open.shrink_to_fit();
        if (items.capacity() > KEEP_ENTRIES_UP_TO)
            items.shrink_to_fit();
        if (fields.capacity() > KEEP_ENTRIES_UP_TO)
            fields.shrink_to_fit();
        if (buffer_size > KEEP_TEXT_UP_TO + simdjson::SIMDJSON_PADDING + 2) {
            parser = od::parser {};
            buffer.reset();
            buffer_size = 0;
        }
    }
};

struct Failure {
    std::string why;
    std::string detail;
};

// The token that starts at `at`: up to the next delimiter, and at least one byte.
std::string_view token_at(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < text.size() && std::string_view(",]}: \t\n\r").find(text[end]) == std::string_view::npos)
        ++end;
    return text.substr(at, end - at);
}

// The token at `at` for a detail sentence: cut short, anything unprintable shown as '?'.
std::string excerpt(std::string_view text, std::size_t at)
{
    constexpr std::size_t MAX = 32;
    std::string_view const token = token_at(text, at);
    std::string shown;
    for (char c : token.substr(0, MAX))
        shown.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    return token.size() > MAX ? shown + "..." : shown;
}

// Why a string was refused: a lone surrogate, or some other bad escape. Strings are read in document order, so
// the first bad escape in the text is the one.
Failure string_failure(std::string_view text)
{
    auto const hex4 = [&](std::size_t i) -> long {
        if (i + 4 > text.size())
            return -1;
        unsigned value = 0;
        auto const* first = text.data() + i;
        auto const [end, ec] = std::from_chars(first, first + 4, value, 16);
        return ec == std::errc {} && end == first + 4 ? static_cast<long>(value) : -1;
    };
    bool inside = false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '"')
            inside = !inside;
        if (!inside || text[i] != '\\')
            continue;
        long const unit = text[i + 1] == 'u' ? hex4(i + 2) : -1;
        bool const high = unit >= 0xd800 && unit <= 0xdbff;
        bool const low = unit >= 0xdc00 && unit <= 0xdfff;
        if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
            long const next = hex4(i + 8);
            if (next >= 0xdc00 && next <= 0xdfff) {
                i += 11;
                continue;
            }
        }
        if (high || low)
            return { "bad_utf8", fmt::format("lone surrogate \\u{:04x} at byte {}", unit, i) };
        if (std::string_view("\"\\/bfnrtu").find(text[i + 1]) == std::string_view::npos
            || (text[i + 1] == 'u' && unit < 0))
            return { "bad_json", fmt::format("bad escape in a string at byte {}", i) };
        ++i;
    }
    return { "bad_json", "bad escape in a string" };
}

class Reader {
public:
    Reader(std::string_view text, Scratch& scratch, std::size_t max_depth)
        : m_text(text)
        , m_scratch(scratch)
        , m_wrapped(scratch.buffer.get())
        , m_max_depth(std::min(max_depth, ParseOptions::MAX_DEPTH))
    {
    }

    // The text sits in the buffer as `[text]`: a root scalar then takes the same road as a nested one (simdjson
    // caps the length of a root number), and anything after the first item is trailing text.
    Result<Value> read()
    {
        od::document document;
        auto& parser = m_scratch.parser;
        if (auto error = parser.iterate(m_wrapped, m_text.size() + 2, m_scratch.buffer_size).get(document))
            return failure(error, nullptr);
        m_document = &document;

        od::array items;
        if (auto error = document.get_array().get(items))
            return failure(error, location());
        Value value;
        bool seen = false;
        for (auto item : items) {
            if (seen) // the text's own brackets closed early and the last item is ours
                return failure(simdjson::INCOMPLETE_ARRAY_OR_OBJECT, nullptr);
            od::value element;
            error_code error = item.get(element);
            if (!error)
                error = read_value(element, value);
            if (error)
                return failure(error, location());
            seen = true;
            char const* after = location(); // the token after the value
            if (after && after < m_wrapped + 1 + m_text.size())
                return failure(simdjson::TRAILING_CONTENT, after);
        }
        if (!seen) // `]` began the text
            return failure(simdjson::TAPE_ERROR, m_wrapped + 1);
        if (char const* rest = location()) // at the end, there is no location
            return failure(simdjson::TRAILING_CONTENT, rest);
        return value;
    }

private:
    // Reads one value whole. Open arrays and objects wait on a stack of their own rather than the call stack.
    error_code read_value(od::value& root, Value& out)
    {
        auto& open = m_scratch.open;
        od::json_type type;
        if (auto error = root.type().get(type))
            return error;
        if (auto error = container(type) ? start(root, type) : scalar(root, type, out))
            return error;
        while (!open.empty()) {
            Open& top = open.back();
            od::value element;
            if (top.object) {
                if (top.started)
                    ++top.field;
                top.started = true;
                if (!(top.field != top.fields_end)) {
                    close(out);
                    continue;
                }
                auto field = *top.field;
                // The key stays valid: the parser keeps every string of the document in its own place.
                if (auto error = field.unescaped_key().get(top.key))
                    return error;
                if (auto error = field.value().get(element))
                    return error;
            } else {
                if (top.started)
                    ++top.item;
                top.started = true;
                if (!(top.item != top.items_end)) {
                    close(out);
                    continue;
                }
                if (auto error = (*top.item).get(element))
                    return error;
            }
            if (auto error = element.type().get(type))
                return error;
            if (container(type)) {
                if (auto error = start(element, type))
                    return error;
                continue;
            }
            // Scalars are read in place. `top` still holds: only start() grows the stack of open ones.
            Value* slot = nullptr;
            if (top.object)
                slot = &m_scratch.fields.emplace_back(Dict::Item { std::string(top.key), {} }).value;
            else
                slot = &m_scratch.items.emplace_back();
            if (auto error = scalar(element, type, *slot))
                return error;
        }
        return simdjson::SUCCESS;
    }

    static bool container(od::json_type type) { return type == od::json_type::array || type == od::json_type::object; }

    error_code start(od::value& element, od::json_type type)
    {
        auto& open = m_scratch.open;
        if (open.size() >= m_max_depth)
            return simdjson::DEPTH_ERROR;
        if (type == od::json_type::array) {
            od::array array;
            if (auto error = element.get_array().get(array))
                return error;
            open.push_back(Open {
                .object = false, .first = m_scratch.items.size(), .item = array.begin(), .items_end = array.end() });
        } else {
            od::object object;
            if (auto error = element.get_object().get(object))
                return error;
            open.push_back(Open { .object = true,
                .first = m_scratch.fields.size(),
                .field = object.begin(),
                .fields_end = object.end() });
        }
        return simdjson::SUCCESS;
    }

    error_code scalar(od::value& element, od::json_type type, Value& out)
    {
        switch (type) {
        case od::json_type::number: {
            std::string_view const token = element.raw_json_token();
            double number = 0;
            if (element.get_double().get(number) && (!shorten_exponent(token) || element.get_double().get(number)))
                return simdjson::NUMBER_ERROR;
            if (token.size() > 20 && !reread_long_fraction(token, number))
                return simdjson::NUMBER_ERROR;
            out = number;
            return simdjson::SUCCESS;
        }
        case od::json_type::string: {
            std::string_view string;
            if (auto error = element.get_string().get(string))
                return error;
            out = string;
            return simdjson::SUCCESS;
        }
        case od::json_type::boolean: {
            bool boolean = false;
            if (auto error = element.get_bool().get(boolean))
                return error;
            out = boolean;
            return simdjson::SUCCESS;
        }
        case od::json_type::null: {
            bool null = false;
            if (auto error = element.is_null().get(null))
                return error;
            return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
        }
        default:
            return simdjson::TAPE_ERROR;
        }
    }

    // The entries from `first` on, as a container of their own.
    static Dict take(std::vector<Dict::Item>& fields, std::size_t first)
    {
        auto const from = fields.begin() + static_cast<std::ptrdiff_t>(first);
        Dict made(Dict::Items(std::make_move_iterator(from), std::make_move_iterator(fields.end())));
        fields.erase(from, fields.end());
        return made;
    }

    static Array take(std::vector<Value>& items, std::size_t first)
    {
        auto const from = items.begin() + static_cast<std::ptrdiff_t>(first);
        Array made(Array::Storage(std::make_move_iterator(from), std::make_move_iterator(items.end())));
        items.erase(from, items.end());
        return made;
    }

    // A finished value joins the innermost open array or object.
    void add(Value value)
    {
        Open const& top = m_scratch.open.back();
        if (top.object)
            m_scratch.fields.push_back(Dict::Item { std::string(top.key), std::move(value) });
        else
            m_scratch.items.push_back(std::move(value));
    }

    // The innermost open array or object is complete: it becomes a container of its exact size, and joins its
    // parent or, when it has none, is the value read.
    void close(Value& out)
    {
        Open const& top = m_scratch.open.back();
        Value made;
        if (top.object)
            made = take(m_scratch.fields, top.first);
        else
            made = take(m_scratch.items, top.first);
        m_scratch.open.pop_back();
        if (m_scratch.open.empty())
            out = std::move(made);
        else
            add(std::move(made));
    }

    // simdjson reads exponents of up to 19 digits; a longer one is still JSON (1e-00000000000000000000001, or
    // 1e-99999999999999999999 that is 0). Rewrites it in the buffer as its value without leading zeros, or as
    // 18 nines when that is still too long, padded with spaces. False when the exponent was short already.
    bool shorten_exponent(std::string_view token)
    {
        std::size_t const e = token.find_first_of("eE");
        if (e == std::string_view::npos)
            return false;
        std::size_t first = e + 1;
        if (first < token.size() && (token[first] == '-' || token[first] == '+'))
            ++first;
        std::size_t last = first;
        while (last < token.size() && token[last] >= '0' && token[last] <= '9')
            ++last;
        if (last - first < 20)
            return false;
        std::size_t significant = first;
        while (significant + 1 < last && token[significant] == '0')
            ++significant;
        char* digits = m_wrapped + (token.data() - m_wrapped) + first;
        std::size_t const kept = last - significant;
        if (kept <= 18)
            std::memmove(digits, token.data() + significant, kept);
        else
            std::memset(digits, '9', 18);
        std::size_t const written = std::min<std::size_t>(kept, 18);
        std::memset(digits + written, ' ', last - first - written);
        return true;
    }

    // simdjson 3.0.1 gets `0.` followed by more than 19 significant digits wrong (it loses count of the digits
    // after the zeros), so such a number is read again here. False when it is too large for a double.
    static bool reread_long_fraction(std::string_view token, double& number)
    {
        bool const negative = token[0] == '-';
        std::string_view const digits = token.substr(negative ? 1 : 0);
        if (digits.size() < 2 + 19 || digits[0] != '0' || digits[1] != '.')
            return true;
        std::size_t const fraction = digits.find_first_not_of("0123456789", 2);
        if (fraction != std::string_view::npos && fraction < 2 + 19)
            return true;
        double reread = 0;
        auto const [end, ec] = std::from_chars(token.data(), token.data() + token.size(), reread);
        if (ec == std::errc::result_out_of_range) {
            // Under 1 before the exponent: out of range upwards only with a positive exponent.
            std::size_t const e = digits.find_first_of("eE");
            if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] != '-')
                return false;
            number = negative ? -0.0 : 0.0;
            return true;
        }
        if (ec == std::errc {})
            number = reread;
        return true;
    }

    char const* location()
    {
        char const* at = nullptr;
        if (m_document && m_document->current_location().get(at))
            return nullptr;
        return at;
    }

    Result<Value> failure(error_code error, char const* at)
    {
        // Offsets count from the text's first byte, not the bracket before it.
        std::size_t offset = m_text.size();
        if (at && at > m_wrapped)
            offset = std::min(static_cast<std::size_t>(at - m_wrapped - 1), m_text.size());
        auto const fail = [](std::string_view why, std::string detail) {
            return Result<Value>::failure(std::string(why), std::move(detail));
        };
        switch (error) {
        case simdjson::UTF8_ERROR:
            return fail("bad_utf8", fmt::format("bytes that are not UTF-8 at byte {}", first_bad_utf8(m_text)));
        case simdjson::DEPTH_ERROR:
            return fail(
                "too_deep", fmt::format("arrays and objects nest deeper than {} at byte {}", m_max_depth, offset));
        case simdjson::NUMBER_ERROR: {
            std::string_view const number = token_at(m_text, offset);
            double ignored = 0;
            auto const [end, ec] = std::from_chars(number.data(), number.data() + number.size(), ignored);
            bool const huge = ec == std::errc::result_out_of_range && end == number.data() + number.size();
            return fail("bad_number",
                fmt::format("{} number \"{}\" at byte {}", huge ? "too large a" : "malformed", excerpt(m_text, offset),
                    offset));
        }
        case simdjson::STRING_ERROR: {
            auto const [why, detail] = string_failure(m_text);
            return fail(why, detail);
        }
        case simdjson::TRAILING_CONTENT:
            return fail(
                "trailing", fmt::format("text after the value at byte {}: \"{}\"", offset, excerpt(m_text, offset)));
        case simdjson::CAPACITY:
            return fail("too_big", "JSON text is over simdjson's limit of 4 GiB");
        case simdjson::MEMALLOC:
            return fail("no_memory", "out of memory while reading JSON");
        case simdjson::UNCLOSED_STRING:
            return fail("bad_json", "a string is not closed");
        case simdjson::UNESCAPED_CHARS:
            return fail("bad_json", "a control character stands unescaped in a string");
        default:
            break;
        }
        if (offset >= m_text.size())
            return fail("bad_json", "the text ends inside a value");
        return fail("bad_json", fmt::format("not JSON at byte {}: \"{}\"", offset, excerpt(m_text, offset)));
    }

    std::string_view m_text;
    Scratch& m_scratch;
    char* m_wrapped;
    std::size_t m_max_depth;
    od::document* m_document { nullptr };
};

// ---- writing

class Writer {
public:
    Writer(std::string& out, WriteOptions const& options)
        : m_out(out)
        , m_sort(options.sort_keys)
    {
        for (char c : options.indent) {
            if (c == ' ' || c == '\t')
                m_indent.push_back(c);
        }
    }

    void value(Value const& value, std::size_t depth)
    {
        switch (value.type()) {
        case Type::Null:
            m_out += "null";
            return;
        case Type::Bool:
            m_out += *value.if_bool() ? "true" : "false";
            return;
        case Type::Int:
            integer(*value.if_int());
            return;
        case Type::Real:
            real(*value.if_real());
            return;
        case Type::String:
            string(*value.if_string());
            return;
        case Type::Bytes:
            bytes(*value.if_bytes(), depth);
            return;
        case Type::Array:
            array(*value.if_array(), depth);
            return;
        case Type::Dict:
            dict(*value.if_dict(), depth);
            return;
        }
    }

private:
    void integer(std::int64_t i)
    {
        char buffer[24];
        auto const end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
        m_out.append(buffer, end);
    }

    void real(double d)
    {
        if (!std::isfinite(d)) {
            m_out += "null";
            return;
        }
        char buffer[32];
        auto const end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        m_out.append(buffer, end);
        if (std::all_of(buffer, end, [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
            m_out += ".0";
    }

    void string(std::string_view s)
    {
        static constexpr char HEX[] = "0123456789abcdef";
        m_out.push_back('"');
        std::size_t plain = 0; // start of the bytes not yet copied
        std::size_t i = 0;
        while (i < s.size()) {
            auto const c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
                ++i;
                continue;
            }
            std::size_t bad = 0;
            std::size_t const length = c < 0x80 ? 1 : utf8_sequence(s, i, bad);
            if (c >= 0x80 && length > 0) {
                i += length;
                continue;
            }
            m_out.append(s.data() + plain, i - plain);
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char const escape[] = { '\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15] };
                    m_out.append(escape, sizeof escape);
                } else {
                    m_out += "\xef\xbf\xbd"; // U+FFFD
                }
                break;
            }
            i += c < 0x80 ? 1 : bad;
            plain = i;
        }
        m_out.append(s.data() + plain, s.size() - plain);
        m_out.push_back('"');
    }

    void bytes(Bytes const& bytes, std::size_t depth)
    {
        open('[');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            item(i, depth + 1);
            integer(bytes[i]);
        }
        close(']', bytes.empty(), depth);
    }

    void array(Array const& array, std::size_t depth)
    {
        open('[');
        for (std::size_t i = 0; i < array.size(); ++i) {
            item(i, depth + 1);
            value(array[i], depth + 1);
        }
        close(']', array.empty(), depth);
    }

    void dict(Dict const& dict, std::size_t depth)
    {
        open('{');
        auto const field = [&](std::size_t i, Dict::Item const& entry) {
            item(i, depth + 1);
            string(entry.key);
            m_out += m_indent.empty() ? ":" : ": ";
            value(entry.value, depth + 1);
        };
        if (m_sort && dict.size() > 1) {
            std::vector<Dict::Item const*> sorted;
            sorted.reserve(dict.size());
            for (auto const& entry : dict)
                sorted.push_back(&entry);
            // std::string compares as unsigned bytes.
            std::sort(sorted.begin(), sorted.end(), [](auto const* a, auto const* b) { return a->key < b->key; });
            for (std::size_t i = 0; i < sorted.size(); ++i)
                field(i, *sorted[i]);
        } else {
            std::size_t i = 0;
            for (auto const& entry : dict)
                field(i++, entry);
        }
        close('}', dict.empty(), depth);
    }

    void open(char bracket) { m_out.push_back(bracket); }

    void item(std::size_t index, std::size_t depth)
    {
        if (index > 0)
            m_out.push_back(',');
        newline(depth);
    }

    void close(char bracket, bool empty, std::size_t depth)
    {
        if (!empty)
            newline(depth);
        m_out.push_back(bracket);
    }

    void newline(std::size_t depth)
    {
        if (m_indent.empty())
            return;
        m_out.push_back('\n');
        for (std::size_t i = 0; i < depth; ++i)
            m_out += m_indent;
    }

    std::string& m_out;
    bool m_sort;
    std::string m_indent;
};

}

namespace engine::json {

Result<Value> parse(std::string_view text, ParseOptions options)
{
    if (text.size() > options.max_bytes) {
        return Result<Value>::failure(
            "too_big", fmt::format("JSON text of {} bytes is over the limit of {}", text.size(), options.max_bytes));
    }
    if (text.find_first_not_of(WHITESPACE) == std::string_view::npos)
        return Result<Value>::failure("empty", "no JSON value in the text");
    try {
        // Plain valid text is read onto a tape; anything else goes the full way below, which says what is wrong.
        if (auto* tape = read_tape(text, options.max_depth)) {
            struct Release {
                engine::detail::Tape& tape;
                ~Release() { tape.release(); }
            } const release { *tape };
            return engine::detail::tape_value(*tape, 0);
        }
        thread_local Scratch scratch;
        // Even when the read throws, the next one starts clean.
        struct Done {
            Scratch& scratch;
            ~Done() { scratch.done(); }
        } const done { scratch };
        char* buffer = scratch.reserve(text.size() + 2 + simdjson::SIMDJSON_PADDING);
        buffer[0] = '[';
        std::memcpy(buffer + 1, text.data(), text.size());
        buffer[text.size() + 1] = ']';
        std::memset(buffer + text.size() + 2, 0, simdjson::SIMDJSON_PADDING);
        return Reader(text, scratch, options.max_depth).read();
    } catch (std::bad_alloc const&) {
        return Result<Value>::failure("no_memory", "out of memory while reading JSON");
    } catch (std::exception const& e) {
        return Result<Value>::failure("bad_json", fmt::format("JSON reader failed: {}", e.what()));
    } catch (...) {
        return Result<Value>::failure("bad_json", "JSON reader failed");
    }
}

Result<Dict> parse_dict(std::string_view text, ParseOptions options)
{
    auto value = parse(text, options);
    if (!value.ok())
        return Result<Dict>::failure(value.why(), value.detail());
    if (auto* dict = value->if_dict())
        return std::move(*dict);
    return Result<Dict>::failure(
        "not_object", fmt::format("JSON top level is of type {}, not an object", value->type_name()));
}

std::string write(Value const& value, WriteOptions const& options)
{
    std::string out;
    Writer(out, options).value(value, 0);
    return out;
}

}
