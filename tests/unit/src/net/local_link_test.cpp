/*
 * Plays the client's side of a LocalLink: JSON messages go in through say(), and the frames come
 * back out through take_heard(). Behind the link stands a FakeHouse over a HouseState which the
 * fixture also holds, so a test scripts the house's answers before a call and reads the recorded
 * calls after it. Time is a plain number read through the link's clock, and ticks fall due only
 * when a test moves it. The mode override and the harness are static and outlive a link, so the
 * fixture puts them back after each test.
 */
#include "src/net/local_link.h"

#include "engine/io/user_dir.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/value/json.h"
#include "tests/fakes/net_fakes.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tavik::net::LocalLink;
using tavik::test::HouseState;
using tavik::test::text_of;

// Order and count are kept, so comparing the result also catches an extra, missing or misplaced
// frame.
std::vector<std::string> texts(LocalLink::Frames const& frames)
{
    std::vector<std::string> out;
    for (auto const& frame : frames)
        out.push_back(text_of(frame));
    return out;
}

// The text has to be a well-formed JSON object, since value() is taken without asking whether the
// parse succeeded.
engine::Dict dict_of(std::string_view json)
{
    return engine::json::parse_dict(json).value();
}

// A link over a fake house, on a clock the test moves, catching the error channel.
class LocalLinkTest : public ::testing::Test {
protected:
    LocalLinkTest()
    {
        // The sink captures this fixture, so it may not stay installed past the fixture's life;
        // the destructor takes it away.
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            (channel == engine::Channel::Error ? faults : said).emplace_back(line);
        });
    }
    ~LocalLinkTest() override
    {
        // This runs before the members are destroyed, so no later log line can reach vectors that
        // are gone.
        engine::set_log_sink({});
        // Minus one means no override, so modes_open() decides for itself again.
        LocalLink::modes_override = -1;
        LocalLink::harness() = saved_harness;
    }

    // Builds a fresh link over whatever state `house` points to at this moment. A test that wants
    // a clean house must replace `house` first and call this second. The 40 comes back as
    // protocol_version in the welcome.
    LocalLink& make(std::vector<std::string> args = {})
    {
        link = std::make_unique<LocalLink>(std::make_unique<tavik::test::FakeHouse>(house), 40, 777, args);
        // The clock is read through the fixture at each call, so changing now_us is enough to move
        // time for a link already made.
        link->clock = [this] { return now_us; };
        link->cost_said = [this](std::string const& line) { costs.push_back(line); };
        return *link;
    }

    // Opens a practice match and forgets what the opening said.
    void open_match()
    {
        link->say(R"({"type":"queue","practice":true,"hero":"ayla"})");
        (void)link->take_heard();
        // The opening itself records "open"; clearing it lets a test compare the whole list of
        // calls that follow.
        house->calls.clear();
    }

    // Shared with the FakeHouse inside the link, which is how a test reaches the house after
    // giving it away.
    std::shared_ptr<HouseState> house = std::make_shared<HouseState>();
    std::unique_ptr<LocalLink> link;
    // In microseconds, so the start is one second and not zero.
    std::int64_t now_us { 1'000'000 };
    std::vector<std::string> costs;
    std::vector<std::string> said;
    std::vector<std::string> faults;
    tavik::test::ScopedRun run;
    // Copied while the fixture is built, before a test body can change a hook.
    LocalLink::Harness saved_harness = LocalLink::harness();
};

// The name is remembered by the link: the second hello carries none and is still answered with
// Ayla. The account is not echoed.
TEST_F(LocalLinkTest, HelloIsAnsweredWithTheWelcome)
{
    make();
    link->say(R"({"type":"hello","name":"Ayla","account":"secret"})");
    link->say(R"({"type":"hello"})");
    EXPECT_EQ(texts(link->take_heard()),
        (std::vector<std::string> {
            R"({"type":"welcome","protocol_version":40,"client_id":1,"name":"Ayla","session_token":"dwell"})",
            R"({"type":"welcome","protocol_version":40,"client_id":1,"name":"Ayla","session_token":"dwell"})",
        }));

    // A new link has no remembered name and falls back to Player. The broken text and the ping add
    // no frame, so one welcome is the whole answer.
    make();
    link->say(R"({"type":"hello"})");
    link->say("not json");
    link->say(R"({"type":"ping"})");
    EXPECT_EQ(texts(link->take_heard()),
        std::vector<std::string> {
            R"({"type":"welcome","protocol_version":40,"client_id":1,"name":"Player","session_token":"dwell"})" });
    // Neither the hello nor the ping is passed on to the house.
    EXPECT_TRUE(house->calls.empty());
}

TEST_F(LocalLinkTest, ModesOpenOrRefused)
{
    std::string const refused = R"({"type":"error","code":"unknown_game","message":"This mode is not open yet."})";
    struct Case {
        int modes;
        std::string_view queue;
        bool opens;
    };
    // With modes closed, a queue without a mode and one naming "tavik" both open, and "brawl" gets
    // the error frame. The last row repeats the "brawl" queue with the override at 1, and it
    // opens.
    Case const cases[] = {
        { 0, R"({"type":"queue","practice":true})", true },
        { 0, R"({"type":"queue","practice":true,"mode":"tavik"})", true },
        { 0, R"({"type":"queue","practice":true,"mode":"brawl"})", false },
        { 1, R"({"type":"queue","practice":true,"mode":"brawl"})", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.queue);
        LocalLink::modes_override = c.modes;
        // Each case needs its own state, or the "open" of an earlier row would still be in the
        // calls compared below.
        house = std::make_shared<HouseState>();
        make();
        link->say(c.queue);
        EXPECT_EQ(
            texts(link->take_heard()), std::vector<std::string> { c.opens ? R"({"type":"match_found"})" : refused });
        // A refused queue must stop in the link: the house sees no call at all.
        EXPECT_EQ(house->calls, c.opens ? std::vector<std::string> { "open" } : std::vector<std::string> {});
    }

    // Without an override, a loop build opens every mode, and launch words open them outside exported builds.
    LocalLink::modes_override = -1;
    // With the launch words not permitted, only the address passed in can open the modes.
    LocalLink::harness().permitted = [] { return false; };
    EXPECT_FALSE(LocalLink::modes_open());
    EXPECT_TRUE(LocalLink::modes_open("https://loop.example/"));
    // Put back so that the last check turns on the exported platform and not on this stub.
    LocalLink::harness().permitted = saved_harness.permitted;
    engine::ScopedPlatform exported({ "Linux", "", true });
    EXPECT_FALSE(LocalLink::modes_open());
}

// The options are compared as text, so key order, a null against a left-out key, and the way
// numbers are written all count.
TEST_F(LocalLinkTest, OptionTextsByteForByte)
{
    struct Case {
        std::string_view name;
        std::string_view queue;
        bool parade;
        bool storm;
        std::string_view map;
        std::string_view options;
    };
    // An absent or empty bot list becomes one cirdtan on the other side. The size is cut to a
    // whole number, 2.7 to 2, and the default mode is left out. The parade changes the seed from
    // 777 to 923 and stills the bots. The storm brings its own seed and drops the skin, mode and
    // size, even though its queue names all three.
    Case const cases[] = {
        { "practice without bots", R"({"type":"queue","practice":true,"hero":"ayla","skin":"dusk"})", false, false, "",
            R"({"seed":777,"match_id":1,"name":"Kem","hero":"ayla","tent":null,"skin":"dusk","bots":[{"hero":"cirdtan","side":"theirs"}],"map":null,"practice":true,"still_bots":false})" },
        { "named bots, a mode and a size",
            R"({"type":"queue","opponents":"bots","bots":[{"hero":"oru","side":"ours"}],"hero":"ayla","tent":"red","mode":"brawl","size":3.0})",
            false, false, "short",
            R"({"seed":777,"match_id":1,"name":"Kem","hero":"ayla","tent":"red","skin":null,"bots":[{"hero":"oru","side":"ours"}],"map":"short","practice":false,"still_bots":false,"mode":"brawl","size":3})" },
        { "the default mode and a cut size", R"({"type":"queue","bots":[],"mode":"tavik","size":2.7})", false, false,
            "",
            R"({"seed":777,"match_id":1,"name":"Kem","hero":null,"tent":null,"skin":null,"bots":[{"hero":"cirdtan","side":"theirs"}],"map":null,"practice":false,"still_bots":false,"size":2})" },
        { "the parade", R"({"type":"queue","practice":true,"hero":"ayla"})", true, false, "",
            R"({"seed":923,"match_id":1,"name":"Kem","hero":"ayla","tent":null,"skin":null,"bots":[{"hero":"cirdtan","side":"theirs"}],"map":null,"practice":true,"still_bots":true})" },
        { "the storm", R"({"type":"queue","practice":true,"hero":"ayla","skin":"dusk","mode":"brawl","size":5})", false,
            true, "",
            R"({"seed":1058,"match_id":1,"name":"Kem","hero":"ayla","tent":null,"bots":[{"hero":"cirdtan","side":"theirs"}],"map":null,"practice":true,"still_bots":false,"storm":{"heroes":["a","b"],"keys":2}})" },
    };
    engine::Dict const storm { { "heroes", engine::Array { "a", "b" } }, { "keys", 2 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        engine::set_env(std::string(LocalLink::MAP_ENV), std::string(c.map));
        // An empty dictionary stands for no storm. STORM_SEED is passed in every row, so the rows
        // that keep 777 show that it counts only together with a storm.
        EXPECT_EQ(LocalLink::options_of(
                      dict_of(c.queue), "Kem", 777, c.parade, c.storm ? storm : engine::Dict {}, LocalLink::STORM_SEED),
            c.options);
    }

    // What the house is handed: the link's own name and seed, the storm from the harness words.
    engine::set_env(std::string(LocalLink::MAP_ENV), std::string());
    LocalLink::modes_override = 1;
    // The three hooks work together: one says a storm is wanted, the others supply its words and
    // its seed, and 31 then appears in the options in place of the link's own seed.
    LocalLink::harness().storm_wanted = [] { return true; };
    LocalLink::harness().storm = [storm] { return storm; };
    LocalLink::harness().storm_seed = [] { return std::int64_t { 31 }; };
    make();
    // The hello has to come before the queue, because the name in the options is the one the link
    // remembered.
    link->say(R"({"type":"hello","name":"Ayla"})");
    link->say(R"({"type":"queue","practice":true,"skin":"dusk"})");
    EXPECT_EQ(house->options,
        R"({"seed":31,"match_id":1,"name":"Ayla","hero":null,"tent":null,"bots":[{"hero":"cirdtan","side":"theirs"}],"map":null,"practice":true,"still_bots":false,"storm":{"heroes":["a","b"],"keys":2}})");
}

// A tick is 50 ms of clock time. Each advance adds the time passed to what is owed, asks for the
// whole ticks in it and keeps the rest.
TEST_F(LocalLinkTest, TicksOwedByTheClock)
{
    make();
    open_match();
    // A frame heard keeps the link from waiting on its ticks.
    auto const advance_by = [&](std::int64_t us) {
        now_us += us;
        house->takes.push_back({ R"({"type":"tick"})" });
        link->advance();
    };
    advance_by(0);
    EXPECT_EQ(link->owed_us(), 0);
    // 120 ms hold two ticks of 50 ms, and 20 ms stay owed.
    advance_by(120'000);
    EXPECT_EQ(link->ticks_asked(), 2);
    EXPECT_EQ(link->owed_us(), 20'000);
    // A jump of 600 ms is not counted at all: no tick is asked for, and the earlier 20 ms stay as
    // they were.
    advance_by(600'000);
    EXPECT_EQ(link->ticks_asked(), 0);
    EXPECT_EQ(link->owed_us(), 20'000);
    // The 20 ms left over and these 30 ms make exactly one tick, which shows the remainder was
    // carried through the jump.
    advance_by(30'000);
    EXPECT_EQ(link->ticks_asked(), 1);
    EXPECT_EQ(link->owed_us(), 0);

    // A house that takes no more ticks leaves them owed, never more than ten.
    house->tick_room = 0;
    // Steps of 400 ms are short enough to count. Three of them make 1,200 ms, which is held at the
    // cap of ten ticks, or 500 ms.
    for (int i = 0; i < 3; ++i)
        advance_by(400'000);
    EXPECT_EQ(link->owed_us(), LocalLink::MOST_OWED_US);
    // The count is still the two ticks and the one from above, as the full house took none.
    EXPECT_EQ(house->ticks, 3);
    EXPECT_EQ(std::count(house->calls.begin(), house->calls.end(), "wait"), 0);

    // A clock going back adds nothing; the ten ticks owed run once the house takes them.
    house->tick_room = -1;
    now_us -= 200'000;
    link->advance();
    EXPECT_EQ(link->ticks_asked(), 10);
    EXPECT_EQ(link->owed_us(), 0);
}

// The link normally asks for ticks without waiting on them. Once the house has been silent long
// enough, it waits for an answer, and what the wait returns is heard like any other frame.
TEST_F(LocalLinkTest, QuietTicksAreWaitedFor)
{
    make();
    open_match();
    link->advance();
    now_us += 100'000;
    // Set before the first check, so an early wait would have an answer ready and would show in
    // the calls.
    house->wait_answer = { R"({"type":"state"})" };
    link->advance();
    // Two ticks asked, nothing heard for 100 ms: no wait yet.
    EXPECT_EQ(house->calls, (std::vector<std::string> { "tick_later", "tick_later" }));
    now_us += 100'000;
    link->advance();
    // The wait comes after the ticks of the same advance.
    EXPECT_EQ(house->calls.back(), "wait");
    EXPECT_EQ(texts(link->take_heard()), std::vector<std::string> { R"({"type":"state"})" });

    // Closed, the house is no longer advanced.
    link->say(R"({"type":"leave_game"})");
    house->calls.clear();
    // These 100 ms would be two ticks in an open match.
    now_us += 100'000;
    link->advance();
    EXPECT_TRUE(house->calls.empty());
}

TEST_F(LocalLinkTest, CommandsFaultsAndFailedOpenings)
{
    make();
    open_match();
    // The house must receive this exact text, not a rewritten form of it.
    std::string const command = R"({"type":"command","seq":4,"do":"walk"})";
    house->takes.push_back({ R"({"type":"ack","seq":4})" });
    link->say(command);
    EXPECT_EQ(house->said, std::vector<std::string> { command });
    // The answer is there without an advance in between, since say() also collects the frames the
    // command produced.
    EXPECT_EQ(texts(link->take_heard()), std::vector<std::string> { R"({"type":"ack","seq":4})" });

    house->fault = "unit 9 walked off the map";
    // The fault stands through both advances, yet it is logged once.
    link->advance();
    link->advance();
    EXPECT_EQ(faults, std::vector<std::string> { "local match: unit 9 walked off the map" });

    // An empty answer is a failed opening, and the reason is taken from the house's error text. It
    // goes to the error channel, and no match_found frame is sent.
    house->open_answer = {};
    house->error = "no such map";
    link->say(R"({"type":"queue","practice":true})");
    EXPECT_EQ(faults.back(), "local match: no such map");
    EXPECT_TRUE(link->take_heard().empty());
}

TEST_F(LocalLinkTest, MeasuringTickCosts)
{
    // The launch word must be given when the link is made, which is also when the house is told to
    // measure.
    make({ "--perf-ticks" });
    EXPECT_TRUE(house->measuring);
    open_match();
    house->costs = { "tick 1.2 ms" };
    link->advance();
    // Lines that come up after the last advance are still collected by close(), so a closing
    // summary is not lost.
    house->costs = { "ticks 20: 1.1 ms" };
    link->close();
    EXPECT_EQ(costs, (std::vector<std::string> { "tick 1.2 ms", "ticks 20: 1.1 ms" }));

    // The old state already has measuring set, so the check needs a new one.
    house = std::make_shared<HouseState>();
    make();
    EXPECT_FALSE(house->measuring);
}

TEST_F(LocalLinkTest, WhereAQueuePlays)
{
    struct Case {
        std::string_view queue;
        std::string_view platform;
        std::string_view setting;
        bool here;
    };
    // The setting "server" keeps each queue shown here off the device, and the web platform
    // refuses even with "device". A bot queue needs opponents "bots" and at least one bot. On
    // "other" it also needs "device" chosen outright, while practice on "app" plays here with no
    // setting.
    Case const cases[] = {
        { R"({"practice":true})", "app", "", true },
        { R"({"practice":true})", "app", "server", false },
        { R"({"practice":true})", "web", "device", false },
        { R"({"opponents":"bots","bots":[{"hero":"oru"}]})", "app", "device", true },
        { R"({"opponents":"bots","bots":[]})", "app", "device", false },
        { R"({"opponents":"bots"})", "other", "device", false },
        { R"({"opponents":"humans","bots":[{"hero":"oru"}]})", "app", "device", false },
        { R"({"opponents":"bots","bots":[{"hero":"oru"}]})", "other", "device", true },
        { R"({"opponents":"bots","bots":[{"hero":"oru"}]})", "other", "", false },
        { R"({"opponents":"bots","bots":[{"hero":"oru"}]})", "other", "server", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + std::string(c.platform) + " " + std::string(c.setting));
        EXPECT_EQ(LocalLink::local_wanted(dict_of(c.queue), c.platform, c.setting), c.here);
    }
}

TEST_F(LocalLinkTest, ForcedOntoTheDevice)
{
    // One registry lacks the house class and the other has it, which separates wanting a local
    // match from being able to run one.
    engine::ClassRegistry none;
    engine::ClassRegistry houses;
    houses.add(std::string(native::LocalHouse::CLASS_NAME), [] {
        return std::unique_ptr<engine::Object>(
            std::make_unique<tavik::test::FakeHouse>(std::make_shared<HouseState>()));
    });
    std::vector<std::string> const local { "--local" };
    std::vector<std::string> const plain;

    // The launch word wins over the flag, but not over a missing house class.
    EXPECT_TRUE(LocalLink::wanted(local, true, houses));
    EXPECT_FALSE(LocalLink::wanted(local, true, none));
    EXPECT_FALSE(LocalLink::wanted(plain, false, houses));
    {
        engine::ScopedPlatform debugged({ "Linux", "", false, false, true });
        // With no launch word, this platform alone turns the local link on, and the flag turns it
        // off again.
        EXPECT_TRUE(LocalLink::wanted(plain, false, houses));
        EXPECT_FALSE(LocalLink::wanted(plain, true, houses));
    }
    {
        engine::ScopedPlatform web({ "Web", "", false, true });
        // The class is registered here, so it is the web platform that rules the house out, even
        // with the launch word.
        EXPECT_FALSE(LocalLink::available(houses));
        EXPECT_FALSE(LocalLink::wanted(local, false, houses));
    }
    LocalLink::harness().parade_wanted = [] { return true; };
    // A wanted parade has the same force as the launch word: the flag does not hold it back.
    EXPECT_TRUE(LocalLink::wanted(plain, true, houses));

    auto made = LocalLink::create(40, 1, plain, houses);
    EXPECT_TRUE(made->has_house());
    // Without the class, create() still returns a link, and callers have to ask has_house().
    EXPECT_FALSE(LocalLink::create(40, 1, plain, none)->has_house());
}

TEST_F(LocalLinkTest, PlaySettingFile)
{
    tavik::test::TempDir dir;
    // The user folder is shared by the whole process, so the earlier one is put back before the
    // temporary folder goes.
    auto const earlier = engine::user_dir();
    engine::set_user_dir(dir.path());
    EXPECT_EQ(LocalLink::saved(), "");
    // The spaces are gone when the setting is read back.
    ASSERT_TRUE(LocalLink::save(" device "));
    EXPECT_EQ(LocalLink::saved(), "device");
    // Saving an empty choice removes the file, which returns to the state saved() reads as empty.
    ASSERT_TRUE(LocalLink::save(""));
    EXPECT_FALSE(std::filesystem::exists(dir / "play.txt"));
    engine::set_user_dir(earlier);
}

// An empty variable counts as no map and gives null, not an empty string.
TEST_F(LocalLinkTest, MapFromTheEnvironment)
{
    engine::set_env(std::string(LocalLink::MAP_ENV), std::string());
    EXPECT_TRUE(LocalLink::map_id().is_null());
    engine::set_env(std::string(LocalLink::MAP_ENV), std::string("short"));
    EXPECT_EQ(LocalLink::map_id(), engine::Value("short"));
}

}

// Printing happens either way. The page host's hook gets a line only while it is set, so "one" is
// printed and "two" goes to both.
TEST(LocalLinkCosts, ACostLineIsPrintedAndHandedToThePageHostsLog)
{
    std::vector<std::string> printed;
    std::vector<std::string> handed;
    engine::set_log_sink([&](engine::Channel, std::string_view line) { printed.emplace_back(line); });
    tavik::net::LocalLink::log_cost("parade: one");
    tavik::net::LocalLink::page_host_log = [&](std::string const& line) { handed.push_back(line); };
    tavik::net::LocalLink::log_cost("parade: two");
    // The hook is static and captures a local vector by reference, so it has to be emptied before
    // this test returns.
    tavik::net::LocalLink::page_host_log = {};
    engine::set_log_sink({});
    EXPECT_EQ(printed, (std::vector<std::string> { "parade: one", "parade: two" }));
    EXPECT_EQ(handed, (std::vector<std::string> { "parade: two" }));
}
