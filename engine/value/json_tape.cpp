#include "engine/value/json_tape.h"

#include "engine/value/json.h"

#include <simdjson.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::json {

namespace {

using detail::Tape;

// Offsets on the tape are 32 bits.
constexpr std::size_t MOST_TEXT = std::size_t { 1 } << 31;

bool space(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool digit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

char const* skip_space(char const* p, char const* end)
{
    while (p != end && space(*p))
        ++p;
    return p;
}

// The value of four hex digits, or -1.
long hex4(char const* p)
{
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        char const c = p[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            d = (c | 0x20) - 'a' + 10;
        if (d < 0)
            return -1;
        value = value << 4 | d;
    }
    return value;
}

// Where a string's scan stopped: just past its closing quote and its last byte out, or `p` null when refused.
struct Scan {
    char const* p;
    char* out;
};

// The escape at `p` (its backslash) undone into `out`.
Scan unescape(char const* p, char const* end, char* out)
{
    if (end - p < 2)
        return { nullptr, out };
    char one = 0;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
        one = p[1];
        break;
    case 'b':
        one = '\b';
        break;
    case 'f':
        one = '\f';
        break;
    case 'n':
        one = '\n';
        break;
    case 'r':
        one = '\r';
        break;
    case 't':
        one = '\t';
        break;
    case 'u': {
        if (end - p < 6)
            return { nullptr, out };
        long code = hex4(p + 2);
        if (code < 0 || (code >= 0xdc00 && code <= 0xdfff))
            return { nullptr, out };
        p += 6;
        if (code >= 0xd800 && code <= 0xdbff) {
            // Only a pair makes a character; a lone half is not UTF-8.
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                return { nullptr, out };
            long const low = hex4(p + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return { nullptr, out };
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            p += 6;
        }
        auto const put = [&](long byte) { *out++ = static_cast<char>(byte); };
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xc0 | code >> 6);
            put(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            put(0xe0 | code >> 12);
            put(0x80 | (code >> 6 & 0x3f));
            put(0x80 | (code & 0x3f));
        } else {
            put(0xf0 | code >> 18);
            put(0x80 | (code >> 12 & 0x3f));
            put(0x80 | (code >> 6 & 0x3f));
            put(0x80 | (code & 0x3f));
        }
        return { p, out };
    }
    default:
        return { nullptr, out };
    }
    *out = one;
    return { p + 2, out + 1 };
}

// Copies a string's bytes from `p` (just past its opening quote) to `out` with its escapes undone. Unescaped
// bytes never outrun the text, so `out` may take whole 16-byte stores where 16 bytes of text remain.
Scan copy_string(char const* p, char const* end, char* out)
{
#if defined(__SSE2__)
    __m128i const quote = _mm_set1_epi8('"');
    __m128i const backslash = _mm_set1_epi8('\\');
    __m128i const control = _mm_set1_epi8(0x1f);
    while (end - p >= 16) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        __m128i const stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
        auto const mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask == 0) {
            p += 16;
            out += 16;
            continue;
        }
        unsigned const at = static_cast<unsigned>(__builtin_ctz(mask));
        p += at;
        out += at;
        if (*p == '"')
            return { p + 1, out };
        if (*p != '\\')
            return { nullptr, out };
        Scan const escaped = unescape(p, end, out);
        if (!escaped.p)
            return escaped;
        p = escaped.p;
        out = escaped.out;
    }
#endif
    while (p != end) {
        char const c = *p;
        if (c == '"')
            return { p + 1, out };
        if (c == '\\') {
            Scan const escaped = unescape(p, end, out);
            if (!escaped.p)
                return escaped;
            p = escaped.p;
            out = escaped.out;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return { nullptr, out };
        *out++ = c;
        ++p;
    }
    return { nullptr, out };
}

// Powers of ten that a double holds exactly.
constexpr double EXACT_TENS[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

constexpr std::uint64_t TENS[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000 };

// Appends the run of digits at `p` to `digits` (which wraps past 19 digits; the caller counts them), and gives
// the end of the run. Eight bytes at a time where the text has them.
[[gnu::always_inline]] inline char const* add_digits(char const* p, char const* end, std::uint64_t& digits)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t ONES = 0x0101'0101'0101'0101ull;
    while (end - p >= 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        // Each digit becomes its value; a byte that is no digit keeps or gets its high bit, with no carry
        // between bytes.
        std::uint64_t const values = bytes ^ (0x30 * ONES);
        std::uint64_t const stops = (((values & (0x7f * ONES)) + 0x76 * ONES) | values) & (0x80 * ONES);
        unsigned const run = stops ? static_cast<unsigned>(__builtin_ctzll(stops)) / 8 : 8;
        if (run == 0)
            return p;
        // The run's values as the last bytes of eight, the first byte the most significant, then summed in
        // three multiplications.
        std::uint64_t v = values << (8 * (8 - run));
        v = v * 10 + (v >> 8);
        v = ((v & 0x0000'00ff'0000'00ffull) * (100 + (1000000ull << 32))
                + ((v >> 16) & 0x0000'00ff'0000'00ffull) * (1 + (10000ull << 32)))
            >> 32;
        digits = digits * TENS[run] + static_cast<std::uint32_t>(v);
        p += run;
        if (run < 8)
            return p;
    }
#endif
    while (p != end && digit(*p))
        digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    return p;
}

// Reads the number at `p` into `number`: just past it, or null when it breaks the grammar
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? or is out of a double's range (1e400, and 1e-400 where the
// library reports it), which the full reader is left to judge.
char const* read_number(char const* p, char const* end, double& number)
{
    char const* const first = p;
    bool const negative = *p == '-';
    if (negative)
        ++p;
    if (p == end)
        return nullptr;
    // The digits as one whole number, exact while there are at most 19 of them.
    std::uint64_t digits = 0;
    char const* const whole = p;
    if (*p == '0') {
        ++p;
    } else if (digit(*p)) {
        p = add_digits(p, end, digits);
    } else {
        return nullptr;
    }
    std::ptrdiff_t count = p - whole;
    std::ptrdiff_t scale = 0;
    if (p != end && *p == '.') {
        ++p;
        char const* const fraction = p;
        p = add_digits(p, end, digits);
        if (p == fraction)
            return nullptr;
        count += p - fraction;
        scale = fraction - p;
    }
    if (p != end && (*p | 0x20) == 'e') {
        ++p;
        bool const down = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        char const* const exponent = p;
        std::ptrdiff_t value = 0;
        while (p != end && digit(*p)) {
            if (value < 100'000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        if (p == exponent)
            return nullptr;
        scale += down ? -value : value;
    }
    // Both the digits and the power of ten are exact doubles, so one multiplication or division rounds once
    // and gives the correctly rounded value, as the library would (where doubles are computed as doubles).
    constexpr std::uint64_t EXACT_DIGITS = std::uint64_t { 1 } << 53;
    if (FLT_EVAL_METHOD == 0 && count <= 19 && digits <= EXACT_DIGITS && scale >= -22 && scale <= 22) {
        double const d = static_cast<double>(digits);
        number = scale < 0 ? d / EXACT_TENS[-scale] : d * EXACT_TENS[scale];
        if (negative)
            number = -number;
        return p;
    }
    auto const [stop, error] = std::from_chars(first, p, number);
    if (error != std::errc {} || stop != p)
        return nullptr;
    return p;
}

struct Open {
    std::uint32_t at; // its word
    std::uint32_t count;
};

// The whole read of `text` onto `tape`, whose blocks hold words_room words and the most strings the text can
// make; false on anything it does not take.
bool read_onto(std::string_view text, std::size_t max_depth, Tape& tape, std::size_t words_room)
{
    // All in locals: stores of string bytes may alias anything reached through a pointer.
    char const* p = text.data();
    char const* const end = p + text.size();
    std::uint64_t* const words = tape.words;
    std::uint64_t* w = words;
    std::uint64_t* const words_end = words + words_room;
    char* const strings = tape.strings;
    char* s = strings;
    std::unique_ptr<Open[]> const opened(new Open[std::max<std::size_t>(max_depth, 1)]);
    Open* const open = opened.get();
    std::size_t depth = 0;
    bool object = false; // the innermost open container is an object

    // The literal `word` at `p` as one word of `kind`.
    auto const literal = [&](std::string_view word, Tape::Kind kind) __attribute__((always_inline))->bool
    {
        if (static_cast<std::size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            return false;
        *w++ = Tape::tag(kind);
        p += word.size();
        return true;
    };

    // A string at `p` (its opening quote) as one word.
    auto const string = [&]() __attribute__((always_inline))->bool
    {
        Scan const scan = copy_string(p + 1, end, s);
        if (!scan.p)
            return false;
        std::size_t const size = static_cast<std::size_t>(scan.out - s);
        if (size < Tape::MANY) {
            *w++ = Tape::tag(Tape::STRING, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(s - strings));
            s = scan.out;
        } else {
            // Rare and long: room for the length is made after the fact.
            std::memmove(s + 4, s, size);
            for (int i = 0; i < 4; ++i)
                s[i] = static_cast<char>(size >> (8 * i));
            *w++ = Tape::tag(Tape::STRING, Tape::MANY, static_cast<std::uint32_t>(s + 4 - strings));
            s += 4 + size;
        }
        p = scan.p;
        return true;
    };

    p = skip_space(p, end);
    if (p == end)
        return false;

value:
    // The reserve holds every value of a valid text; this only keeps a miscount from writing past it.
    if (w == words_end)
        return false;
    switch (*p) {
    case '[':
    case '{': {
        if (depth == max_depth)
            return false;
        bool const is_object = *p == '{';
        open[depth++] = Open { static_cast<std::uint32_t>(w - words), 0 };
        *w++ = Tape::tag(is_object ? Tape::OBJECT : Tape::ARRAY);
        object = is_object;
        p = skip_space(p + 1, end);
        if (p == end)
            return false;
        if (*p == (object ? '}' : ']')) {
            ++p;
            goto close;
        }
        if (object)
            goto key;
        open[depth - 1].count = 1;
        goto value;
    }
    case '"':
        if (!string())
            return false;
        goto after;
    case 't':
        if (!literal("true", Tape::TRUE))
            return false;
        goto after;
    case 'f':
        if (!literal("false", Tape::FALSE))
            return false;
        goto after;
    case 'n':
        if (!literal("null", Tape::NUL))
            return false;
        goto after;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        double number = 0;
        char const* const last = read_number(p, end, number);
        if (!last)
            return false;
        std::memcpy(w++, &number, sizeof number);
        p = last;
        goto after;
    }
    default:
        return false;
    }

key:
    // At a member's key: `p` is past `{` or `,` and its space.
    if (*p != '"' || w == words_end)
        return false;
    ++open[depth - 1].count;
    if (!string())
        return false;
    p = skip_space(p, end);
    if (p == end || *p != ':')
        return false;
    p = skip_space(p + 1, end);
    if (p == end)
        return false;
    goto value;

after:
    // A value is done; what follows it closes its container, or starts the next.
    p = skip_space(p, end);
    if (depth == 0)
        goto done;
    if (p == end)
        return false;
    if (*p == ',') {
        p = skip_space(p + 1, end);
        if (p == end)
            return false;
        if (object)
            goto key;
        ++open[depth - 1].count;
        goto value;
    }
    if (*p != (object ? '}' : ']'))
        return false;
    ++p;

close : {
    Open const& top = open[--depth];
    words[top.at] = Tape::tag(object ? Tape::OBJECT : Tape::ARRAY, std::min<std::uint32_t>(top.count, Tape::MANY),
        static_cast<std::uint32_t>(w - words));
    object = depth > 0 && Tape::kind(words[open[depth - 1].at]) == Tape::OBJECT;
    goto after;
}

done:
    if (p != end)
        return false;
    tape.size = static_cast<std::size_t>(w - words);
    tape.strings_size = static_cast<std::size_t>(s - strings);
    return true;
}

}

detail::Tape* read_tape(std::string_view text, std::size_t max_depth)
{
    std::size_t const n = text.size();
    if (n == 0 || n >= MOST_TEXT || !simdjson::validate_utf8(text.data(), n))
        return nullptr;
    // Every value but the first takes at least two bytes of text. Strings never outrun their text, except by
    // the 4-byte length of each long one (a string of 65535 bytes or more), and the last 16-byte store.
    std::size_t const words_room = (n + 1) / 2 + 1;
    std::size_t const strings_room = n + 4 * (n / Tape::MANY + 1) + 16;
    std::unique_ptr<Tape> tape(new Tape);
    tape->words = static_cast<std::uint64_t*>(::operator new(words_room * sizeof(std::uint64_t)));
    tape->strings = static_cast<char*>(::operator new(strings_room));
    if (!read_onto(text, std::min(max_depth, ParseOptions::MAX_DEPTH), *tape, words_room))
        return nullptr;
    return tape.release();
}

}
