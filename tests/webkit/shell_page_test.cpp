// The shell page (content/shell/index.html) in the page host's web view, answering scripted replies as the game
// would post them: its views from hello to home, the bots match and back, the settings it keeps, and pictures of
// the home screen and of hero pick against goldens.

#include "engine/draw/image.h"
#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "native/hosts/hosts.h"
#include "native/html_shell.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/temp_dir.h"
#include "tests/webkit/webkit_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using engine::Dict;
using engine::Value;
using tavik::test::pump_for;
using tavik::test::pump_until;

// Works the page from both ends. The host stands on the game's side, posting JSON replies and
// polling the page's messages, while the probe runs script inside the page to click elements and
// read what they show. No game runs here, so a reply the page waits for has to be posted by the
// test.
class ShellPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        native::hosts::register_hosts(registry);
        host = registry.make<native::HtmlShell>(native::HtmlShell::CLASS_NAME);
        probe = native::hosts::page_probe();
        ASSERT_NE(host, nullptr);
        ASSERT_NE(probe, nullptr);
        auto const page = engine::resources().read_text("shell/index.html");
        ASSERT_TRUE(page.ok());
        host->front(native::HtmlShell::HOST);
        host->show(page.value(), std::string("#1a120d"));
        // The hello is taken here, so in each test the first call of next gives what the page sent
        // after it.
        ASSERT_EQ(next(), (Dict { { "type", "hello" } }));
    }

    // The next message the page sent, parsed.
    Dict next()
    {
        // Messages come strictly in order and none is passed over, so an unexpected one shows up
        // as a mismatch at the next comparison. A wait that runs out and a text that is not a JSON
        // object both give an empty Dict, which equals none of the expected messages.
        std::string text;
        if (!pump_until([&] { return !(text = host->poll()).empty(); }))
            return {};
        auto parsed = engine::json::parse_dict(text);
        return parsed.ok() ? parsed.value() : Dict {};
    }

    void post(Dict const& reply) { host->post(engine::json::write(reply)); }

    // The state is wrapped in JSON twice: the script returns a string made by JSON.stringify, and
    // eval hands that string back as JSON again. The first parse gives the text {"view":"home"},
    // the second the Dict. A failure at either step gives an empty Dict, so a waiting caller
    // simply asks again.
    Dict page_state()
    {
        auto const json = probe->eval(*host, "JSON.stringify(window.tavikPage.state())");
        auto value = json ? engine::json::parse(*json) : engine::Result<Value>::failure("none");
        auto inner = value.ok() ? engine::json::parse_dict(value->string_or()) : engine::Result<Dict>::failure("x");
        return inner.ok() ? inner.value() : Dict {};
    }

    // Waits until the page shows the view.
    bool shows(std::string_view view)
    {
        // Only reads the page's state and takes no message, so whatever the page sent on the way
        // to the view is still there for next.
        return pump_until([&] { return page_state().get("view").string_or() == view; }, std::chrono::seconds(5));
    }

    // The script ends in null to give eval a plain value. The result is dropped, so a wrong id is
    // noticed only by the check that follows the click.
    void click(std::string const& id)
    {
        (void)probe->eval(*host, "document.getElementById('" + id + "').click(); null");
    }

    // One parse is enough here, unlike in page_state, because textContent is already a plain
    // string.
    std::string text_of(std::string const& id)
    {
        auto const json = probe->eval(*host, "document.getElementById('" + id + "').textContent");
        auto value = json ? engine::json::parse(*json) : engine::Result<Value>::failure("none");
        return value.ok() ? std::string(value->string_or()) : std::string();
    }

    // Gives an empty string when the picture matches and the reason when it does not, so comparing
    // with "" prints that reason. The picture goes through a file in a temporary directory, which
    // lasts until the function returns and so is still there when the image is read.
    std::string picture_mismatch(std::string const& name)
    {
        tavik::test::TempDir dir;
        std::string const path = (dir / (name + ".png")).string();
        // Let the last layout settle on the screen.
        pump_for(std::chrono::milliseconds(200));
        if (!probe->snapshot(*host, path))
            return "no picture";
        auto image = engine::read_image(path);
        if (!image.ok())
            return image.detail();
        return tavik::test::golden_mismatch(image.value(), name, 24, 400);
    }

    // The game's answer to the hello. The tests lean on its values: the name comes back in the
    // guest label and in the play message, and the recommended 60 puts the star on that frame rate
    // in the settings.
    Dict ready(std::string_view lang)
    {
        return Dict { { "type", "ready" }, { "platform", "iOS" }, { "first_page", true },
            { "device",
                Dict { { "lang", std::string(lang) }, { "name", "Aru" }, { "fps_options", engine::Array { 30, 60 } },
                    { "fps_recommended", 60 } } } };
    }

    // Declared ahead of the host so that it is destroyed after it.
    engine::ClassRegistry registry;
    std::unique_ptr<native::HtmlShell> host;
    native::hosts::PageProbe* probe { nullptr };
};

TEST_F(ShellPage, WalksFromHelloIntoABotsMatchAndBackHome)
{
    // Nothing has been posted yet, so the page still waits in its first view.
    EXPECT_EQ(page_state().get("view"), Value("boot"));
    post(ready("en"));
    ASSERT_TRUE(shows("home"));
    EXPECT_EQ(next(), (Dict { { "type", "front" }, { "who", "host" } })) << "its first screen is drawn";
    EXPECT_EQ(text_of("guest-name"), "Aru");
    EXPECT_EQ(text_of("play-bots"), "Play against bots");

    click("play-bots");
    ASSERT_TRUE(shows("opponents"));
    click("size-2");
    click("opponents-next");
    ASSERT_TRUE(shows("pick"));
    click("lock");
    // Had this click sent anything, the play message expected further down would not be the next
    // one in the queue.
    EXPECT_EQ(page_state().get("view"), Value("pick")) << "no lock without a hero";
    click("hero-qaya");
    click("lock");
    ASSERT_TRUE(shows("starting"));
    // The message gathers choices made in three views: bots from home, size 2 from opponents and
    // the hero from pick, along with the name from the ready reply.
    EXPECT_EQ(next(),
        (Dict { { "type", "play" }, { "mode", "bots" }, { "hero", "qaya" }, { "size", 2.0 }, { "name", "Aru" } }));

    // The page stays at starting until the game names the match screen.
    post({ { "type", "screen" }, { "screen", "match" }, { "page", "" }, { "notice", "" } });
    ASSERT_TRUE(shows("match"));
    EXPECT_EQ(next(), (Dict { { "type", "front" }, { "who", "game" } })) << "the match takes the glass";
    post({ { "type", "match" }, { "at_ms", 900 } });

    Dict const row { { "id", "p1" }, { "name", "Aru" }, { "hero", "qaya" }, { "look", "" }, { "you", true },
        { "k", 3 }, { "d", 1 }, { "a", 2 }, { "dmg", 900 }, { "gold", 400 } };
    post({ { "type", "result" },
        { "result",
            Dict { { "won", true }, { "mode", "bots" }, { "kind", "bots" }, { "map", "sprint" },
                { "score", engine::Array { 5, 2 } }, { "length", 125000 },
                { "best", Dict { { "id", "p1" }, { "name", "Aru" }, { "hero", "qaya" }, { "look", "" }, { "mine", true },
                              { "you", true }, { "bot", false } } },
                { "mine", engine::Array { row } }, { "theirs", engine::Array {} } } } });
    ASSERT_TRUE(shows("result"));
    EXPECT_EQ(next(), (Dict { { "type", "front" }, { "who", "host" } })) << "the page takes the glass for its result";
    EXPECT_EQ(text_of("result-title"), "Victory");
    EXPECT_EQ(text_of("result-score"), "5 : 2");
    // The length is in milliseconds: 125000 is 125 seconds, shown as two minutes and five seconds.
    EXPECT_EQ(text_of("result-length"), "2:05");

    click("result-home");
    EXPECT_EQ(next(), (Dict { { "type", "leave" } }));
    post({ { "type", "home" }, { "at_ms", 20000 } });
    ASSERT_TRUE(shows("home"));
}

TEST_F(ShellPage, SaysWhyItIsOfflineUntilTheGameDialsAgain)
{
    post(ready("en"));
    ASSERT_TRUE(shows("home"));
    EXPECT_EQ(text_of("net"), "Online");
    post({ { "type", "screen" }, { "screen", "offline" }, { "page", "" },
        { "notice", "<b>connection refused</b> (127.0.0.1:9)" } });
    // A state that could not be read counts as online, so the wait ends only on a real false from
    // the page.
    ASSERT_TRUE(pump_until([&] { return !page_state().get("online").bool_or(true); }));
    // textContent leaves tags out of parsed markup. Finding the bold tags in it shows that the
    // notice was put in as plain characters.
    EXPECT_EQ(text_of("net"), "Offline: <b>connection refused</b> (127.0.0.1:9)") << "the notice is text, not markup";
    post({ { "type", "screen" }, { "screen", "connecting" }, { "page", "" }, { "notice", "" } });
    ASSERT_TRUE(pump_until([&] { return text_of("net") == "Connecting…"; }));
    post({ { "type", "net" }, { "online", true } });
    ASSERT_TRUE(pump_until([&] { return text_of("net") == "Online"; }));
}

TEST_F(ShellPage, SpeaksEachLanguageOfTheGame)
{
    struct Case {
        std::string_view lang;
        std::string_view play;
    };
    Case const cases[] = {
        { "az", "Botlara qarşı oyna" },
        { "en", "Play against bots" },
        { "ru", "Играть с ботами" },
        { "tr", "Botlara karşı oyna" },
        { "cs", "Hrát proti botům" },
    };
    // One page goes through all the languages without a reload, so each case after the first also
    // shows that the previous language's text was replaced.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lang);
        post({ { "type", "device" }, { "key", "lang" }, { "value", std::string(c.lang) } });
        ASSERT_TRUE(pump_until([&] { return page_state().get("lang").string_or() == c.lang; }));
        EXPECT_EQ(text_of("play-bots"), c.play);
    }
}

TEST_F(ShellPage, KeepsItsSettingsInTheDeviceFile)
{
    post(ready("en"));
    ASSERT_TRUE(shows("home"));
    // Taken off the queue first, or the next call would return it in place of the setting's
    // message.
    EXPECT_EQ(next(), (Dict { { "type", "front" }, { "who", "host" } }));
    click("open-settings");
    ASSERT_TRUE(shows("settings"));
    (void)probe->eval(*host,
        "{ const s = document.getElementById('set-lang'); s.value = 'ru'; s.dispatchEvent(new Event('change')); } null");
    // Setting a value from script fires no change event, so the script dispatches one itself, as a
    // player's choice would.
    EXPECT_EQ(next(), (Dict { { "type", "device_set" }, { "key", "lang" }, { "value", "ru" } }));
    (void)probe->eval(*host,
        "{ const s = document.getElementById('set-sfx'); s.value = '40'; s.dispatchEvent(new Event('change')); } null");
    // Moving one slider sends the whole group, with voice and mute at the values they already had.
    // The slider's text '40' arrives as a number.
    EXPECT_EQ(next(),
        (Dict { { "type", "device_set" }, { "key", "settings" },
            { "value", Dict { { "sfx", 40.0 }, { "voice", 80.0 }, { "mute", false } } } }));
    click("fps-60");
    Dict const fps = next();
    EXPECT_EQ(fps.get("value").if_dict()->get("fps"), Value(60.0));
    EXPECT_EQ(fps.get("value").if_dict()->get("fps_chosen"), Value(true));
    EXPECT_EQ(text_of("fps-60"), "60 ★") << "the recommended rate is marked";
}

TEST_F(ShellPage, HomeAndHeroPickLookAsTheyShould)
{
    post(ready("en"));
    ASSERT_TRUE(shows("home"));
    EXPECT_EQ(picture_mismatch("shell_home"), "");
    click("play-bots");
    click("opponents-next");
    ASSERT_TRUE(shows("pick"));
    // Chosen but not locked, so the page is still at pick when the picture is taken.
    click("hero-dalga");
    EXPECT_EQ(picture_mismatch("shell_hero_pick"), "");
}

}
