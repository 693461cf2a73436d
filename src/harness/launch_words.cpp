/*
 * Collects launch words and answers lookups against them. The first call of args() or file() runs
 * read(), which takes the run's facts, decides permission and passes the raw words to hold(); that
 * cleans them with words_of() and fills both cached lists together. Lookups then search the
 * command-line list before the file list until forget() drops both. The facts and the file text
 * come through two replaceable functions, so this path can run on supplied data.
 */
#include "src/harness/launch_words.h"

#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/text/ascii.h"
#include "engine/value/json.h"
#include "src/harness/word_text.h"
#include "src/packs/packs.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::harness {

namespace {

// A tester's words file is a line or two; anything larger is not one.
constexpr std::uint64_t FILE_LIMIT = std::uint64_t { 64 } << 10;

#if defined(NDEBUG)
constexpr bool DEBUG_BUILD = false;
#else
constexpr bool DEBUG_BUILD = true;
#endif

LaunchWords::Facts facts_now()
{
    auto const& facts = engine::platform();
    LaunchWords::Facts now;
    now.exported = facts.exported;
    now.debug = DEBUG_BUILD;
    now.android = facts.os_name == engine::os_names::ANDROID;
    now.user_dir = engine::user_dir().string();
    now.build_text = packs::Packs::build_text();
    now.args = engine::arguments().user();
    return now;
}

std::optional<std::string> read_words_file(std::string const& path)
{
    auto text = engine::read_text(path, FILE_LIMIT);
    if (!text.ok())
        return std::nullopt;
    return std::move(text).value();
}

// Without a "=", find() gives npos and the whole piece is the key, so "parade_heroes" and
// "parade_heroes=a" both match.
bool is_list_key(std::string_view piece)
{
    std::string_view const key = piece.substr(0, piece.find('='));
    return std::find(std::begin(LaunchWords::LISTS), std::end(LaunchWords::LISTS), key) != std::end(LaunchWords::LISTS);
}

void add_word(LaunchWords::Words& words, std::string_view word)
{
    word = engine::ascii::trim(word);
    if (!word.empty())
        words.emplace_back(word);
}

}

std::function<LaunchWords::Facts()> LaunchWords::facts_of_run = facts_now;
std::function<std::optional<std::string>(std::string const&)> LaunchWords::read_file = read_words_file;

LaunchWords::Words const& LaunchWords::args()
{
    // read() ends in hold(), which sets both lists, so the dereference below is valid. The
    // reference returned holds until the next hold() or forget().
    if (!s_args)
        read();
    return *s_args;
}

LaunchWords::Words const& LaunchWords::file()
{
    if (!s_file)
        read();
    return *s_file;
}

LaunchWords::Words LaunchWords::all()
{
    Words words = args();
    Words const& more = file();
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

std::string LaunchWords::value(std::string_view key)
{
    // An empty value still counts as found: "parade_rounds=" on the command line hides
    // "parade_rounds=2" in the file, and the answer is "".
    if (auto found = value_in(args(), key))
        return std::string(*found);
    if (auto found = value_in(file(), key))
        return std::string(*found);
    return {};
}

std::string_view LaunchWords::source(std::string_view key)
{
    if (value_in(args(), key))
        return FROM_ARGS;
    if (value_in(file(), key))
        return FROM_FILE;
    return {};
}

bool LaunchWords::permitted()
{
    return permitted(facts_of_run());
}

bool LaunchWords::permitted(Facts const& facts)
{
    return allowed(facts.exported, facts.debug, app_id(facts.user_dir), perf_mark(facts.build_text));
}

bool LaunchWords::allowed(bool exported, bool debug, std::string_view app, bool marked)
{
    return !exported || debug || app.ends_with(PERF_APP) || marked;
}

bool LaunchWords::perf_mark(std::string_view build_text)
{
    if (build_text.empty())
        return false;
    auto facts = engine::json::parse_dict(build_text, { .max_bytes = FILE_LIMIT });
    if (!facts.ok())
        return false;
    // The value must be a JSON true; a null pointer, as for another type, answers false.
    bool const* mark = facts->get("perf_app").if_bool();
    return mark && *mark;
}

void LaunchWords::hold(std::span<std::string const> said_args, std::span<std::string const> said_file, bool may)
{
    // A refused run gets empty lists, not unset ones, so later lookups do not read again.
    s_args = may ? words_of(said_args) : Words {};
    s_file = may ? words_of(said_file) : Words {};
}

void LaunchWords::forget()
{
    s_args.reset();
    s_file.reset();
}

void LaunchWords::read()
{
    Facts const facts = facts_of_run();
    bool const may = permitted(facts);
    std::vector<std::string> said_file;
    if (may && facts.android) {
        std::string const path = android_file(app_id(facts.user_dir));
        // An empty std::function throws when called, so read_file is tested first.
        std::optional<std::string> text = path.empty() || !read_file ? std::nullopt : read_file(path);
        if (text) {
            // Line feeds stay inside the pieces here and are split later by words_of(): "a b\nc"
            // becomes "a" and "b\nc", then three words.
            for (std::string_view piece : split(*text, ' '))
                said_file.emplace_back(piece);
        }
    }
    hold(facts.args, said_file, may);
}

LaunchWords::Words LaunchWords::words_of(std::span<std::string const> raw)
{
    Words words;
    for (std::string const& said : raw) {
        for (std::string_view line : split(said, '\n')) {
            std::string_view word = engine::ascii::trim(line);
            if (word.starts_with("--"))
                word.remove_prefix(2);
            // "--perf=parade,parade_rounds=2" becomes "parade" and "parade_rounds=2"; a bare
            // "perf" stays an ordinary word.
            if (word.starts_with(PERF) && word.substr(PERF.size()).starts_with('=')) {
                for (std::string const& piece : perf_list(word.substr(PERF.size() + 1)))
                    add_word(words, piece);
            } else {
                add_word(words, word);
            }
        }
    }
    return words;
}

// After a list key, bare pieces extend its value until the next piece with a "=".
// "parade_heroes=a,b,parade_rounds=2,storm" gives "parade_heroes=a,b", "parade_rounds=2" and
// "storm"; a switch written straight after the list would join it instead.
LaunchWords::Words LaunchWords::perf_list(std::string_view text)
{
    Words words;
    bool list_open = false;
    for (std::string_view piece : split(text, ',')) {
        piece = engine::ascii::trim(piece);
        if (piece.empty())
            continue;
        bool const has_value = piece.find('=') != std::string_view::npos;
        if (!has_value && list_open && !words.empty()) {
            words.back() += ',';
            words.back() += piece;
            continue;
        }
        words.emplace_back(piece);
        list_open = has_value && is_list_key(piece);
    }
    return words;
}

std::string LaunchWords::app_id(std::string_view user_dir)
{
    if (user_dir.ends_with('/'))
        user_dir.remove_suffix(1);
    std::vector<std::string_view> const pieces = split(user_dir, '/');
    // Runs from the last piece down to index 1, so pieces[i - 1] exists and the innermost match
    // wins: "/data/com.demo.perf/files" gives "com.demo.perf".
    for (std::size_t i = pieces.size(); i-- > 1;) {
        if (pieces[i] == "files" && pieces[i - 1].find('.') != std::string_view::npos)
            return std::string(pieces[i - 1]);
    }
    return {};
}

std::string LaunchWords::android_file(std::string_view app)
{
    if (app.empty())
        return {};
    return fmt::format("/sdcard/Android/data/{}/files/{}", app, FILE);
}

std::optional<std::string_view> LaunchWords::value_in(std::span<std::string const> words, std::string_view key)
{
    for (std::string const& word : words) {
        // The size test guards the index. Requiring "=" right after the key keeps "parade" from
        // matching "parade_rounds=2". The view returned points into `words` and lives no longer
        // than they do.
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
            return std::string_view(word).substr(key.size() + 1);
    }
    return std::nullopt;
}

bool LaunchWords::holds(std::span<std::string const> words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

}
