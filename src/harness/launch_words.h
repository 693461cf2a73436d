#pragma once

// Launch words: the developer words that switch a harness run on and tune it. They come from the user
// arguments of the command line and, on Android, from a text file `perf.txt` in the app's external files
// folder, through which a tester hands words to an installed app that has no command line.
//
// A launch word is a switch ("parade") or a key and a value joined by "=" ("parade_rounds=2"); a leading "--"
// is not part of the word. Both lists are read once, at the first use, and kept for the rest of the run
// (forget() drops them). A run that does not take launch words (an exported release build of an app that is
// not marked for performance work) has both lists empty: its command-line words are refused too.
//
// Main thread. Nothing is printed here; the parade's and the storm's words print their own refusals.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::harness {

class LaunchWords {
public:
    using Words = std::vector<std::string>;

    static constexpr std::string_view FILE = "perf.txt";
    // The key of a perf list: "perf=" and the list's words, comma-separated.
    static constexpr std::string_view PERF = "perf";
    // The ending of an app id whose release builds still take launch words.
    static constexpr std::string_view PERF_APP = ".perf";
    // Keys whose values are comma lists, kept whole inside a perf list.
    static constexpr std::string_view LISTS[] = { "parade_heroes", "storm_heroes" };
    // The source words of value().
    static constexpr std::string_view FROM_ARGS = "launch word";
    static constexpr std::string_view FROM_FILE = "perf.txt";

    // What the reading step decides on. The default reads this run: the platform facts, whether this is a
    // debug build, the user data folder, the build facts' text, the user arguments and the words file.
    struct Facts {
        bool exported { false };
        bool debug { false };
        bool android { false };
        std::string user_dir;
        std::string build_text;
        Words args;
    };
    static std::function<Facts()> facts_of_run;
    // Reads the words file at a path; nothing when it is missing or unreadable.
    static std::function<std::optional<std::string>(std::string const& path)> read_file;

    // The command-line words and the file words, read on first use.
    static Words const& args();
    static Words const& file();
    // The command-line words followed by the file words.
    static Words all();
    // The text after "key=" of the first word of all() that begins with it; "" when none does.
    static std::string value(std::string_view key);
    // FROM_ARGS when a command-line word begins with "key=", else FROM_FILE when a file word does, else "".
    static std::string_view source(std::string_view key);

    // Whether this run takes launch words.
    static bool permitted();
    static bool permitted(Facts const& facts);
    // The permission rule: not exported, or a debug build, or an app id ending in ".perf", or the perf mark.
    static bool allowed(bool exported, bool debug, std::string_view app, bool marked = false);
    // Whether the build facts' text is a JSON object whose "perf_app" is the value true.
    static bool perf_mark(std::string_view build_text);

    // Sets both lists from raw words, or empties both when `may` is false.
    static void hold(
        std::span<std::string const> said_args, std::span<std::string const> said_file = {}, bool may = true);
    // Drops both lists, so that the next use reads again.
    static void forget();

    // Raw words to launch words: each raw word split on line feeds, trimmed, one leading "--" removed, and a
    // "perf=" word replaced by the words of its perf list; empty words dropped, order kept.
    static Words words_of(std::span<std::string const> raw);
    // The words of a perf list (the text after "perf=").
    static Words perf_list(std::string_view text);
    // The Android app id in a user data folder path (the piece before a "files" piece, holding a "."); "".
    static std::string app_id(std::string_view user_dir);
    // The words file of an app id; "" for none.
    static std::string android_file(std::string_view app);

    // The value of "key=" in the first word of `words` that begins with it; none when no word does.
    static std::optional<std::string_view> value_in(std::span<std::string const> words, std::string_view key);
    static bool holds(std::span<std::string const> words, std::string_view word);

private:
    static void read();

    static inline std::optional<Words> s_args;
    static inline std::optional<Words> s_file;
};

}
