/*
 * Decides which languages can be chosen, keeps the player's choice and switches the texts to it.
 * Setting a language first checks the code against the offered list, which is worked out from the
 * catalogue's message counts and shared by all objects, while the chosen code belongs to the
 * object. An accepted code ends in speak(), which changes the locale and refreshes the text
 * helpers. Until a run language is set, language() reads the kept file at each call.
 */
#include "src/core/language.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/log.h"
#include "engine/text/ascii.h"
#include "engine/text/catalogue.h"
#include "engine/text/po.h"
#include "src/core/game_text.h"
#include "src/core/server_words.h"
#include "src/core/text_case.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace tavik::core {

namespace {

std::optional<std::vector<std::string>> g_offered;

// "i18n/ru.po" -> "ru".
std::string_view language_of_table(std::string_view path)
{
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole path is taken as
    // the name.
    auto const name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

}

std::filesystem::path LanguageChoice::language_file() const
{
    return m_language_file ? *m_language_file : engine::user_dir() / LANGUAGE_FILE;
}

std::string LanguageChoice::language() const
{
    return m_run_language.empty() ? kept_language(language_file()) : m_run_language;
}

bool LanguageChoice::has_kept_language() const
{
    // With an error code exists() gives false instead of throwing when the path can't be examined.
    std::error_code error;
    return std::filesystem::exists(language_file(), error);
}

void LanguageChoice::set_language(std::string_view code)
{
    if (!offered(code))
        return;
    auto const path = language_file();
    auto const kept = engine::write_atomic(path, code);
    // A failed write is only reported: the language still changes for this run, though it was not
    // kept for the next.
    if (!kept.ok())
        engine::fault("language: " + std::string(code) + " could not be kept (" + kept.detail() + ")");
    m_run_language = code;
    speak(code);
}

void LanguageChoice::use_language(std::string_view code)
{
    if (!offered(code))
        return;
    m_run_language = code;
    speak(code);
}

std::string LanguageChoice::kept_language(std::filesystem::path const& path)
{
    auto const text = engine::read_text(path, MAX_FILE_BYTES);
    if (text.ok()) {
        auto const code = engine::ascii::trim(text.value());
        // A kept code that is no longer offered gives LANGUAGE, and the file is left as it is.
        if (offered(code))
            return std::string(code);
    }
    return std::string(LANGUAGE);
}

std::vector<std::string> const& LanguageChoice::languages()
{
    if (!g_offered) {
        // The tables must be in the catalogue before counting, or their languages would count 0
        // and that result would be cached.
        add_tables();
        auto const& catalogue = engine::translations();
        Counts filled;
        for (auto const code : KNOWN) {
            auto const* table = catalogue.table_for(code);
            // A table of another locale of the language ("ru_RU" for "ru") does not fill this one.
            filled[std::string(code)]
                = table && table->locale() == code ? static_cast<std::int64_t>(table->message_count()) : 0;
        }
        g_offered = offered_of(filled);
    }
    return *g_offered;
}

std::vector<std::string> LanguageChoice::offered_of(Counts const& filled)
{
    auto const count = [&](std::string_view code) -> std::int64_t {
        auto const found = filled.find(code);
        return found == filled.end() ? 0 : found->second;
    };
    auto const english = count("en");
    std::vector<std::string> out;
    // With 1000 English messages, 501 are enough (1002 > 1000) and 500 are not. "az" and "en" pass
    // at any count, and the result keeps the order of KNOWN.
    for (auto const code : KNOWN)
        if (code == "az" || code == "en" || 2 * count(code) > english)
            out.emplace_back(code);
    return out;
}

bool LanguageChoice::offered(std::string_view code)
{
    auto const& offered = languages();
    return std::find(offered.begin(), offered.end(), code) != offered.end();
}

void LanguageChoice::add_tables()
{
    auto& catalogue = engine::translations();
    auto& resources = engine::resources();
    for (auto const path : TABLES) {
        auto const locale = language_of_table(path);
        // Skipping the locales already present makes repeated calls cheap; a table that failed to
        // load is tried again next time.
        if (catalogue.has(locale) || !resources.exists(path))
            continue;
        auto table = engine::load_po(resources, path);
        if (!table.ok()) {
            engine::fault("language: " + engine::outside_text(table.detail()));
            continue;
        }
        // The file name decides the locale, which languages() later compares with the code.
        table->set_locale(std::string(locale));
        catalogue.add(std::make_shared<engine::Translation const>(std::move(table.value())));
    }
}

void LanguageChoice::speak(std::string_view code)
{
    add_tables();
    // GameText::refresh() reads the locale back from the catalogue, so it has to be set first.
    engine::translations().set_locale(std::string(code));
    TextCase::refresh();
    GameText::refresh();
    ServerWords::refresh();
}

void LanguageChoice::forget_offered()
{
    // Destroys the vector that languages() returns by reference, so no such reference may be held
    // across this call.
    g_offered.reset();
}

}
