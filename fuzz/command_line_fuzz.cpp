// The command line over any words (the input cut at NUL bytes), and the launch words read from it: the engine's
// options and the user arguments, the harnesses' words, the smoke run's switches, the splash speed, the shell's
// automatic play, the touch loop's and the manifest's addresses, and tavik-server's own switches. Nothing may
// crash or overflow; every number taken stays in the range its reader promises, and a refusal has its why word.

#include "engine/os/arguments.h"
#include "fuzz/fuzz_support.h"
#include "src/app/frame_rate.h"
#include "src/app/main_scene.h"
#include "src/harness/launch_words.h"
#include "src/harness/parade_words.h"
#include "src/harness/smoke.h"
#include "src/harness/storm_words.h"
#include "src/harness/touch_loop.h"
#include "src/net/server_address.h"
#include "src/packs/pack_manifest.h"
#include "src/shell/shell_host.h"
#include "tools/tavik-server/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavik::harness::LaunchWords;
using Words = std::vector<std::string>;

// Parses the words as the engine would and checks how they are split. A refusal has no value to
// look into, so it ends the check once its why word is one of the three known; an accepted line
// must keep every word, in order, in all().
void check_engine(Words const& words)
{
    auto const parsed = engine::Arguments::parse("tavik", words);
    if (!parsed.ok()) {
        fuzz::check(
            parsed.why() == "empty_option" || parsed.why() == "bad_max_fps" || parsed.why() == "unknown_platform",
            "a command line refused for another reason", parsed.why());
        return;
    }
    fuzz::check(parsed->all() == words, "the whole command line is not as given");
    // The comparison adds 1 when there is at least one "--", however many there are: for "a -- b
    // --", own() and user() must hold three words together, so only one separator may go missing.
    fuzz::check(parsed->own().size() + parsed->user().size() + (std::count(words.begin(), words.end(), "--") > 0)
            == words.size(),
        "a word neither the engine's nor the user's");
    auto const& own = parsed->own();
    for (std::size_t i = 0; i < own.size(); ++i) {
        std::string const& word = own[i];
        // The frame cap takes the next word as its number.
        if (word == engine::Arguments::MAX_FPS) {
            // The size test comes first, so a cap that is the last word fails here, and max_fps()
            // is dereferenced only after it is known to hold a number.
            fuzz::check(i + 1 < own.size() && parsed->max_fps() && *parsed->max_fps() >= 0, "a frame cap of no number");
            // Steps over the number, which would otherwise be tested below as an option and fail.
            ++i;
            continue;
        }
        fuzz::check(word == engine::Arguments::HEADLESS || word.starts_with(engine::Arguments::USER_DIR)
                || word.starts_with(engine::Arguments::CONTENT) || word.starts_with(engine::Arguments::PLATFORM),
            "a user word taken as the engine's", word);
    }
}

// The words are held in state that outlives the call, so hold() must come before all() and
// source(), and forget() must end the check, or one input's words could reach the next.
void check_launch(Words const& words)
{
    LaunchWords::hold(words);
    Words const said = LaunchWords::words_of(words);
    for (auto const& word : said)
        fuzz::check(!word.empty() && word.find('\n') == std::string::npos, "a launch word empty or of two lines", word);
    fuzz::check(LaunchWords::all() == said, "the launch words held are not the words given");
    for (std::string_view key : { "parade_rounds", "storm_secs", "perf" })
        (void)LaunchWords::source(key);

    using tavik::harness::ParadeWords;
    using tavik::harness::StormWords;
    fuzz::check(ParadeWords::number(said, ParadeWords::ROUNDS, 3) > 0, "a parade of no rounds");
    fuzz::check(ParadeWords::number(said, ParadeWords::GAP_MS, 1500) > 0, "a parade gap of nothing");
    (void)ParadeWords::heroes(said);
    Words const offered { "ildirim", "kulek", "qaya", "duman" };
    auto const heroes = StormWords::heroes(said, offered);
    // An empty cast passes, since 0 is even; a cast of 3 fails.
    fuzz::check(heroes.size() <= StormWords::MOST_HEROES && heroes.size() % 2 == 0, "a storm of an odd or big cast");
    fuzz::check(StormWords::secs(said) > 0 && StormWords::seed_of(said) > 0, "a storm's seconds or seed");
    auto const keys = StormWords::keys(said);
    fuzz::check(!keys.empty() && keys.size() <= 4, "a storm's keys");
    (void)StormWords::of(said, offered);
    (void)StormWords::unoffered(said, offered);
    LaunchWords::forget();
}

// Takes the raw words, not those words_of() gives. Calls cast to void have no result to compare;
// they run only so that a crash inside them shows.
void check_switches(Words const& words)
{
    using tavik::harness::Smoke;
    fuzz::check(Smoke::rtt_count(words) >= 0, "a negative count of round trips");
    fuzz::check(std::isfinite(Smoke::loop_seconds(words)), "a loop of endless seconds");
    (void)Smoke::shot_path(words);
    double const speed = tavik::shell::ShellHost::splash_speed(words, 1.0);
    // A NaN fails too, as every comparison with it is false.
    fuzz::check(speed == 1.0 || (speed >= 0.5 && speed <= 3.0), "a splash speed out of its range");
    auto const automatic = tavik::shell::ShellHost::auto_words(words);
    fuzz::check(automatic.empty() || automatic.size() == 2, "automatic play of another shape");
    (void)tavik::shell::ShellHost::probes(true, false, words);
    (void)tavik::app::MainScene::threaded_from(words, true);
    (void)tavik::app::FrameRate::launched_capped(words);
    (void)tavik::harness::TouchLoop::address_of(words, false, "");
    (void)tavik::packs::PackManifest::url_from(words, "https://example.test/server.json");
    (void)tavik::net::ServerAddress::chosen(words, "", "");

    auto const server = native::server::parse_arguments(words);
    if (!server.ok())
        fuzz::check(server.why() == "bad_argument", "tavik-server refused for another reason", server.why());
}

}

// Runs many times in one process, so state set here or in the checks lasts between inputs; a
// failed check aborts the process instead of returning.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "command_line_fuzz";
    // The comma expression gives true after quiet_log() has run, so the static sets the log sink
    // on the first input only.
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    // Empty pieces are kept: no input gives one empty word, and "a", NUL, NUL, "b" gives three
    // words with an empty one between.
    auto const parts = fuzz::pieces(fuzz::text_of(data, size), '\0');
    if (parts.size() > 64)
        return 0;
    Words const words(parts.begin(), parts.end());
    check_engine(words);
    check_launch(words);
    check_switches(words);
    return 0;
}
