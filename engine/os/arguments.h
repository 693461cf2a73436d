#pragma once

// The command line, split into the engine's own options and the user arguments.
//
// The engine takes `--headless`, `--user-dir=<folder>`, `--content=<folder>`, `--max-fps <frames a second>`
// (its own frame cap, 0 = none; the number is the next word) and `--platform=<system>` (the system the run stands
// for: one of engine::os_names, "Web" for a run in the browser stand-in); every other word is a user argument, and
// so is every word after the first `--`, whatever it looks like (`--` itself is neither).
// `all()` is the whole command line after the program, as given; rules that read "the engine arguments"
// read that.

#include "engine/value/result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Arguments {
public:
    static constexpr std::string_view HEADLESS = "--headless";
    static constexpr std::string_view USER_DIR = "--user-dir=";
    static constexpr std::string_view CONTENT = "--content=";
    static constexpr std::string_view PLATFORM = "--platform=";
    static constexpr std::string_view MAX_FPS = "--max-fps";
    static constexpr std::string_view END_OF_OPTIONS = "--";

    // `words` are the command line after the program. Fails with "empty_option" when --user-dir= or
    // --content= has no value, with "bad_max_fps" when --max-fps is not followed by a whole number from 0, and
    // with "unknown_platform" when --platform= names no system of os_names.
    static Result<Arguments> parse(std::string program, std::vector<std::string> words);
    static Result<Arguments> parse(int argc, char const* const* argv);

    // The program as started (argv[0]); a restart runs it again.
    std::string const& program() const { return m_program; }
    std::vector<std::string> const& all() const { return m_all; }
    // The engine's own options, in the order given, as given.
    std::vector<std::string> const& own() const { return m_own; }
    std::vector<std::string> const& user() const { return m_user; }

    bool headless() const { return m_headless; }
    // The last value given, or nothing when the option is absent.
    std::optional<std::string> const& user_dir() const { return m_user_dir; }
    std::optional<std::string> const& content() const { return m_content; }
    std::optional<std::string> const& platform() const { return m_platform; }
    std::optional<int> const& max_fps() const { return m_max_fps; }

    // Whether the user arguments hold the word exactly.
    bool has_user(std::string_view word) const;

private:
    std::string m_program;
    std::vector<std::string> m_all;
    std::vector<std::string> m_own;
    std::vector<std::string> m_user;
    bool m_headless { false };
    std::optional<std::string> m_user_dir;
    std::optional<std::string> m_content;
    std::optional<std::string> m_platform;
    std::optional<int> m_max_fps;
};

// This run's arguments: empty until main sets them. Tests set their own.
Arguments const& arguments();
void set_arguments(Arguments args);

}
