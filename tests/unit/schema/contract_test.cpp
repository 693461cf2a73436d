// The client contract's records, keyword classes, facts, effects and flow inputs, as the native core and the
// client use them. Every class's accessors are walked by tests/unit/engine/view/meta_test.cpp; these are the
// contract's own cases, read over the fixtures in tests/fixtures/contract/.

#include "views/contract.h"

#include "engine/value/json.h"
#include "tests/fakes/fixtures.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

namespace contract = tavik::contract;
using engine::Dict;

// Lets a whole record be compared as one text. The expected texts in these tests have their keys
// in alphabetical order, whatever order they were set in.
std::string json(Dict const& d)
{
    return engine::json::write(d);
}

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one. A fixture that fails to read is reported with its detail, and the test goes on with an
// empty value.
engine::Value fixture(std::string_view name)
{
    auto value = tavik::test::read_fixture(name);
    EXPECT_TRUE(value.ok()) << value.detail();
    return value.ok() ? value.value() : engine::Value();
}

// The pointer d looks into value, so value is kept in a local until the record has been copied
// out. Anything but an object is reported and gives an empty Dict, which the record classes
// accept.
Dict fixture_dict(std::string_view name)
{
    auto const value = fixture(name);
    auto const* d = value.if_dict();
    EXPECT_TRUE(d) << name << " holds no object";
    return d ? *d : Dict {};
}

// ---- Records

TEST(ContractRecords, LobbyFrame)
{
    contract::Frame const frame(fixture_dict("contract/lobby_frame.json"));
    EXPECT_EQ(frame.screen(), contract::Screen::PAGE);
    EXPECT_EQ(frame.page(), contract::Page::PICK_HERO);
    EXPECT_EQ(frame.notice(), "Pick a hero for a match against bots");

    // Optional records come back as pointers, so presence is asserted before the first
    // dereference.
    ASSERT_TRUE(frame.pick());
    auto const& kit = frame.pick()->kit();
    ASSERT_EQ(kit.size(), 3u);
    EXPECT_EQ(kit[2].slot(), contract::Slot::R);
    EXPECT_TRUE(kit[2].not_ready());
    EXPECT_EQ(frame.opponents()->theirs(), (std::vector<std::string> { "Bot 1" }));
    // The vector counts from 0 and seat_no from 1: the seat at index 0 has number 1.
    EXPECT_EQ(frame.room()->seats()[1].holds(), contract::Holds::BOT);
    EXPECT_EQ(frame.room()->seats()[0].seat_no(), 1);

    // An empty record reads as absent while its key is there; a missing one as absent without it.
    EXPECT_FALSE(frame.practice());
    EXPECT_TRUE(frame.has_practice());
    EXPECT_FALSE(frame.queue() || frame.has_queue() || frame.reconnecting());

    // Out of a match: empty lists, absent required records, empty always-built ones, no gold.
    EXPECT_TRUE(frame.units().empty() && frame.slots().empty() && frame.roster().empty());
    EXPECT_FALSE(frame.lane() || frame.map() || frame.base() || frame.passive() || frame.aim() || frame.choice_arc()
        || frame.attack_aim() || frame.refused() || frame.hero() || frame.stats());
    // These three return a reference rather than a pointer, so there is no absence to test;
    // is_empty() tells that nothing lies behind them. Their fields then read as zero or the empty
    // text.
    EXPECT_TRUE(frame.net().is_empty() && frame.scoreboard().is_empty() && frame.attack_button().is_empty());
    EXPECT_EQ(frame.net().rtt_ms(), 0);
    EXPECT_EQ(frame.net().transport(), "");
    EXPECT_FALSE(frame.has_gold());
    // Comes after the reads above on purpose: asking for net and scoreboard must not have added
    // their keys to the frame's map.
    EXPECT_FALSE(frame.d().contains("net") || frame.d().contains("scoreboard"));
}

TEST(ContractRecords, AnEmptyFrameIsNoMatch)
{
    // A frame over no map at all can still be asked for its screen. The empty word equals no
    // screen's word, so code may compare without first checking that a frame has come.
    contract::Frame const frame;
    EXPECT_EQ(frame.screen(), "");
    EXPECT_NE(frame.screen(), contract::Screen::MATCH);
}

TEST(ContractRecords, MatchFrameUnits)
{
    contract::Frame const frame(fixture_dict("contract/match_frame.json"));
    EXPECT_EQ(frame.screen(), contract::Screen::MATCH);
    // Taken as a reference that can be written through; the end of the test changes a unit by way
    // of it.
    auto& units = frame.units();
    ASSERT_EQ(units.size(), 3u);
    // The player is found by comparing ids with me(). In this fixture it is the first unit.
    EXPECT_EQ(units[0].id(), frame.me());
    EXPECT_EQ(units[0].x(), 1200);
    EXPECT_EQ(units[0].y(), -3400);

    // The swing: an empty record reads absent, and so does a missing one; a present one carries its spot.
    EXPECT_FALSE(units[0].swing());
    EXPECT_FALSE(units[2].swing());
    // The swing and the spot within it are both optional, so each is asserted before it is
    // followed.
    ASSERT_TRUE(units[1].swing());
    EXPECT_EQ(units[1].swing()->target(), 7);
    ASSERT_TRUE(units[1].swing()->spot());
    EXPECT_EQ(units[1].swing()->spot()->y(), -3400);
    // Changes a copy, so units[1] keeps its swing. Setting nullptr does not remove the key but
    // stores an empty map under it, the form that reads as absent.
    auto unsung = units[1].copy();
    unsung.set_swing(nullptr);
    EXPECT_EQ(json(*unsung.d().get("swing").if_dict()), "{}");
    EXPECT_TRUE(units[0].loosed()[0].empowered());
    // The spot is left out of this record, so has_spot() is false although the record itself is
    // there.
    EXPECT_FALSE(units[0].loosed()[0].has_spot());

    // What the hands and legs are busy with.
    auto& doing = units[0].doing();
    ASSERT_TRUE(doing.hands());
    EXPECT_EQ(doing.hands()->kind(), contract::HandsKind::CAST);
    EXPECT_DOUBLE_EQ(doing.hands()->wind(), 0.25);
    EXPECT_EQ(doing.legs().kind(), contract::LegsKind::WALKING);
    // A place on the legs is a list of two numbers, x then y, and not a record with named fields
    // as the swing's spot is.
    EXPECT_EQ(doing.legs().to(), (std::vector<std::int64_t> { 2000, -3400 }));
    EXPECT_EQ(doing.ended()[0].at(), 12200);
    EXPECT_FALSE(doing.landed());
    EXPECT_FALSE(doing.legs().turning());

    // A unit without doing reads a detached Doing: no hands, a Legs over nothing, nothing ended or landed, and
    // writing through those views adds nothing to the unit.
    auto& idle = units[2].doing();
    EXPECT_TRUE(idle.is_empty());
    EXPECT_FALSE(idle.hands() || idle.landed());
    EXPECT_EQ(idle.legs().kind(), "");
    EXPECT_TRUE(idle.legs().from().empty() && idle.legs().to().empty() && idle.legs().facing().empty());
    EXPECT_TRUE(idle.ended().empty());
    // The write is not lost: the next call of legs() gives the same detached view, which now says
    // ROOTED. It just never reaches the unit's map, as the missing "doing" key shows.
    idle.legs().set_kind(contract::LegsKind::ROOTED);
    EXPECT_EQ(idle.legs().kind(), contract::LegsKind::ROOTED);
    EXPECT_FALSE(units[2].d().contains("doing"));

    // The listed views share the frame's unit records.
    units[1].set_health(0);
    contract::Frame const again(frame.d());
    EXPECT_EQ(again.units()[1].health(), 0);
    EXPECT_EQ(contract::Unit::dicts(units).get(1).if_dict()->get("health").whole(), 0);
}

TEST(ContractRecords, OptionalFieldsTellAStoredZeroFromAMissingKey)
{
    contract::Frame const frame(fixture_dict("contract/match_frame.json"));
    auto const& units = frame.units();
    auto const& legs = units[0].doing().legs();
    auto const& tail = units[0].doing().ended()[0];
    auto const& item = units[0].items()[0];
    auto const* fire = frame.fire();
    auto const* cues = frame.cues();
    // The table below dereferences these three while it is being built, so they have to be checked
    // before it.
    ASSERT_TRUE(fire && cues && frame.hero());

    // Both columns must come out true. For a missing key the has_ call is already negated in the
    // table, so "has" means that presence is as the name says, and "zero" that the value reads as
    // expected.
    struct Case {
        std::string_view field;
        bool has;
        bool zero;
    };
    // The pairs show why has_ is needed: bound_to() gives 0 for a stored 0 and for a missing key
    // alike, and has_bound_to() alone tells them apart. The same goes for texts, where stored
    // empty and missing both read "".
    Case const cases[] = {
        { "Unit.bound_to stored 0", units[0].has_bound_to(), units[0].bound_to() == 0 },
        { "Unit.bound_to missing", !units[1].has_bound_to(), units[1].bound_to() == 0 },
        { "Legs.lift stored 0", legs.has_lift(), legs.lift() == 0.0 },
        { "Tail.walked stored 0", tail.has_walked(), tail.walked() == 0 },
        { "ItemView.icon_shade stored empty", item.has_icon_shade(), item.icon_shade().empty() },
        { "Fire.blocked_by stored 0", fire->has_blocked_by(), fire->blocked_by() == 0 },
        { "Fire.x missing", !fire->has_x(), fire->x() == 0 },
        { "Fire.hearths stored", fire->has_hearths(), fire->hearths().size() == 2 },
        { "Growth.riding_to stored 0", frame.hero()->has_riding_to(), frame.hero()->riding_to() == 0 },
        { "NumberShown.damage stored", frame.numbers()[0].has_damage(), frame.numbers()[0].damage() == "physical" },
        { "Fired.moment stored empty", cues->fired()[0].has_moment(), cues->fired()[0].moment().empty() },
        { "Fired.sound missing", !cues->fired()[0].has_sound(), cues->fired()[0].sound().empty() },
        { "Bed.x stored 0", cues->beds()[0].has_x(), cues->beds()[0].x() == 0 },
        { "Bed.y missing", !cues->beds()[0].has_y(), cues->beds()[0].y() == 0 },
        { "GateView.wall stored empty", frame.gates()[0].has_wall(), frame.gates()[0].wall().empty() },
        { "GateView.unit missing", !frame.gates()[0].has_unit(), frame.gates()[0].unit() == 0 },
        { "ShopView.active missing", !frame.shop()[0].has_active(), frame.shop()[0].active().empty() },
        { "Scoreboard.my_gold missing", !frame.scoreboard().has_my_gold(), frame.scoreboard().my_gold() == 0 },
        { "Frame.gold stored", frame.has_gold(), frame.gold() == 350 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(c.has);
        EXPECT_TRUE(c.zero);
    }
}

TEST(ContractRecords, MatchFrameRecords)
{
    contract::Frame const frame(fixture_dict("contract/match_frame.json"));

    // Required records: an empty map reads absent, and writing absent keeps the key with an empty map.
    EXPECT_FALSE(frame.attack_aim());
    // The counterpart to the line above: the same kind of field with something in it gives a
    // pointer.
    ASSERT_TRUE(frame.aim());
    EXPECT_FALSE(frame.aim()->lock());
    EXPECT_EQ(frame.aim()->mark_shape(), contract::MarkShape::DISC);
    EXPECT_EQ(frame.aim()->areas()[0].points()[0].dx(), 1000);
    EXPECT_FALSE(frame.casts()[0].step());
    EXPECT_FALSE(frame.refused());
    // The deep copy matters because a Frame shares the map it is given. Over frame.d() itself,
    // writing nullptr would empty the aim of the frame under test as well.
    contract::Frame writer(frame.d().deep_copy());
    writer.set_aim(nullptr);
    EXPECT_EQ(json(*writer.d().get("aim").if_dict()), "{}");
    EXPECT_FALSE(writer.aim());

    // Status.held is a whole number (unlike the flags of SlotState and Hands), read from the JSON real 2.0.
    static_assert(std::is_same_v<decltype(contract::Status().held()), std::int64_t>);
    static_assert(std::is_same_v<decltype(contract::SlotState().held()), bool>);
    static_assert(std::is_same_v<decltype(contract::Hands().held()), bool>);
    EXPECT_EQ(frame.statuses()[0].held(), 2);
    EXPECT_EQ(frame.statuses()[0].kind(), contract::StatusKind::STUN);
    EXPECT_EQ(frame.statuses()[1].stacks(), 0);

    // A post without at reads a point at 0, 0 that is not stored in the post.
    auto const& post = frame.base()->posts()[0];
    EXPECT_EQ(post.at().x(), 0);
    // The point is detached, so the write stays in the view. The post's map must not gain an "at"
    // key from being read or written this way.
    post.at().set_x(5);
    EXPECT_FALSE(post.d().contains("at"));
    EXPECT_EQ(frame.base()->nexus()[0].at().x(), -7600);
    EXPECT_EQ(frame.base()->lanes()[0].path()[1].x(), 7000);

    EXPECT_EQ(frame.slots()[0].state(), contract::SlotCondition::READY);
    // A rank of 0 does not rule out ranking up: this slot has no rank yet and can still take one.
    EXPECT_EQ(frame.slots()[1].rank(), 0);
    EXPECT_TRUE(frame.slots()[1].rankable());
    EXPECT_EQ(frame.net().rtt_ms(), 48);
    EXPECT_DOUBLE_EQ(frame.net().clock_error_ms(), 0.8);
    EXPECT_EQ(frame.fog()->eyes()[0].r(), 1800);
    // A fog record without lights gives an empty list, so a reader can loop over it without a
    // check.
    EXPECT_TRUE(frame.fog()->lights().empty());
    EXPECT_DOUBLE_EQ(frame.fog()->fade(), 0.0);
    EXPECT_EQ(frame.fallen()[0].returns_in(), 6000);
    EXPECT_EQ(frame.roster()[1].hero(), "sela");

    // Cues.counts is the very map the record holds.
    frame.cues()->counts().set("hit", 4);
    EXPECT_EQ(frame.d().get("cues").if_dict()->get("counts").if_dict()->get("hit").whole(), 4);
}

TEST(ContractRecords, Looks)
{
    contract::Looks const looks(fixture_dict("contract/looks.json"));

    // The ability ids in the order the core wrote them, and each entry's effect word.
    std::vector<std::string> ids;
    // Walks the map in its stored order. The expected list is deliberately unsorted, with "sela_w"
    // ahead of "arman_r", so a map that sorted its keys would fail.
    for (auto const& [id, entry] : looks.abilities())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string> { "sela_w", "arman_r", "arman_basic", "arman_q", "sela_e" }));
    struct Case {
        std::string_view id;
        bool found;
        bool has_effect;
        std::string_view effect;
    };
    // Covers the four states of an entry's effect: a word, no key, a key with the empty word, and
    // no entry at all. The last three read alike as "", so found and has_effect are needed to tell
    // them apart.
    Case const cases[] = {
        { "sela_w", true, true, "frost_lance" },
        { "arman_basic", true, false, "" },
        { "sela_e", true, true, "" },
        { "nobody", false, false, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto const entry = looks.abilities_at(c.id);
        EXPECT_EQ(entry.has_value(), c.found);
        // The test of entry comes first, so for an unknown id the empty optional is not
        // dereferenced and the result is false.
        EXPECT_EQ(entry && entry->has_effect(), c.has_effect);
        EXPECT_EQ(entry ? entry->effect() : "", c.effect);
    }
    EXPECT_TRUE(looks.abilities_at("sela_w")->flight_bound());
    EXPECT_TRUE(looks.abilities_at("arman_r")->has_prime_at());

    EXPECT_FALSE(looks.looks_at("nobody"));
    auto const arman = looks.looks_at("arman");
    ASSERT_TRUE(arman);
    EXPECT_DOUBLE_EQ(arman->crest()->hue(), 0.62);
    EXPECT_TRUE(arman->basic().has_flight() && !arman->basic().has_composition());
    // A champion's record has an ability table of its own, looked up in the same way as the table
    // at the top level.
    EXPECT_EQ(arman->abilities_at("arman_q")->effect(), "cleave");
    EXPECT_TRUE(arman->objects_at("banner")->shows_ring());
    EXPECT_EQ(arman->palette().get("cloak").string_or(), "#8a2f2f");
    // The key is there with an empty record under it: the accessor says absent while
    // has_head_bars() says present.
    EXPECT_FALSE(arman->head_bars());
    EXPECT_TRUE(arman->has_head_bars());

    // shown_while: always built under an icon, optional under a form.
    auto const warcry = arman->abilities_at("arman_r");
    ASSERT_TRUE(warcry);
    auto const* lit = warcry->icon_while();
    ASSERT_TRUE(lit);
    // Under an icon the accessor gives a reference, so emptiness is asked with is_empty(). Under a
    // form it gives a pointer, so absence is a null. The two cannot be tested the same way
    // although the key has one name.
    EXPECT_TRUE(lit->shown_while().is_empty());
    EXPECT_EQ(arman->forms()[0].shown_while()->kind(), contract::StatusKind::EMPOWERED);
    EXPECT_FALSE(arman->forms()[1].shown_while());

    // A champion without basic reads an empty one; writing absent stores an empty map.
    auto sela = looks.looks_at("sela");
    ASSERT_TRUE(sela);
    EXPECT_FALSE(sela->crest());
    EXPECT_TRUE(sela->has_crest());
    EXPECT_TRUE(sela->basic().is_empty() && !sela->basic().has_swing());
    sela->set_basic(nullptr);
    EXPECT_EQ(json(*sela->d().get("basic").if_dict()), "{}");

    // Two classes of one table read the same map alike.
    Dict const bar { { "ability", "arman_r" }, { "full_from", "rage" }, { "fills_at", 100.0 },
        { "bar_colour", "red" } };
    contract::MeterBar const meter(bar);
    contract::PartBar const part(bar);
    EXPECT_EQ(meter.fills_at(), part.fills_at());
    EXPECT_EQ(meter.full_from(), part.full_from());
    // The map stores the real 100.0, as a number read from JSON would be, and the accessor gives
    // the whole number 100.
    EXPECT_EQ(part.fills_at(), 100);
}

TEST(ContractRecords, MapData)
{
    contract::MapData const map(fixture_dict("contract/map.json"));
    EXPECT_EQ(map.id(), "yinyang");
    // bases is optional here, and the list is asserted to hold three before it is indexed.
    ASSERT_TRUE(map.has_bases());
    auto const& bases = map.bases();
    ASSERT_EQ(bases.size(), 3u);
    // Spawn lists of two, three and one numbers: readers take x and y from the first two where there are two.
    EXPECT_EQ(bases[0].spawn(), (std::vector<std::int64_t> { -7200, 0 }));
    // The lists come through at the length they have in the file: neither padded to two numbers
    // nor cut down. Whoever reads x and y has to check the size first.
    EXPECT_EQ(bases[1].spawn().size(), 3u);
    EXPECT_EQ(bases[2].spawn().size(), 1u);
    EXPECT_TRUE(bases[0].has_merchant() && !bases[1].has_merchant());
    // The size of a tent is optional, and the two bases cover both cases.
    EXPECT_TRUE(bases[0].tents()[0].has_size());
    EXPECT_FALSE(bases[1].tents()[0].has_size());
    EXPECT_EQ(bases[0].regen().size(), 2u);
    // The entries of regen are plain arrays, not records, so their numbers are reached by
    // position.
    EXPECT_EQ(bases[0].regen()[1].get(1).whole(), 400);

    // Optional lists: stored empty, or missing.
    EXPECT_TRUE(map.has_springs() && map.springs().empty());
    EXPECT_FALSE(map.has_camp_rings() || map.has_outline());
    EXPECT_EQ(map.blockers()[0].points().size(), 3u);
    EXPECT_EQ(map.zones()[0].hides_from(), contract::ZoneHides::ALL);
    EXPECT_EQ(map.anchors()[0].facing(), 90);

    // Bounds and relief are required: a stored empty relief reads absent.
    ASSERT_TRUE(map.bounds());
    // Bounds come back as a pointer although they are required, which is why they are asserted
    // above.
    EXPECT_EQ(map.bounds()->max_x(), 8000);
    EXPECT_FALSE(map.relief());
}

TEST(ContractRecords, PicksAndSettings)
{
    // This file holds an array at its top, so it is read with fixture() and not with
    // fixture_dict(), which would report it as no object.
    auto const picks = fixture("contract/picks.json");
    ASSERT_TRUE(picks.if_array());
    // Makes one view for each record of the array, in order; an empty array gives an empty list.
    auto const heroes = contract::PickChoice::list(*picks.if_array());
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_EQ(heroes[0].id(), "arman");
    EXPECT_TRUE(heroes[0].skins()[0].stock());
    EXPECT_FALSE(heroes[0].skins()[1].stock());
    // A hero without skins gives an empty list, so skins()[0] must not be taken for granted.
    EXPECT_TRUE(heroes[1].skins().empty());
    EXPECT_TRUE(contract::PickChoice::list(engine::Array {}).empty());

    // A settings record without touch, aim or hud reads views of zeros.
    contract::Settings const settings(Dict { { "order_button", "tertiary" }, { "volume", 70.0 } });
    EXPECT_EQ(settings.order_button(), "tertiary");
    EXPECT_EQ(settings.volume(), 70);
    // Zero here means "not given" as much as "set to zero". A reader that needs a default must not
    // take these values as settings.
    EXPECT_EQ(settings.aim().sensitivity(), 0);
    EXPECT_EQ(settings.touch().tap_slop_px(), 0);
    EXPECT_TRUE(settings.hud().is_empty());

    // A table keyed by id within a record: an unknown id gives nothing, while a known one gives
    // its record even when optional fields such as the file are missing.
    contract::Sounds const sounds(Dict { { "sounds", Dict { { "click", Dict { { "loops", false } } } } } });
    EXPECT_FALSE(sounds.sounds_at("thunder"));
    ASSERT_TRUE(sounds.sounds_at("click"));
    EXPECT_FALSE(sounds.sounds_at("click")->has_file());
}

TEST(ContractRecords, AnswersOutsideTheFrame)
{
    // Points of two kinds, and times of two kinds, under one key.
    static_assert(std::is_same_v<decltype(contract::RigAsk().point()), std::string_view>);
    static_assert(std::is_same_v<decltype(contract::Played().point()), std::vector<std::int64_t>&>);
    static_assert(std::is_same_v<decltype(contract::ActorPose().at()), double>);
    static_assert(std::is_same_v<decltype(contract::BenchInstant().at()), std::int64_t>);

    // The start of a clip is 0.0, a proper value, so presence has to be asked with has_clip_at()
    // and not by comparing with zero.
    contract::Played const played(Dict { { "clip_at", 0.0 } });
    EXPECT_TRUE(played.has_clip_at());
    EXPECT_FALSE(played.has_fact_at());
    // Building the view must not fill in keys for lists that were not given.
    EXPECT_FALSE(played.d().contains("curves"));

    contract::GalleryTurn const turn;
    // A record over nothing can be followed inwards: reply() gives an empty view, not a null, and
    // its state is the empty word.
    EXPECT_EQ(turn.reply().state(), "");
    EXPECT_FALSE(turn.has_staged() || turn.has_body());

    contract::BenchScene const scene;
    // Two levels down from nothing: staging() can always be read, with fps at 0, whereas body() is
    // optional and gives null.
    EXPECT_EQ(scene.staging().fps(), 0);
    EXPECT_FALSE(scene.staging().body());

    contract::ChoiceArc const arc;
    EXPECT_TRUE(arc.is_empty() && arc.slot().empty() && arc.choices().empty());

    contract::Tip const tip;
    EXPECT_FALSE(tip.found());
    EXPECT_TRUE(tip.amounts().empty());
    // A seat at 0 percent has reported its loading; a seat without the key has not. The number
    // alone would not show the difference.
    contract::LoadingSeat const seat(Dict { { "percent", 0.0 } });
    EXPECT_TRUE(seat.has_percent());
    EXPECT_FALSE(contract::LoadingSeat().has_percent());

    contract::Manifest const manifest(Dict { { "outline", Dict {} } });
    // An outline with nothing in it reads as absent, although has_outline() finds its key.
    EXPECT_FALSE(manifest.outline());
    EXPECT_TRUE(manifest.has_outline());
    EXPECT_FALSE(manifest.moments_at("idle") || manifest.has_welded());
    contract::SpringPiece const piece;
    // A default piece claims none of its physical values, so zeros read from it are not to be
    // taken for chosen ones.
    EXPECT_FALSE(piece.has_stiffness() || piece.has_drag() || piece.has_gravity() || piece.has_radius());

    contract::MapParts const parts(Dict { { "blockers", engine::Array {} } });
    // Lists differ from records here: a stored empty list counts as present and is read as an
    // empty list, whereas the empty outline above reads as absent.
    EXPECT_TRUE(parts.has_blockers() && parts.blockers().empty());
    EXPECT_FALSE(parts.has_id() || parts.relief());
}

TEST(Contract, KeywordConstantsAreTheirWords)
{
    struct Case {
        std::string_view constant;
        std::string_view word;
    };
    // The words are spelled out rather than taken from the constants. Both sides of the contract
    // exchange these texts, so changing one has to fail here even if every user of the constant
    // still compiles.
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
    // Both words are read from the same map, each by its own key and without looking at the other.
    // A "kind" that is not a text, such as 3, reads as the empty word instead of failing.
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
    // An unknown word must not fall in with one of the known facts, so code that compares against
    // the constants passes it by.
    EXPECT_NE(
        contract::Fact::word_of(engine::json::parse_dict(R"({"kind":"sunrise"})").value()), contract::Fact::REFUSED);
}

TEST(Contract, OptionalFactFieldsTellAbsenceApart)
{
    // The views accept maps that hold nothing but their word, and the Connect here lacks even its
    // "kind".
    contract::Fact::PracticeUsed used(Dict { { "kind", "practice_used" } });
    contract::Fact::GateBroken broken(Dict { { "kind", "gate_broken" } });
    contract::Effect::Connect connect(Dict { { "effect", "connect" } });
    // Missing fields read as false, 0 and the empty text, which are also values that could have
    // been sent.
    EXPECT_EQ(used.on(), false);
    EXPECT_EQ(broken.by(), 0);
    EXPECT_EQ(connect.to(), "");
    EXPECT_FALSE(used.has_on() || broken.has_by() || connect.has_to());
    // Writes exactly the values that were read before. Since the setters store the key even for a
    // default value, the has_ calls now turn true although the values have not changed.
    used.set_on(false);
    broken.set_by(0);
    connect.set_to("");
    EXPECT_TRUE(used.has_on() && broken.has_by() && connect.has_to());
}

TEST(Contract, AnEffectIsAFactOfTheWordEffect)
{
    // make() writes the effect's word but no "kind". The record becomes a fact of the word
    // "effect" once that key is added, as in the map below.
    auto send = contract::Effect::Send::make();
    EXPECT_EQ(json(send.d()), R"({"effect":"send"})");

    // One map, read through both unions' views.
    Dict m { { "kind", contract::Fact::EFFECT }, { "effect", contract::Effect::MATCH_CONNECT }, { "ws", "ws://h/ws" },
        { "at_port", 4433.0 } };
    // The view reads the map as it stands, and the extra "kind" key does not disturb it.
    contract::Effect::MatchConnect connect(m);
    EXPECT_EQ(contract::Fact::word_of(m), contract::Fact::EFFECT);
    EXPECT_EQ(contract::Effect::word_of(m), contract::Effect::MATCH_CONNECT);
    EXPECT_EQ(connect.ws(), "ws://h/ws");
    // Stored as the real 4433.0 and read as a whole number.
    EXPECT_EQ(connect.at_port(), 4433);
}

TEST(Contract, FlowInputBuilders)
{
    struct Case {
        Dict input;
        std::string_view json;
    };
    // Empty arguments are written too: room_seat keeps "hero":"" and use_tool keeps "at":"". The
    // expected texts also fix the types, with a side of 2 as a number in set_side and as "2" in
    // set_bot.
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
    // The builder is named register_ because register is a reserved word in C++; the word in the
    // record has no underscore.
    EXPECT_EQ(contract::FlowInput::REGISTER, "register");
}

}
