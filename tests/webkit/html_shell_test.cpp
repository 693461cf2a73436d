// HtmlShell from its plug-in, driven directly: pages shown afresh, their messages taken oldest first, texts
// delivered to the page's entry point, the page dropped, the window in front or not, the footprint; and without a
// display, one line and an object that does nothing.

#include "native/hosts/hosts.h"
#include "native/html_shell.h"
#include "tests/webkit/webkit_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using tavik::test::pump_for;
using tavik::test::pump_until;

// A page that says hello at once and echoes each delivered text back.
constexpr char const* ECHO_PAGE = R"(<!doctype html><html><body><script>
  const say = (t) => window.webkit.messageHandlers.tavik.postMessage(t);
  window.tavikPage = { heard(text) { say('echo ' + text); } };
  window.marker = 'first';
  say(JSON.stringify({ type: 'hello' }));
</script></body></html>)";

// Registers the plug-in's classes before asking for one, because make finds a class by its name in
// the registry it is given. The caller passes the registry in and must keep it at least as long as
// the host. The tests check the result for null before they use it.
std::unique_ptr<native::HtmlShell> make_host(engine::ClassRegistry& registry, std::string_view name)
{
    native::hosts::register_hosts(registry);
    return registry.make<native::HtmlShell>(name);
}

// Takes exactly one message off the host. poll does not wait, and an empty string means nothing
// has come yet, so it is asked again while the page's events are pumped. When the wait runs out
// the text is still empty, and the caller's comparison fails instead of hanging.
std::string next_text(native::HtmlShell& host)
{
    std::string text;
    (void)pump_until([&] { return !(text = host.poll()).empty(); });
    return text;
}

class HtmlShellPlugin : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies use the
    // host without checking it again.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        host = make_host(registry, native::HtmlShell::CLASS_NAME);
        ASSERT_NE(host, nullptr);
    }

    // Declared before the host, so it is destroyed after it: members go in reverse order.
    engine::ClassRegistry registry;
    std::unique_ptr<native::HtmlShell> host;
};

TEST_F(HtmlShellPlugin, ShowsThePageUnseenHearsItsHelloAndDeliversTextsToIt)
{
    host->front(native::HtmlShell::GAME);
    host->show(ECHO_PAGE, std::nullopt);
    EXPECT_EQ(next_text(*host), R"({"type":"hello"})");
    // The page speaks once on loading. With the queue empty here, whatever comes next must be an
    // echo.
    EXPECT_EQ(host->poll(), "");
    host->post(R"({"type":"ready","platform":"iOS"})");
    // Quotes, a closing script tag and a line break would each break a text pasted raw into script
    // source, so the echo must match to the character.
    host->post("second \"quoted\" </script> line\nbreak");
    EXPECT_EQ(next_text(*host), R"(echo {"type":"ready","platform":"iOS"})");
    EXPECT_EQ(next_text(*host), "echo second \"quoted\" </script> line\nbreak");
}

TEST_F(HtmlShellPlugin, HandsOutWhatThePageSentOldestFirst)
{
    // Twelve messages, m0 to m11, go past one digit on purpose: handed out in text order, m10
    // would come before m2 and the loop below would fail.
    host->show(R"(<html><script>for (let i = 0; i < 12; ++i) webkit.messageHandlers.tavik.postMessage('m' + i);
        webkit.messageHandlers.tavik.postMessage({ not: 'text' });</script></html>)",
        std::string("#102030"));
    ASSERT_EQ(next_text(*host), "m0");
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(next_text(*host), "m" + std::to_string(i));
    // What is not text is handed out as its JSON text.
    EXPECT_EQ(next_text(*host), R"({"not":"text"})");
}

TEST_F(HtmlShellPlugin, EachShowIsAFreshPageAndUnloadSilencesIt)
{
    // This page sets window.marker to 'first'. The next one must report 'none', which shows that
    // no script state outlives a show.
    host->show(ECHO_PAGE, std::nullopt);
    ASSERT_EQ(next_text(*host), R"({"type":"hello"})");
    host->show(R"(<html><script>
        webkit.messageHandlers.tavik.postMessage('marker ' + (window.marker || 'none'));
        window.tavikPage = { heard(t) { setTimeout(() => webkit.messageHandlers.tavik.postMessage('late ' + t), 150); } };
        </script></html>)",
        std::nullopt);
    EXPECT_EQ(next_text(*host), "marker none");
    host->post("one");
    // Long enough for "one" to reach the page and start its 150 ms timer, short enough that unload
    // comes before the timer fires. The 300 ms wait afterwards runs past the moment the late
    // answer would have been sent.
    pump_for(std::chrono::milliseconds(30));
    host->unload();
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(host->poll(), "");
    // Posting to no page is nothing.
    host->post("into nothing");
    EXPECT_EQ(host->poll(), "");
}

TEST_F(HtmlShellPlugin, TellsItsFootprintAndTakesTheOtherCalls)
{
    host->show(ECHO_PAGE, std::nullopt);
    ASSERT_FALSE(next_text(*host).empty());
    EXPECT_GT(host->footprint_mb(), 0);
    // These calls give nothing back to compare. The echo at the end shows that the page still
    // hears and answers after them.
    host->probe(true);
    host->inspectable(false);
    host->log("shell host: a line for the system log");
    host->front(native::HtmlShell::HOST);
    host->front(native::HtmlShell::GAME);
    host->post("still here");
    EXPECT_EQ(next_text(*host), "echo still here");
}

TEST_F(HtmlShellPlugin, TheAndroidClassPathMakesTheSameHost)
{
    engine::ClassRegistry other;
    auto android = make_host(other, native::HtmlShell::ANDROID_CLASS);
    ASSERT_NE(android, nullptr);
    android->show(ECHO_PAGE, std::string("#000000"));
    EXPECT_EQ(next_text(*android), R"({"type":"hello"})");
}

// Run with DISPLAY and WAYLAND_DISPLAY unset (its own ctest entry).
TEST(HtmlShellWithoutDisplay, SaysSoInOneLineAndDoesNothing)
{
    // A plain test and not one of the fixture's, since the fixture skips in just the case this one
    // needs.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a display is set";
    // In place before the host is made, so a line written at any point from its making onwards is
    // counted.
    tavik::test::CaughtLines lines;
    engine::ClassRegistry registry;
    auto host = make_host(registry, native::HtmlShell::CLASS_NAME);
    ASSERT_NE(host, nullptr);
    host->front(native::HtmlShell::GAME);
    host->show(ECHO_PAGE, std::nullopt);
    host->post("nobody");
    pump_for(std::chrono::milliseconds(50));
    EXPECT_EQ(host->poll(), "");
    EXPECT_EQ(host->footprint_mb() > 0, true);
    // Both streams are added up, so a second line from show, post or poll fails the test wherever
    // it is written.
    ASSERT_EQ(lines.out.size() + lines.error.size(), 1u);
    EXPECT_EQ(lines.out.at(0),
        "html shell: no display (DISPLAY and WAYLAND_DISPLAY are unset): the game runs without a page");
}

}
