/*
 * Tests how a stage is laid over the game's artifact and handed to a running core. In MomentStage,
 * laid() merges the two, whole() turns whole reals into integers, and take() adds the reading: it
 * checks the name, picks the fetched text or the packaged stage, and passes the merged JSON to
 * reseed_choreography. What take() returns is a list of issues, empty when there are none. The
 * fixture swaps the process's content folder for a temporary one and puts it back.
 */
#include "src/harness/moment_stage.h"

#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "src/core/core.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using engine::Dict;
using tavik::harness::MomentStage;
using Lines = std::vector<std::string>;

namespace {

Dict parsed(std::string_view text)
{
    auto d = engine::json::parse_dict(text);
    // EXPECT is used since ASSERT cannot sit in a function that returns a value; a bad text is
    // reported and the test goes on with an empty Dict.
    EXPECT_TRUE(d.ok()) << text;
    return d.ok() ? d.value() : Dict {};
}

std::string json(engine::Value const& value)
{
    return engine::json::write(value);
}

constexpr std::string_view ARTIFACT = R"({
    "compositions": {"whip": {"kind": "sweep", "a": 1}, "aura": {"kind": "halo"}},
    "materials": {"glow": {"inputs": []}},
    "presentation": {"ember_tavik_lash": {"package": "ember", "assets": {"swing": {"kind": "clip"}},
        "choreography": [{"on": "cast"}]}},
    "words": {"lash": "Lash"}
})";

}

TEST(MomentStageRules, LaidMergesTheStageOverACopy)
{
    Dict const artifact = parsed(ARTIFACT);
    std::string const before = json(artifact);
    Dict const stage = parsed(R"({
        "compositions": {"whip": {"kind": "silk"}, "spark": {"kind": "dot"}},
        "presentation": {
            "ember_tavik_lash": {"assets": {"swing": {"kind": "clip", "slow": true}, "flash": {"kind": "vfx"}},
                "choreography": [{"on": "hit"}]},
            "tide_tavik_surge": {"assets": {"wave": {"kind": "vfx"}}},
            "plain": {"choreography": [{"on": "cast"}]}
        }
    })");
    // Compositions are replaced whole: the new whip loses its "a". Presentation goes deeper: an
    // entry keeps its package, swaps single assets by name and appends its choreography, so cast
    // comes before hit.
    Dict const merged = MomentStage::laid(artifact, stage);
    EXPECT_EQ(json(artifact), before) << "the artifact given is not changed";
    EXPECT_EQ(json(merged.get("compositions")),
        R"({"aura":{"kind":"halo"},"spark":{"kind":"dot"},"whip":{"kind":"silk"}})")
        << "replaced whole, added, the rest stay";
    EXPECT_EQ(json(merged.get("materials")), json(artifact.get("materials"))) << "a member the stage lacks adds nothing";
    Dict const& presentation = *merged.get("presentation").if_dict();
    EXPECT_EQ(json(presentation.get("ember_tavik_lash")),
        R"({"assets":{"flash":{"kind":"vfx"},"swing":{"kind":"clip","slow":true}},"choreography":[{"on":"cast"},)"
        R"({"on":"hit"}],"package":"ember"})");
    // An entry the artifact lacks gets its missing parts filled in. Its package is then taken from
    // the id: tide out of tide_tavik_surge, and plain in full.
    EXPECT_EQ(json(presentation.get("tide_tavik_surge")),
        R"({"assets":{"wave":{"kind":"vfx"}},"choreography":[],"package":"tide"})");
    EXPECT_EQ(json(presentation.get("plain")), R"({"assets":{},"choreography":[{"on":"cast"}],"package":"plain"})");
    EXPECT_EQ(json(MomentStage::laid(Dict {}, parsed(R"({"materials": {"m": {}}})"))), R"({"materials":{"m":{}}})")
        << "a member missing from the artifact starts empty";
}

TEST(MomentStageRules, WholeMakesIntegersOfWholeNumbers)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // The limit itself is out on both sides: 9000000000000000 stays a real, 8999999999999998
    // becomes an integer. 2.5 stays as it is because it has a fraction. Lists and dicts are walked
    // through, while the string "5" and true are left alone.
    Case const cases[] = {
        { "3.0", "3" },
        { "-2.0", "-2" },
        { "2.5", "2.5" },
        { "8999999999999998.0", "8999999999999998" },
        { "-8999999999999998.0", "-8999999999999998" },
        { "9000000000000000.0", "real" },
        { "-9000000000000000.0", "real" },
        { "1.0e17", "real" },
        { R"({"a": [1.0, {"b": 4.0, "c": "5"}], "d": true})", R"({"a":[1,{"b":4,"c":"5"}],"d":true})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        auto value = engine::json::parse(c.in);
        ASSERT_TRUE(value.ok());
        engine::Value const made = MomentStage::whole(value.value());
        if (c.out == "real")
            EXPECT_TRUE(made.is_real()) << "nine quadrillion or more stays a real";
        else
            EXPECT_EQ(json(made), c.out);
    }
}

TEST(MomentStageRules, AStageIsPackagedUnderItsName)
{
    EXPECT_EQ(MomentStage::STAGES, "verify/stages/<name>.json");
    EXPECT_EQ(MomentStage::ARTIFACT, "contract.json");
    EXPECT_EQ(MomentStage::path_of("glow"), "verify/stages/glow.json");
}

namespace {

// The packaged resources of a content folder of its own with the artifact and a stage; a Core over a scripted
// core that answers the reseed with `issues`.
class MomentStageTest : public ::testing::Test {
protected:
    MomentStageTest()
        : m_content_before(engine::content_dir())
        , core(std::unique_ptr<native::TavikCore>(native = new tavik::test::ScriptedCore()))
    {
        write("contract.json", ARTIFACT);
        write("verify/stages/glow.json", R"({"compositions": {"spark": {"size": 2.0}}})");
        engine::set_content_dir(folder.path());
    }
    ~MomentStageTest() override { engine::set_content_dir(m_content_before); }

    void write(std::string const& path, std::string_view text)
    {
        auto const file = folder.path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    tavik::test::TempDir folder;

private:
    std::filesystem::path m_content_before;

protected:
    // Has to stand before core. Members are initialised in declaration order and core's
    // initialiser assigns this pointer; if it were declared after core, the nullptr here would
    // wipe that assignment. Core owns the object, and this pointer only looks at it.
    tavik::test::ScriptedCore* native { nullptr };
    tavik::core::Core core;
};

}

TEST_F(MomentStageTest, TakeReseedsTheCoreWithTheLaidArtifact)
{
    native->answer("reseed_choreography", engine::Array { "presentation x: assets is no object" });
    EXPECT_EQ(MomentStage::take("glow", "", core), (Lines { "presentation x: assets is no object" }));
    auto const* call = native->last("reseed_choreography");
    ASSERT_NE(call, nullptr);
    std::string const seed(call->args.get(0).string_or());
    // The size was 2.0 in the stage file, and "a" comes from the artifact: both must reach the
    // core as integers.
    EXPECT_NE(seed.find(R"("spark":{"size":2})"), std::string::npos) << "whole numbers as integers: " << seed;
    EXPECT_NE(seed.find(R"("a":1)"), std::string::npos) << seed;
    EXPECT_TRUE(parsed(seed).contains("words"));

    native->answer("reseed_choreography", engine::Array {});
    EXPECT_TRUE(MomentStage::take("other", R"({"materials": {}})", core).empty()) << "a fetched text needs no file";
}

TEST_F(MomentStageTest, TakeReportsWhatItCannotLay)
{
    struct Case {
        std::string_view name;
        std::string_view fetched;
        std::string_view issue;
    };
    // Only an empty text counts as not fetched. " " and "[1]" are taken as the stage, though
    // glow.json is there to read, and fail because they hold no JSON object. The name is checked
    // before the text, so a/b is refused even with a good one in hand.
    Case const cases[] = {
        { "gone", "",
            "no stage at verify/stages/gone.json (natively verify/; a dev page fetches stages/<name>.json beside itself)" },
        { "glow", " ", "the artifact or the stage verify/stages/glow.json does not parse" },
        { "glow", "[1]", "the artifact or the stage verify/stages/glow.json does not parse" },
        { "../contract", "", "\"../contract\" is not a plain stage name; no stage is read" },
        { "a/b", "{}", "\"a/b\" is not a plain stage name; no stage is read" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MomentStage::take(c.name, c.fetched, core), (Lines { std::string(c.issue) }));
    }
    // Now the artifact is the broken one, and the issue is worded the same, naming the stage. The
    // count after it covers the cases above too: none of these failed takes reseeds the core.
    write("contract.json", "{");
    EXPECT_EQ(MomentStage::take("glow", "", core), (Lines { "the artifact or the stage verify/stages/glow.json does not parse" }));
    EXPECT_EQ(native->count("reseed_choreography"), 0u);
}
