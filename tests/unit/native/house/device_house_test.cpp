/*
 * Checks a house that runs a match inside the process and talks in JSON texts. Opening takes an
 * options text and gives back the first frames; after that tick_later() and say_later() only queue
 * work, and take() or wait() hands over the frames it made. Errors, faults and tick costs are read
 * through separate calls, so the tests look at them between steps. Asking for ticks works only
 * between a successful open and the end or closing of the match.
 */
#include "native/house/device_house.h"

#include "engine/os/class_registry.h"
#include "engine/value/json.h"
#include "native/register.h"

#include <gtest/gtest.h>

#include <string>

namespace native::house {
namespace {

// A frame that does not parse answers "?", so a broken frame fails the comparison with a readable
// value.
std::string type_of(std::string const& frame)
{
    auto d = engine::json::parse_dict(frame);
    return d.ok() ? std::string(d->get("type").string_or()) : std::string("?");
}

TEST(DeviceHouse, IsMadeByItsClassName)
{
    engine::ClassRegistry registry;
    native::register_classes(registry);
    auto house = registry.make<LocalHouse>(LocalHouse::CLASS_NAME);
    ASSERT_NE(house, nullptr);
    EXPECT_FALSE(house->is_open());
    EXPECT_FALSE(house->tick_later()) << "nothing to tick before a match opens";
}

TEST(DeviceHouse, OpensTicksAndCloses)
{
    DeviceHouse house;
    auto opening = house.open(R"({"seed":9,"name":"Ada","bots":[],"map":null,"practice":true})");
    ASSERT_EQ(opening.size(), 2U);
    EXPECT_EQ(type_of(opening[0]), "match_start");
    EXPECT_EQ(type_of(opening[1]), "tick");
    EXPECT_TRUE(house.error().empty());
    EXPECT_TRUE(house.is_open());

    // Ten ticks may wait at once; an eleventh is refused until they have run.
    for (int i = 0; i < DeviceHouse::MOST_ASKED; ++i)
        EXPECT_TRUE(house.tick_later());
    EXPECT_FALSE(house.tick_later());
    // Queued after the ten ticks were asked for, yet the first frame below already acknowledges
    // it: waiting commands reach the match before the waiting ticks run.
    house.say_later(R"({"type":"command","seq":1,"do":"move","x":0,"y":0})");
    auto said = house.take();
    ASSERT_EQ(said.size(), static_cast<std::size_t>(DeviceHouse::MOST_ASKED));
    auto first = engine::json::parse_dict(said.front());
    ASSERT_TRUE(first.ok());
    // The opening tick frame takes no match time, so the first tick asked for ends at 50 ms.
    EXPECT_EQ(first->get("t").number_or(), 50);
    EXPECT_EQ(first->get("ack").number_or(), 1);
    EXPECT_TRUE(house.take().empty()) << "said once";
    EXPECT_TRUE(house.tick_later());
    EXPECT_EQ(house.wait().size(), 1U);

    house.close();
    EXPECT_FALSE(house.is_open());
    EXPECT_FALSE(house.tick_later());
    // Words said to a closed house are dropped and leave no frame behind.
    house.say_later(R"({"type":"command","seq":2,"do":"stop"})");
    EXPECT_TRUE(house.take().empty());
}

TEST(DeviceHouse, AFailedOpeningSaysWhy)
{
    DeviceHouse house;
    EXPECT_TRUE(house.open("{").empty());
    EXPECT_NE(house.error().find("options:"), std::string::npos) << house.error();
    // This text parses, so the refusal comes from opening the match and not from reading the
    // options. The same house is used throughout: a failed open leaves it usable, and a good one
    // clears the old error.
    EXPECT_TRUE(house.open(R"({"map":"moon"})").empty());
    EXPECT_EQ(house.error(), "no map 'moon'");
    EXPECT_FALSE(house.is_open());
    EXPECT_FALSE(house.open(R"({"seed":1})").empty());
    EXPECT_TRUE(house.error().empty());
}

TEST(DeviceHouse, AnEndedMatchSaysGameOverAndStops)
{
    DeviceHouse house;
    ASSERT_FALSE(house.open(R"({"seed":4,"map":"sprint"})").empty());
    std::string last;
    int ticks = 0;
    // The house closes itself when the match ends; the bound of 1000 only stops a match that never
    // would.
    while (house.is_open() && ticks < 1000) {
        ASSERT_TRUE(house.tick_later());
        for (auto const& frame : house.take())
            last = frame;
        ++ticks;
    }
    EXPECT_FALSE(house.is_open());
    EXPECT_EQ(type_of(last), "game_over");
    EXPECT_FALSE(house.tick_later());
}

TEST(DeviceHouse, MeasuresTicksWhenAsked)
{
    DeviceHouse house;
    ASSERT_FALSE(house.open(R"({"seed":4})").empty());
    for (int i = 0; i < DeviceHouse::TICKS_A_LINE; ++i) {
        ASSERT_TRUE(house.tick_later());
        (void)house.take();
    }
    EXPECT_TRUE(house.tick_costs().empty()) << "off until asked";

    house.measure_ticks();
    // Twenty ticks fill one line and five are left over. The closing line counts 25, so the twenty
    // run before measuring began are not in it.
    for (int i = 0; i < DeviceHouse::TICKS_A_LINE + 5; ++i) {
        ASSERT_TRUE(house.tick_later());
        (void)house.take();
    }
    auto lines = house.tick_costs();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("house: ticks n=20 mean_ms=")) << lines[0];
    EXPECT_TRUE(house.tick_costs().empty());
    house.close();
    lines = house.tick_costs();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("house: match ticks n=25 ")) << lines[0];
}

TEST(DeviceHouse, TheFaultMapReportsItsFault)
{
    DeviceHouse house;
    ASSERT_FALSE(house.open(R"({"seed":4,"map":"sprint_fault"})").empty());
    EXPECT_TRUE(house.fault().empty());
    // Ten is the most that may wait at once and just enough: the fault comes at 500 ms, the end of
    // the tenth 50 ms tick.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(house.tick_later());
    (void)house.take();
    EXPECT_NE(house.fault().find("sprint_fault"), std::string::npos);
    EXPECT_TRUE(house.is_open()) << "a fault does not end the match";
}

}
}
