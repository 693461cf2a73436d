/*
 * Checks the Core node between a scripted native core and a fake link, which both record what
 * reaches them. A call on Core goes to the native core with its arguments and often a clock
 * reading; the answer comes back as facts, page replies or lines, and the tests compare link
 * calls, signals and errors with the expected order. Further tests build their own trees for what
 * happens on entering one: the touch loop, the pack mounts and the kept language. The log sink,
 * the default clock and the offered languages are process-wide and must be put back.
 */
#include "src/core/core.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "src/core/packs_signal.h"
#include "src/core/server_words.h"
#include "src/core/text_case.h"
#include "tests/fakes/fake_link.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using engine::Array;
using engine::Dict;
using engine::Value;
using tavik::core::Core;
using tavik::test::bytes_of;
using tavik::test::FakeLink;
using tavik::test::ScriptedCore;
using Log = std::vector<std::string>;

namespace {

// Compared word for word, as are the other error lines here, so a change to the message in Core
// needs one here too.
constexpr char const* NET_LINE_SEND = "Net has drain() but not send(); see docs/shell.md § \"The Net contract\"";

Dict fact_of(std::string_view kind)
{
    return Dict { { "kind", kind } };
}

// An effect is a fact of kind "effect" whose fields lie beside its word in the same record. They
// are set last, so a field called kind or effect would replace the one set above.
Dict effect_of(std::string_view word, Dict fields = {})
{
    Dict d { { "kind", "effect" }, { "effect", word } };
    for (auto const& item : fields)
        d.set(item.key, item.value);
    return d;
}

// A core in a tree at 5 s of a manual clock, over a scripted native core, with a fake link set as its `net`,
// and every error line caught.
class CoreTest : public ::testing::Test {
protected:
    // The sink goes in before Core is built, so errors from its constructor and from entering the
    // tree are caught too. The tree owns Core and Core owns the scripted core; native and core are
    // only borrowed, native being taken before scripted is moved away.
    CoreTest()
    {
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            if (channel == engine::Channel::Error)
                faults.emplace_back(line);
        });
        auto scripted = std::make_unique<ScriptedCore>();
        native = scripted.get();
        core = &tree.root().add_child(std::make_unique<Core>(std::move(scripted)));
        core->net = &link;
    }
    // The sink refers to this fixture and must be gone before faults is destroyed.
    ~CoreTest() override { engine::set_log_sink({}); }

    // Every fact and page reply the core announces, and every link call, in one log.
    void listen()
    {
        // One log for three sources shows the order between them, which separate logs would lose.
        // The connections are members, so they last beyond this call.
        m_facts = core->fact.connect([this](std::string const& kind, Dict const&) { log.push_back("fact " + kind); });
        m_replies = core->page_reply.connect([this](std::string const& text) { log.push_back("reply " + text); });
        link.on_call = [this](std::string const& call) { log.push_back("link " + call); };
    }

    // 5'000'000 microseconds are the 5000.0 ms that the tests expect where an operation takes a
    // time and the caller gives none.
    engine::ManualClock clock { 5'000'000 };
    engine::SceneTree tree { clock };
    FakeLink link;
    ScriptedCore* native { nullptr };
    Core* core { nullptr };
    Log log;
    Log faults;

private:
    engine::Connection m_facts;
    engine::Connection m_replies;
};

// Core asks for two things: a node named Packs and the PacksSignal interface on it. A plain node
// of that name, as in a later test, is passed over.
class FakePacks : public engine::Node, public tavik::core::PacksSignal {
public:
    FakePacks()
        : Node("Packs")
    {
    }
    engine::Signal<std::string const&>& mounted_one() override { return mounted; }
    engine::Signal<std::string const&> mounted;
};

}

// ---- Facts, effects and page replies

TEST_F(CoreTest, RoutesEachEffectBeforeItsFactThenEmitsThePageReplies)
{
    listen();
    Array const facts { fact_of("unit_walked"), effect_of("send", { { "frame", "hi" } }), effect_of("connect"),
        fact_of("gold_changed") };
    native->answer("flow", facts);
    native->answer("page_replies", Array { "r1", "r2" });
    // Marks the moment the replies are asked for, which neither the signals nor the link would
    // show.
    native->on_call = [this](ScriptedCore::Call const& call) {
        if (call.method == "page_replies")
            log.push_back("core page_replies");
    };

    Array const returned = core->flow(Dict { { "kind", "tick" } });

    // For an effect the link call stands before the fact, so a listener that hears of it can count
    // on the link having been called. The replies are asked for once, after the whole list.
    EXPECT_EQ(log,
        (Log { "fact unit_walked", "link send(hi)", "fact effect", "link open()", "fact effect", "fact gold_changed",
            "core page_replies", "reply r1", "reply r2" }));
    EXPECT_TRUE(returned.same(facts)) << "the core's own list comes back";
    ASSERT_NE(native->last("flow"), nullptr);
    EXPECT_EQ(native->last("flow")->args, (Array { Dict { { "kind", "tick" } }, 5000.0 }));
}

TEST_F(CoreTest, HearAndHearMatchAnnounceAsFlowDoes)
{
    listen();
    native->answer("hear", Array { effect_of("close") });
    native->answer("hear_match", Array { effect_of("match_close") });
    // answer() keeps answering, so both passes get the same reply; answer_next() serves a single
    // call.
    native->answer("page_replies", Array { "p" });

    core->hear(bytes_of("home"), 1.5);
    core->hear_match(bytes_of("match"), 2.5);

    EXPECT_EQ(log, (Log { "link close()", "fact effect", "reply p", "link match_close()", "fact effect", "reply p" }));
    EXPECT_EQ(native->last("hear")->args, (Array { bytes_of("home"), 1.5 }));
    EXPECT_EQ(native->last("hear_match")->args, (Array { bytes_of("match"), 2.5 }));
}

TEST_F(CoreTest, KeepSessionRoutesAndEmitsButAsksNoPageReplies)
{
    listen();
    native->answer("keep_session", Array { effect_of("send", { { "frame", "resume" } }), fact_of("events") });
    // Scripted though it must not be asked for: were it asked, the reply would turn up in the log.
    native->answer("page_replies", Array { "never" });

    Array const facts = core->keep_session("ws://127.0.0.1:9840/ws", "/u/session.json");

    EXPECT_EQ(facts.size(), 2u);
    EXPECT_EQ(log, (Log { "link send(resume)", "fact effect", "fact events" }));
    EXPECT_EQ(native->count("page_replies"), 0u);
    EXPECT_EQ(native->last("keep_session")->args, (Array { "ws://127.0.0.1:9840/ws", "/u/session.json" }));
}

TEST_F(CoreTest, EffectsReachOnlyTheLinkMethodTheyName)
{
    // record is sent through flow() as the only fact; link_lacks names the methods taken off the
    // link beforehand, and calls is what the link must then have recorded.
    struct Case {
        char const* what;
        Dict record;
        std::vector<std::string_view> link_lacks;
        Log calls; // on the link
    };
    // The port is a floating-point number here; the link must get it as 9841, without a decimal
    // part.
    Dict const full_connect { { "ws", "ws://m/ws" }, { "at_host", "10.0.0.2" }, { "at_port", 9841.0 },
        { "at_pin", "abc" } };
    // match_connect marks a link that can carry a match: without it match_send and match_close are
    // dropped too, even if the link has them. Effects that are not the link's, unknown words and a
    // send whose kind is not effect reach no method, and none of this stops the fact from being
    // emitted.
    Case const cases[] = {
        { "send", effect_of("send", { { "frame", "line" } }), {}, { "send(line)" } },
        { "connect with to", effect_of("connect", { { "to", "server" } }), {}, { "open(server)" } },
        { "connect without to opens with the empty text", effect_of("connect"), {}, { "open()" } },
        { "close", effect_of("close"), {}, { "close()" } },
        { "match_connect, its port read as a whole number", effect_of("match_connect", full_connect), {},
            { "match_connect(ws://m/ws,10.0.0.2,9841,abc)" } },
        { "match_send", effect_of("match_send", { { "frame", "m1" } }), {}, { "match_send(m1)" } },
        { "match_close", effect_of("match_close"), {}, { "match_close()" } },
        { "match_connect without match_connect", effect_of("match_connect", full_connect), { "match_connect" }, {} },
        { "match_send is dropped without match_connect", effect_of("match_send", { { "frame", "m1" } }),
            { "match_connect" }, {} },
        { "match_close is dropped without match_connect", effect_of("match_close"), { "match_connect" }, {} },
        { "match_send on a link without match_send", effect_of("match_send"), { "match_send" }, {} },
        { "match_close on a link without match_close", effect_of("match_close"), { "match_close" }, {} },
        { "clear_match is not the link's", effect_of("clear_match"), {}, {} },
        { "remember_name", effect_of("remember_name", { { "name", "Ada" } }), {}, {} },
        { "registered", effect_of("registered", { { "id", "7" } }), {}, {} },
        { "account", effect_of("account", { { "frame", "{}" } }), {}, {} },
        { "an effect without its word", fact_of("effect"), {}, {} },
        { "an unknown effect word", effect_of("teleport"), {}, {} },
        { "send outside an effect fact", Dict { { "kind", "send" }, { "frame", "x" } }, {}, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLink each;
        for (std::string_view method : c.link_lacks)
            each.without(method);
        // A swapped link needs no new Core, because net is read on every use.
        core->net = &each;
        Log heard;
        auto listener = core->fact.connect([&](std::string const& kind, Dict const& data) {
            heard.push_back(kind);
            EXPECT_TRUE(data.same(c.record)) << "listeners get the core's record itself";
        });
        native->answer("flow", Array { c.record });

        core->flow(Dict {}, 0.0);

        EXPECT_EQ(each.calls, c.calls);
        EXPECT_EQ(heard, (Log { std::string(c.record.get("kind").string_or()) })) << "the fact is emitted anyway";
    }
}

TEST_F(CoreTest, WithoutALinkEffectsAreDroppedAndFactsStillEmitted)
{
    core->net = nullptr;
    listen();
    // Even an entry that is no record at all is announced, so a listener must be ready for the
    // empty word.
    native->answer("flow", Array { effect_of("send", { { "frame", "x" } }), Dict {}, Value("not a record") });
    native->answer("page_replies", Array { "r" });

    core->flow(Dict {});

    EXPECT_EQ(log, (Log { "fact effect", "fact ", "fact ", "reply r" })) << "a record without kind has the empty word";
    EXPECT_TRUE(faults.empty());
}

TEST_F(CoreTest, AListenerThatFlowsAgainNestsASecondPass)
{
    listen();
    // Answers queue in order of use. The outer flow() takes the first list; the inner one, called
    // from the listener, takes the second and also the first reply, because it ends before the
    // outer pass goes on. The second list holds no hero_fell, so the nesting stops at two.
    native->answer_next("flow", Array { fact_of("hero_fell"), fact_of("gold_changed") });
    native->answer_next("flow", Array { fact_of("xp_gained") });
    native->answer_next("page_replies", Array { "inner" });
    native->answer_next("page_replies", Array { "outer" });
    auto again = core->fact.connect([this](std::string const& kind, Dict const&) {
        if (kind == "hero_fell")
            core->flow(Dict { { "kind", "tick" } });
    });

    core->flow(Dict { { "kind", "tick" } });

    // "fact hero_fell" stands first because the logging listener was connected before the one that
    // calls flow() again.
    EXPECT_EQ(log, (Log { "fact hero_fell", "fact xp_gained", "reply inner", "fact gold_changed", "reply outer" }));
}

// ---- The per-frame drain

TEST_F(CoreTest, DrainsHomeFramesThenMatchFramesEachWithItsOwnClockReading)
{
    link.home = { bytes_of("h1"), bytes_of("h2") };
    link.match = { bytes_of("m1") };
    // Each frame heard takes a millisecond of the clock.
    native->on_call = [this](ScriptedCore::Call const& call) {
        // Moves the clock between frames, so the readings of 5000, 5001 and 5002 ms show that the
        // time is read for each frame and not once per drain.
        if (call.method == "hear" || call.method == "hear_match")
            clock.advance_us(1000);
    };

    // No call on Core: a step of the tree alone has to bring the drain about.
    tree.step();

    EXPECT_EQ(link.calls, (Log { "drain()", "match_drain()" }));
    EXPECT_EQ(
        native->methods(), (Log { "hear", "page_replies", "hear", "page_replies", "hear_match", "page_replies" }));
    auto const& calls = native->calls();
    EXPECT_EQ(calls[0].args, (Array { bytes_of("h1"), 5000.0 }));
    EXPECT_EQ(calls[2].args, (Array { bytes_of("h2"), 5001.0 }));
    EXPECT_EQ(calls[4].args, (Array { bytes_of("m1"), 5002.0 }));
}

TEST_F(CoreTest, ALinkWithoutMatchDrainHasItsHomeFramesHeardOnly)
{
    link.without("match_drain");
    link.home = { bytes_of("h1") };
    // A match frame is waiting, so it is the missing method and not an empty queue that keeps
    // hear_match from being called.
    link.match = { bytes_of("m1") };

    core->drain_links();

    EXPECT_EQ(link.calls, (Log { "drain()" }));
    EXPECT_EQ(native->methods(), (Log { "hear", "page_replies" }));
}

TEST_F(CoreTest, LooksTheLinkUpOnEveryUseAndFallsBackToTheNetNode)
{
    FakeLink under_root;
    core->net = nullptr;
    core->drain_links();
    EXPECT_TRUE(native->calls().empty()) << "no link yet";

    // The node is added after Core and after a drain that found nothing, so a failed lookup must
    // not be remembered.
    tree.root().add_child(std::make_unique<tavik::test::FakeNetNode>(under_root));
    under_root.home = { bytes_of("a") };
    core->drain_links();
    EXPECT_EQ(under_root.calls, (Log { "drain()", "match_drain()" }));
    EXPECT_EQ(native->count("hear"), 1u);

    core->net = &link;
    core->drain_links();
    EXPECT_EQ(link.calls, (Log { "drain()", "match_drain()" })) << "a set net wins over the node";
    // Still the two calls from before: with net set, the node is not drained as well.
    EXPECT_EQ(under_root.calls.size(), 2u);
}

TEST_F(CoreTest, ALinkWithoutDrainIsNoLinkAndSaysNothing)
{
    // drain() is the mark of a link. Without it the missing send() brings no error line either,
    // whereas the next test, with drain() there, expects one.
    link.without("drain").without("send");
    native->answer("flow", Array { effect_of("close") });
    native->answer("press", Array { "line" });

    core->drain_links();
    core->flow(Dict {});
    core->press("move", {}, -1);

    EXPECT_TRUE(link.calls.empty());
    EXPECT_TRUE(faults.empty());
}

TEST_F(CoreTest, ALinkMissingMethodsIsRefusedWithOneErrorLineInAll)
{
    struct Case {
        std::vector<std::string_view> lacks;
        char const* line;
    };
    // The methods are looked for in the order send, open, close, and the line names the first one
    // missing: without close and send it is send, without open and close it is open.
    Case const cases[] = {
        { { "send" }, NET_LINE_SEND },
        { { "open" }, "Net has drain() but not open(); see docs/shell.md § \"The Net contract\"" },
        { { "close" }, "Net has drain() but not close(); see docs/shell.md § \"The Net contract\"" },
        { { "close", "send" }, NET_LINE_SEND },
        { { "open", "close" }, "Net has drain() but not open(); see docs/shell.md § \"The Net contract\"" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        faults.clear();
        FakeLink lacking;
        for (std::string_view method : c.lacks)
            lacking.without(method);
        // A new Core for each case, because the line is printed once per node. It stays outside a
        // tree, so drain_links() is called by hand.
        Core fresh(std::make_unique<ScriptedCore>());
        fresh.net = &lacking;
        auto& scripted = dynamic_cast<ScriptedCore&>(*fresh.core_object());
        scripted.answer("flow", Array { effect_of("close") });
        scripted.answer("press", Array { "line" });
        lacking.home = { bytes_of("h") };

        fresh.drain_links();
        fresh.flow(Dict {}, 0.0);
        fresh.press("move", {}, -1, 0.0);

        // A drain, an effect and an input line all meet the same refusal, and one line covers the
        // three.
        EXPECT_EQ(faults, (Log { c.line }));
        EXPECT_EQ(lacking.calls, Log {}) << "the link is not used at all";
    }
}

TEST_F(CoreTest, TheErrorLineIsPrintedOncePerNodeWhateverGoesMissingLater)
{
    link.without("send");
    core->drain_links();
    // Gives send() back and then takes close() away: that would make a different line, and even
    // that one is not printed.
    link.port.send = [](std::string const&) {};
    link.without("close");
    core->drain_links();
    core->flow(Dict {});

    EXPECT_EQ(faults, (Log { NET_LINE_SEND }));
}

// ---- Input lines

TEST_F(CoreTest, InputCallsSendTheirLinesOnTheLinkTheBatchIsDecidedFor)
{
    struct Case {
        char const* what;
        bool match_link;
        std::vector<std::string_view> link_lacks;
        Log calls;
    };
    // Lines go to the match link only when the core wants it and the link has match_send.
    // match_connect plays no part here, unlike for the match_send effect, which is dropped without
    // it.
    Case const cases[] = {
        { "home link", false, {}, { "send(a)", "send(b)" } },
        { "match link while the core wants it", true, {}, { "match_send(a)", "match_send(b)" } },
        { "home link when the link has no match_send", true, { "match_send" }, { "send(a)", "send(b)" } },
        { "match_send without match_connect still carries lines", true, { "match_connect" },
            { "match_send(a)", "match_send(b)" } },
    };
    using Input = std::function<Core::Lines(Core&)>;
    // The name doubles as the key of the scripted answer, so it must be the native method's own
    // name.
    std::pair<char const*, Input> const inputs[] = {
        { "press",
            [](Core& c) {
                return c.press("move", { 1.5, 2.5 }, 7);
            } },
        { "slot",
            [](Core& c) {
                return c.slot("q", "down", "keys", { 3, 4 });
            } },
        { "stick", [](Core& c) { return c.stick(100000, 0); } },
        { "attack", [](Core& c) { return c.attack(true); } },
        { "choose", [](Core& c) { return c.choose("left"); } },
    };
    for (Case const& c : cases) {
        for (auto const& [method, input] : inputs) {
            SCOPED_TRACE(std::string(c.what) + ", " + method);
            FakeLink each;
            for (std::string_view lack : c.link_lacks)
                each.without(lack);
            core->net = &each;
            native->answer(method, Array { "a", "b" });
            native->answer("match_link", c.match_link);
            // Forgets the calls of the earlier rounds, or the count of match_link below would add
            // up.
            native->forget_calls();

            EXPECT_EQ(input(*core), (Core::Lines { "a", "b" }));
            EXPECT_EQ(each.calls, c.calls);
            EXPECT_EQ(native->count("match_link"), 1u) << "decided once for the batch";
        }
    }
    // choose is the last input of the last case, so its call is still recorded after the loops. It
    // got the clock's 5000.0, since no time was given.
    EXPECT_EQ(native->last("choose")->args, (Array { "left", 5000.0 }));
}

// A time left out is filled in with the clock's 5000.0, and a time given goes through as it is.
// aim_along() without its fourth number hands the core a 0. Positions arrive as lists of two
// numbers.
TEST_F(CoreTest, InputCallArgumentsReachTheCoreWithTheWallClock)
{
    core->press("move", { 1.5, 2.5 }, -1);
    core->slot("w", "up", "touch", { 3, 4 }, 9.0);
    core->stick(0, 0);
    core->attack(false, 1.0);
    core->aim_along(1, 2, 3);
    core->attack_aim(4, 5, 6, 7, 8.0);

    EXPECT_EQ(native->last("press")->args, (Array { "move", Array { 1.5, 2.5 }, -1, 5000.0 }));
    EXPECT_EQ(native->last("slot")->args, (Array { "w", "up", "touch", Array { 3.0, 4.0 }, 9.0 }));
    EXPECT_EQ(native->last("stick")->args, (Array { 0, 0, 5000.0 }));
    EXPECT_EQ(native->last("attack")->args, (Array { false, 1.0 }));
    EXPECT_EQ(native->last("aim_along")->args, (Array { 1, 2, 3, 0, 5000.0 }));
    EXPECT_EQ(native->last("attack_aim")->args, (Array { 4, 5, 6, 7, 8.0 }));
}

TEST_F(CoreTest, AimCallsAndEmptyAnswersSendNothing)
{
    // The aim calls get a line back like the others, but it is for the caller only. press and
    // attack are not scripted and answer with nothing, so there is no batch and match_link is not
    // even asked.
    native->answer("aim_along", Array { "aim" });
    native->answer("attack_aim", Array { "aim" });
    native->answer("match_link", true);

    EXPECT_EQ(core->aim_along(1, 2, 3), (Core::Lines { "aim" }));
    EXPECT_EQ(core->attack_aim(1, 2, 3, 4), (Core::Lines { "aim" }));
    EXPECT_TRUE(core->press("move", {}, -1).empty());
    EXPECT_TRUE(core->attack(true).empty());

    EXPECT_TRUE(link.calls.empty());
    EXPECT_EQ(native->count("match_link"), 0u);
}

TEST_F(CoreTest, WithoutALinkInputLinesAreReturnedUnsent)
{
    core->net = nullptr;
    native->answer("stick", Array { "s" });
    EXPECT_EQ(core->stick(1, 1), (Core::Lines { "s" }));
    // With nowhere to send to, the choice between the links is not made.
    EXPECT_EQ(native->count("match_link"), 0u);
}

// ---- Settings, live settings, moments

TEST_F(CoreTest, SettingsAreAskedOnceAndDroppedByEverySetSettingEvenARefusedOne)
{
    // Two different answers are queued, so the value read tells how often the core was asked: 60
    // comes from the first asking, 30 from the second.
    Dict const first { { "fps", 60 } };
    native->answer_next("settings", first);
    native->answer_next("settings", Dict { { "fps", 30 } });
    native->answer("set_setting", false);

    EXPECT_TRUE(core->settings().same(first));
    EXPECT_TRUE(core->settings().same(first)) << "callers share the cached map";
    EXPECT_EQ(native->count("settings"), 1u);

    // The cached map goes on a refusal too, so a caller that holds the old map must ask again to
    // see what the core now says.
    EXPECT_FALSE(core->set_setting("fps", "30"));
    EXPECT_EQ(native->last("set_setting")->args, (Array { "fps", "30" }));
    EXPECT_EQ(core->settings().get("fps"), Value(30)) << "the core is asked again after a refusal";
    EXPECT_EQ(native->count("settings"), 2u);
}

TEST_F(CoreTest, LiveSettingsAreTheCoresJsonListOrEmpty)
{
    struct Case {
        char const* text;
        std::size_t size;
    };
    // Only a JSON list counts. An object, a cut list and the empty text give an empty list without
    // failing, while the entries go unchecked, so [1, 2] gives two.
    Case const cases[] = {
        { R"([{"name":"aim_assist","value":"0.5","default":"0.4"}])", 1 },
        { "[]", 0 },
        { "[1, 2]", 2 },
        { R"({"name":"x"})", 0 },
        { "not json", 0 },
        { "", 0 },
        { "[1,", 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        native->answer("live_settings", c.text);
        EXPECT_EQ(core->live_settings().size(), c.size);
    }
    native->answer("live_settings", cases[0].text);
    Array const live = core->live_settings();
    Dict const* entry = live.get(0).if_dict();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get("name"), Value("aim_assist"));
    EXPECT_EQ(entry->get("default"), Value("0.4"));
}

TEST_F(CoreTest, MomentHandsSkinsOverOnlyWhenThereAreSome)
{
    core->moment({ "f1", "f2" }, 1'500'000);
    EXPECT_EQ(native->methods(), (Log { "moment" }));
    EXPECT_EQ(native->last("moment")->args, (Array { Array { "f1", "f2" }, 1'500'000 }));

    native->forget_calls();
    // The skins follow in a second native call, after moment; without them that call is left out
    // altogether rather than made with an empty text.
    core->moment({ "f1" }, 7, "sable:ember");
    EXPECT_EQ(native->methods(), (Log { "moment", "moment_skins" }));
    EXPECT_EQ(native->last("moment_skins")->args, (Array { "sable:ember" }));
}

// ---- The wall clock

TEST_F(CoreTest, NowIsTheTreeClockAndOutsideATreeTheDefaultClock)
{
    EXPECT_DOUBLE_EQ(core->now_ms(), 5000.0);
    clock.advance_us(1);
    // One microsecond is 0.001 ms, so the reading keeps its fraction.
    EXPECT_DOUBLE_EQ(core->now_ms(), 5000.001);

    // 42'000 microseconds are 42 ms, a reading the tree's clock does not have, so it is plain
    // which clock was asked.
    engine::ManualClock other(42'000);
    engine::set_default_clock(&other);
    Core loose(std::make_unique<ScriptedCore>());
    EXPECT_DOUBLE_EQ(loose.now_ms(), 42.0);
    loose.frame();
    EXPECT_EQ(dynamic_cast<ScriptedCore&>(*loose.core_object()).last("frame")->args, (Array { 42.0 }));
    // other ends with the test, so the default clock must stop pointing at it first.
    engine::set_default_clock(nullptr);
}

// ---- A missing native class

TEST(CoreMissing, OneErrorLineAndEveryOperationGivesItsZero)
{
    Log faults;
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
        if (channel == engine::Channel::Error)
            faults.emplace_back(line);
    });
    // An empty registry knows no TavikCore, so Core is built with no native object and the
    // operations below must do without one.
    engine::ClassRegistry empty;
    engine::SceneTree tree;
    Core& core = tree.root().add_child(std::make_unique<Core>(empty));
    FakeLink link;
    link.home = { bytes_of("h") };
    core.net = &link;
    int facts = 0;
    auto counting = core.fact.connect([&](std::string const&, Dict const&) { ++facts; });

    // The step drains the link and takes the waiting frame; with no core to hear it no fact
    // follows.
    tree.step();
    EXPECT_EQ(core.core_object(), nullptr);
    EXPECT_EQ(core.hello(), "");
    EXPECT_EQ(core.wire(), 0);
    EXPECT_FALSE(core.match_link());
    EXPECT_TRUE(core.flow(Dict { { "kind", "tick" } }).empty());
    EXPECT_TRUE(core.frame().empty());
    EXPECT_TRUE(core.press("move", {}, -1).empty());
    EXPECT_TRUE(core.settings().empty());
    EXPECT_FALSE(core.set_setting("fps", "60"));
    EXPECT_TRUE(core.live_settings().empty());
    EXPECT_TRUE(core.picks().empty());
    EXPECT_TRUE(core.named_words().empty());
    EXPECT_TRUE(core.choreograph(Dict {}).empty());
    EXPECT_EQ(core.choreo_step(0.0), nullptr);
    EXPECT_EQ(core.vfx_shape("ring"), nullptr);
    EXPECT_EQ(core.loop_recording(1.0, "note"), "");
    EXPECT_EQ(facts, 0);
    EXPECT_EQ(link.calls, (Log { "drain()", "match_drain()" })) << "the link is still drained";
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(
        faults[0], "core: the native core class TavikCore is missing; every core operation gives an empty answer");
    engine::set_log_sink({});
}

TEST(CoreMissing, TheRegistryMakesTheCoreByItsClassName)
{
    // Has the right name in the registry but not the type Core needs, which counts the same as a
    // class that is missing.
    struct NotACore : engine::Object { };
    engine::ClassRegistry registry;
    registry.add<ScriptedCore>("TavikCore");
    Core made(registry);
    EXPECT_NE(dynamic_cast<ScriptedCore*>(made.core_object()), nullptr);

    engine::ClassRegistry wrong;
    wrong.add<NotACore>("TavikCore");
    Log faults;
    engine::set_log_sink([&](engine::Channel, std::string_view line) { faults.emplace_back(line); });
    Core other(wrong);
    // Taken out right after the construction, so the one line counted below came from the
    // constructor.
    engine::set_log_sink({});
    EXPECT_EQ(other.core_object(), nullptr);
    EXPECT_EQ(faults.size(), 1u);
}

// ---- Entering the tree: the touch loop and the pack mounts

TEST(CoreEntering, MakesTheTouchLoopChildOnlyForAnAddress)
{
    struct Loop : engine::Node {
        std::string address;
        Core* core { nullptr };
    };
    for (std::string address : { "", "http://127.0.0.1:8765" }) {
        SCOPED_TRACE(address);
        engine::SceneTree tree;
        auto made = std::make_unique<Core>(std::make_unique<ScriptedCore>());
        Core* core = made.get();
        int factory_calls = 0;
        // Both hooks are set before the core enters the tree, because that is when the address is
        // asked for and the child is made.
        core->touch_loop_address = [address] { return address; };
        // The loop gets no name here; that it is found as TouchLoop means Core names it.
        core->make_touch_loop = [&](std::string const& at, Core& owner) {
            ++factory_calls;
            auto loop = std::make_unique<Loop>();
            loop->address = at;
            loop->core = &owner;
            return std::unique_ptr<engine::Node>(std::move(loop));
        };
        tree.root().add_child(std::move(made));

        auto* loop = core->find_child_as<Loop>("TouchLoop");
        if (address.empty()) {
            EXPECT_EQ(loop, nullptr);
            EXPECT_EQ(factory_calls, 0);
            continue;
        }
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->address, address);
        EXPECT_EQ(loop->core, core);
        EXPECT_TRUE(loop->is_inside_tree());
    }

    engine::SceneTree tree;
    Core& plain = tree.root().add_child(std::make_unique<Core>(std::make_unique<ScriptedCore>()));
    EXPECT_EQ(plain.child_count(), 0u) << "by default there is no touch loop";
}

TEST(CoreEntering, AbilityWordsGrowAcrossPackMountsButAreNeverReplaced)
{
    engine::SceneTree tree;
    auto& packs = tree.root().add_child(std::make_unique<FakePacks>());
    packs.mounted.emit(std::string("early.pck")); // before the core is there: nothing to do
    auto scripted = std::make_unique<ScriptedCore>();
    ScriptedCore& native = *scripted;
    Core& core = tree.root().add_child(std::make_unique<Core>(std::move(scripted)));
    EXPECT_TRUE(native.calls().empty());

    packs.mounted.emit(std::string("a.pck"));
    EXPECT_EQ(native.methods(), (Log { "ship_again" })) << "no words yet: only the shipped data is read again";

    auto abilities = [](Dict entries) { return Dict { { "abilities", entries } }; };
    // Only a has an effect word to take: b's is empty, c has none and e is no record. The second
    // answer offers a new word for a, which is ignored, fills b, adds d and leaves c out again.
    native.answer_next("looks",
        abilities({ { "a", Dict { { "effect", "fire" } } }, { "b", Dict { { "effect", "" } } }, { "c", Dict {} },
            { "e", Value("not a record") } }));
    native.answer_next("looks",
        abilities({ { "a", Dict { { "effect", "ice" } } }, { "b", Dict { { "effect", "wind" } } },
            { "d", Dict { { "effect", "rock" } } }, { "c", Dict { { "effect", "" } } } }));

    Dict const words = core.named_words();
    EXPECT_EQ(words, (Dict { { "a", "fire" } }));
    EXPECT_TRUE(core.named_words().same(words));
    EXPECT_EQ(native.count("looks"), 1u) << "later calls ask the core nothing";

    native.forget_calls();
    packs.mounted.emit(std::string("b.pck"));
    EXPECT_EQ(native.methods(), (Log { "ship_again", "looks" }));
    // words was taken before the mount and yet shows b and d: it shares its map with Core, so a
    // holder sees words arrive without asking again.
    EXPECT_EQ(words.keys(), (std::vector<std::string> { "a", "b", "d" }));
    EXPECT_EQ(words.get("a"), Value("fire")) << "a word held is never replaced";
    EXPECT_EQ(words.get("b"), Value("wind"));
}

TEST(CoreEntering, ChoreographBuildsTheAbilityWordsFirst)
{
    auto scripted = std::make_unique<ScriptedCore>();
    ScriptedCore& native = *scripted;
    Core core(std::move(scripted));
    native.answer("looks", Dict { { "abilities", Dict { { "a", Dict { { "effect", "fire" } } } } } });
    native.answer("choreograph", Array { "issue" });
    Dict const lengths { { "a", 3 } };

    EXPECT_EQ(core.choreograph(lengths), (Core::Texts { "issue" }));
    // The second call goes straight to choreograph, as the words are held by then.
    core.choreograph(lengths);

    EXPECT_EQ(native.methods(), (Log { "looks", "choreograph", "choreograph" }));
    EXPECT_TRUE(native.last("choreograph")->args[0].if_dict()->same(lengths));
}

TEST(CoreEntering, WithoutAPacksNodeNothingIsConnected)
{
    engine::SceneTree tree;
    tree.root().add_child(std::make_unique<engine::Node>("Packs")); // a node of that name without the signal
    auto scripted = std::make_unique<ScriptedCore>();
    ScriptedCore& native = *scripted;
    tree.root().add_child(std::make_unique<Core>(std::move(scripted)));
    tree.step();
    EXPECT_EQ(native.count("ship_again"), 0u);
}

// ---- Every other operation passes its arguments through and returns the core's answer

TEST_F(CoreTest, PassesEveryOtherOperationThroughUnchanged)
{
    auto object = std::make_shared<engine::Object>();
    auto step = std::make_shared<native::ChoreoFrame>();
    auto mesh = std::make_shared<native::Mesh>();
    native::Vec3 const eye { 1, 2, 3 };
    native::Vec3 const ahead { 0, 0, -1 };
    native::Transform3D rest;
    rest.origin = { 4, 5, 6 };
    Dict const record { { "k", "v" } };
    Array const list { Dict { { "id", "sable" } } };
    Array const texts { "x", "y" };
    Core::Texts const heroes { "sable", "ember" };

    struct Case {
        char const* method;
        // Each call is wrapped to give a Value, so one loop can compare them all; a method without
        // a result uses the comma operator to give a null Value.
        std::function<Value(Core&)> call;
        Array args;
        Value answer; // scripted; null for methods without a result
    };
    // plain() puts native vectors, transforms and lists into the form in which the scripted core
    // records arguments and gives answers.
    auto const p = [](auto const& v) { return ScriptedCore::plain(v); };
    auto const list_of = [](Core::Texts const& t) { return ScriptedCore::plain(t); };
    // Where args hold more than the call passes, Core fills in the rest: 5000.0 for a time left
    // out, yinyang for map(), the empty text for the second argument of worn() and
    // reseed_choreography(), two empty lists for vfx_gallery().
    Case const cases[] = {
        { "hello", [](Core& c) { return Value(c.hello()); }, {}, "tavik-core 0.1" },
        { "wire", [](Core& c) { return Value(c.wire()); }, {}, 3 },
        { "set_transport", [](Core& c) { return c.set_transport("quic"), Value(); }, { "quic" }, {} },
        { "set_quic_why", [](Core& c) { return c.set_quic_why("no_pin"), Value(); }, { "no_pin" }, {} },
        { "set_performance", [](Core& c) { return c.set_performance(58, 41, "Pixel 7"), Value(); },
            { 58, 41, "Pixel 7" }, {} },
        { "match_link", [](Core& c) { return Value(c.match_link()); }, {}, true },
        { "resuming_a_seat", [](Core& c) { return Value(c.resuming_a_seat()); }, {}, true },
        { "keep_account", [](Core& c) { return c.keep_account("ws://a/ws", "/u/account.json"), Value(); },
            { "ws://a/ws", "/u/account.json" }, {} },
        { "frame", [](Core& c) { return Value(c.frame(12.5)); }, { 12.5 }, record },
        { "attack_cancel", [](Core& c) { return c.attack_cancel(), Value(); }, {}, {} },
        { "moment_seek", [](Core& c) { return Value(c.moment_seek(900)); }, { 900 }, true },
        { "fog_half", [](Core& c) { return Value(c.fog_half(2)); }, { 2 }, engine::Bytes { 1, 2, 3 } },
        { "fog_versions", [p](Core& c) { return p(c.fog_versions()); }, {}, Array { 4, 5 } },
        { "choice_arc", [](Core& c) { return Value(c.choice_arc()); }, { 5000.0 }, record },
        { "stopped", [](Core& c) { return Value(c.stopped(3.0)); }, { 3.0 }, true },
        { "holding", [](Core& c) { return Value(c.holding()); }, {}, true },
        { "ordered", [](Core& c) { return Value(c.ordered("f")); }, { "f" }, record },
        { "picks", [](Core& c) { return Value(c.picks()); }, {}, list },
        { "sounds", [](Core& c) { return Value(c.sounds()); }, {}, record },
        { "map", [](Core& c) { return Value(c.map()); }, { "yinyang" }, record },
        { "looks", [](Core& c) { return Value(c.looks()); }, {}, record },
        { "model", [](Core& c) { return Value(c.model("sable")); }, { "sable" }, record },
        { "worn", [](Core& c) { return Value(c.worn("sable")); }, { "sable", "" }, record },
        { "tip", [](Core& c) { return Value(c.tip("q")); }, { "q" }, record },
        { "loading", [](Core& c) { return Value(c.loading()); }, {}, record },
        { "set_loading", [](Core& c) { return c.set_loading(40), Value(); }, { 40 }, {} },
        { "loop_record", [](Core& c) { return c.loop_record(), Value(); }, {}, {} },
        { "loop_recording", [](Core& c) { return Value(c.loop_recording(77.5, "wrong aim")); }, { 77.5, "wrong aim" },
            "recording" },
        { "choreography", [](Core& c) { return Value(c.choreography()); }, { 5000.0 }, record },
        { "choreo_told", [](Core& c) { return Value(c.choreo_told()); }, {}, record },
        { "choreo_board", [](Core& c) { return Value(c.choreo_board()); }, {}, record },
        { "choreo_clear", [](Core& c) { return c.choreo_clear(), Value(); }, {}, {} },
        { "choreograph_wants", [](Core& c) { return Value(c.choreograph_wants()); }, {}, list },
        { "reseed_choreography", [list_of](Core& c) { return list_of(c.reseed_choreography("{}")); }, { "{}", "" },
            texts },
        { "choreograph_more", [record](Core& c) { return c.choreograph_more(record), Value(); }, { record }, {} },
        { "vfx_body_at", [p, rest](Core& c) { return p(c.vfx_body_at(9, rest, 1.5)); }, { 9, p(rest), 1.5 },
            p(native::Transform3D { { native::Vec3 { 2, 0, 0 }, native::Vec3 { 0, 2, 0 }, native::Vec3 { 0, 0, 2 } },
                native::Vec3 { 1, 1, 1 } }) },
        { "vfx_materials", [list_of](Core& c) { return list_of(c.vfx_materials()); }, {}, texts },
        { "vfx_arts", [list_of](Core& c) { return list_of(c.vfx_arts()); }, {}, texts },
        { "vfx_models", [list_of](Core& c) { return list_of(c.vfx_models()); }, {}, texts },
        { "vfx_shapes", [list_of](Core& c) { return list_of(c.vfx_shapes()); }, {}, texts },
        { "vfx_models_in_own_paint", [list_of](Core& c) { return list_of(c.vfx_models_in_own_paint()); }, {}, texts },
        { "vfx_models_in_toon", [list_of](Core& c) { return list_of(c.vfx_models_in_toon()); }, {}, texts },
        { "vfx_arts_for", [=](Core& c) { return list_of(c.vfx_arts_for(heroes)); }, { list_of(heroes) }, texts },
        { "vfx_models_for", [=](Core& c) { return list_of(c.vfx_models_for(heroes)); }, { list_of(heroes) }, texts },
        { "vfx_shapes_for", [=](Core& c) { return list_of(c.vfx_shapes_for(heroes)); }, { list_of(heroes) }, texts },
        { "vfx_models_in_own_paint_for", [=](Core& c) { return list_of(c.vfx_models_in_own_paint_for(heroes)); },
            { list_of(heroes) }, texts },
        { "vfx_actors_for", [=](Core& c) { return Value(c.vfx_actors_for(heroes)); }, { list_of(heroes) }, list },
        { "vfx_pools_for", [=](Core& c) { return Value(c.vfx_pools_for(heroes)); }, { list_of(heroes) }, list },
        { "vfx_blades_for", [=](Core& c) { return Value(c.vfx_blades_for(heroes)); }, { list_of(heroes) }, list },
        { "vfx_actors", [](Core& c) { return Value(c.vfx_actors()); }, {}, list },
        { "vfx_over_order", [](Core& c) { return Value(c.vfx_over_order()); }, {}, record },
        { "smooth_normals", [=](Core& c) { return p(c.smooth_normals({ eye }, { ahead })); },
            { p(native::Vectors { eye }), p(native::Vectors { ahead }) }, p(native::Vectors { ahead, eye }) },
        { "vfx_reset", [](Core& c) { return c.vfx_reset(), Value(); }, {}, {} },
        { "vfx_level_anew", [](Core& c) { return c.vfx_level_anew(), Value(); }, {}, {} },
        { "vfx_level", [](Core& c) { return Value(c.vfx_level("high")); }, { "high" }, "medium" },
        { "vfx_gallery", [](Core& c) { return Value(c.vfx_gallery()); }, { Array {}, Array {} }, record },
        { "vfx_gallery_listing",
            [=](Core& c) {
                return Value(c.vfx_gallery_listing(heroes, { 1 }, eye, ahead, { 640, 360 }, { 0.5f }));
            },
            { list_of(heroes), Array { 1 }, p(eye), p(ahead), Array { 640, 360 }, Array { 0.5f } }, "listing" },
        { "vfx_gallery_ready", [](Core& c) { return Value(c.vfx_gallery_ready()); }, {}, "ready" },
        { "vfx_gallery_ask", [](Core& c) { return Value(c.vfx_gallery_ask("q")); }, { "q" }, record },
        { "vfx_gallery_answer", [=](Core& c) { return Value(c.vfx_gallery_answer(heroes)); }, { list_of(heroes) },
            "answer" },
        { "vfx_gallery_close", [](Core& c) { return c.vfx_gallery_close(), Value(); }, {}, {} },
        { "vfx_bench", [](Core& c) { return Value(c.vfx_bench("b")); }, { "b" }, record },
        { "vfx_bench_at", [](Core& c) { return Value(c.vfx_bench_at(250)); }, { 250 }, record },
        { "vfx_bench_sketches", [](Core& c) { return Value(c.vfx_bench_sketches()); }, {}, list },
        { "vfx_bench_close", [](Core& c) { return c.vfx_bench_close(), Value(); }, {}, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.method);
        native->answer(c.method, c.answer);
        Value const got = c.call(*core);
        // Checked for null before the arguments are read, so an operation that went to another
        // native method fails the test here instead of crashing it.
        ASSERT_NE(native->last(c.method), nullptr);
        EXPECT_EQ(native->last(c.method)->args, c.args);
        EXPECT_EQ(got, c.answer);
        // Calls are not forgotten between cases, so a method listed twice in the table would fail
        // here.
        EXPECT_EQ(native->count(c.method), 1u);
    }

    // Objects go both ways untouched.
    struct ObjectCase {
        char const* method;
        // Results of different types, such as a mesh or a frame, are returned as engine::Object,
        // so the comparison is one of pointers and a copy would fail.
        std::function<std::shared_ptr<engine::Object>(Core&)> call;
        std::shared_ptr<engine::Object> answer;
    };
    ObjectCase const objects[] = {
        { "choreo_step", [](Core& c) { return c.choreo_step(4.0); }, step },
        { "vfx", [=](Core& c) { return c.vfx({ 1.0f }, eye, ahead); }, object },
        { "vfx_from", [](Core& c) { return c.vfx_from("{}"); }, object },
        { "vfx_shape", [](Core& c) { return c.vfx_shape("ring"); }, mesh },
        { "vfx_material", [](Core& c) { return c.vfx_material("toon"); }, object },
        { "vfx_warm_strip", [](Core& c) { return c.vfx_warm_strip("trail"); }, mesh },
        { "vfx_strip_surface", [](Core& c) { return c.vfx_strip_surface("trail", 3); }, mesh },
        { "vfx_gallery_draw", [=](Core& c) { return c.vfx_gallery_draw({}, eye, ahead); }, object },
        { "vfx_bench_draw", [=](Core& c) { return c.vfx_bench_draw({}, eye, ahead); }, object },
    };
    for (ObjectCase const& c : objects) {
        SCOPED_TRACE(c.method);
        native->answer_object(c.method, c.answer);
        EXPECT_EQ(c.call(*core), c.answer);
    }
    native->answer("vfx_answer", Array { 0.25, 0.5 });
    EXPECT_EQ(core->vfx_answer(object, record, record), (native::Answers { 0.25f, 0.5f }));
    // Objects are recorded apart from the plain arguments, so they are compared here by pointer.
    EXPECT_EQ(native->last("vfx_answer")->objects, (std::vector<native::ObjectRef> { object }));
    EXPECT_EQ(native->last("vfx_strip_surface")->args, (Array { "trail", 3 }));
    EXPECT_EQ(native->last("choreo_step")->args, (Array { 4.0 }));
}

// ---- The language

namespace {

// A tree of its own per core, the kept-language file in a folder of the test's own, and the app's catalogue
// holding just the app's own tables, as at start; all put back at the end.
class CoreLanguageTest : public ::testing::Test {
protected:
    CoreLanguageTest()
    {
        // The offered languages are held in static state, so they are forgotten before the tables
        // are loaded and again at the end. m_scope, a member, is already in place when this body
        // runs, so the tables go into the scoped catalogue.
        tavik::core::LanguageChoice::forget_offered();
        engine::load_tables(engine::translations(), engine::resources(), engine::APP_TABLES);
    }
    ~CoreLanguageTest() override { tavik::core::LanguageChoice::forget_offered(); }

    // A core that entered a fresh tree with its kept-language file at `file`.
    Core& entered(std::filesystem::path const& file)
    {
        // Replaces the tree of an earlier call and with it that call's core, so a reference got
        // before is dead after the next call.
        m_tree = std::make_unique<engine::SceneTree>(m_clock);
        auto core = std::make_unique<Core>(std::make_unique<ScriptedCore>());
        // Set before the core is added, since entering the tree is when the file is read.
        core->set_language_file(file);
        return m_tree->root().add_child(std::move(core));
    }

    tavik::test::TempDir m_user;
    tavik::test::ScopedTranslations m_scope;

private:
    // Declared before the tree that refers to it, so it outlives the tree.
    engine::ManualClock m_clock { 0 };
    std::unique_ptr<engine::SceneTree> m_tree;
};

}

TEST_F(CoreLanguageTest, EnteringTheTreeSpeaksTheKeptLanguageElseTheDefault)
{
    struct EnterCase {
        std::optional<std::string_view> kept; // none: no file
        std::string_view spoken;
    };
    // A kept word is used with the space around it cut off. One that is not offered, like xx, or
    // an empty one falls back to az, the same as no file at all.
    constexpr EnterCase cases[] = {
        { std::nullopt, "az" },
        { "tr", "tr" },
        { " ru\n", "ru" },
        { "en", "en" },
        { "xx", "az" },
        { "", "az" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.kept.value_or("(no file)")));
        auto const file = m_user / "language";
        // The cases share one path, so the file of the previous case must go before a case can
        // stand for no file.
        std::filesystem::remove(file);
        if (c.kept)
            std::ofstream(file, std::ios::binary) << *c.kept;
        Core& core = entered(file);
        EXPECT_EQ(engine::translations().locale(), c.spoken);
        EXPECT_EQ(core.language(), c.spoken);
        // Tells whether a file is there, not whether its word could be used: xx and the empty text
        // count as kept.
        EXPECT_EQ(core.has_kept_language(), c.kept.has_value());
        // Two helpers outside the node follow the language: the Turkic case rules hold for az and
        // tr, and the server's words are in English only for en.
        EXPECT_EQ(tavik::core::TextCase::turkic(), c.spoken == "az" || c.spoken == "tr");
        EXPECT_EQ(tavik::core::ServerWords::english(), c.spoken == "en");
    }
}

TEST_F(CoreLanguageTest, TheNodesLanguageOperations)
{
    auto const file = m_user / "language";
    Core& core = entered(file);
    // The shipped tables are all filled well enough.
    EXPECT_EQ(Core::languages(), (std::vector<std::string> { "az", "en", "ru", "tr", "cs" }));
    // Of the counts given, 4 and 3 are enough and 2 is not; az is offered without a count of its
    // own.
    EXPECT_EQ(
        Core::offered_of({ { "en", 4 }, { "ru", 2 }, { "cs", 3 } }), (std::vector<std::string> { "az", "en", "cs" }));

    // set_language() both switches and writes the file; use_language() further down only switches,
    // which is why the file still says cs while en is spoken.
    core.set_language("cs");
    // Read raw to show that the word is written bare, with no line end.
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "cs");
    EXPECT_TRUE(core.has_kept_language());
    EXPECT_EQ(Core::kept_language(file), "cs");
    EXPECT_EQ(engine::translations().locale(), "cs");
    EXPECT_EQ(tavik::core::ServerWords::words("Not connected."), "Nepřipojeno.");

    core.use_language("en");
    EXPECT_EQ(core.language(), "en");
    EXPECT_EQ(Core::kept_language(file), "cs");
    EXPECT_EQ(tavik::core::ServerWords::words("Not connected."), "Not connected.");

    // set_language() ignores a language that is not offered and use_language() the empty text:
    // what is spoken and what is kept stay as they were.
    core.set_language("de");
    core.use_language("");
    EXPECT_EQ(core.language(), "en");
    EXPECT_EQ(Core::kept_language(file), "cs");
    EXPECT_EQ(engine::translations().locale(), "en");
}
