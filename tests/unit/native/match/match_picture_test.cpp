// What a match frame shows from above, read out of the frame record.

#include "native/match/match_picture.h"

#include "tests/fakes/match_frames.h"

#include <gtest/gtest.h>

using engine::Array;
using engine::Dict;
using engine::Rect;
using engine::Vec2;
using native::match::CastState;
using native::match::MatchPicture;

TEST(MatchPicture, ReadsTheMapBasesUnitsAndEffectsOfAFrame)
{
    auto const picture = MatchPicture::of(tavik::test::match_frame(6));
    // A Rect is a corner and a size: from -20000,-10000 it spans 40000 by 20000, so it reaches
    // 20000,10000.
    EXPECT_EQ(picture.bounds, (Rect { { -20000, -10000 }, { 40000, 20000 } })) << "the lane box";
    ASSERT_EQ(picture.lanes.size(), 1u);
    EXPECT_EQ(picture.lanes[0], (std::vector<Vec2> { { -17000, 0 }, { 17000, 0 } }));
    ASSERT_EQ(picture.bases.size(), 2u);
    EXPECT_EQ(picture.bases[1].team, 2);
    EXPECT_EQ(picture.bases[1].at, (Vec2 { 17000, 0 }));
    EXPECT_TRUE(picture.bases[1].standing);
    EXPECT_FALSE(picture.bases[1].post);

    ASSERT_EQ(picture.units.size(), 6u);
    auto const& first = picture.units[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.team, 1);
    EXPECT_TRUE(first.mine);
    EXPECT_TRUE(first.alive);
    EXPECT_EQ(first.radius, 600.0);
    EXPECT_EQ(first.max_health, 1000);
    EXPECT_EQ(first.name, "Hero 1");
    EXPECT_FALSE(picture.units[1].mine);
    EXPECT_FALSE(picture.units[4].alive);
    // Units are looked up by id, not by place: id 4 sits at index 3. The pointer leads into the
    // picture itself, and an id that is not there gives null, which callers have to check.
    EXPECT_EQ(picture.unit(4), &picture.units[3]);
    EXPECT_EQ(picture.unit(77), nullptr);
    ASSERT_EQ(picture.fallen.size(), 1u);
    EXPECT_EQ(picture.fallen[0].team, 2);

    ASSERT_EQ(picture.casts.size(), 2u);
    auto const& bolt = picture.casts[0];
    EXPECT_EQ(bolt.state, CastState::Winding);
    EXPECT_EQ(bolt.team, 1);
    // The cast carries only a unit's id; its caster's place and team are looked up among the units
    // of the same frame.
    EXPECT_EQ(bolt.caster, first.at);
    EXPECT_EQ(bolt.point, picture.units[1].at);
    EXPECT_DOUBLE_EQ(bolt.progress, 0.5) << "t 1000 between 800 and 1200";
    EXPECT_EQ(picture.casts[1].state, CastState::Landed);
    ASSERT_EQ(picture.flights.size(), 1u);
    EXPECT_EQ(picture.flights[0].team, 2) << "its source's";
    EXPECT_EQ(picture.flights[0].from, picture.units[1].at);
    EXPECT_EQ(picture.flights[0].width, 400.0);
}

TEST(MatchPicture, WithoutALaneBoxTheBoundsHoldWhatIsPlaced)
{
    // The second unit has no y, which reads as 0. The units then span x from -3000 to 5000 and y
    // from 0 to 1000, a box of 8000 by 1000.
    Dict frame {
        { "units", Array { Dict { { "id", 1 }, { "x", -3000 }, { "y", 1000 } }, Dict { { "id", 2 }, { "x", 5000 } } } },
        { "lane", Dict { { "min_x", 10 }, { "max_x", 10 }, { "min_y", 0 }, { "max_y", 50 } } },
    };
    double const pad = MatchPicture::PAD_MM;
    // The pad is added on each side, so the corner moves by one pad and the size grows by two. The
    // lane box has min_x equal to max_x and is passed over.
    EXPECT_EQ(MatchPicture::of(frame).bounds, (Rect { { -3000 - pad, -pad }, { 8000 + 2 * pad, 1000 + 2 * pad } }))
        << "a box of no width is no bounds";
    double const h = MatchPicture::DEFAULT_HALF_SIDE_MM;
    // With nothing placed at all, the bounds are a square around the origin, so a fit still has an
    // area to work with.
    EXPECT_EQ(MatchPicture::of(Dict {}).bounds, (Rect { { -h, -h }, { 2 * h, 2 * h } }));
}

TEST(MatchPicture, ABaseKnowsTheSizeOfItsOwnUnit)
{
    // Three entries under nexus and one under posts make four bases. The post comes first in the
    // result although it is written last here.
    Dict frame {
        { "units", Array { Dict { { "id", 900 }, { "radius", 1800 } } } },
        { "base",
            Dict { { "nexus", Array { Dict { { "unit", 900 } }, Dict { { "unit", 901 } }, Dict {} } },
                { "posts", Array { Dict { { "unit", 900 }, { "standing", true } } } } } },
    };
    auto const bases = MatchPicture::of(frame).bases;
    ASSERT_EQ(bases.size(), 4u);
    EXPECT_TRUE(bases[0].post);
    EXPECT_EQ(bases[0].unit_radius, 1800.0);
    // This is the first nexus, which names the same unit as the post and gets the same radius. The
    // last base names no unit and ends with 0.
    EXPECT_EQ(bases[1].unit_radius, 1800.0);
    EXPECT_EQ(bases[2].unit_radius, 0.0) << "its unit is not in the frame";
    EXPECT_EQ(bases[3].unit_radius, 0.0);
}

TEST(MatchPicture, ACastsProgressFollowsTheFramesTime)
{
    struct Case {
        std::int64_t t, began, lands;
        std::string_view state;
        double progress;
    };
    // Progress is the time since began divided by the whole span, held between 0 and 1: at 900 it
    // is 100 of 400, or 0.25. A cast that begins and lands at the same moment counts as done,
    // which avoids a division by zero, and a landed cast is done whatever the time says.
    Case const cases[] = {
        { 700, 800, 1200, "winding", 0.0 },
        { 900, 800, 1200, "winding", 0.25 },
        { 1500, 800, 1200, "winding", 1.0 },
        { 800, 800, 800, "winding", 1.0 },
        { 900, 800, 1200, "landed", 1.0 },
        { 900, 800, 1200, "", 0.25 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.state);
        Dict const frame { { "t", c.t },
            { "casts",
                Array { Dict { { "unit", 1 }, { "began", c.began }, { "lands", c.lands }, { "state", c.state } } } } };
        EXPECT_DOUBLE_EQ(MatchPicture::of(frame).casts.at(0).progress, c.progress);
    }
}

TEST(MatchPicture, ACastLandsAtItsPointElseOnItsTarget)
{
    // Unit 1 stands at 100,0 and unit 2 at 0,700, as a missing coordinate reads as 0. The first
    // cast has both a full point and a target, and the point wins.
    Dict frame {
        { "units", Array { Dict { { "id", 1 }, { "team", 2 }, { "x", 100 } }, Dict { { "id", 2 }, { "y", 700 } } } },
        { "casts",
            Array {
                Dict { { "unit", 1 }, { "point", Array { 5, 6 } }, { "target", 2 } },
                Dict { { "unit", 1 }, { "point", Array { 5 } }, { "target", 2 } },
                Dict { { "unit", 1 }, { "point", Array { "5", 6 } } },
                Dict { { "unit", 42 }, { "state", "cancelled" } },
            } },
    };
    auto const casts = MatchPicture::of(frame).casts;
    ASSERT_EQ(casts.size(), 4u);
    EXPECT_EQ(casts[0].point, (Vec2 { 5, 6 }));
    EXPECT_EQ(casts[0].team, 2);
    // A list of one number is not a point, so the cast falls back to its target's place.
    EXPECT_EQ(casts[1].point, (Vec2 { 0, 700 })) << "a point short of y reads as none";
    // A list of two entries still counts as a point even when one of them is no number, so there
    // is no fall back here.
    EXPECT_EQ(casts[2].point, (Vec2 { 0, 6 })) << "a text in a list of whole numbers reads as 0";
    EXPECT_EQ(casts[3].caster, std::nullopt) << "its caster is not in the frame";
    // Without a caster in the frame there is no team to take, and 0 stands for none.
    EXPECT_EQ(casts[3].team, 0);
    EXPECT_EQ(casts[3].state, CastState::Cancelled);
}

TEST(MatchPicture, MalformedFieldsReadAsTheirZeros)
{
    // Each field has the wrong kind: numbers and texts among the units, a map where a list
    // belongs, a list where a map belongs. None of them may stop the rest of the frame from being
    // read.
    Dict frame {
        { "me", "1" },
        { "units", Array { 7, "unit", Dict { { "id", 1.0 }, { "x", "far" }, { "alive", 1 }, { "name", 3 } } } },
        { "fallen", Dict {} },
        { "base", Array {} },
        { "flights", Array { Array {} } },
        { "lane", "wide" },
    };
    auto const picture = MatchPicture::of(frame);
    ASSERT_EQ(picture.units.size(), 1u) << "only maps are units";
    EXPECT_EQ(picture.units[0].id, 1) << "a whole real is a whole number";
    EXPECT_EQ(picture.units[0].at, (Vec2 { 0, 0 }));
    // The frame says alive is the number 1, and only a real true or false counts.
    EXPECT_FALSE(picture.units[0].alive);
    // The id of the player is given as the text "1", which does not match the unit's whole number
    // 1.
    EXPECT_FALSE(picture.units[0].mine);
    EXPECT_EQ(picture.units[0].name, "");
    EXPECT_TRUE(picture.fallen.empty());
    EXPECT_TRUE(picture.bases.empty());
    EXPECT_TRUE(picture.flights.empty());
    // The lane is a text and gives no box, so the bounds come from the one unit at 0,0 and the pad
    // around it.
    EXPECT_FALSE(picture.bounds.is_empty());
}
