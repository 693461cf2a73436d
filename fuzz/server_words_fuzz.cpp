// ServerWords over sentences from outside, in Azerbaijani with the shipped tables. Besides not crashing, the
// translation must equal a plain level-by-level reading of the same rules, which checks the one-pass reading of
// nested WebSocket labels.

#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "engine/text/regex.h"
#include "src/core/language.h"
#include "src/core/server_words.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using tavik::core::ServerWords;

namespace {

std::vector<engine::Regex> const& patterns()
{
    static std::vector<engine::Regex> const compiled = [] {
        std::vector<engine::Regex> out;
        for (auto const& shape : ServerWords::SHAPED)
            out.push_back(engine::Regex::compile(shape.pattern).value());
        return out;
    }();
    return compiled;
}

// The rules read one level at a time, recursing into each label.
std::string reference(std::string_view sentence)
{
    if (sentence.empty())
        return std::string(sentence);
    for (auto const& plain : ServerWords::PLAIN)
        if (plain.sentence == sentence)
            return engine::translations().translate(plain.key);
    for (std::size_t i = 0; i < ServerWords::SHAPED.size(); ++i) {
        auto const groups = patterns()[i].full_match(sentence);
        if (!groups)
            continue;
        auto const key = ServerWords::SHAPED[i].key;
        std::vector<engine::Value> parts;
        for (std::size_t g = 0; g < groups->size(); ++g) {
            std::string_view const group = (*groups)[g];
            bool const digits = !group.empty()
                && std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
            std::int64_t number = 0;
            bool const fits
                = digits && std::from_chars(group.data(), group.data() + group.size(), number).ec == std::errc {};
            if (key == "NET_UNANSWERED" && fits)
                parts.emplace_back(number);
            else if (key == "NET_WEBSOCKET_WHY")
                parts.emplace_back(reference(group));
            else if (key == "NOTICE_OUT" && g == 1)
                parts.emplace_back(ServerWords::ordinal(group));
            else
                parts.emplace_back(group);
        }
        auto const text = engine::translations().translate(key);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '%')) != parts.size())
            return std::string(sentence);
        auto filled = engine::fill(text, parts);
        return filled.ok() ? filled.value() : std::string(sentence);
    }
    return std::string(sentence);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const spoken = [] {
        tavik::core::LanguageChoice::speak("az");
        return true;
    }();
    (void)spoken;
    // Forgets the seat names of earlier inputs, so a long run does not grow without end.
    ServerWords::refresh();

    std::string_view const sentence(reinterpret_cast<char const*>(data), size);
    auto const words = ServerWords::words(sentence);
    // The reference recurses once a label, so it reads only shorter sentences.
    if (size < 4096 && words != reference(sentence)) {
        std::fprintf(stderr, "words() and the level-by-level reading differ\n");
        std::abort();
    }
    (void)ServerWords::seat_name(sentence);
    (void)ServerWords::ordinal(sentence);
    return 0;
}
