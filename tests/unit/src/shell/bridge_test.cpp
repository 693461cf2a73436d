// The Bridge off the web: its fixed answers, the native address, which queries want dumps, the gallery's
// origins file, and the shapes of the state dumps.

#include "src/shell/bridge.h"

#include "engine/io/resources.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;
using tavik::shell::Bridge;

// The keys come as a list in the Dict's own order, so the comparisons below check the order of a
// dump's parts as well as their names.
std::vector<std::string> keys_of(Dict const& d)
{
    return d.keys();
}

TEST(Bridge, AnswersFixedValuesOffTheWeb)
{
    Bridge bridge;
    EXPECT_FALSE(bridge.on_web());
    EXPECT_EQ(bridge.location(), "");
    EXPECT_EQ(bridge.query("lang"), "");
    EXPECT_EQ(bridge.shell_language(), "");
    EXPECT_FALSE(bridge.public_build());
    EXPECT_EQ(bridge.socket(), "");
    EXPECT_EQ(bridge.version(), "0.1");
    EXPECT_TRUE(bridge.gesture());
    EXPECT_EQ(bridge.pointer(), "fine");
    // Until this callback is set the pointer counts as "fine"; the same bridge changes its answer
    // as soon as the callback says there is a touch device.
    bridge.touch_device = [] { return true; };
    EXPECT_EQ(bridge.pointer(), "coarse");
    EXPECT_EQ(bridge.screen_short_css(), 0.0);
    EXPECT_TRUE(bridge.gl_probe().empty());
    bridge.splash_done();
    EXPECT_EQ(bridge.splash_done_calls(), 1);
    // The links with the parent window do nothing, and hear nothing.
    bool heard = false;
    // The callback would set `heard` if post_shell() looped a message back to the bridge's own
    // listener, so the flag proves that the two ends are not joined.
    bridge.listen_shell([&heard](std::string const&) { heard = true; });
    bridge.post_shell(R"({"type":"ready"})");
    bridge.listen_gallery([](std::string const& text) { return text; }, "ready");
    EXPECT_FALSE(heard);
}

TEST(Bridge, OpenNativeMakesTheAddressAndTurnsDumpsOn)
{
    struct Case {
        std::string_view query;
        std::string_view address;
    };
    // The empty query shows that no stray "&" is put before "dump=1"; the others show that the
    // given query comes first and is kept as written, "@" included.
    Case const cases[] = {
        { "", "native:///index.html?dump=1" },
        { "lang=en", "native:///index.html?lang=en&dump=1" },
        { "moment=storm@5&seat=2", "native:///index.html?moment=storm@5&seat=2&dump=1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        // A new bridge for each case, since open_native() leaves its address and the dumping state
        // behind and the check for no dumps before the call would fail on a reused one.
        Bridge bridge;
        EXPECT_FALSE(bridge.dumping());
        bridge.open_native(c.query);
        EXPECT_EQ(bridge.location(), c.address);
        EXPECT_TRUE(bridge.dumping());
        // Reading the value back through query() shows that the made address is also what later
        // queries are answered from.
        EXPECT_EQ(bridge.query("dump"), "1");
    }
    // On the web the page's own address holds.
    engine::ScopedPlatform web({ "Web", "", false, true });
    // Built while the web platform set above is in force, which lasts to the end of the test. Here
    // open_native() must change nothing: the address stays empty and no dumps are turned on.
    Bridge bridge;
    bridge.open_native("lang=en");
    EXPECT_EQ(bridge.location(), "");
    EXPECT_FALSE(bridge.dumping());
}

TEST(Bridge, DumpsAreWantedByDumpOneOrAMoment)
{
    struct Case {
        std::string_view href;
        bool wanted;
    };
    // "dump" counts only with the exact value "1", so "true" and a bare "dump" are refused, while
    // "moment" counts by its presence, even with no value. In the last case "dump=1" stands after
    // the "#", which makes it part of the fragment and not of the query.
    Case const cases[] = {
        { "", false },
        { "x:/?dump=1", true },
        { "x:/?dump=0", false },
        { "x:/?dump=true", false },
        { "x:/?dump", false },
        { "x:/?moment", true },
        { "x:/?moment=storm@500", true },
        { "x:/?lang=en#dump=1", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(Bridge::dumps(Bridge::query_of(c.href)), c.wanted);
    }
}

class Origins : public ::testing::Test {
protected:
    // The content directory is shared by the whole process. Without this reset later tests, among
    // them the one on the shipped origins, would read from this test's temporary directory.
    void TearDown() override { engine::set_content_dir({}); }

    // Puts the text where the bridge looks for the origins file and makes the temporary directory
    // the content directory. A second call replaces the earlier text, which lets one test go
    // through many broken files.
    void write(std::string const& text)
    {
        std::filesystem::create_directories(dir / "scenes/gallery");
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before anything reads it. The directories must exist by then, as a file stream
        // does not make them.
        std::ofstream(dir / "scenes/gallery/origins.json") << text;
        engine::set_content_dir(dir.path());
    }

    tavik::test::TempDir dir;
};

TEST_F(Origins, ReadsEachElementAsText)
{
    write(R"(["https://a.example", "http://127.0.0.1:8060", 5, true])");
    // Elements that are no strings are turned into text and not dropped: JSON numbers are read as
    // reals, so 5 becomes "5.0", and true becomes "true".
    EXPECT_EQ(Bridge::gallery_origins(),
        (std::vector<std::string> { "https://a.example", "http://127.0.0.1:8060", "5.0", "true" }));
}

TEST_F(Origins, AMissingOrBrokenFileAllowsNone)
{
    // Two of these are no valid JSON (the empty text and the unclosed list). The other three parse
    // well but hold an object, a string and null where a list is needed. All must end as an empty
    // list, with no origin let in.
    for (std::string const text : { "", "{\"origins\": []}", "[\"a\",", "\"https://a.example\"", "null" }) {
        SCOPED_TRACE(text);
        write(text);
        EXPECT_TRUE(Bridge::gallery_origins().empty());
    }
    // Here the directory itself is missing, and not just the file in it.
    engine::set_content_dir(dir.path() / "nothing-here");
    EXPECT_TRUE(Bridge::gallery_origins().empty());
}

TEST(ShippedOrigins, ListTheGamesOwnHostingOrigin)
{
    // Nothing is written first, so this reads the file in the default content directory. The whole
    // list is compared: one more origin in that file fails the test.
    EXPECT_EQ(Bridge::gallery_origins(), (std::vector<std::string> { "tavik://game" }));
}

// A frame as the dump takes it, made anew on each call so that a test may change its own. The two
// units complement each other: 7, the player's, has nearly every field but no "swing", and 9, the
// inspected one, has a "swing" and little else. Between them they show both copied fields and
// filled-in defaults.
Dict match_frame()
{
    return Dict {
        { "screen", "match" },
        { "page", "" },
        { "me", 7 },
        { "inspect", 9 },
        { "units",
            Array { Dict { { "id", 7 }, { "team", 2 }, { "owner", 1 }, { "name", "Aru" }, { "x", 100 }, { "y", -40 },
                        { "health", 90 }, { "max_health", 100 }, { "alive", true }, { "walking", true },
                        { "doing", Dict { { "what", "walk" } } } },
                Dict { { "id", 9 }, { "team", 1 }, { "swing", Dict { { "at", 3 } } } } } },
        { "score", Array { 1, 2 } },
        { "ended", false },
        { "winner", 0 },
        { "net", Dict { { "pending", 0 }, { "rtt_ms", 31 } } },
        { "fog", Dict { { "seen", 4 } } },
        { "cues", Dict { { "fired", Array { 1 } }, { "hit", 2 } } },
    };
}

TEST(Dumps, ANoFrameDumpHoldsOnlyBoot)
{
    // An empty frame stands for no frame at all, so not even "flow" is written.
    Dict const d = Bridge::dump("core 7", "0.1", {}, {}, {}, {}, {});
    EXPECT_EQ(keys_of(d), std::vector<std::string> { "boot" });
    EXPECT_EQ(d.get("boot"), Value(Dict { { "hello", "core 7" }, { "version", "0.1" } }));
}

TEST(Dumps, AScreenOtherThanTheMatchHoldsBootFlowAndWhatIsGiven)
{
    // The frame has units and a HUD is passed in below, yet neither may reach the dump, because
    // the screen is not "match".
    Dict const frame { { "screen", "home" }, { "page", "opponents" }, { "units", Array { Dict { { "id", 1 } } } } };
    Dict const camera { { "zoom", 2 } };
    Dict const moment { { "scenario", "storm" } };
    Dict const hud { { "slots", 4 } };
    Dict const d = Bridge::dump("h", "v", frame, camera, moment, hud, {});
    EXPECT_EQ(keys_of(d), (std::vector<std::string> { "boot", "flow", "camera", "moment" })) << "no hud off a match";
    EXPECT_EQ(d.get("flow"), Value(Dict { { "screen", "home" }, { "page", "opponents" } }));
}

TEST(Dumps, AMatchDumpHoldsEveryPartOfTheMatch)
{
    // What the drawing side tells, keyed by part. The dump treats the parts in two ways: "fog"
    // goes under a "drawn" key beside the frame's own fog, while "motion", "effects" and "render"
    // are taken whole.
    Dict const drawn { { "fog", Dict { { "cells", 12 } } }, { "motion", Dict { { "m", 1 } } },
        { "effects", Dict { { "e", 1 } } }, { "render", Dict { { "draw_calls", 5 } } } };
    Dict const d = Bridge::dump("h", "v", match_frame(), {}, {}, Dict { { "slots", 4 } }, drawn);
    EXPECT_EQ(keys_of(d),
        (std::vector<std::string> { "boot", "flow", "units", "me", "result", "fallen", "net", "fog", "aim",
            "attack_aim", "flights", "strikes", "casts", "statuses", "effects", "warm", "cues", "motion", "render",
            "hud" }));
    auto const& units = *d.get("units").if_array();
    ASSERT_EQ(units.size(), 2u);
    // A unit is rebuilt with a fixed set of keys and not copied: "walking" from the frame is left
    // out, while "returns_in", "rises_here" and "wild", which the frame lacks, are there all the
    // same.
    EXPECT_EQ(units[0].if_dict()->keys(),
        (std::vector<std::string> { "id", "team", "owner", "name", "x", "y", "health", "max_health", "alive",
            "returns_in", "rises_here", "wild", "swing", "doing" }));
    EXPECT_EQ(units[0].if_dict()->get("swing"), Value(Dict {}));
    EXPECT_EQ(units[1].if_dict()->get("swing"), Value(Dict { { "at", 3 } }));
    // The team is not in the frame's "me", which is just the id 7; it is looked up in the unit
    // with that id, whose team is 2. The selection comes from "inspect".
    EXPECT_EQ(d.get("me"), Value(Dict { { "unit", 7 }, { "team", 2 }, { "selection", 9 } }));
    EXPECT_EQ(d.get("result"), Value(Dict { { "score", Array { 1, 2 } }, { "ended", false }, { "winner", 0 } }));
    EXPECT_EQ(d.get("fog"), Value(Dict { { "seen", 4 }, { "drawn", Dict { { "cells", 12 } } } }));
    // The frame has no "aim" and nothing was drawn for it, but the part is still there with an
    // empty "drawn", so a reader need not test for it.
    EXPECT_EQ(d.get("aim"), Value(Dict { { "drawn", Dict {} } }));
    EXPECT_EQ(d.get("cues"), Value(Dict { { "hit", 2 }, { "drawn", Dict {} } })) << "never \"fired\"";
    EXPECT_EQ(d.get("statuses"), Value(Dict { { "list", Array {} }, { "drawn", Dict {} } }));
    EXPECT_EQ(d.get("render"), Value(Dict { { "draw_calls", 5 } }));
    // The frame's own records are untouched.
    Dict const frame = match_frame();
    (void)Bridge::dump("h", "v", frame, {}, {}, {}, drawn);
    // The dump adds "drawn" to the fog and takes "fired" out of the cues. Both must happen on
    // copies, or making a dump would change the frame it describes.
    EXPECT_FALSE(frame.get("fog").if_dict()->contains("drawn"));
    EXPECT_TRUE(frame.get("cues").if_dict()->contains("fired"));
}

TEST(Dumps, APlayerUnitMissingFromTheUnitsHasTeamMinusOne)
{
    Dict frame = match_frame();
    // The units have the ids 7 and 9, so the lookup for 40 finds nothing and -1 stands for no
    // team.
    frame.set("me", 40);
    EXPECT_EQ(Bridge::dump("h", "v", frame, {}, {}, {}, {}).get("me").if_dict()->get("team"), Value(-1));
}

TEST(Dumps, AddDrawnFillsOnlyWhatIsEmptyOrMissing)
{
    // Dumped with nothing drawn, so the "drawn" slots and the parts taken whole start out empty
    // and add_drawn() has something to fill.
    Dict d = Bridge::dump("h", "v", match_frame(), {}, {}, {}, {});
    // A part that already holds a value, which must win over the "forest" in `drawn`.
    d.set("forest", "kept");
    Dict const drawn { { "fog", Dict { { "cells", 1 } } }, { "aim", Dict { { "a", 1 } } },
        { "motion", Dict { { "m", 2 } } }, { "warm", Dict { { "w", 1 } } }, { "forest", "drawn" },
        { "carts", Array { 1 } }, { "render", Dict { { "draw_calls", 3 } } }, { "rain", Dict { { "r", 1 } } } };
    // Missing keys are not all treated alike: "carts" is added although the dump has none, while
    // "rain" is left out because the frame had none.
    Bridge::add_drawn(d, drawn);
    EXPECT_EQ(d.get("fog").if_dict()->get("drawn"), Value(Dict { { "cells", 1 } }));
    EXPECT_EQ(d.get("aim").if_dict()->get("drawn"), Value(Dict { { "a", 1 } }));
    EXPECT_EQ(d.get("motion"), Value(Dict { { "m", 2 } }));
    EXPECT_EQ(d.get("warm"), Value(Dict { { "w", 1 } }));
    EXPECT_EQ(d.get("forest"), Value("kept"));
    EXPECT_EQ(d.get("carts"), Value(Array { 1 }));
    EXPECT_EQ(d.get("render"), Value(Dict { { "draw_calls", 3 } }));
    EXPECT_FALSE(d.contains("rain")) << "the frame had no rain";
    // What is already drawn stays.
    Bridge::add_drawn(d, Dict { { "fog", Dict { { "cells", 99 } } }, { "render", Dict { { "draw_calls", 9 } } } });
    EXPECT_EQ(d.get("fog").if_dict()->get("drawn"), Value(Dict { { "cells", 1 } }));
    EXPECT_EQ(d.get("render"), Value(Dict { { "draw_calls", 3 } }));
}

// A drawn node of a group, and a HUD that tells its views.
struct Drawn final : engine::Node, native::DrawnState {
    // The group also serves as the node's name. Joining it in the constructor means the node can
    // be found by its group as soon as it is in the tree.
    Drawn(std::string group, Dict state)
        : engine::Node(group)
        , m_state(std::move(state))
    {
        add_to_group(group);
    }
    Dict state() const override { return m_state; }
    Dict m_state;
};

// Each view returns a different value, so the test can tell where it lands: the state and the slot
// rects in "hud", the chips under the drawn statuses, and the bars in a part of their own.
struct Hud final : engine::Node, native::HudViews {
    Hud()
        : engine::Node("Hud")
    {
        add_to_group("hud");
    }
    Dict hud_state() const override { return { { "slots", 4 } }; }
    Value slot_rects() const override { return Array { 1, 2 }; }
    Value chips() const override { return Array { "stun" }; }
    Value bars() const override { return Dict { { "b", 1 } }; }
};

TEST(Dumps, CompleteAddsTheScreensViewsToMatchDumpsOnly)
{
    engine::SceneTree tree;
    // The bridge has to be in the same tree as the drawn nodes, since complete() gathers their
    // states from there. The tree owns them all, so this reference holds as long as `tree` does.
    Bridge& bridge = tree.root().add_child(std::make_unique<Bridge>());
    tree.root().add_child(std::make_unique<Drawn>("fog", Dict { { "cells", 3 } }));
    tree.root().add_child(std::make_unique<Drawn>("statuses", Dict { { "rings", 2 } }));
    tree.root().add_child(std::make_unique<Drawn>("flights", Dict { { "f", 1 } }));
    tree.root().add_child(std::make_unique<Drawn>("order_marker", Dict { { "at", 5 } }));
    tree.root().add_child(std::make_unique<Drawn>("dev_readout", Dict { { "line", "x" } }));
    tree.root().add_child(std::make_unique<Hud>());

    // All the nodes are in the tree by now, and the dump of the home screen still gains nothing
    // from them.
    Dict const home = bridge.complete(Bridge::dump("h", "v", { { "screen", "home" } }, {}, {}, {}, {}));
    EXPECT_EQ(keys_of(home), (std::vector<std::string> { "boot", "flow" }));

    Dict const d = bridge.complete(Bridge::dump("h", "v", match_frame(), {}, {}, {}, {}));
    ASSERT_TRUE(d.contains("hud"));
    EXPECT_EQ(d.get("hud").if_dict()->get("slots"), Value(4));
    EXPECT_EQ(d.get("hud").if_dict()->get("slot_rects"), Value(Array { 1, 2 }));
    EXPECT_TRUE(d.get("hud").if_dict()->contains("layout"));
    EXPECT_EQ(d.get("fog").if_dict()->get("drawn"), Value(Dict { { "cells", 3 } }));
    // Two sources meet in one record: the rings come from the node in the "statuses" group and the
    // chips from the HUD.
    EXPECT_EQ(d.get("statuses").if_dict()->get("drawn"),
        Value(Dict { { "rings", 2 }, { "chips", Array { "stun" } } }));
    // From here on the dump's key differs from the group's name: "flights" is told as "flown",
    // "order_marker" as "marker" and "dev_readout" as "dev".
    EXPECT_EQ(d.get("flown"), Value(Dict { { "f", 1 } }));
    EXPECT_EQ(d.get("bars"), Value(Dict { { "b", 1 } }));
    EXPECT_EQ(d.get("marker"), Value(Dict { { "at", 5 } }));
    EXPECT_EQ(d.get("dev"), Value(Dict { { "line", "x" } }));
    EXPECT_TRUE(d.get("render").if_dict()->contains("canvas_draw_calls"));
}

TEST(Dumps, PublishKeepsTheCompletedDumpOnlyWithANativeAddress)
{
    engine::SceneTree tree;
    Bridge& bridge = tree.root().add_child(std::make_unique<Bridge>());
    // With no native address the bridge is not dumping, so this publish is dropped and last()
    // stays empty.
    bridge.publish(Bridge::dump("h", "v", match_frame(), {}, {}, {}, {}));
    EXPECT_TRUE(bridge.last().empty());
    bridge.open_native("");
    bridge.publish(Bridge::dump("h", "v", match_frame(), {}, {}, {}, {}));
    // dump() never writes "marker"; complete() does, even with no marker node in the tree. Its
    // presence therefore proves that publish() ran the completion first.
    EXPECT_TRUE(bridge.last().contains("marker")) << "completed before it is kept";
}

TEST(Dumps, TheBootDumpIsPublishedAtStartWhereItIsKept)
{
    engine::SceneTree tree;
    // Held outside the tree at first, because the boot dump is made when the node is added. The
    // address and the `hello` callback must both be set before that.
    auto made = std::make_unique<Bridge>();
    made->set_native_address("native:///index.html?dump=1");
    int hellos = 0;
    made->hello = [&hellos] {
        ++hellos;
        return std::string("core 7");
    };
    Bridge& bridge = tree.root().add_child(std::move(made));
    EXPECT_TRUE(bridge.dumping());
    // Nobody called publish() here: adding the node was enough, and the dump has no part but
    // "boot".
    EXPECT_EQ(bridge.last(), (Dict { { "boot", Dict { { "hello", "core 7" }, { "version", "0.1" } } } }));
    EXPECT_EQ(hellos, 1);
}

}
