#include "src/core/server_words.h"

#include "engine/text/ascii.h"
#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "engine/text/regex.h"
#include "engine/value/value.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

namespace tavik::core {

namespace {

constexpr std::string_view WEBSOCKET_KEY = "NET_WEBSOCKET_WHY";
constexpr std::string_view WEBSOCKET_OPEN = "WebSocket (";
constexpr std::string_view UNANSWERED_KEY = "NET_UNANSWERED";
constexpr std::string_view OUT_KEY = "NOTICE_OUT";
constexpr std::string_view BOT_PREFIX = "Bot ";
constexpr std::string_view BOT_KEY = "HUD_BOT_N";

// English until the first refresh, so nothing is translated before a language is spoken.
bool g_english = true;
std::map<std::string, std::string, std::less<>> g_seat_names;

struct Compiled {
    std::optional<engine::Regex> regex;
    std::string_view key;
};

std::vector<Compiled> const& shaped()
{
    static std::vector<Compiled> const compiled = [] {
        std::vector<Compiled> out;
        for (auto const& shape : ServerWords::SHAPED) {
            auto regex = engine::Regex::compile(shape.pattern);
            out.push_back({ regex.ok() ? std::optional(std::move(regex.value())) : std::nullopt, shape.key });
        }
        return out;
    }();
    return compiled;
}

// A text of digits as a number, when it fits.
std::optional<std::int64_t> whole_number(std::string_view text)
{
    std::int64_t n = 0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (!engine::ascii::all_digits(text) || ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

std::string translate(std::string_view key)
{
    return engine::translations().translate(key);
}

// The translation filled with the parts, when its count of "%" is the number of parts and it takes them.
std::optional<std::string> filled(std::string_view key, std::vector<engine::Value> const& parts)
{
    auto const text = translate(key);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '%')) != parts.size())
        return std::nullopt;
    auto result = engine::fill(text, parts);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.value());
}

std::string plain_or_shaped(std::string_view sentence);

// "WebSocket (<why>)", where the reason may be a label of its own, nested any number of times. Translating
// level by level would rescan and copy the text once a level, so a 100 kB sentence of nested labels would cost
// gigabytes of work; all levels are peeled here first and the translated label is put around the inner text as
// many times. Within a label no other sentence can match (none begins "WebSocket (" and ends with ")"), so
// each level would have been this label anyway.
std::string websocket_label(std::string_view sentence, std::string_view inner)
{
    std::size_t depth = 1;
    while (inner.size() > WEBSOCKET_OPEN.size() + 1 && inner.starts_with(WEBSOCKET_OPEN) && inner.ends_with(')')) {
        inner = inner.substr(WEBSOCKET_OPEN.size(), inner.size() - WEBSOCKET_OPEN.size() - 1);
        ++depth;
    }
    auto const label = translate(WEBSOCKET_KEY);
    // One "%", and it is "%s": anything else fails at every level, which leaves the whole sentence in English.
    auto const at = label.find('%');
    if (std::count(label.begin(), label.end(), '%') != 1 || label.compare(at, 2, "%s") != 0)
        return std::string(sentence);
    std::string_view const before = std::string_view(label).substr(0, at);
    std::string_view const after = std::string_view(label).substr(at + 2);
    // The innermost text is no label, so this goes no deeper than one more call.
    auto const middle = plain_or_shaped(inner);
    std::string out;
    out.reserve(depth * (before.size() + after.size()) + middle.size());
    for (std::size_t i = 0; i < depth; ++i)
        out.append(before);
    out.append(middle);
    for (std::size_t i = 0; i < depth; ++i)
        out.append(after);
    return out;
}

std::string plain_or_shaped(std::string_view sentence)
{
    for (auto const& plain : ServerWords::PLAIN)
        if (plain.sentence == sentence)
            return translate(plain.key);
    for (auto const& shape : shaped()) {
        if (!shape.regex)
            continue;
        auto const groups = shape.regex->full_match(sentence);
        if (!groups)
            continue;
        if (shape.key == WEBSOCKET_KEY)
            return websocket_label(sentence, groups->front());
        std::vector<engine::Value> parts;
        parts.reserve(groups->size());
        for (std::size_t i = 0; i < groups->size(); ++i) {
            auto const group = (*groups)[i];
            auto const number = shape.key == UNANSWERED_KEY ? whole_number(group) : std::nullopt;
            if (number)
                parts.emplace_back(*number);
            else if (shape.key == OUT_KEY && i == 1)
                parts.emplace_back(ServerWords::ordinal(group));
            else
                parts.emplace_back(group);
        }
        return filled(shape.key, parts).value_or(std::string(sentence));
    }
    return std::string(sentence);
}

}

void ServerWords::refresh()
{
    g_english = engine::translations().locale().starts_with("en");
    g_seat_names.clear();
}

bool ServerWords::english()
{
    return g_english;
}

std::string ServerWords::words(std::string_view sentence)
{
    if (sentence.empty() || g_english)
        return std::string(sentence);
    return plain_or_shaped(sentence);
}

std::string ServerWords::seat_name(std::string_view name)
{
    if (g_english || !name.starts_with(BOT_PREFIX))
        return std::string(name);
    if (auto const cached = g_seat_names.find(name); cached != g_seat_names.end())
        return cached->second;
    std::string result(name);
    if (auto const number = whole_number(name.substr(BOT_PREFIX.size())))
        if (auto text = engine::fill(translate(BOT_KEY), { engine::Value(*number) }); text.ok())
            result = std::move(text.value());
    g_seat_names.emplace(std::string(name), result);
    return result;
}

std::string ServerWords::ordinal(std::string_view word)
{
    auto const digits = word.substr(0, word.find_first_not_of("0123456789"));
    auto const suffix = word.substr(digits.size());
    if (digits.empty() || (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th"))
        return std::string(word);
    // Written as a number: no leading zeros, whatever its length.
    auto number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    auto const& locale = engine::translations().locale();
    if (locale.starts_with("ru"))
        return std::string(number) + "-й";
    if (locale.starts_with("tr") || locale.starts_with("cs"))
        return std::string(number) + ".";
    if (!locale.starts_with("az"))
        return std::string(word);
    auto const last = static_cast<std::size_t>(number.back() - '0');
    bool const tens = number.size() == 2 && last == 0;
    auto const ending = tens ? AZ_ORDINAL_TENS[static_cast<std::size_t>(number.front() - '1')] : AZ_ORDINAL[last];
    return std::string(number) + "-" + std::string(ending);
}

}
