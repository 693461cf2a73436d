// The language files over any bytes: the kept-language file in the user folder (the input's first line) and a
// pack's translation tables (the rest, as "i18n/ru.po" and "i18n/en.po" of a layer over the resources). The
// kept language is always one the game offers, or the default; a table that does not read is left out with
// one line fit for a terminal; the offered languages are known ones, Azerbaijani and English always among them.

#include "engine/io/resources.h"
#include "engine/text/catalogue.h"
#include "engine/text/po.h"
#include "fuzz/fuzz_support.h"
#include "src/core/language.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using tavik::core::LanguageChoice;

std::filesystem::path const& layer_root()
{
    static std::filesystem::path const root = [] {
        auto const folder = fuzz::scratch() / "layer";
        fuzz::put(folder / "i18n" / "tr.po", "");
        fuzz::put(folder / "i18n" / "cs.po", "");
        engine::resources().push(engine::folder_layer(folder));
        return folder;
    }();
    return root;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "language_file_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    std::size_t const cut = text.find('\n');
    std::string_view const kept = text.substr(0, cut);
    std::string_view const table = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

    fuzz::put(layer_root() / "i18n" / "ru.po", table);
    fuzz::put(layer_root() / "i18n" / "en.po", table);
    engine::translations().clear();
    LanguageChoice::forget_offered();
    LanguageChoice::add_tables();
    auto const& offered = LanguageChoice::languages();
    for (auto const& code : offered) {
        fuzz::check(
            std::find(LanguageChoice::KNOWN.begin(), LanguageChoice::KNOWN.end(), code) != LanguageChoice::KNOWN.end(),
            "an unknown language offered", code);
    }
    for (std::string_view code : { "az", "en" })
        fuzz::check(std::find(offered.begin(), offered.end(), code) != offered.end(), "a language not offered", code);
    bool const reads = engine::load_po(engine::resources(), "i18n/ru.po").ok();
    fuzz::check(engine::translations().has("ru") == reads, "a table added that does not read, or one left out");

    engine::Catalogue own;
    std::array<std::string_view, 1> const app_table { "i18n/en.po" };
    fuzz::check(engine::load_tables(own, engine::resources(), app_table) == (reads ? 1u : 0u),
        "the app's table counted wrongly");

    auto const path = fuzz::scratch() / LanguageChoice::LANGUAGE_FILE;
    fuzz::put(path, kept);
    std::string const code = LanguageChoice::kept_language(path);
    fuzz::check(code == LanguageChoice::LANGUAGE || LanguageChoice::offered(code), "a kept language not offered", code);
    return 0;
}
