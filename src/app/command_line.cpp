/*
 * Keeps one set of tables for the command line, printing the help from them and checking typed
 * words against them, so a new row shows in the help and, unless it is an environment variable, is
 * accepted too. A row's form decides both how the word is written and how a typed word is matched
 * to it. At start, answer() looks for a help or version request first; only without one does it
 * walk the words, passing over the engine's own options and naming the rest that match no row. The
 * tables are constant, so nothing here holds state between calls.
 */
#include "src/app/command_line.h"

#include "engine/os/log.h"
#include "src/app/main_scene.h"
#include "src/app/shell_host_contract.h"
#include "src/app/splash/splash_only.h"
#include "src/app/threaded_reads.h"
#include "src/app/version.h"
#include "src/harness/desk.h"
#include "src/harness/launch_words.h"
#include "src/harness/parade_words.h"
#include "src/harness/smoke.h"
#include "src/harness/storm_words.h"
#include "src/harness/touch_loop.h"
#include "src/net/local_link.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"
#include "src/packs/loading.h"
#include "src/packs/pack_manifest.h"
#include "src/packs/packs.h"
#include "src/shell/shell_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tavik::app {

namespace {

using Form = CommandWord::Form;
using engine::Arguments;
using harness::Desk;
using harness::ParadeWords;
using harness::Smoke;
using harness::StormWords;
using shell::ShellHost;

// Rows appear in the help in this order. A Form::Value word must itself end in "=", since
// written() puts the value straight after it and reads() takes it as a bare prefix; without the
// "=", longer words that merely begin the same would pass as read.
constexpr CommandWord RUN[] = {
    { CommandLine::HELP, Form::Switch, "", "lists every word the client reads, and stops" },
    { CommandLine::VERSION, Form::Switch, "", "prints the client's name and version, and stops" },
    { Arguments::HEADLESS, Form::Switch, "", "draws nothing and opens no window; frames are paced at 60 a second" },
    { Arguments::USER_DIR, Form::Value, "FOLDER", "keeps the player's files in FOLDER (else $XDG_DATA_HOME/tavik)" },
    { Arguments::CONTENT, Form::Value, "FOLDER", "reads the packaged resources from FOLDER" },
    { Arguments::PLATFORM, Form::Value, "SYSTEM", "runs as on that system: Android, iOS, Web, Windows, macOS or Linux" },
    { Arguments::MAX_FPS, Form::Next, "N",
        "caps the frame rate at N a second (0: none), headless runs too" },
    { ShellHostContract::SHELL, Form::Switch, "", "a shell page hosts the game on a phone, also in a build not exported" },
    { ShellHostContract::NO_SHELL, Form::Switch, "", "no shell page hosts the game" },
    { ShellHost::NO_SPLASH_ARG, Form::Switch, "", "a hosted run starts without the launch splash" },
    { ShellHost::SPEED_ARG, Form::Value, "S", "plays the launch splash S times as fast as real time (else 1.7)" },
    { SplashOnly::WORD, Form::Switch, "", "shows the launch splash alone, and ends when it is gone" },
    { SplashOnly::TAP, Form::Value, "S", "the splash-only run taps the screen S seconds in, to skip the splash" },
    { ShellHost::PROBE_ARG, Form::Switch, "", "the page's web view can be inspected" },
    { ShellHost::UNLOAD_PAGE_ARG, Form::Switch, "", "a phone's page is unloaded while the game draws a match" },
    { MainScene::MATCH_THREADED_ARG, Form::Value, "0", "makes the match scene in one frame, without a background read" },
    { ThreadedReads::OFF, Form::Switch, "", "reads resources on the main thread, not in the background" },
    { ThreadedReads::WORD, Form::LaunchValue, "off", "the same, as a launch word" },
};

constexpr CommandWord LINK[] = {
    { net::ServerAddress::ARG, Form::Value, "ADDRESS",
        "the game server: host or host:port, then \"pin=\" (SHA-256) and \"quic=\" (port) words" },
    { net::ServerFile::ARG, Form::Value, "URL", "fetches the server file from URL" },
    { net::LocalLink::LOCAL_ARG, Form::Switch, "", "plays every match on the device, with no server" },
    { net::LocalLink::PERF_TICKS, Form::Switch, "", "the on-device match server prints what its ticks cost" },
};

// The restart word is listed although the app adds it, so that a restarted run does not name it as
// unread.
constexpr CommandWord PACKS[] = {
    { packs::Packs::ARG_PACKS, Form::Value, "P1,P2", "mounts these content packs at start, in order" },
    { packs::Packs::ARG_FLAVOUR, Form::Value, "NAME", "the texture flavour the packs are for" },
    { packs::PackManifest::ARG, Form::Value, "URL", "the launch check's manifest of packs" },
    { packs::Loading::ARG_RESTARTED, Form::Switch, "", "the app started itself again for an update (the app adds it)" },
};

// Launch words stand here without their "--", because reads() strips it from the typed word before
// comparing. LaunchValue keys also leave out the "=", which written() and reads() each supply.
constexpr CommandWord HARNESSES[] = {
    { Smoke::SMOKE, Form::Switch, "", "the smoke run: into a bots match, one result line, exit 0 or 1" },
    { Smoke::RTT, Form::Value, "N", "the smoke run walks N times first and prints the link's round trips" },
    { Smoke::TO_END, Form::Switch, "", "the smoke run waits for the match's end" },
    { Smoke::LOOP, Form::Value, "S", "the smoke run plays its scripted loop for S seconds (with --touch-loop=)" },
    { Smoke::SHOT, Form::Value, "FILE", "the smoke run saves a PNG of the match in play at FILE" },
    { Smoke::RESUME, Form::Switch, "", "the smoke run waits out a dropped match link" },
    { Smoke::HOME, Form::Switch, "", "the smoke run leaves the match and waits for home" },
    { Desk::PLAY, Form::Switch, "", "desk play: into a bots match, then the controls are yours" },
    { Desk::PLAY_HERO, Form::Value, "HERO", "desk play with that hero" },
    { Desk::NAME_ARG, Form::Value, "NAME", "desk play's player name (else Desk)" },
    { Desk::SHOT_ARG, Form::Value, "FOLDER",
        "desk play saves a picture and a dump in FOLDER 240 match frames in, and quits" },
    { harness::TouchLoop::ARG, Form::Value, "ADDRESS", "the touch loop's server, in builds not exported" },
    { ShellHost::AUTO_ARG, Form::Value, "MS,N", "the page plays N automatic matches, each left after MS" },
    { ParadeWords::SWITCH, Form::LaunchSwitch, "", "the ability parade: each hero casts each ability" },
    { ParadeWords::ROUNDS, Form::LaunchValue, "N", "rounds of the parade (else 3)" },
    { ParadeWords::GAP_MS, Form::LaunchValue, "MS", "the parade's pause between casts (else 1500)" },
    { ParadeWords::HEROES, Form::LaunchValue, "A,B", "the heroes of the parade" },
    { ParadeWords::TRACE, Form::LaunchSwitch, "", "the parade prints a line for each step" },
    { StormWords::SWITCH, Form::LaunchSwitch, "", "the storm: a crowded match to measure" },
    { StormWords::HEROES, Form::LaunchValue, "A,B", "the heroes of the storm" },
    { StormWords::KEYS, Form::LaunchValue, "QWER", "the abilities the storm casts" },
    { StormWords::SECS, Form::LaunchValue, "S", "how long the storm lasts (else 60)" },
    { StormWords::SEED, Form::LaunchValue, "N", "the storm's seed (else 1058)" },
    { harness::LaunchWords::PERF, Form::LaunchValue, "LIST", "launch words in one comma list, as perf.txt holds them" },
};

// These rows serve the help alone: reads() matches none of them, so typing a variable as a
// command-line word does not make it a known one.
constexpr CommandWord ENVIRONMENT[] = {
    { net::ServerAddress::DESK_ENV, Form::Environment, "ADDRESS", "the game server of runs outside an exported app" },
    { net::LocalLink::MAP_ENV, Form::Environment, "MAP", "the map of matches on the device (\"duel\": a short one)" },
    { Desk::PLAY_ENV, Form::Environment, "HERO", "desk play, as --play= does" },
};

// Each group views one of the tables above, and the order here is the order of the help. The count
// in the type must match the rows: a larger one compiles, but leaves an empty group that the help
// prints as a lone ":".
constexpr std::array<CommandGroup, 5> GROUPS { {
    { "Run", RUN },
    { "Link", LINK },
    { "Packs", PACKS },
    { "Harnesses (launch words without \"--\" also come from perf.txt on Android)", HARNESSES },
    { "Environment", ENVIRONMENT },
} };

// Counted from 0, the column where a help text starts, the two leading spaces included.
constexpr std::size_t WORD_COLUMN = 28;

// The left side of a help line. A value row gives "--server=ADDRESS", while a launch value gets
// its "=" here: "parade_rounds=N".
std::string written(CommandWord const& word)
{
    switch (word.form) {
    case Form::Switch:
    case Form::LaunchSwitch:
        return std::string(word.word);
    case Form::Value:
        return fmt::format("{}{}", word.word, word.value);
    case Form::Next:
        return fmt::format("{} {}", word.word, word.value);
    case Form::LaunchValue:
    case Form::Environment:
        return fmt::format("{}={}", word.word, word.value);
    }
    // Reached only by a form outside the enum; the switch has no default, so a compiler can warn
    // when a new form is left out.
    return std::string(word.word);
}

// The word as the launch words read it: one leading "--" is not part of it.
std::string_view launch_form(std::string_view word)
{
    // Only one pair of dashes goes: "--parade" and "parade" both give "parade", but "----parade"
    // gives "--parade", which does not match that word.
    return word.starts_with("--") ? word.substr(2) : word;
}

// Tells whether a typed word fits one row. Only the word or its key is checked, not the value, so
// a bad number after a known key still counts as read.
bool reads(CommandWord const& known, std::string_view word)
{
    switch (known.form) {
    case Form::Switch:
        return word == known.word;
    case Form::Value:
        // The "=" at the end of the known word closes the key, so "--server=" with nothing after
        // it matches too, while "--server" does not.
        return word.starts_with(known.word);
    case Form::LaunchSwitch:
        return launch_form(word) == known.word;
    case Form::LaunchValue: {
        std::string_view const launch = launch_form(word);
        // The key must be followed directly by "=": for "parade_rounds", the word
        // "--parade_rounds=3" leaves "=3" and matches, while "parade_rounds" leaves nothing and
        // "parade_rounds3" leaves "3", and both fail. The prefix test comes first, so the substr()
        // position is within the word.
        return launch.starts_with(known.word) && launch.substr(known.word.size()).starts_with('=');
    }
    case Form::Next:
        // Matches the option itself only. Its value is a separate word, which unread() passes over
        // by way of the engine's own list.
        return word == known.word;
    case Form::Environment:
        return false;
    }
    return false;
}

}

// The span views a table with static storage, so callers may hold it for the whole run.
std::span<CommandGroup const> CommandLine::groups()
{
    return GROUPS;
}

std::vector<std::string> CommandLine::help_lines()
{
    std::vector<std::string> lines {
        "Usage: tavik [WORD...] [-- WORD...]",
        std::string(version_line()) + ": the client of the Tavik hero-arena game.",
        "Words after \"--\" are passed on as they are; every other word below is read by some part of the client.",
    };
    for (CommandGroup const& group : GROUPS) {
        // An empty line sets each group apart from what comes before it.
        lines.emplace_back();
        lines.push_back(std::string(group.title) + ":");
        for (CommandWord const& word : group.words) {
            std::string const left = written(word);
            // Fills up to the help column: "--help" has 6 characters, so 28 - 6 - 2 gives 20
            // spaces. From 26 characters on there is no room left, and a single space keeps the
            // word and its text apart, the text then starting further right.
            std::size_t const pad = left.size() + 2 < WORD_COLUMN ? WORD_COLUMN - left.size() - 2 : 1;
            lines.push_back("  " + left + std::string(pad, ' ') + std::string(word.help));
        }
    }
    return lines;
}

bool CommandLine::read(std::string_view word)
{
    // One matching row is enough, so rows that overlap do no harm. The cost is a walk over the
    // tables for each word, which is small for a check made at start.
    return std::any_of(GROUPS.begin(), GROUPS.end(), [word](CommandGroup const& group) {
        return std::any_of(
            group.words.begin(), group.words.end(), [word](CommandWord const& known) { return reads(known, word); });
    });
}

// Walks the whole command line and the engine's own list side by side. This relies on the own
// words standing in the same order as in the full list; one that did not appear there would hold
// the index still, and the own words after it would be checked against the tables instead.
std::vector<std::string> CommandLine::unread(engine::Arguments const& args)
{
    std::vector<std::string> found;
    auto const& own = args.own();
    std::size_t next_own = 0;
    for (std::string const& word : args.all()) {
        if (word == Arguments::END_OF_OPTIONS)
            break;
        // The engine's options, in the order given: its value words among them.
        if (next_own < own.size() && word == own[next_own]) {
            // With "--max-fps 60 --smok" and own words "--max-fps" and "60", the index moves to 2
            // and only "--smok" is looked up. Comparing by position rather than by membership
            // means a stray second "60" is still reported.
            ++next_own;
            continue;
        }
        // A word given twice is listed twice, as nothing here removes duplicates.
        if (!read(word))
            found.push_back(word);
    }
    return found;
}

std::string CommandLine::unread_line(std::string_view word)
{
    return fmt::format("tavik: {} is read by no part of this client; tavik --help lists the words",
        engine::outside_text(word));
}

std::optional<int> CommandLine::answer(engine::Arguments const& args)
{
    auto const& all = args.all();
    // Without a "--" this is the end of the list, so the searches below cover all words; with one,
    // a "--help" after it is left to whoever the later words are for.
    auto const end = std::find(all.begin(), all.end(), Arguments::END_OF_OPTIONS);
    // Tested before the version, so a line with both words prints the help only. Either answer
    // also skips the check for unread words.
    if (std::find(all.begin(), end, HELP) != end) {
        for (std::string const& line : help_lines())
            engine::say(line);
        return 0;
    }
    if (std::find(all.begin(), end, VERSION) != end) {
        engine::say(version_line());
        return 0;
    }
    for (std::string const& word : unread(args))
        engine::fault(unread_line(word));
    // None means go on, which differs from an exit code of 0: the caller must test whether there
    // is a value, not whether the number is zero.
    return std::nullopt;
}

}
