#pragma once

// The game's language: which languages are offered, which one the player keeps on the device, and speaking
// one (the catalogue's locale and the three text classes). The `Core` node holds one LanguageChoice and offers
// its operations; the offered languages are worked out once a run and shared by every caller.
//
// The kept-language file holds the bare code of one language ("tr"), without a line end. It is written under a
// temporary name and moved over the old one, so a crash never leaves a cut file; a write that fails prints one
// line on the error channel and the run goes on in the chosen language.
//
// Main thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::core {

class LanguageChoice {
public:
    // The languages the game knows, in the order they are offered.
    static constexpr std::array<std::string_view, 5> KNOWN { "az", "en", "ru", "tr", "cs" };
    static constexpr std::string_view LANGUAGE = "az";
    // In the user data folder.
    static constexpr std::string_view LANGUAGE_FILE = "language";
    // The tables added here, from the packaged resources; "az" and "en" are the app's own
    // (engine::APP_TABLES).
    static constexpr std::array<std::string_view, 3> TABLES { "i18n/ru.po", "i18n/tr.po", "i18n/cs.po" };
    // A longer kept-language file is not a language code.
    static constexpr std::uint64_t MAX_FILE_BYTES = 256;

    using Counts = std::map<std::string, std::int64_t, std::less<>>;

    // The kept-language file: LANGUAGE_FILE in the user data folder unless a test points it elsewhere.
    std::filesystem::path language_file() const;
    void set_language_file(std::filesystem::path path) { m_language_file = std::move(path); }

    // The run's language when one was set, else the kept language.
    std::string language() const;
    // Whether the kept-language file exists, whatever it holds.
    bool has_kept_language() const;
    // An offered code: keeps it in the file, makes it the run's language and speaks it. Others are ignored.
    void set_language(std::string_view code);
    // An offered code: makes it the run's language and speaks it, keeping nothing. Others are ignored.
    void use_language(std::string_view code);
    // Speaks language(): what the node does as it enters the tree.
    void speak_in_effect() const { speak(language()); }

    // The code in the file at `path` when it is an offered language, else LANGUAGE.
    static std::string kept_language(std::filesystem::path const& path);
    // The offered languages, worked out on the first call and kept for the run.
    static std::vector<std::string> const& languages();
    // The offer rule over message counts: "az" and "en" always; another known language when it has more than
    // half as many messages as English. A language absent from `filled` has none.
    static std::vector<std::string> offered_of(Counts const& filled);
    static bool offered(std::string_view code);
    // Adds each table of TABLES whose locale the catalogue does not hold yet and whose file exists.
    static void add_tables();
    // Adds the tables, sets the catalogue's locale, then refreshes TextCase, GameText and ServerWords.
    static void speak(std::string_view code);
    // Forgets the offered languages, so the next call works them out again. For tests.
    static void forget_offered();

private:
    std::optional<std::filesystem::path> m_language_file;
    std::string m_run_language;
};

}
