// The client contract's keyword classes, facts, effects and flow inputs, as the native core and the client use
// them. Every class's accessors are walked by tests/unit/engine/view/meta_test.cpp; these are the contract's own
// cases.

#include "views/contract.h"

#include "engine/value/json.h"

#include <gtest/gtest.h>

namespace {

namespace contract = tavik::contract;
using engine::Dict;

std::string json(Dict const& d)
{
    return engine::json::write(d);
}

TEST(Contract, KeywordConstantsAreTheirWords)
{
    struct Case {
        std::string_view constant;
        std::string_view word;
    };
    Case const cases[] = {
        { contract::Screen::MATCH, "match" },
        { contract::Slot::I1, "i1" },
        { contract::LockStyle::A, "a" },
        { contract::MarkShape::POINT_LINE, "point_line" },
        { contract::StatusKind::UNKNOWN, "unknown" },
        { contract::SettingKey::RENDER_DELAY_MS, "render_delay_ms" },
        { contract::Device::KEYS, "keys" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.constant, c.word);
}

TEST(Contract, FactAndEffectWords)
{
    struct Case {
        std::string_view map;
        std::string_view fact;
        std::string_view effect;
    };
    Case const cases[] = {
        // No "kind": the empty word, emitted all the same.
        { R"({})", "", "" },
        { R"({"kind":"gold_changed","gold":5})", "gold_changed", "" },
        // An effect whose word is missing, or none of the ten, reaches no link method.
        { R"({"kind":"effect"})", "effect", "" },
        { R"({"kind":"effect","effect":"teleport"})", "effect", "teleport" },
        { R"({"kind":"effect","effect":"send","frame":"x"})", "effect", "send" },
        // A word outside the union reads unchanged and matches none of its constants.
        { R"({"kind":"sunrise"})", "sunrise", "" },
        { R"({"kind":3})", "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.map);
        auto const m = engine::json::parse_dict(c.map).value();
        EXPECT_EQ(contract::Fact::word_of(m), c.fact);
        EXPECT_EQ(contract::Effect::word_of(m), c.effect);
    }
    EXPECT_NE(
        contract::Fact::word_of(engine::json::parse_dict(R"({"kind":"sunrise"})").value()), contract::Fact::REFUSED);
}

TEST(Contract, OptionalFactFieldsTellAbsenceApart)
{
    contract::Fact::PracticeUsed used(Dict { { "kind", "practice_used" } });
    contract::Fact::GateBroken broken(Dict { { "kind", "gate_broken" } });
    contract::Effect::Connect connect(Dict { { "effect", "connect" } });
    EXPECT_EQ(used.on(), false);
    EXPECT_EQ(broken.by(), 0);
    EXPECT_EQ(connect.to(), "");
    EXPECT_FALSE(used.has_on() || broken.has_by() || connect.has_to());
    used.set_on(false);
    broken.set_by(0);
    connect.set_to("");
    EXPECT_TRUE(used.has_on() && broken.has_by() && connect.has_to());
}

TEST(Contract, AnEffectIsAFactOfTheWordEffect)
{
    auto send = contract::Effect::Send::make();
    EXPECT_EQ(json(send.d()), R"({"effect":"send"})");

    // One map, read through both unions' views.
    Dict m { { "kind", contract::Fact::EFFECT }, { "effect", contract::Effect::MATCH_CONNECT }, { "ws", "ws://h/ws" },
        { "at_port", 4433.0 } };
    contract::Effect::MatchConnect connect(m);
    EXPECT_EQ(contract::Fact::word_of(m), contract::Fact::EFFECT);
    EXPECT_EQ(contract::Effect::word_of(m), contract::Effect::MATCH_CONNECT);
    EXPECT_EQ(connect.ws(), "ws://h/ws");
    EXPECT_EQ(connect.at_port(), 4433);
}

TEST(Contract, FlowInputBuilders)
{
    struct Case {
        Dict input;
        std::string_view json;
    };
    Case const cases[] = {
        { contract::FlowInput::set_side(2), R"({"kind":"set_side","side":2})" },
        // set_bot takes its side as a text.
        { contract::FlowInput::set_bot("2", 1, "h"), R"({"hero":"h","index":1,"kind":"set_bot","side":"2"})" },
        { contract::FlowInput::tick(), R"({"kind":"tick"})" },
        { contract::FlowInput::register_("Ada"), R"({"kind":"register","name":"Ada"})" },
        { contract::FlowInput::room_seat(1, 2, "bot", ""),
            R"({"hero":"","index":2,"kind":"room_seat","put":"bot","side":1})" },
        { contract::FlowInput::use_tool("undying", "on", ""),
            R"({"at":"","kind":"use_tool","on":"on","tool":"undying"})" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(json(c.input), c.json);

    // Each call returns a new record.
    auto first = contract::FlowInput::tick();
    first.set("x", 1);
    EXPECT_EQ(json(contract::FlowInput::tick()), R"({"kind":"tick"})");
    EXPECT_EQ(contract::FlowInput::REGISTER, "register");
}

}
