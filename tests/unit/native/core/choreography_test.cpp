#include "native/core/choreography.h"

#include "engine/io/file.h"
#include "native/core/core_stand_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using native::core::ChoreographySeed;
using Lines = std::vector<std::string>;

TEST(ChoreographySeed, TheShippedArtifactSeedsWithoutIssue)
{
    auto const text = engine::read_text(std::string(TAVIK_CONTENT_DIR) + "/contract.json", 1 << 24);
    ASSERT_TRUE(text.ok());
    native::core::CoreStandIn core;
    EXPECT_TRUE(core.reseed_choreography(text.value(), "").empty());
    EXPECT_TRUE(core.choreography_seed().contains("presentation"));
}

TEST(ChoreographySeed, IssuesOfASeedItCannotPlayFrom)
{
    struct Case {
        std::string_view what;
        std::string_view text;
        Lines issues;
    };
    Case const cases[] = {
        { "a list", "[]", { "the choreography is no JSON object (JSON top level is of type array, not an object)" } },
        { "no presentation", R"({"compositions": {"a": 1}, "materials": []})",
            { "compositions a is no object", "materials is no object", "presentation is no object" } },
        { "entries of the wrong kind",
            R"({"presentation": {"x": 3, "y": {"assets": [], "choreography": {}},
                "z": {"assets": {"swing": {}}, "choreography": [1, {"tracks": [{"asset": "swing"}, {"asset": "crack"}]}]}}})",
            { "presentation x is no object", "presentation y: assets is no object",
                "presentation y: choreography is no list", "presentation z: binding 0 is no object",
                "presentation z: binding 1 plays the asset \"crack\" it does not hold" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are lists, so wording, count and order all matter: compositions is named
        // before materials and presentation, and within presentation x comes before y and z.
        EXPECT_EQ(ChoreographySeed::of(c.text).issues, c.issues);
    }
    // The first text has a presentation and is taken; the second is a list, which the cases above
    // show to be an issue, so presentation must still be there afterwards.
    native::core::CoreStandIn core;
    (void)core.reseed_choreography(R"({"presentation": {}})", "");
    (void)core.reseed_choreography("[]", "");
    EXPECT_TRUE(core.choreography_seed().contains("presentation")) << "a faulty seed leaves the one held";
}
