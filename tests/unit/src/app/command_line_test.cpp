// The client's command line: which words some part reads, the words named as read by none, and the help as the
// one list of every word the sources read.

#include "src/app/command_line.h"

#include "engine/os/arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

// The literals that hold one whole command-line word ("--smoke", "--server=", "--threaded-reads=off") in the
// client's sources and the engine's own options.
std::set<std::string> dashed_literals()
{
    std::filesystem::path const root = std::filesystem::path(TAVIK_SOURCE_DIR);
    std::regex const literal(R"re("(--[a-z][a-z0-9-]*(=[a-z0-9]*)?)")re");
    std::set<std::string> found;
    auto scan = [&](std::filesystem::path const& file) {
        std::string const text = text_of(file);
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
            found.insert((*it)[1].str());
    };
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        auto const ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            scan(entry.path());
    }
    scan(root / "engine/os/arguments.h");
    return found;
}

// The launch words their owners define: each `std::string_view NAME = "word";` of plain lower-case letters.
std::set<std::string> launch_literals()
{
    std::filesystem::path const root = std::filesystem::path(TAVIK_SOURCE_DIR);
    std::regex const constant(R"re(std::string_view [A-Z_]+ = "([a-z_]+)";)re");
    std::set<std::string> found;
    for (char const* owner : { "src/harness/parade_words.h", "src/harness/storm_words.h", "src/app/threaded_reads.h",
             "src/harness/launch_words.h" }) {
        std::string const text = text_of(root / owner);
        for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it)
            found.insert((*it)[1].str());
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
