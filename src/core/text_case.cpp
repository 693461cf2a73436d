/*
 * Gives text the letter case and decimal mark of the current locale. refresh() stores whether the
 * Turkic rules hold, and upper(), lower() and initial() go by that stored flag, so a new locale
 * reaches them only after another refresh(); decimal() asks the catalogue at each call.
 */
#include "src/core/text_case.h"

#include "engine/text/case.h"
#include "engine/text/catalogue.h"

#include <algorithm>

namespace tavik::core {

namespace {

bool g_turkic = false;

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so `to` may contain `from`; `from` must not be
    // empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}

void TextCase::refresh()
{
    auto const& locale = engine::translations().locale();
    g_turkic = locale.starts_with("az") || locale.starts_with("tr");
}

bool TextCase::turkic()
{
    return g_turkic;
}

std::string TextCase::upper(std::string_view text)
{
    if (!g_turkic)
        return engine::to_upper(text);
    std::string dotted(text);
    replace_all(dotted, "i", "İ");
    return engine::to_upper(dotted);
}

std::string TextCase::lower(std::string_view text)
{
    if (!g_turkic)
        return engine::to_lower(text);
    std::string dotless(text);
    replace_all(dotless, "I", "ı");
    replace_all(dotless, "İ", "i");
    return engine::to_lower(dotless);
}

std::string TextCase::decimal(std::string_view text)
{
    std::string out(text);
    auto const language = std::string_view(engine::translations().locale()).substr(0, 2);
    // Every point changes, not only one between digits: "1.5 m." becomes "1,5 m,".
    if (std::find(COMMA.begin(), COMMA.end(), language) != COMMA.end())
        std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string TextCase::initial(std::string_view text)
{
    return upper(engine::first_character(text));
}

}
