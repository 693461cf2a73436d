#pragma once

// The client's command line as a program's: `tavik --help` lists every word the client reads, grouped by what
// they serve, each with one line on what it does; `tavik --version` prints the version; and a word that no part
// of the client reads is named on the error channel at start, so a typing slip is seen. The client goes on all
// the same: every part passes over the words it does not read.
//
// The words are those of the parts that read them (the engine's options, the user arguments of each
// subsystem, the launch words, the environment), taken from their own constants, so the help is the one list.
// Words after "--" are the user's own and are not checked. Main thread, before the tree starts.

#include "engine/os/arguments.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

struct CommandWord {
    enum class Form {
        // The word exactly: "--smoke".
        Switch,
        // The word with its value after it, ending in "=": "--server=".
        Value,
        // The word, then its value as the next word (the engine's "--max-fps").
        Next,
        // A launch word, with or without one leading "--": "parade".
        LaunchSwitch,
        // A launch word's key, read as "key=value": "parade_rounds".
        LaunchValue,
        // An environment variable.
        Environment,
    };

    std::string_view word;
    Form form { Form::Switch };
    // How the value is written in the help ("ADDRESS"); empty for a switch.
    std::string_view value;
    std::string_view help;
};

struct CommandGroup {
    std::string_view title;
    std::span<CommandWord const> words;
};

class CommandLine {
public:
    static constexpr std::string_view HELP = "--help";
    static constexpr std::string_view VERSION = "--version";

    // Every word the client reads, by group: run, link, packs, harnesses, the environment.
    static std::span<CommandGroup const> groups();

    // The help's lines, in order.
    static std::vector<std::string> help_lines();

    // Whether some part of the client reads the word, given on the command line before any "--".
    static bool read(std::string_view word);
    // The words before the first "--" that are no engine option and that no part of the client reads, in order.
    static std::vector<std::string> unread(engine::Arguments const& args);
    // "tavik: <word> is read by no part of this client; tavik --help lists the words".
    static std::string unread_line(std::string_view word);

    // What the run asks before it starts: --help or --version among the words before any "--" prints its answer
    // and gives the exit code (0); otherwise every unread word is named on the error channel and nothing is
    // given, so the run goes on.
    static std::optional<int> answer(engine::Arguments const& args);
};

}
