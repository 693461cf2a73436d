// The presentation artifact's views: their conventions over tiny maps, and the shipped artifact walked against
// the module's tables, read and edited through the views, and written back. The generic accessors of every
// class are walked by tests/unit/engine/view/meta_test.cpp.

#include "views/contract/keywords.h"
#include "views/presentation.h"

#include "engine/io/resources.h"
#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>

namespace {

namespace pres = tavik::presentation;
namespace meta = engine::view;
using engine::Array;
using engine::Dict;
using engine::Value;

// Text that fails to parse is recorded as a non-fatal failure and read as an empty map, so the
// calling test runs on and its own expectations then meet that empty map.
Dict parse(std::string_view text)
{
    auto parsed = engine::json::parse_dict(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed.value() : Dict {};
}

// The expected texts in these tests rely on how the writer works: keys come out sorted, with no
// spaces, and a number parsed from JSON keeps its real form. A parsed 1 is written as 1.0 while an
// integer set through a view is written as 1, so the text also shows which numbers were rewritten.
std::string json(Dict const& d)
{
    return engine::json::write(d);
}

// A failed read gives an empty map after the failure is recorded, so a test that goes on to index
// into the artifact should first make sure it holds something.
Dict shipped_artifact()
{
    auto text = engine::resources().read_text("contract.json");
    // The streamed message is evaluated on failure alone, and the inner test keeps why() from
    // being asked of a successful read.
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.why());
    return text.ok() ? parse(text.value()) : Dict {};
}

// ---- The view conventions

TEST(PresentationViews, AnEmptyArtifactReadsItsZeros)
{
    // A view built from nothing stands on an empty map of its own. Lists and texts then read
    // empty, and a keyed lookup gives an empty optional instead of a view over nothing.
    pres::Artifact artifact;
    EXPECT_TRUE(artifact.is_empty());
    EXPECT_TRUE(artifact.contracts().empty());
    EXPECT_FALSE(artifact.presentation_at("any").has_value());
    EXPECT_FALSE(artifact.compositions_at("").has_value());
    EXPECT_FALSE(artifact.has_palettes());
    EXPECT_TRUE(artifact.words().empty());
    // Reading put nothing into the map.
    EXPECT_TRUE(artifact.is_empty());
}

TEST(PresentationViews, AbsentAndEmptyOptionalRecordsReadNull)
{
    // An optional record stored as an empty map reads null while its presence test is true; a missing one reads
    // null with the test false.
    struct Case {
        std::string_view map;
        // Lambdas without captures convert to plain function pointers, which lets one table hold
        // accessors of four different view classes behind the same signature.
        bool (*read_is_null)(Dict const&);
        bool (*has)(Dict const&);
    };
    // In the first row the key "sweep" is stored with an empty map, so has_sweep() is true because
    // the key exists, while sweep() is null because the map holds nothing.
    Case const cases[] = {
        { R"({"kind":"sweep","sweep":{}})", [](Dict const& m) { return pres::Primitive(m).sweep() == nullptr; },
            [](Dict const& m) { return pres::Primitive(m).has_sweep(); } },
        { R"({"split":2,"left":{}})", [](Dict const& m) { return pres::Prism(m).left() == nullptr; },
            [](Dict const& m) { return pres::Prism(m).has_left(); } },
        { R"({"swaps":[],"rule":{}})", [](Dict const& m) { return pres::RoleColours(m).rule() == nullptr; },
            [](Dict const& m) { return pres::RoleColours(m).has_rule(); } },
        { R"({"scope":"hit","payload":{}})", [](Dict const& m) { return pres::EventPort(m).payload() == nullptr; },
            [](Dict const& m) { return pres::EventPort(m).has_payload(); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.map);
        Dict const stored = parse(c.map);
        EXPECT_TRUE(c.read_is_null(stored));
        EXPECT_TRUE(c.has(stored));
        // The same two accessors on an empty map show that the getter cannot tell the cases apart:
        // it is null both times, and the presence test is what differs.
        EXPECT_TRUE(c.read_is_null(Dict {}));
        EXPECT_FALSE(c.has(Dict {}));
    }

    // One filled record among several optional ones: the stored paint gives a view that reads its
    // rate of 3, and its siblings stay null.
    pres::Coat coat(parse(R"({"paint":{"rate":3}})"));
    ASSERT_NE(coat.paint(), nullptr);
    EXPECT_EQ(coat.paint()->rate(), 3);
    EXPECT_TRUE(coat.has_paint());
    EXPECT_FALSE(coat.has_whiten());
    EXPECT_TRUE(!coat.whiten() && !coat.metal() && !coat.morph() && !coat.melt() && !coat.lit());
}

TEST(PresentationViews, WritingNullRemovesAnOptionalRecordAndEmptiesTheAlwaysBuiltOne)
{
    // Setting null takes the key out of the map altogether. It leaves neither a JSON null nor an
    // empty map behind, so the presence test turns false as well.
    pres::Track track(parse(R"({"asset":"a","anchor":{"who":"source"}})"));
    ASSERT_NE(track.anchor(), nullptr);
    track.set_anchor(nullptr);
    EXPECT_EQ(json(track.d()), R"({"asset":"a"})");

    pres::Prism prism(parse(R"({"left":{"size":2}})"));
    prism.set_left(nullptr);
    EXPECT_FALSE(prism.has_left());

    // The parent rule is handed out by reference, so there has to be a rule even after null is
    // written. The key therefore stays with an empty map, and the earlier "required":true is gone.
    pres::EventPort port(parse(R"({"parents":{"required":true}})"));
    port.set_parents(nullptr);
    EXPECT_EQ(json(port.d()), R"({"parents":{}})");
}

TEST(PresentationViews, AMissingParentRuleIsBuiltButNotStored)
{
    // The reference is taken before any write, so the later port.parents() call shows that the
    // port keeps the one rule it built and does not build another for each read.
    pres::EventPort port(parse(R"({"scope":"cast"})"));
    auto& parents = port.parents();
    EXPECT_TRUE(parents.kinds().empty());
    EXPECT_FALSE(parents.required());
    // The built rule is kept, and writes into it stay out of the port.
    parents.set_required(true);
    EXPECT_TRUE(port.parents().required());
    EXPECT_FALSE(port.d().contains("parents"));

    // With the key stored, the rule is a view over the stored map, so the same kind of write that
    // stayed out of the port above now changes "required" in its JSON.
    pres::EventPort stored(parse(R"({"parents":{"kinds":["cast","flight"],"required":true}})"));
    EXPECT_EQ(stored.parents().kinds(), (std::vector<std::string> { "cast", "flight" }));
    stored.parents().set_required(false);
    EXPECT_EQ(json(stored.d()), R"({"parents":{"kinds":["cast","flight"],"required":false}})");
}

TEST(PresentationViews, ScalarListsAreTheViewsOwnCopies)
{
    // offset() converts the stored numbers into a vector held by the view and returns that vector
    // by reference. The push of 3 makes the cached list three long while the map still holds
    // [1.0,2.0]; a change to a scalar list reaches the map through the setter.
    pres::Primitive node(parse(R"({"kind":"ring","offset":[1,2]})"));
    auto& offset = node.offset();
    offset.push_back(3);
    EXPECT_EQ(json(node.d()), R"({"kind":"ring","offset":[1.0,2.0]})");
    EXPECT_EQ(node.offset().size(), 3U) << "the same cached list";
    node.set_offset({ 4, 5, 6 });
    EXPECT_EQ(json(node.d()), R"({"kind":"ring","offset":[4,5,6]})");
    // The setter must renew the cached list along with the map. Otherwise this read would still
    // give the earlier 1, 2, 3.
    EXPECT_EQ(node.offset(), (std::vector<std::int64_t> { 4, 5, 6 }));

    // A list of lists copies the outer list only.
    pres::Primitive sprite(parse(R"({"kind":"sprites","size":[[0,80]]})"));
    // The inner list is shared with the map, so the 5 lands in the stored [0,80]. The second push
    // adds to the view's outer copy and is absent from the JSON.
    sprite.size()[0].push_back(5);
    sprite.size().push_back(Array { 1 });
    EXPECT_EQ(json(sprite.d()), R"({"kind":"sprites","size":[[0.0,80.0,5]]})");

    // Plain maps of a list of union values are the stored ones.
    pres::MaterialSchema material(parse(R"({"uniforms":[{"type":"art","name":"a"}]})"));
    // The outer list is a copy here too, but its maps are shared: renaming the first uniform is
    // stored, and the pushed "grain" uniform is not.
    material.uniforms()[0].set("name", "b");
    material.uniforms().push_back(Dict { { "type", "grain" } });
    EXPECT_EQ(json(material.d()), R"({"uniforms":[{"name":"b","type":"art"}]})");
}

TEST(PresentationViews, RecordListsKeepTheStoredOrder)
{
    pres::CoatMorph morph(parse(R"({"tint_keys":[{"at":0,"colour":"#000"},{"at":300,"colour":"#fff"}]})"));
    // The list belongs to the view, and its elements are views over the stored maps. A colour set
    // on keys[1] is therefore found by a second CoatMorph built over the same map.
    auto& keys = morph.tint_keys();
    ASSERT_EQ(keys.size(), 2U);
    EXPECT_EQ(keys[0].colour(), "#000");
    EXPECT_EQ(keys[1].at(), 300);
    keys[1].set_colour("#f00");
    EXPECT_EQ(pres::CoatMorph(morph.d()).tint_keys()[1].colour(), "#f00");

    // The braced list copies both element views before the setter runs, which matters because keys
    // refers to the list that the setter replaces. The copies still stand on their maps, so the
    // changed "#f00" moves along with its key.
    morph.set_tint_keys({ keys[1], keys[0] });
    EXPECT_EQ(json(morph.d()), R"({"tint_keys":[{"at":300.0,"colour":"#f00"},{"at":0.0,"colour":"#000"}]})");

    pres::MaterialSchema material(parse(R"({"passes":[{"shader":"a"},{"shader":"b"},{"shader":"c"}]})"));
    std::vector<std::string> shaders;
    for (auto const& pass : material.passes())
        shaders.emplace_back(pass.shader());
    EXPECT_EQ(shaders, (std::vector<std::string> { "a", "b", "c" }));
    // The reversed list is built in full as a separate vector, so the setter does not read from
    // the list it is replacing.
    std::vector<pres::Pass> reversed(material.passes().rbegin(), material.passes().rend());
    material.set_passes(reversed);
    EXPECT_EQ(json(material.d()), R"({"passes":[{"shader":"c"},{"shader":"b"},{"shader":"a"}]})");
}

TEST(PresentationViews, ChildrenReachEveryLevelOfTheTree)
{
    // The presence test separates a group with no "children" key from one that stores an empty
    // list.
    EXPECT_FALSE(pres::Primitive(parse(R"({"kind":"group"})")).has_children());
    pres::Primitive empty(parse(R"({"kind":"group","children":[]})"));
    EXPECT_TRUE(empty.has_children());
    EXPECT_TRUE(empty.children().empty());

    // The map is kept in a local and shared with the root view. Setting life on the leaf, two
    // lists down, shows in that local without any setter being called on the levels above.
    Dict stored = parse(R"({"kind":"group","children":[{"kind":"group","children":[{"kind":"ring","life":5}]}]})");
    pres::Primitive root(stored);
    auto& leaf = root.children()[0].children()[0];
    EXPECT_EQ(leaf.kind(), pres::PrimitiveKind::RING);
    leaf.set_life(9);
    EXPECT_EQ(json(stored), R"({"children":[{"children":[{"kind":"ring","life":9}],"kind":"group"}],"kind":"group"})");
}

TEST(PresentationViews, KeyedMapsGiveANewViewOverTheStoredRecord)
{
    // Two lookups build two views, but both stand on one stored map. The apex of 7 set through the
    // first is read by the second without looking it up again, and it is in the artifact's own
    // JSON.
    pres::Artifact artifact(parse(R"({"presentation":{"a":{"package":"p"}}})"));
    auto first = artifact.presentation_at("a");
    auto second = artifact.presentation_at("a");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->d().same(second->d()));
    first->set_apex(7);
    EXPECT_EQ(second->apex(), 7);
    EXPECT_EQ(json(artifact.d()), R"({"presentation":{"a":{"apex":7,"package":"p"}}})");

    pres::HeroPalettes hero(parse(R"({"palettes":{"cinder":{"roles":{"flame":{"swaps":[]}}}}})"));
    // An unknown key gives an empty optional at both levels of keyed maps, so callers test the
    // result before using the arrow on it.
    EXPECT_FALSE(hero.palettes_at("frost").has_value());
    ASSERT_TRUE(hero.palettes_at("cinder").has_value());
    EXPECT_FALSE(hero.palettes_at("cinder")->roles_at("spark").has_value());
    EXPECT_TRUE(hero.palettes_at("cinder")->roles_at("flame").has_value());

    // A keyed map that is missing as a whole behaves like one without the key: the raw map reads
    // empty and the lookup gives nothing, also on views built from no map at all.
    pres::Track track(parse(R"({"asset":"a"})"));
    EXPECT_TRUE(track.curves().empty());
    EXPECT_FALSE(track.has_curves());
    EXPECT_FALSE(track.curves_at("alpha").has_value());
    EXPECT_FALSE(pres::GameplayContract().ports_at("cast").has_value());
    EXPECT_FALSE(pres::PayloadSchema().fields_at("amount").has_value());
}

TEST(PresentationViews, ACopiedArtifactIsItsOwn)
{
    // A view shares the map it is built on, so an independent artifact needs copy(). The edits go
    // into a record and into a list nested in it, which a copy of the top map alone would let
    // through to the source.
    pres::Artifact artifact(parse(R"({"compositions":{"c":{"kind":"group","children":[{"kind":"ring"}]}}})"));
    auto copy = artifact.copy();
    copy.compositions_at("c")->children()[0].set_kind("blade");
    copy.compositions_at("c")->set_life(3);
    EXPECT_EQ(json(artifact.d()), R"({"compositions":{"c":{"children":[{"kind":"ring"}],"kind":"group"}}})");
    EXPECT_EQ(copy.compositions_at("c")->children()[0].kind(), "blade");
}

TEST(PresentationViews, AbsentKeysReadZeros)
{
    // Each kind of field has its own absent value: optional records read null and lists read
    // empty.
    pres::SilkShape silk(parse(R"({"kind":"tether"})"));
    EXPECT_TRUE(!silk.near() && !silk.far() && !silk.wave() && !silk.jolt() && !silk.pulse() && !silk.snap()
        && !silk.release());
    EXPECT_TRUE(silk.bones().empty() && silk.width().empty() && silk.tilt().empty() && silk.tail().empty());

    pres::TetherSnap snap;
    EXPECT_EQ(snap.at() + snap.share() + snap.recoil(), 0);
    EXPECT_FALSE(snap.has_at() || snap.has_share() || snap.has_recoil());

    // A number that is absent reads 0, the same as a stored 0. Code that must tell "exactly 0"
    // from "no exact count" has to ask has_exactly() first.
    pres::Stacks stacks(parse(R"({"at_least":2})"));
    EXPECT_EQ(stacks.exactly(), 0);
    EXPECT_EQ(stacks.at_most(), 0);
    EXPECT_TRUE(stacks.has_at_least() && !stacks.has_exactly() && !stacks.has_at_most());

    pres::Binding binding(parse(R"({"on":"cast"})"));
    EXPECT_EQ(binding.outcome(), "");
    EXPECT_EQ(binding.recast(), 0);
    EXPECT_EQ(binding.stacks(), nullptr);
    EXPECT_EQ(binding.source_carries(), nullptr);
    EXPECT_FALSE(binding.has_outcome() || binding.has_what() || binding.has_recast() || binding.has_until_end()
        || binding.has_stacks() || binding.has_source_carries());

    pres::Sheds sheds;
    EXPECT_EQ(sheds.over(), 0);
    EXPECT_TRUE(sheds.last().empty());
    EXPECT_FALSE(sheds.has_apart());

    pres::MaterialLook look;
    EXPECT_TRUE(look.colours().empty());

    // These three are union values, which the view returns as plain maps. A missing one reads as
    // an empty map, and asking an empty map for its word gives an empty text, so callers can go
    // straight to word_of.
    pres::Track track(parse(R"({"asset":"a"})"));
    EXPECT_TRUE(track.lasts().empty() && track.late().empty() && track.exit().empty());
    EXPECT_EQ(pres::Late::word_of(track.late()), "");

    // The artifact's numbers arrive as reals and read as whole numbers.
    pres::Rule rule(parse(R"({"kind":"recast","hue":30.0,"saturation":1e3})"));
    EXPECT_EQ(rule.hue(), 30);
    EXPECT_EQ(rule.saturation(), 1000);
    EXPECT_EQ(rule.lightness(), 0);
    EXPECT_FALSE(rule.has_lightness());
}

TEST(PresentationViews, PresenceTestsStandExactlyOnOptionalFields)
{
    auto const& module = pres::module_meta();
    struct Case {
        std::string_view record;
        std::string_view key;
        // False covers the plain form and the always-built form alike, which is why the
        // always-built "parents" gets its own check after the loop.
        bool optional;
    };
    // The form belongs to a field of one record, not to its key: "r_in" is plain in SweepShape and
    // optional in WhirlShape.
    Case const cases[] = {
        { "SweepShape", "r_in", false },
        { "WhirlShape", "r_in", true },
        { "SweepShape", "r_out", false },
        { "CoatPaint", "weight", false },
        { "CoatPaint", "rate", true },
        { "Rule", "hue", false },
        { "Rule", "lightness", true },
        { "MaterialLook", "colours", false },
        { "EventPort", "cardinality", true },
        { "EventPort", "alone", true },
        { "EventPort", "prediction", false },
        { "Track", "curves", true },
        { "Artifact", "palettes", true },
        { "Artifact", "words", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.record) + "." + std::string(c.key));
        auto const* record = meta::find_record(module, c.record);
        // A fatal check ends the whole test, not just this round of the loop. It is needed because
        // the next lookup dereferences the pointer.
        ASSERT_NE(record, nullptr);
        auto const* field = meta::find_field(*record, c.key);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->form == meta::Form::Optional, c.optional);
    }
    auto const* port = meta::find_record(module, "EventPort");
    EXPECT_EQ(meta::find_field(*port, "parents")->form, meta::Form::Always);
}

// ---- Unions and enumerations

TEST(PresentationUnions, WordOfReadsOnlyTheUnionsOwnTag)
{
    struct Case {
        std::string_view map;
        std::string_view (*word_of)(Dict const&);
        std::string_view word;
    };
    // Unions differ in the key that holds their tag: Late, Exit and Lasts use "kind", Uniform and
    // PayloadKind use "type". So {"kind":"colour"} has no word for Uniform although the word
    // itself fits, and a tag that is a number reads as an empty text.
    Case const cases[] = {
        { R"({})", pres::Late::word_of, "" },
        { R"({"kind":"skip","after":3})", pres::Late::word_of, pres::Late::SKIP },
        { R"({"kind":"colour"})", pres::Uniform::word_of, "" },
        { R"({"type":"colour"})", pres::Uniform::word_of, pres::Uniform::COLOUR },
        { R"({"type":"position"})", pres::PayloadKind::word_of, pres::PayloadKind::POSITION },
        { R"({"kind":"integer"})", pres::PayloadKind::word_of, "" },
        { R"({"kind":"sideways"})", pres::Exit::word_of, "sideways" },
        { R"({"kind":1})", pres::Lasts::word_of, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.map);
        // word_of returns a string_view, so the comparison stays in one expression, where the
        // temporary parsed map is still alive.
        EXPECT_EQ(c.word_of(parse(c.map)), c.word);
    }
}

TEST(PresentationUnions, MakeStampsTheTagAndNothingElse)
{
    // The tag is the one key in a freshly made value. The time reads 0 because it is absent, not
    // because a 0 was stored, and the tag alone keeps the value from counting as empty.
    auto fixed = pres::Lasts::Fixed::make();
    EXPECT_EQ(json(fixed.d()), R"({"kind":"fixed"})");
    EXPECT_EQ(fixed.time(), 0);
    EXPECT_FALSE(fixed.is_empty());

    EXPECT_EQ(json(pres::Uniform::Colour::make().d()), R"({"type":"colour"})");
    EXPECT_EQ(json(pres::Exit::Fade::make().d()), R"({"kind":"fade"})");
    EXPECT_EQ(json(pres::Parameter::Boolean::make().d()), R"({"kind":"boolean"})");

    // A word that carries no fields has a null view in the table. TableWalk depends on this to
    // tell a value that is just its tag from one whose fields need walking.
    auto const* payload_kind = meta::find_union(pres::module_meta(), "PayloadKind");
    ASSERT_NE(payload_kind, nullptr);
    EXPECT_EQ(meta::find_variant(*payload_kind, "position")->view, nullptr);
    EXPECT_NE(meta::find_variant(*payload_kind, "instance")->view, nullptr);
}

TEST(PresentationUnions, VariantViewsReadTheStoredValue)
{
    // The field's map, the payload view and the variant view laid over kind() all share storage,
    // so the instance set on the innermost view appears in the outermost JSON. The word is checked
    // first because the variant to use depends on it.
    Dict field = parse(R"({"kind":{"type":"instance","instance":"flight"},"unit":"unitless"})");
    pres::PayloadField payload(field);
    ASSERT_EQ(pres::PayloadKind::word_of(payload.kind()), pres::PayloadKind::INSTANCE);
    pres::PayloadKind::Instance instance(payload.kind());
    EXPECT_EQ(instance.instance(), pres::InstanceKind::FLIGHT);
    instance.set_instance(pres::InstanceKind::SUMMON);
    EXPECT_EQ(json(field), R"({"kind":{"instance":"summon","type":"instance"},"unit":"unitless"})");

    // Optional fields of a variant follow the same rules as those of a record: the value reads
    // zero or empty, and the presence test tells that it is absent.
    pres::Lasts::Span span(parse(R"({"kind":"span"})"));
    EXPECT_EQ(span.at_most(), 0);
    EXPECT_FALSE(span.has_at_most());

    pres::Uniform::Float heat(parse(R"({"type":"float","name":"heat"})"));
    EXPECT_EQ(heat.driven(), "");
    EXPECT_FALSE(heat.has_driven() || heat.has_lite());
}

TEST(PresentationEnumerations, ConstantsAreTheirWords)
{
    struct Case {
        std::string_view constant;
        std::string_view word;
    };
    // Constants are plain words, so two groups may hold equal ones: Lifts::DUSK and
    // PrimitiveKind::DUSK both compare equal to "dusk". The group is known from the field, not
    // from the value.
    Case const cases[] = {
        { pres::Cardinality::AT_MOST_ONCE, "at_most_once" },
        { pres::Driven::ANG1, "ang1" },
        { pres::ParameterUnit::MILLIMETRES_PER_SECOND, "millimetres_per_second" },
        { pres::AnchorFrame::FACING, "facing" },
        { pres::ImplementationKind::RECIPE, "recipe" },
        { pres::ImplementationKind::BESPOKE, "bespoke" },
        { pres::Lifts::DUSK, "dusk" },
        { pres::PrimitiveKind::DUSK, "dusk" },
        { pres::FactKind::MILESTONE, "milestone" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.constant, c.word);

    auto const& module = pres::module_meta();
    // The sizes are pinned, so a word added to or removed from one of these groups has to be
    // matched here.
    EXPECT_EQ(meta::find_words(module, "AnchorFrame")->words.size(), 1U);
    EXPECT_EQ(meta::find_words(module, "FactKind")->words.size(), 62U);
    EXPECT_EQ(meta::find_words(module, "PrimitiveKind")->words.size(), 25U);
}

TEST(PresentationEnumerations, StatusKindIsAGroupOfItsOwn)
{
    // The two groups share a name but not their words: the contract's has "unknown" and the
    // presentation's does not. The type check fails the build if one ever becomes an alias of the
    // other.
    static_assert(!std::is_same_v<pres::StatusKind, tavik::contract::StatusKind>);
    auto const& words = meta::find_words(pres::module_meta(), "StatusKind")->words;
    EXPECT_EQ(words.size(), 30U);
    EXPECT_EQ(std::count(words.begin(), words.end(), "unknown"), 0);
    // The first and last words pin the ends of the table's order, which a check of the size alone
    // would not notice changing.
    EXPECT_EQ(words.front(), pres::StatusKind::BUFF);
    EXPECT_EQ(words.back(), pres::StatusKind::RESERVE);
    EXPECT_EQ(tavik::contract::StatusKind::UNKNOWN, "unknown");
}

// ---- The shipped artifact

// Walks a stored artifact against the module's tables: every key is a field of its record, every value has its
// field's type, every word is one of its enumeration's, every union value names a word of its union, and every
// plain field is present. The views check none of this; the artifact's producer must.
class TableWalk {
public:
    // The module is held by reference and must outlive the walk. One walk gathers faults and union
    // words over all the record() calls made on it.
    explicit TableWalk(meta::Module const& module)
        : m_module(module)
    {
    }

    // Checks in both directions: first each stored key against the table, which finds unknown keys
    // and bad values, then the table's fields against the map, which finds missing ones. Faults
    // are collected under the path in "at", and the walk continues past them. "tag" names the key
    // that marks a union value; it is skipped because a variant's table does not list it as a
    // field.
    void record(Dict const& m, meta::ClassMeta const& c, std::string const& at, std::string_view tag = {})
    {
        for (auto const& [key, value] : m) {
            if (key == tag)
                continue;
            auto const* field = meta::find_field(c, key);
            if (!field)
                fault(at, "the key \"" + key + "\" is no field of " + std::string(c.name));
            else
                this->value(value, *field, field->shape, at + "." + key);
        }
        for (auto const& field : c.fields) {
            // The other forms may be missing: an optional field reads absent, and an always-built
            // one is supplied by its view.
            if (field.form == meta::Form::Plain && !m.contains(field.key))
                fault(at, "misses \"" + std::string(field.key) + "\"");
        }
    }

    std::vector<std::string> const& faults() const { return m_faults; }
    std::set<std::string> const& union_words() const { return m_union_words; }

private:
    // Checks one value against a shape and goes down into records, lists and maps through
    // record(), item() and union_value(), which may come back here for what they contain.
    void value(Value const& v, meta::Field const& f, meta::Shape shape, std::string const& at)
    {
        switch (shape) {
        case meta::Shape::Text:
            // A field without a word table accepts any text. With one, the text must be listed:
            // "sideways" under Who is a fault although it is a string.
            if (!v.is_string())
                fault(at, "is no text");
            else if (f.words && std::count(f.words->words.begin(), f.words->words.end(), v.string_or()) == 0)
                fault(at, "\"" + std::string(v.string_or()) + "\" is no word of " + std::string(f.words->name));
            break;
        case meta::Shape::Int:
            // The test is on the number's value, not its stored type: the artifact's reals such as
            // 30.0 pass, while 0.5 is a fault.
            if (!meta::whole_of(v))
                fault(at, "is no whole number");
            break;
        case meta::Shape::Bool:
            if (!v.is_bool())
                fault(at, "is no flag");
            break;
        case meta::Shape::Record:
            // Walking an empty optional record would report its plain fields as missing, although
            // its view reads the record as null. An empty record in a field of another form is
            // still walked.
            if (auto const* d = v.if_dict()) {
                // An empty optional record reads absent.
                if (!(d->empty() && f.form == meta::Form::Optional))
                    record(*d, *f.record, at);
            } else {
                fault(at, "is no map");
            }
            break;
        case meta::Shape::List:
            if (auto const* a = v.if_array()) {
                for (std::size_t i = 0; i < a->size(); ++i)
                    item((*a)[i], f, at + "[" + std::to_string(i) + "]");
            } else {
                fault(at, "is no list");
            }
            break;
        case meta::Shape::Map:
            // Three kinds of field share this shape. With no item shape it is a single union value
            // if the field names a union, or else a raw map whose contents are left alone. With an
            // item shape it is a keyed map whose entries are checked one by one.
            if (!v.is_dict()) {
                fault(at, "is no map");
            } else if (f.item == meta::Shape::None) {
                // One union value, or a map kept raw.
                if (!f.union_name.empty())
                    union_value(v, f.union_name, at);
            } else {
                for (auto const& [key, entry] : *v.if_dict())
                    item(entry, f, at + "[" + key + "]");
            }
            break;
        // A shape not handled above becomes a fault, so a new one in the tables shows up here and
        // does not pass unchecked.
        default:
            fault(at, "has a shape the artifact does not use");
        }
    }

    // Checks one element of a list or keyed map by the field's item shape. A map as an element is
    // a union value, as in a material's uniforms. An inner list is checked just for being a list,
    // since the field describes a single level of items. Scalars return to value() with the item
    // shape, so lists of words are held to their word table too.
    void item(Value const& v, meta::Field const& f, std::string const& at)
    {
        switch (f.item) {
        case meta::Shape::List:
            if (!v.is_array())
                fault(at, "is no list");
            break;
        case meta::Shape::Map:
            union_value(v, f.union_name, at);
            break;
        case meta::Shape::Record:
            if (auto const* d = v.if_dict())
                record(*d, *f.record, at);
            else
                fault(at, "is no map");
            break;
        default:
            value(v, f, f.item, at);
        }
    }

    // Finds the variant by the word under the union's tag, then checks the remaining keys as a
    // record. An unknown union, a value that is no map or an unknown word ends the check early,
    // since there is then no table to walk it against.
    void union_value(Value const& v, std::string_view union_name, std::string const& at)
    {
        auto const* u = meta::find_union(m_module, union_name);
        auto const* d = v.if_dict();
        if (!u || !d) {
            fault(at, "is no union value of " + std::string(union_name));
            return;
        }
        auto const word = meta::read_text(*d, u->tag);
        auto const* variant = meta::find_variant(*u, word);
        if (!variant) {
            fault(at, "\"" + std::string(word) + "\" is no word of " + std::string(u->name));
            return;
        }
        // The word counts as used before its fields are checked, so a faulty value is reported
        // once and not also as an unused word. The "Union.word" form must match the text built
        // where the words are looked up.
        m_union_words.insert(std::string(u->name) + "." + std::string(word));
        // The tag's key is passed on so that record() skips it. For a fade, "kind" is passed over
        // while a stray "type" is still a fault. A variant without a view may hold its tag alone,
        // so {"type":"position","x":1}, with two keys, is refused.
        if (variant->view)
            record(*d, *variant->view, at, u->tag);
        else if (d->size() != 1)
            fault(at, "the word \"" + std::string(word) + "\" carries no fields");
    }

    void fault(std::string const& at, std::string const& what) { m_faults.push_back(at + ": " + what); }

    meta::Module const& m_module;
    // Kept in the order found; the test of the walk itself compares the first one.
    std::vector<std::string> m_faults;
    std::set<std::string> m_union_words;
};

TEST(PresentationArtifact, TheShippedArtifactKeepsToTheTablesAndUsesEveryUnionWord)
{
    auto const& module = pres::module_meta();
    Dict const artifact = shipped_artifact();
    // Stops here if the artifact could not be read, since going on would report each missing field
    // and each union word as a further failure.
    ASSERT_FALSE(artifact.empty());
    TableWalk walk(module);
    walk.record(artifact, *meta::find_record(module, "Artifact"), "artifact");
    for (auto const& fault : walk.faults())
        ADD_FAILURE() << fault;

    // This ties the tables to the artifact in the other direction: a word added to a union fails
    // here until some value in the shipped artifact uses it.
    for (auto const& u : module.unions) {
        for (auto const& variant : u.words)
            EXPECT_TRUE(walk.union_words().contains(std::string(u.name) + "." + std::string(variant.word)))
                << u.name << "." << variant.word << " is not used";
    }
}

TEST(PresentationArtifact, TheWalkFindsWhatIsWrong)
{
    auto const& module = pres::module_meta();
    struct Case {
        std::string_view record;
        std::string_view map;
        std::string_view fault; // empty when none
    };
    // Every map but the first holds one mistake, and the path in the expected text starts from the
    // "x" given to the walk. In the last row "kind" is taken as the tag of Exit, so the complaint
    // is about "type", looked up among the fields of Fade.
    Case const cases[] = {
        { "Anchor", R"({"who":"source"})", "" },
        { "Anchor", R"({"who":"sideways"})", R"(x.who: "sideways" is no word of Who)" },
        { "Anchor", R"({"who":"source","turn":0.5})", "x.turn: is no whole number" },
        { "Anchor", R"({"who":"source","tilt":1})", R"(x: the key "tilt" is no field of Anchor)" },
        { "Anchor", R"({})", R"(x: misses "who")" },
        { "PayloadField", R"({"kind":{"type":"position","x":1},"unit":"time","presence":"optional"})",
            R"(x.kind: the word "position" carries no fields)" },
        { "Track", R"({"asset":"a","offset":0,"exit":{"kind":"fade","time":1,"type":"x"}})",
            R"(x.exit: the key "type" is no field of Fade)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.map);
        // A new walk for each case keeps the faults of one row out of the next.
        TableWalk walk(module);
        walk.record(parse(c.map), *meta::find_record(module, c.record), "x");
        EXPECT_EQ(walk.faults().empty() ? "" : walk.faults().front(), c.fault);
    }
}

TEST(PresentationArtifact, ReadThroughTheViews)
{
    pres::Artifact artifact(shipped_artifact());

    // Every track plays an asset of its presentation, and every composition named is in the library.
    for (auto const& [ability, value] : artifact.presentation()) {
        SCOPED_TRACE(ability);
        // The loop runs over the raw map for its keys, and the typed view comes from the lookup.
        // Holding that view in a local keeps the lists read from it alive through the loops below.
        auto const presentation = artifact.presentation_at(ability);
        ASSERT_TRUE(presentation.has_value());
        for (auto const& binding : presentation->choreography()) {
            for (auto const& track : binding.tracks())
                EXPECT_TRUE(presentation->assets_at(track.asset())) << track.asset();
        }
        for (auto const& [name, asset] : presentation->assets()) {
            auto const descriptor = presentation->assets_at(name);
            // An asset need not name a composition, so the library is searched just for those that
            // do.
            if (descriptor->has_composition()) {
                EXPECT_TRUE(artifact.compositions_at(descriptor->composition())) << descriptor->composition();
            }
        }
    }
    // A list read lives in its view: keep the view of a keyed map while its lists are used.
    for (auto const& [hero, value] : artifact.palettes()) {
        auto const palettes = artifact.palettes_at(hero);
        for (auto const& name : palettes->compositions())
            EXPECT_TRUE(artifact.compositions_at(name)) << name;
    }
    for (auto const& [name, value] : artifact.materials()) {
        auto const material = artifact.materials_at(name);
        for (auto const& group : material->groups())
            EXPECT_TRUE(artifact.material_groups_at(group)) << group;
    }

    // The size is asserted before the contracts are read by position: the recipe comes first, the
    // bespoke one second.
    ASSERT_EQ(artifact.contracts().size(), 2U);
    auto const& lash = artifact.contracts()[0];
    EXPECT_EQ(lash.implementation(), pres::ImplementationKind::RECIPE);
    EXPECT_EQ(artifact.contracts()[1].implementation(), pres::ImplementationKind::BESPOKE);
    auto const reach = lash.parameters().get("reach").if_dict();
    ASSERT_NE(reach, nullptr);
    // Views do not check the map they are given, so the word is confirmed before the value is read
    // as an integer parameter.
    ASSERT_EQ(pres::Parameter::word_of(*reach), pres::Parameter::INTEGER);
    EXPECT_EQ(pres::Parameter::Integer(*reach).default_(), 4200);
    auto const strike = lash.ports_at("strike");
    ASSERT_TRUE(strike && strike->payload());
    EXPECT_EQ(strike->parents().kinds(), (std::vector<std::string> { "cast", "flight" }));
    EXPECT_EQ(pres::PayloadKind::Instance(strike->payload()->fields_at("flight")->kind()).instance(), "flight");

    // The presentation's view stays in a local because whip_track refers into lists that the view
    // owns.
    auto const lash_presentation = artifact.presentation_at("ember_tavik_lash");
    auto const& whip_track = lash_presentation->choreography()[1].tracks()[0];
    // curves_at() returns a temporary view, which lives to the end of the statement, long enough
    // to read one number from its second key.
    EXPECT_EQ(whip_track.curves_at("alpha")->keys()[1].value(), 1000);
    EXPECT_EQ(whip_track.anchor()->offset(), (std::vector<std::int64_t> { 0, 900, 0 }));
    EXPECT_EQ(pres::Exit::Fade(whip_track.exit()).time(), 150);

    auto const whip = artifact.compositions_at("ember_whip");
    // Both the lookup and the optional sweep are checked before the lines below follow them with
    // arrows.
    ASSERT_TRUE(whip && whip->children()[0].sweep());
    EXPECT_EQ(whip->children()[0].sweep()->follow()->blade(), 1);
    EXPECT_EQ(whip->children()[0].children()[0].count(), 12);
    EXPECT_EQ(whip->children()[1].silk()->pulse()->toward(), pres::TetherSide::FAR);
    EXPECT_EQ(artifact.compositions_at("ember_aura")->coat()->morph()->spring()->speed()->peak(), 1200);

    auto const glow = artifact.materials_at("ember_glow");
    auto const& uniforms = glow->uniforms();
    // The count keeps the positions used next in range. Which variant view fits is known from the
    // position: the first uniform is a float, the eighth a bounds value.
    ASSERT_EQ(uniforms.size(), 11U);
    EXPECT_EQ(pres::Uniform::Float(uniforms[0]).driven(), pres::Driven::FADE);
    EXPECT_TRUE(pres::Uniform::Bounds(uniforms[7]).most());
    auto const frost = artifact.palettes_at("ember")->palettes_at("frost");
    EXPECT_EQ(frost->roles_at("flame")->rule()->lightness(), 600);
    EXPECT_EQ(frost->roles_at("flame")->swaps()[0].to()[1], "#002040");
}

TEST(PresentationArtifact, EditedThroughTheViewsAndWrittenBack)
{
    Dict const original = shipped_artifact();
    // Written and read again, the artifact is what it was.
    EXPECT_EQ(engine::json::parse_dict(engine::json::write(original)).value(), original);

    // A view over the original would share its map, so the edits below would land in it and the
    // comparison with the original would find no difference. The copy is what keeps it as a
    // reference.
    pres::Artifact artifact = pres::Artifact(original).copy();
    auto lash = artifact.presentation_at("ember_tavik_lash");
    ASSERT_TRUE(lash.has_value());

    // A new binding made from views, with union values made by their variants.
    pres::Track track;
    track.set_asset("crack");
    track.set_offset(40);
    // make() stamps the word, the setter adds the time, and d() hands over the plain map, which is
    // the form in which a record stores a union value.
    auto lasts = pres::Lasts::Fixed::make();
    lasts.set_time(200);
    track.set_lasts(lasts.d());
    auto fade = pres::Exit::Fade::make();
    fade.set_time(80);
    track.set_exit(fade.d());
    pres::Binding binding;
    binding.set_on("end");
    binding.set_tracks({ track });
    // Takes a copy of the view's list, appends to it and writes it back. Appending to the cached
    // list would not be enough, since the map changes through the setter.
    auto choreography = lash->choreography();
    choreography.push_back(binding);
    lash->set_choreography(choreography);

    // A field deep in a composition, and a new material input.
    artifact.compositions_at("ember_whip")->children()[0].children()[0].set_count(20);
    auto material = artifact.materials_at("ember_glow");
    // The same copy, append and set steps as for the choreography; the new uniform goes in as the
    // plain map of its variant.
    auto uniforms = material->uniforms();
    auto ramp = pres::Uniform::Ramps::make();
    ramp.set_name("cool");
    ramp.set_group("look");
    uniforms.push_back(ramp.d());
    material->set_uniforms(uniforms);

    // Reading the written text gives a map that shares nothing with the edited views, so an edit
    // that stayed in a view's cache would be missing from it.
    Dict const back = engine::json::parse_dict(engine::json::write(artifact.d())).value();
    EXPECT_NE(back, original);
    TableWalk walk(pres::module_meta());
    walk.record(back, *meta::find_record(pres::module_meta(), "Artifact"), "artifact");
    // The message is evaluated on failure alone, so front() is not called while the list of faults
    // is empty.
    EXPECT_TRUE(walk.faults().empty()) << walk.faults().front();

    pres::Artifact read(back);
    auto const lash_read = read.presentation_at("ember_tavik_lash");
    // The new binding was appended last, so back() finds it. The reference points into a list
    // owned by lash_read, which is why that view is a local.
    auto const& added = lash_read->choreography().back();
    EXPECT_EQ(added.on(), "end");
    EXPECT_EQ(pres::Lasts::Fixed(added.tracks()[0].lasts()).time(), 200);
    EXPECT_EQ(pres::Exit::word_of(added.tracks()[0].exit()), pres::Exit::FADE);
    EXPECT_EQ(read.compositions_at("ember_whip")->children()[0].children()[0].count(), 20);
    EXPECT_EQ(pres::Uniform::word_of(read.materials_at("ember_glow")->uniforms().back()), pres::Uniform::RAMPS);

    // The original was copied, not touched.
    EXPECT_EQ(pres::Artifact(original).presentation_at("ember_tavik_lash")->choreography().size(), 2U);
}

}
