// The Bridge's web paths in a web-mode run: the hosting page is the parent window, the game's document a frame in
// it, through the engine's script bridge and the browser stand-in. Page facts, the boot loader, visibility,
// messages with the parent behind their origin rules (the shell's and the gallery's), and the dumps the page
// reads.

#include "engine/os/platform.h"
#include "engine/os/plugin.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "engine/web/script_bridge.h"
#include "src/shell/bridge.h"
#include "tests/webkit/webkit_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using engine::Dict;
using engine::Value;
using tavik::shell::Bridge;
using tavik::test::pump_for;
using tavik::test::pump_until;

// A hosting page with the game's frame and, beside it, a frame of another origin that can speak to the game.
constexpr char const* PARENT = R"(<!doctype html><html><body><script>
  window.heard = [];
  window.addEventListener('message', (e) => {
    window.heard.push({ data: e.data, origin: e.origin, from_game: e.source === document.getElementById('game').contentWindow });
  });
</script>
<iframe id="game" src="game.html?shell=1&lang=en&dump=1"></iframe>
<iframe id="other" src="tavik://other/other.html"></iframe>
</body></html>)";

constexpr char const* OTHER = R"(<!doctype html><html><body><script>
  window.addEventListener('message', (e) => { if (typeof e.data === 'string') parent.frames[0].postMessage(e.data, '*'); });
</script></body></html>)";

// SetUp gives a test the web platform but no page. The page and the Bridge come from host(), or
// from the same steps done by the test itself, so that goes first in a test body. After it, script
// runs code in the game's frame and in_page() in the parent window.
class WebBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        web.emplace(engine::Platform { "Web", "", false, true });
    }

    // Hosts PARENT at the origin, with the other origin's frame served beside it, and adds a Bridge over it.
    void host(std::string const& origin = "tavik://game", std::string const& before = {})
    {
        auto table = engine::open_plugin(engine::Browser::PLUGIN_FILE);
        ASSERT_TRUE(table.ok()) << table.detail();
        browser = static_cast<engine::Browser*>(table.value()->service(engine::Browser::SERVICE.data()));
        ASSERT_NE(browser, nullptr);
        // Served before the page is hosted, as PARENT's second iframe asks for this address while
        // it loads.
        browser->serve("tavik://other/other.html", OTHER);
        script.emplace(browser);
        // host() gives back an empty text on success, so a failure prints its reason. Both
        // documents share one origin, and PARENT's relative game.html resolves beside index.html.
        ASSERT_EQ(script->host(PARENT, origin + "/index.html", origin + "/game.html"), "");
        // Runs in the game's document before there is a Bridge, so a test can set what the Bridge
        // finds at its start.
        if (!before.empty())
            (void)script->run(before);
        // Both hooks are in place before the node joins the tree: tests read the boot dump and the
        // first hidden call straight after host(), with no pumping between.
        auto made = std::make_unique<Bridge>(&*script);
        made->page_hidden = [this](bool hidden) { hidden_told.push_back(hidden); };
        made->hello = [] { return std::string("core 7"); };
        bridge = &tree.root().add_child(std::move(made));
    }

    // Evaluates in the parent window, not in the game's frame. A script error or unreadable JSON
    // comes back as a null Value, the same as a script that gave null.
    Value in_page(std::string const& script_text)
    {
        std::string error;
        auto json = browser->eval(engine::Browser::Where::Page, script_text, &error);
        auto value = json ? engine::json::parse(*json) : engine::Result<Value>::failure("none", error);
        return value.ok() ? value.value() : Value();
    }

    // What the parent window heard, as {data, origin, from_game} records.
    engine::Array parent_heard()
    {
        Value const heard = in_page("window.heard");
        return heard.if_array() ? *heard.if_array() : engine::Array {};
    }

    // The parent posts a text to the game's frame; `via_other` sends it through the frame of the other origin.
    void parent_posts(std::string const& text, bool via_other = false)
    {
        // The script runs in the parent, so a direct post has the parent as its source. js_literal
        // keeps quotes inside JSON texts from ending the script's string.
        std::string const target = via_other ? "document.getElementById('other').contentWindow"
                                             : "document.getElementById('game').contentWindow";
        (void)in_page(target + ".postMessage(" + engine::js_literal(Value(text)) + ", '*'); null");
    }

    // Declared first, so it is destroyed last and the platform outlives the tree and the script
    // bridge.
    std::optional<engine::ScopedPlatform> web;
    engine::Browser* browser { nullptr };
    std::optional<engine::ScriptBridge> script;
    engine::SceneTree tree;
    Bridge* bridge { nullptr };
    std::vector<bool> hidden_told;

    void TearDown() override
    {
        // The node goes before the script bridge it reaches the page through.
        while (tree.root().child_count() > 0)
            tree.root().remove_child(*tree.root().child(0));
    }
};

TEST_F(WebBridge, ReadsThePagesAddressAndTheGlobalsTheHostingPageSets)
{
    host();
    ASSERT_TRUE(bridge->on_web());
    EXPECT_EQ(bridge->location(), "tavik://game/game.html?shell=1&lang=en&dump=1");
    EXPECT_EQ(bridge->query("lang"), "en");
    EXPECT_EQ(bridge->query("shell"), "1");
    EXPECT_TRUE(bridge->dumping()) << "dump=1 in the page's query";
    EXPECT_EQ(bridge->shell_language(), "");
    EXPECT_TRUE(bridge->public_build()) << "no __tavikPublic";
    struct Case {
        char const* set;
        bool is_public;
    };
    // Only a real false makes the build not public. 0 is falsy in JavaScript and still counts as
    // public, so a plain truth test in the page would fail the third case.
    for (auto const& c : { Case { "null", true }, Case { "'no'", true }, Case { "0", true }, Case { "false", false } }) {
        SCOPED_TRACE(c.set);
        (void)script->run(std::string("window.__tavikPublic = ") + c.set + ";");
        // The same Bridge gives a new answer after the change, so the global is read at the call
        // and not kept from the start.
        EXPECT_EQ(bridge->public_build(), c.is_public);
    }
    (void)script->run("window.__tavikLang = 'ru'; window.__tavikSocket = 'ws://127.0.0.1:9840/ws';");
    EXPECT_EQ(bridge->shell_language(), "ru");
    EXPECT_EQ(bridge->socket(), "ws://127.0.0.1:9840/ws");
    (void)script->run("window.__tavikLang = 5;");
    EXPECT_EQ(bridge->shell_language(), "");
    EXPECT_EQ(bridge->pointer(), "fine");
    EXPECT_GT(bridge->screen_short_css(), 0.0);
    EXPECT_EQ(bridge->version(), "0.1");
}

TEST_F(WebBridge, TellsTheBootLoaderAndWatchesGesturesAndVisibility)
{
    host();
    (void)script->run("window.__dornavalBoot = { calls: 0, ready() { this.calls += 1; } };");
    // ready() counts through this, so the count rises only when it is called as a method of the
    // loader object.
    bridge->splash_done();
    EXPECT_EQ(script->eval("window.__dornavalBoot.calls"), Value(1.0));
    (void)script->run("delete window.__dornavalBoot;");
    // With the loader gone the call has nothing to tell and must simply pass.
    bridge->splash_done();

    EXPECT_FALSE(bridge->gesture());
    (void)script->run("window.dispatchEvent(new KeyboardEvent('keydown'));");
    EXPECT_TRUE(bridge->gesture());
    // The document hidden: the gesture is forgotten and the home link hears it.
    (void)script->run("Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });"
                     "document.dispatchEvent(new Event('visibilitychange'));");
    // Read at once, without pumping; the page_hidden call below is awaited through the pumps.
    EXPECT_FALSE(bridge->gesture());
    ASSERT_TRUE(pump_until([&] { return !hidden_told.empty(); }));
    EXPECT_EQ(hidden_told, std::vector<bool> { true });
    (void)script->run("Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });"
                     "document.dispatchEvent(new Event('visibilitychange'));"
                     "window.dispatchEvent(new PointerEvent('pointerdown'));");
    ASSERT_TRUE(pump_until([&] { return hidden_told.size() == 2; }));
    EXPECT_EQ(hidden_told, (std::vector<bool> { true, false }));
    // The visibility event comes before the pointer press in that script, so the press is what
    // sets the gesture again.
    EXPECT_TRUE(bridge->gesture());
}

TEST_F(WebBridge, APageHiddenAtStartIsToldOnceBeforeAnyChange)
{
    host("tavik://game", "Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });");
    // This test has not pumped yet, so the call came from within host().
    EXPECT_EQ(hidden_told, std::vector<bool> { true });
    pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(hidden_told, std::vector<bool> { true });
}

TEST_F(WebBridge, HearsTheShellOnlyFromItsParentAtItsOwnOrigin)
{
    host();
    std::vector<std::string> heard;
    bridge->listen_shell([&heard](std::string const& text) { heard.push_back(text); });
    parent_posts(R"({"type":"hello"})");
    ASSERT_TRUE(pump_until([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string> { R"({"type":"hello"})" });
    // From another origin, through a frame that is not the parent: ignored on the page.
    parent_posts(R"({"type":"front","who":"game"})", true);
    // Silence cannot be waited for, so the pumps run a fixed time in which a wrongly passed
    // message would arrive.
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(script->eval("window.__tavikShell.heard === null"), Value(false));

    bridge->post_shell(R"({"type":"ready","platform":"Web"})");
    // Exactly one, so the hello and the ignored message drew no answer of their own.
    ASSERT_TRUE(pump_until([&] { return parent_heard().size() == 1; }));
    Dict const got = *parent_heard()[0].if_dict();
    EXPECT_EQ(got.get("data"), Value(R"({"type":"ready","platform":"Web"})"));
    EXPECT_EQ(got.get("origin"), Value("tavik://game"));
    EXPECT_EQ(got.get("from_game"), Value(true));
}

TEST_F(WebBridge, AnswersTheGalleryOnlyAtAnAllowedOrigin)
{
    host();
    // The second argument is posted to the parent unasked, as the first thing it hears; the
    // callback's result is the answer to a later text.
    bridge->listen_gallery([](std::string const& text) { return "answer to " + text; }, R"({"ready":true})");
    ASSERT_TRUE(pump_until([&] { return parent_heard().size() == 1; }));
    EXPECT_EQ(parent_heard()[0].if_dict()->get("data"), Value(R"({"ready":true})"));
    parent_posts("units?");
    ASSERT_TRUE(pump_until([&] { return parent_heard().size() == 2; }));
    EXPECT_EQ(parent_heard()[1].if_dict()->get("data"), Value("answer to units?"));
    EXPECT_EQ(parent_heard()[1].if_dict()->get("origin"), Value("tavik://game"));
    // A wrong origin is never answered.
    parent_posts("from the other origin", true);
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(parent_heard().size(), 2u);
}

TEST_F(WebBridge, IgnoresAGalleryParentWhoseOriginIsNotListed)
{
    host("tavik://gamma");
    // Rules out that the silence below comes from the Bridge being off the web.
    ASSERT_TRUE(bridge->on_web());
    int asked = 0;
    bridge->listen_gallery(
        [&asked](std::string const& text) {
            ++asked;
            return text;
        },
        "ready");
    parent_posts("units?");
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(parent_heard().empty()) << "ready goes only to the listed origins";
}

TEST_F(WebBridge, PublishesTheDumpsAndTheProbesIntoThePage)
{
    host();
    EXPECT_EQ(script->eval("window.__tavik.boot"), Value(Dict { { "hello", "core 7" }, { "version", "0.1" } }))
        << "the boot dump at start";
    bridge->publish(Bridge::dump("core 7", "0.1", { { "screen", "home" }, { "page", "" } }, {}, {}, {}, {}));
    EXPECT_EQ(script->eval("window.__tavik.flow.screen"), Value("home"));
    // An unescaped closing script tag would end an inline script early; the text must arrive
    // whole.
    bridge->publish_probe({ { "tiles", 12 }, { "text", "</script>" } });
    EXPECT_EQ(script->eval("window.__tileProbe"), Value(Dict { { "tiles", 12.0 }, { "text", "</script>" } }));
    Dict const gl = bridge->gl_probe();
    EXPECT_TRUE(gl.contains("now_ms"));
    EXPECT_TRUE(gl.get("ua").is_string());
    EXPECT_TRUE(gl.get("resources").if_array());
}

}

namespace {

// The shell page itself as the parent window of the game's frame, as a web run hosts it.
TEST_F(WebBridge, TheShellPageSpeaksToTheGameThroughItsFrame)
{
    if (!browser && !std::getenv("DISPLAY"))
        GTEST_SKIP();
    // host() is not used here, as it loads PARENT; host_page() brings the shell page itself, and
    // its query ends up in the game's address.
    auto table = engine::open_plugin(engine::Browser::PLUGIN_FILE);
    ASSERT_TRUE(table.ok());
    browser = static_cast<engine::Browser*>(table.value()->service(engine::Browser::SERVICE.data()));
    script.emplace(browser);
    ASSERT_EQ(Bridge::host_page(*script, "lang=en"), "");
    bridge = &tree.root().add_child(std::make_unique<Bridge>(&*script));
    EXPECT_EQ(bridge->query("shell"), "1") << "the page asks the game to be hosted";
    EXPECT_EQ(bridge->query("lang"), "en") << "and passes its own query on";
    std::vector<std::string> heard;
    bridge->listen_shell([&heard](std::string const& text) { heard.push_back(text); });
    // The test posts nothing: the page sends its hello on its own.
    ASSERT_TRUE(pump_until([&] { return !heard.empty(); })) << "no hello from the page";
    EXPECT_EQ(heard[0], R"({"type":"hello"})");
    bridge->post_shell(R"({"type":"ready","platform":"Web","device":{"name":"Aru"}})");
    ASSERT_TRUE(pump_until([&] {
        return in_page("window.tavikPage.state().view").string_or() == "home";
    }));
    EXPECT_EQ(in_page("window.tavikPage.state().name"), Value("Aru"));
    EXPECT_EQ(in_page("window.tavikPage.state().web"), Value(true));
}

}
