// The client's command line: which words some part reads, the words named as read by none, and the help as the
// one list of every word the sources read.

#include "src/app/command_line.h"

#include "engine/os/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using tavik::app::CommandLine;
using Words = std::vector<std::string>;

namespace {

engine::Arguments parsed(Words words)
{
    auto args = engine::Arguments::parse("tavik", std::move(words));
    EXPECT_TRUE(args.ok());
    return args.value();
}

std::string text_of(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each text that follows `lead` up to the next double quote and that `fits`; the word keeps what of `lead` comes
// after its first `skip` characters.
template<typename Fits>
std::vector<std::string> literals(std::string const& text, std::string_view lead, std::size_t skip, Fits fits)
{
    std::vector<std::string> found;
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        std::size_t const start = at + skip;
        std::size_t const end = text.find('"', at + lead.size());
        if (end == std::string::npos)
            break;
        std::string const word = text.substr(start, end - start);
        if (fits(word))
            found.push_back(word);
    }
    return found;
}

bool lower_word(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A whole command-line word: "--" and lower-case letters, digits and "-", then an optional "=" and a value of
// letters and digits ("--smoke", "--server=", "--threaded-reads=off").
bool dashed_word(std::string_view word)
{
    if (!word.starts_with("--") || word.size() < 3 || !(word[2] >= 'a' && word[2] <= 'z'))
        return false;
    std::size_t const equals = word.find('=');
    std::string_view const name = word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    std::string_view const value = equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    return std::all_of(name.begin(), name.end(), [](char c) { return lower_word(c) || c == '-'; })
        && std::all_of(value.begin(), value.end(), lower_word);
}

// The literals that hold one whole command-line word in the client's sources and the engine's own options.
std::set<std::string> dashed_literals()
{
    std::filesystem::path const root = std::filesystem::path(TAVIK_SOURCE_DIR);
    std::set<std::string> found;
    auto scan = [&](std::filesystem::path const& file) {
        for (auto const& word : literals(text_of(file), "\"--", 1, dashed_word))
            found.insert(word);
    };
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        auto const ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            scan(entry.path());
    }
    scan(root / "engine/os/arguments.h");
    return found;
}

// The launch words their owners define: each `std::string_view NAME = "word";` of lower-case letters and "_".
std::set<std::string> launch_literals()
{
    std::filesystem::path const root = std::filesystem::path(TAVIK_SOURCE_DIR);
    std::set<std::string> found;
    for (char const* owner : { "src/harness/parade_words.h", "src/harness/storm_words.h", "src/app/threaded_reads.h",
             "src/harness/launch_words.h" }) {
        auto const words = literals(text_of(root / owner), " = \"", 4, [](std::string_view word) {
            return !word.empty()
                && std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
        });
        found.insert(words.begin(), words.end());
    }
    return found;
}

}

TEST(CommandLine, TellsTheWordsSomePartReads)
{
    struct Case {
        std::string_view word;
        bool read;
    };
    Case const cases[] = {
        { "--smoke", true },
        { "--smoke-shot=a.png", true },
        { "--server=127.0.0.1:9840 pin=ab", true },
        { "--server", false }, // a value word without its "="
        { "--play", true },
        { "--play=qaya", true },
        { "--play-shot=shots", true },
        { "--plays", false },
        { "--shell", true },
        { "--shell-auto=", true },
        { "--threaded-reads=off", true },
        { "--threaded-reads=on", false },
        { "parade", true },
        { "--parade", true },
        { "----parade", false }, // only one leading "--" is dropped
        { "parade_rounds=2", true },
        { "--storm_secs=5", true },
        { "parade_rounds", false },
        { "perf=parade,parade_rounds=2", true },
        { "--max-fps", true },
        { "--max-fps=30", false }, // the engine's cap takes its number as the next word
        { "TAVIK_PLAY=qaya", false }, // the environment is no word
        { "--help", true },
        { "--bogus", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CommandLine::read(c.word), c.read) << c.word;
}

TEST(CommandLine, NamesTheWordsReadByNoneBeforeTheEndOfOptions)
{
    struct Case {
        Words words;
        Words unread;
    };
    Case const cases[] = {
        { { "--headless", "--local", "--smoke" }, {} },
        { { "--bogus", "--smoke", "--smok" }, { "--bogus", "--smok" } },
        // The engine's own options and its cap's number are the engine's.
        { { "--max-fps", "30", "--user-dir=/tmp/u", "30" }, { "30" } },
        { { "--local", "--", "--bogus", "anything" }, {} },
        { { "--", "--" }, {} },
        { { "stray", "--", "--help" }, { "stray" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(CommandLine::unread(parsed(c.words)), c.unread);
    }
    EXPECT_EQ(CommandLine::unread_line("--bogus"),
        "tavik: --bogus is read by no part of this client; tavik --help lists the words");
    EXPECT_EQ(CommandLine::unread_line("--a\nb"),
        "tavik: --a\\nb is read by no part of this client; tavik --help lists the words")
        << "a word from outside reaches the error channel escaped";
}

TEST(CommandLine, TheHelpListsEveryWordEachOnItsLineUnderItsGroup)
{
    auto const lines = CommandLine::help_lines();
    std::size_t words = 0;
    for (auto const& group : CommandLine::groups()) {
        auto const title = std::find(lines.begin(), lines.end(), std::string(group.title) + ":");
        ASSERT_NE(title, lines.end()) << group.title;
        for (auto const& word : group.words) {
            ++words;
            bool const listed = std::any_of(title, lines.end(), [&](std::string const& line) {
                return line.starts_with("  " + std::string(word.word)) && line.find(word.help) != std::string::npos;
            });
            EXPECT_TRUE(listed) << word.word;
        }
    }
    EXPECT_GT(words, 40u);
    for (auto const& line : lines)
        EXPECT_LE(line.size(), 120u) << line;
}

TEST(CommandLine, EveryWordTheSourcesReadIsInTheHelp)
{
    auto const dashed = dashed_literals();
    EXPECT_GT(dashed.size(), 30u) << "the sources were found";
    for (auto const& word : dashed)
        EXPECT_TRUE(CommandLine::read(word)) << word << " is read somewhere but missing from the help";
    auto const launch = launch_literals();
    EXPECT_GE(launch.size(), 10u);
    for (auto const& word : launch)
        EXPECT_TRUE(CommandLine::read(word) || CommandLine::read(word + "=x")) << word;
}
