// The sound buses and the interface sounds: the share rules as tables, the buses' path rule, and what the mix
// actually holds for a cue on each bus, read back from memory.

#include "src/app/buses.h"
#include "src/app/ui_sound.h"

#include "engine/audio/audio.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using engine::AudioServer;
using tavik::app::Buses;
using tavik::app::UiSound;

// Follows a volume share from 0 to 100 through `Buses` into the audio server, and an interface
// word through `UiSound` to the nodes that play it. The first tests compare shares, decibels and
// mute flags as numbers; the later ones play real samples and measure the mix. The audio server
// and the shares in `Buses` are global to the process, so the fixture resets both before and after
// each test. Without that, a bus or share left by one test would change the defaults that the next
// one expects.
class BusesTest : public ::testing::Test {
protected:
    BusesTest()
    {
        engine::audio_server().reset();
        Buses::forget();
    }
    ~BusesTest() override
    {
        engine::audio_server().reset();
        Buses::forget();
    }

    static AudioServer& server() { return engine::audio_server(); }
};

TEST_F(BusesTest, DbOfShares)
{
    struct Case {
        std::int64_t share;
        double db;
    };
    // The gain is 20 * log10(share / 100): 80 gives 20 * log10(0.8) = -1.9382. Zero has no
    // logarithm, so it takes a floor of -80, and shares outside 0 to 100 are held to the nearest
    // end first.
    Case const cases[] = { { 100, 0.0 }, { 80, -1.9382 }, { 50, -6.0206 }, { 56, -5.0362 }, { 1, -40.0 }, { 0, -80.0 },
        { -5, -80.0 }, { 150, 0.0 } };
    for (auto const& c : cases)
        EXPECT_NEAR(Buses::db_of(c.share), c.db, 1e-4) << c.share;
}

TEST_F(BusesTest, AdoptTakesTheKeptSharesRoundedAndMutesAtZero)
{
    struct Case {
        char const* what;
        engine::Value settings;
        int sfx;
        int voice;
    };
    // Nothing is reset between rows, so each adopts on top of the one before. The "none" row
    // follows shares of 0 and 56 and still expects 80, which shows that a missing value returns to
    // the default instead of keeping the last share. In the last row 20.5 must become 21; rounding
    // halves to even would give 20.
    Case const cases[] = {
        { "sfx 0, voice 55.5", engine::Dict { { "sfx", 0 }, { "voice", 55.5 } }, 0, 56 },
        { "none", engine::Value(), 80, 80 },
        { "not a map", engine::Value("loud"), 80, 80 },
        { "not numbers", engine::Dict { { "sfx", "50" }, { "voice", true } }, 80, 80 },
        { "out of range", engine::Dict { { "sfx", 250 }, { "voice", -3.5 } }, 100, 0 },
        { "halves away from zero", engine::Dict { { "sfx", 20.5 }, { "voice", 0.4 } }, 21, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Buses::adopt(c.settings);
        EXPECT_EQ(Buses::share(Buses::SFX), c.sfx);
        EXPECT_EQ(Buses::share(Buses::VOICE), c.voice);
        EXPECT_NEAR(server().volume_db(Buses::SFX), Buses::db_of(c.sfx), 1e-9);
        EXPECT_NEAR(server().volume_db(Buses::VOICE), Buses::db_of(c.voice), 1e-9);
        // Mute follows the rounded share, not the raw setting: a voice of 0.4 rounds to 0 and is
        // muted as well.
        EXPECT_EQ(server().muted(Buses::SFX), c.sfx == 0);
        EXPECT_EQ(server().muted(Buses::VOICE), c.voice == 0);
    }
}

TEST_F(BusesTest, SetShareHoldsTheShareAndEnsureMakesTheFourBuses)
{
    EXPECT_EQ(Buses::share(Buses::UI), 80);
    Buses::set_share(Buses::UI, 150);
    EXPECT_EQ(Buses::share(Buses::UI), 100);
    Buses::set_share(Buses::SFX, -5);
    EXPECT_EQ(Buses::share(Buses::SFX), 0);
    EXPECT_TRUE(server().muted(Buses::SFX));
    // No call here asks for the buses by name; setting a share is enough to create the whole set
    // under "Master".
    EXPECT_EQ(server().buses(), (std::vector<std::string> { "Master", "SFX", "Voice", "UI", "Music" }));
    for (auto const bus : Buses::UNDER)
        EXPECT_EQ(server().send(bus), "Master") << bus;
    // Music starts muted although no share was set for it, unlike the other buses.
    EXPECT_TRUE(server().muted(Buses::MUSIC));
}

TEST_F(BusesTest, EnsureLeavesBusesThatAlreadyExist)
{
    // As the project's own bus layout would have them.
    ASSERT_TRUE(server().add_bus("SFX"));
    // -3.0 matches no default, so finding it again later proves that the existing bus was left
    // alone.
    server().set_volume_db("SFX", -3.0);
    ASSERT_TRUE(server().add_bus("Music"));
    // Asking for one bus creates those still missing: Voice arrives at its default share, while
    // SFX and Music keep the volume and mute state they had.
    EXPECT_EQ(Buses::on(Buses::UI), "UI");
    EXPECT_EQ(server().volume_db("SFX"), -3.0);
    EXPECT_FALSE(server().muted("Music"));
    EXPECT_NEAR(server().volume_db("Voice"), Buses::db_of(80), 1e-9);
    EXPECT_EQ(server().volume_db("UI"), 0.0);
}

TEST_F(BusesTest, TheBusOfAStream)
{
    struct Case {
        char const* path;
        char const* bus;
    };
    // A folder named exactly `voice` selects the Voice bus, but the leading `content/voice/` does
    // not count. So `content/voice/mira/step.ogg` and `content/voice/voice.ogg` go to SFX, as does
    // `voiceover`, which only begins with the word.
    Case const paths[] = {
        { "content/voice/mira/voice/hello.ogg", "Voice" },
        { "content/voice/mira/step.ogg", "SFX" },
        { "content/voice/voice.ogg", "SFX" },
        { "voice/hello.ogg", "Voice" },
        { "sounds/hero/voice/line.mp3", "Voice" },
        { "sounds/voiceover/line.mp3", "SFX" },
        { "sounds/ui/ui_click.wav", "SFX" },
    };
    for (auto const& c : paths)
        EXPECT_EQ(Buses::of_file(c.path), c.bus) << c.path;

    auto stream = [](std::string path) {
        return engine::AudioStream::from_samples(std::vector<float>(10, 0.1f), 1, 48000, std::move(path));
    };
    // The order of precedence: the path given to `tag` beats the stream's own `sounds/x.wav`, a
    // bus name stored under `META` beats a voice path, and the stream's own path decides only when
    // there is no tag. With no path at all the answer is SFX.
    EXPECT_EQ(Buses::of(Buses::tag(stream("sounds/x.wav"), "content/voice/a/voice/b.ogg")), "Voice");
    auto tagged = stream("content/voice/a/voice/b.ogg");
    tagged.set_meta(std::string(Buses::META), "UI");
    EXPECT_EQ(Buses::of(tagged), "UI");
    EXPECT_EQ(Buses::of(stream("content/voice/a/voice/b.ogg")), "Voice");
    EXPECT_EQ(Buses::of(stream("content/voice/a/b.ogg")), "SFX");
    EXPECT_EQ(Buses::of(stream("")), "SFX");
    EXPECT_EQ(Buses::of(engine::AudioStream()), "SFX");
    // Tagging an empty stream leaves it without the mark.
    EXPECT_TRUE(Buses::tag(engine::AudioStream(), "voice/a.ogg").meta(Buses::META).is_null());
}

// A cue of steady level, so the mix can be measured sample by sample.
engine::AudioStream cue()
{
    return engine::AudioStream::from_samples(std::vector<float>(4800, 0.5f), 1, AudioServer::RATE, "cue.wav");
}

// Plays the cue on one bus and returns the gain that the bus and player add, in decibels. The
// cue's own level, 0.5 or about -6.02 dB, is subtracted from the measured peak, so 0 would mean
// unchanged. The pull of 2400 is shorter than the 4800 samples of the cue, so the level stays
// steady throughout.
double mixed_db(std::string_view bus, double player_volume)
{
    engine::AudioPlayer player;
    player.set_stream(cue());
    player.set_bus(Buses::on(bus));
    player.set_volume(player_volume);
    player.play();
    engine::MemorySink sink;
    return engine::MemorySink::peak_db(sink.pull(2400)) - AudioServer::db(0.5);
}

TEST_F(BusesTest, TheMixHoldsTheGainOfTheBusAndThePlayer)
{
    // Only sfx is given, so voice falls back to 80, which the Voice reading below relies on.
    Buses::adopt(engine::Dict { { "sfx", 50 } });
    // The splash's cues: 0.8 on UI.
    EXPECT_NEAR(mixed_db(Buses::UI, 0.8), -1.9382, 0.1);
    // The UI reading above comes from the player's 0.8 alone, since the UI bus sits at 0 dB; here
    // the player is at full volume and the whole drop comes from the bus share of 50.
    EXPECT_NEAR(mixed_db(Buses::SFX, 1.0), -6.0206, 0.1);
    EXPECT_NEAR(mixed_db(Buses::VOICE, 1.0), Buses::db_of(80), 0.1);
    // A muted bus leaves a peak of `SILENT_DB`, and `mixed_db` still subtracts the cue's level
    // from it, so the expected value must do the same. The comparison is exact because nothing at
    // all may reach the mix.
    EXPECT_EQ(mixed_db(Buses::MUSIC, 1.0), AudioServer::SILENT_DB - AudioServer::db(0.5));
    Buses::set_share(Buses::SFX, 0);
    EXPECT_EQ(mixed_db(Buses::SFX, 1.0), AudioServer::SILENT_DB - AudioServer::db(0.5));
}

// Nodes of group "sound" that keep what they were asked.
struct Listener : engine::Node, native::MatchSound {
    Listener()
        : Node("listener")
    {
        // Membership of this group is how `UiSound` finds the node; the test never hands a
        // listener to it.
        add_to_group(std::string(native::groups::SOUND));
    }
    void ui(std::string const& word) override { heard.push_back(word); }
    void hovered(engine::Node* button) override { heard.push_back("hover " + button->name()); }
    std::vector<std::string> heard;
};

TEST_F(BusesTest, InterfaceWordsReachEverySoundNodeOfTheTree)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto& a = tree.root().add_child(std::make_unique<Listener>());
    auto& b = tree.root().add_child(std::make_unique<Listener>());
    auto& button = tree.root().add_child(std::make_unique<engine::Button>("Buy"));
    UiSound::play(&button, UiSound::SHOP_BUY);
    UiSound::hover(&button);
    EXPECT_EQ(a.heard, (std::vector<std::string> { "ui_shop_buy", "hover Buy" }));
    EXPECT_EQ(b.heard, a.heard);

    // This button is never added to the tree, so there is no group to search from it. Both it and
    // a null node must be accepted quietly, leaving the count of two heard words unchanged.
    engine::Button outside("Outside");
    UiSound::play(&outside, UiSound::CLICK);
    UiSound::hover(&outside);
    UiSound::play(nullptr, UiSound::CLICK);
    EXPECT_EQ(a.heard.size(), 2u) << "nothing outside the tree plays";
}

// A word set with `voice` wins over the toggle's word, which wins over the plain click.
TEST_F(BusesTest, AButtonsWord)
{
    engine::Button plain("Plain");
    EXPECT_EQ(UiSound::word_of(plain), "ui_click");
    engine::Button toggle("Toggle");
    toggle.set_toggle_mode(true);
    EXPECT_EQ(UiSound::word_of(toggle), "ui_toggle");
    UiSound::voice(toggle, std::string(UiSound::SHOP_BUY));
    EXPECT_EQ(UiSound::word_of(toggle), "ui_shop_buy");
}

TEST_F(BusesTest, TheMatchStandInPlaysTheInterfaceWordsOnTheUiBus)
{
    Buses::ensure();
    std::vector<std::string> said;
    // The sink holds a reference to the local `said`, so it has to be replaced before the test
    // returns; otherwise a later log line would write to a destroyed vector.
    engine::set_log_sink([&said](engine::Channel, std::string_view line) { said.emplace_back(line); });
    native::match::Sound sound;
    sound.ui(std::string(UiSound::CLICK));
    sound.ui("ui_no_such_word");
    sound.ui("../../secret");
    engine::set_log_sink({});
    engine::AudioPlayer* click = sound.player(UiSound::CLICK);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->bus(), "UI");
    EXPECT_TRUE(click->playing());
    EXPECT_EQ(click->stream().path(), "sounds/ui/ui_click.wav");
    ASSERT_EQ(said.size(), 1u) << "the missing word says one line; the bad one reaches no path";
    EXPECT_TRUE(said[0].starts_with("audio: sounds/ui/ui_no_such_word.wav stays silent (missing")) << said[0];
    EXPECT_EQ(sound.player("../../secret"), nullptr);
    engine::MemorySink sink;
    // Being marked as playing does not prove sound, so a tenth of a second is pulled from the mix
    // and must peak above -20 dB.
    EXPECT_GT(engine::MemorySink::peak_db(sink.pull(AudioServer::RATE / 10)), -20.0);
}

TEST_F(BusesTest, EveryWordHasItsSoundAmongThePackagedResources)
{
    // This list is kept by hand: a word added to `UiSound` is checked for its file and its length
    // only once it is named here too.
    for (auto const word : { UiSound::CLICK, UiSound::HOVER, UiSound::TOGGLE, UiSound::PLAY, UiSound::MATCH_FOUND,
             UiSound::HERO_PICK, UiSound::HERO_LOCK, UiSound::VICTORY, UiSound::DEFEAT, UiSound::SHOP_OPEN,
             UiSound::SHOP_CLOSE, UiSound::SHOP_TAB, UiSound::SHOP_PICK, UiSound::SHOP_BUY, UiSound::SHOP_BUILD,
             UiSound::SHOP_REFUSED, UiSound::SHOP_SELL, UiSound::SHOP_TOOLTIP, UiSound::SKILL_UP, UiSound::NOT_READY,
             UiSound::GOLD_GAIN, UiSound::BOARD_OPEN, UiSound::CAST_CANCEL, UiSound::DISABLED }) {
        auto read = engine::AudioStream::read_resource("sounds/ui/" + std::string(word) + ".wav");
        ASSERT_TRUE(read.ok()) << word << ": " << read.detail();
        EXPECT_LT(read->seconds(), 1.5) << word;
    }
}

}
