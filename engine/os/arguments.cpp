/*
 * Sorts command-line words in one left-to-right pass: a recognised option sets its field and is
 * also kept verbatim, and other words go to the user list. The argc/argv form builds strings and
 * hands over to the form that takes words. A bad option ends the pass with a failure, so no partly
 * filled result gets out. The program reads the outcome through one process-wide object, which
 * set_arguments replaces whole.
 */
#include "engine/os/arguments.h"

#include "engine/os/platform.h"

#include <algorithm>
#include <charconv>

namespace engine {

Result<Arguments> Arguments::parse(std::string program, std::vector<std::string> words)
{
    Arguments args;
    args.m_program = std::move(program);
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string const& word = words[i];
        if (options_ended) {
            args.m_user.push_back(word);
            continue;
        }
        std::string_view w = word;
        // For `--headless -- --headless` the first word lands in own, the last in user, and all
        // three in all.
        if (w == END_OF_OPTIONS) {
            options_ended = true;
            continue;
        }
        if (w == HEADLESS) {
            args.m_headless = true;
        } else if (w.starts_with(USER_DIR) || w.starts_with(CONTENT)) {
            bool user_dir = w.starts_with(USER_DIR);
            // The prefix includes the "=", so a bare `--user-dir` does not match and becomes a
            // user word; later "=" signs stay in the value.
            auto value = w.substr(user_dir ? USER_DIR.size() : CONTENT.size());
            if (value.empty())
                return Result<Arguments>::failure("empty_option", word + " needs a folder after the =");
            (user_dir ? args.m_user_dir : args.m_content) = std::string(value);
        } else if (w.starts_with(PLATFORM)) {
            auto const value = w.substr(PLATFORM.size());
            constexpr std::string_view known[] { os_names::ANDROID, os_names::IOS, os_names::WEB, os_names::WINDOWS,
                os_names::MACOS, os_names::LINUX };
            if (std::find(std::begin(known), std::end(known), value) == std::end(known))
                return Result<Arguments>::failure("unknown_platform",
                    word + " names no system: Android, iOS, Web, Windows, macOS or Linux");
            args.m_platform = std::string(value);
        } else if (w == MAX_FPS) {
            std::string_view const value = i + 1 < words.size() ? std::string_view(words[i + 1]) : std::string_view();
            int fps = -1;
            auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), fps);
            // "60fps" fails because `end` stops at the "f", and "-5" parses but fails the range
            // test. A missing next word arrives here as an empty value.
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || fps < 0)
                return Result<Arguments>::failure("bad_max_fps", word + " needs a whole number of frames a second after it");
            args.m_max_fps = fps;
            args.m_own.push_back(word);
            // Advancing `i` consumes the number, which would otherwise be sorted again as a user
            // word. The `continue` then skips the shared push below, which would store the option
            // twice.
            args.m_own.push_back(words[++i]);
            continue;
        } else {
            args.m_user.push_back(word);
            continue;
        }
        args.m_own.push_back(word);
    }
    // Moved only after the loop, because `word` and `w` refer into `words`.
    args.m_all = std::move(words);
    return args;
}

Result<Arguments> Arguments::parse(int argc, char const* const* argv)
{
    std::string program = argc > 0 && argv[0] ? argv[0] : "";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    return parse(std::move(program), std::move(words));
}

bool Arguments::has_user(std::string_view word) const
{
    return std::find(m_user.begin(), m_user.end(), word) != m_user.end();
}

namespace {

Arguments& current()
{
    static Arguments args;
    return args;
}

}

Arguments const& arguments()
{
    return current();
}

void set_arguments(Arguments args)
{
    current() = std::move(args);
}

}
