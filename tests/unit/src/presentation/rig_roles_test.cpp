#include "src/presentation/rig_roles.h"

#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <fstream>

namespace {

using engine::Transform3D;
using tavik::contract::ModelWeapon;
using tavik::presentation::Hit;
using tavik::presentation::HitHow;
using tavik::presentation::RigRoles;

engine::Dict registry(std::string_view json)
{
    auto parsed = engine::json::parse_dict(json);
    EXPECT_TRUE(parsed.ok()) << json;
    return parsed.ok() ? parsed.value() : engine::Dict {};
}

glm::dquat about_z(double degrees)
{
    return glm::angleAxis(glm::radians(degrees), glm::dvec3(0, 0, 1));
}

void expect_near(glm::dvec3 actual, glm::dvec3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

void expect_near(Transform3D const& actual, Transform3D const& expected)
{
    EXPECT_TRUE(engine::is_equal_approx(actual, expected, 1e-9))
        << "origin (" << actual.origin.x << ", " << actual.origin.y << ", " << actual.origin.z << ")";
}

// Model (metadata "model": "ember.glb")
//   Body (moved by (0, 0, 1))
//     Skeleton (moved by (0, 0.5, 0)); bones: root (0, 1, 0), arm under root (1, 0, 0), hand_r under arm (0.5, 0, 0),
//              Head under root (0, 0.5, 0), head under root, rig_chest under root
//     Tip (a 3D node, moved by (2, 0, 0))
//   Player (root node "..": the model)
// The skeleton stands at (0, 0.5, 1) from the root.
struct Model {
    engine::Node3D root { "Model" };
    engine::Node3D& body { root.add_child(std::make_unique<engine::Node3D>("Body")) };
    engine::Skeleton3D& skeleton { body.add_child(std::make_unique<engine::Skeleton3D>("Skeleton")) };
    engine::AnimationPlayer& player { root.add_child(std::make_unique<engine::AnimationPlayer>("Player")) };
    int bone_root { -1 };
    int arm { -1 };
    int hand { -1 };

    Model()
    {
        root.set_meta("model", "ember.glb");
        root.set_transform(Transform3D::translation({ 100, 100, 100 }));
        body.set_transform(Transform3D::translation({ 0, 0, 1 }));
        skeleton.set_transform(Transform3D::translation({ 0, 0.5, 0 }));
        bone_root = skeleton.add_bone("root", -1, Transform3D::translation({ 0, 1, 0 }));
        arm = skeleton.add_bone("arm", bone_root, Transform3D::translation({ 1, 0, 0 }));
        hand = skeleton.add_bone("hand_r", arm, Transform3D::translation({ 0.5, 0, 0 }));
        skeleton.add_bone("Head", bone_root, Transform3D::translation({ 0, 0.5, 0 }));
        skeleton.add_bone("head", bone_root, Transform3D::translation({ 0, 0.6, 0 }));
        skeleton.add_bone("rig_chest", bone_root, {});
        add_marker(body, "Tip", { 2, 0, 0 });
    }

    engine::Node3D& add_marker(engine::Node& under, std::string name, glm::dvec3 at)
    {
        auto& node = under.add_child(std::make_unique<engine::Node3D>(std::move(name)));
        node.set_transform(Transform3D::translation(at));
        return node;
    }

    // The skeleton's place under the root.
    static Transform3D skeleton_place() { return Transform3D::translation({ 0, 0.5, 1 }); }
};

TEST(RigRoles, AliasOrder)
{
    Model model;
    // A plain node named like a marker alias, and a 3D node of the same name after it.
    model.root.add_child(std::make_unique<engine::Node>("Plain"));
    model.add_marker(model.root, "Plain", { 0, 0, 0 });
    model.add_marker(model.root, "Crest", { 0, 3, 0 });

    auto roles = RigRoles(registry(R"({
        "models": {"ember": {"family": "humanoid",
            "bones": {"head": ["Head"], "spare": ["none"], "quote": ["say \"hi\"", "back\\slash"]},
            "empties": {"crest": ["Cre?t"], "spare": ["Nowhere"]}}},
        "families": {"humanoid": {"head": ["head"], "chest": ["rig:chest"], "hand": ["hand/r"],
            "tip": ["hand_r"]}},
        "empties": {"crest": ["Tip"], "tip": ["Tip"], "plain": ["Plain"], "spare": ["Top"]}
    })"),
        "ember", model.root);

    struct Case {
        std::string_view role;
        std::string_view how;
        std::string_view target;
        int bone;
    };
    Case const cases[] = {
        // The model's own alias before its family's.
        { "head", HitHow::BONE, "Head", 3 },
        // ":" and "/" stand for "_"; the target is spelled as the skeleton has it.
        { "chest", HitHow::BONE, "rig_chest", 5 },
        { "hand", HitHow::BONE, "hand_r", 2 },
        // A bone wins over a marker that also matches.
        { "tip", HitHow::BONE, "hand_r", 2 },
        // The model's own marker alias before the shared one; the target is the alias.
        { "crest", HitHow::EMPTY, "Cre?t", -1 },
        // The first node of the name is no 3D node: the alias finds nothing.
        { "plain", HitHow::NONE, "", -1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.role);
        Hit const& hit = roles.lookup(c.role);
        EXPECT_EQ(hit.role, c.role);
        EXPECT_EQ(hit.how, c.how);
        EXPECT_EQ(hit.target, c.target);
        EXPECT_EQ(hit.bone, c.bone);
        EXPECT_EQ(hit.asked_as, "");
        EXPECT_EQ(hit.note, c.how == HitHow::NONE ? R"(none of ["Plain"])" : "");
    }
    // Every alias tried, bones then markers, in the order tried.
    EXPECT_EQ(roles.lookup("spare").note, R"(none of ["none", "Nowhere", "Top"])");
    EXPECT_EQ(roles.lookup("quote").note, R"(none of ["say \"hi\"", "back\\slash"])");
    EXPECT_EQ(roles.lookup("unheard").note, "no alias");
    // A hit is resolved once: the same record again.
    EXPECT_EQ(&roles.lookup("head"), &roles.lookup("head"));
}

TEST(RigRoles, FallbacksFollowChainsAndEndCycles)
{
    Model model;
    auto roles = RigRoles(registry(R"({
        "models": {"ember": {"bones": {"third": ["arm"], "first": ["missing_bone"]}}},
        "empties": {"second": ["Gone*"], "marked": ["Tip"]},
        "fallbacks": {"first": ["second"], "second": ["third"], "ping": ["pong"], "pong": ["ping"],
            "via_marker": ["marked"], "self": ["self", "first"]}
    })"),
        "ember", model.root);

    Hit const& first = roles.lookup("first");
    EXPECT_EQ(first.how, HitHow::FALLBACK);
    EXPECT_EQ(first.role, "first");
    EXPECT_EQ(first.asked_as, "first");
    EXPECT_EQ(first.target, "arm");
    EXPECT_EQ(first.bone, model.arm);
    EXPECT_EQ(first.note, R"(none of ["missing_bone"])");

    // The roles resolved on the way are not cached as fallbacks: each has its own hit.
    EXPECT_EQ(roles.lookup("second").how, HitHow::FALLBACK);
    EXPECT_EQ(roles.lookup("second").note, R"(none of ["Gone*"])");
    EXPECT_EQ(roles.lookup("third").how, HitHow::BONE);

    for (auto const* role : { "ping", "pong" }) {
        SCOPED_TRACE(role);
        EXPECT_EQ(roles.lookup(role).how, HitHow::NONE);
        EXPECT_EQ(roles.lookup(role).note, "no alias");
    }
    // A role that names itself is skipped there and still falls back further.
    EXPECT_EQ(roles.lookup("self").target, "arm");

    Hit const& via = roles.lookup("via_marker");
    EXPECT_EQ(via.how, HitHow::FALLBACK);
    EXPECT_EQ(via.target, "Tip");
    EXPECT_EQ(via.bone, -1);
    expect_near(roles.transform_of("via_marker")->origin, { 2, 0, 1 });
}

TEST(RigRoles, RolesListTheRegistrysThenTheModelsOwn)
{
    Model model;
    auto roles = RigRoles(registry(R"({
        "roles": ["weapon", "head", "weapon", 7],
        "models": {"ember": {"bones": {"head": ["Head"], "tail": []}, "empties": {"weapon": [], "halo": ["Halo"]}}}
    })"),
        "ember", model.root);
    EXPECT_EQ(roles.roles(), (std::vector<std::string> { "weapon", "head", "weapon", "tail", "halo" }));
    EXPECT_TRUE(roles.known());
}

TEST(RigRoles, TheWeldPlacesWeaponRolesWithoutTheirOwnPoint)
{
    Model model;
    auto weapon = registry(R"({"hand": "hand_r", "tip_at": [0.2, 0, 0], "hilt_at": [0, 0.1, 0]})");
    auto const rules = registry(R"({
        "models": {"ember": {"bones": {"head": ["Head"]}}, "armed": {"bones": {"weapon": ["arm"]}}},
        "fallbacks": {"weapon": ["head"]}
    })");

    // Found only through a fallback: still welded, with hilt_at; weapon_tip has no point of its own and takes
    // tip_at. The hand stands at (1.5, 1, 0) in the skeleton, (1.5, 1.5, 1) from the root.
    RigRoles roles(rules, "ember", model.root);
    roles.set_weld(ModelWeapon(weapon));
    EXPECT_EQ(roles.lookup("weapon").how, HitHow::FALLBACK);
    expect_near(roles.transform_of("weapon")->origin, { 1.5, 1.6, 1 });
    expect_near(roles.transform_of("weapon_tip")->origin, { 1.7, 1.5, 1 });
    auto const joint = roles.native("weapon_tip", nullptr);
    EXPECT_EQ(joint.live_bone, model.hand);
    EXPECT_EQ(joint.clip_bone, model.hand);
    EXPECT_TRUE(joint.live_tipped);
    expect_near(joint.live_tip, { 0.2, 0, 0 });
    expect_near(joint.clip_tip, { 0.2, 0, 0 });
    EXPECT_EQ(roles.attachment("weapon_tip"), nullptr) << "the weld gives no attachment";

    // The weld is read afresh: a hand the skeleton lacks, or an offset of another length, is no weld.
    weapon.set("hand", "claw");
    EXPECT_FALSE(roles.transform_of("weapon_tip").has_value());
    expect_near(roles.transform_of("weapon")->origin, { 0, 2, 1 }); // the fallback's bone, Head
    weapon.set("hand", "hand_r");
    weapon.set("tip_at", engine::Array { 1, 2 });
    EXPECT_FALSE(roles.transform_of("weapon_tip").has_value());
    roles.set_weld(ModelWeapon());
    EXPECT_FALSE(roles.native("weapon", nullptr).live_tipped);

    // A weapon bone of the model's own wins over the weld.
    RigRoles armed(rules, "armed", model.root);
    armed.set_weld(ModelWeapon(registry(R"({"hand": "hand_r", "hilt_at": [5, 5, 5]})")));
    expect_near(armed.transform_of("weapon")->origin, { 1, 1.5, 1 });
}

TEST(RigRoles, LiveTransformsOfBonesAndMarkers)
{
    Model model;
    RigRoles roles(registry(R"({"empties": {"tip": ["Tip"]}, "families": {}})"), "ember", model.root);

    // The pose, not the rest, and the skeleton's place under the root (the root's own transform left out).
    model.skeleton.set_bone_pose(model.arm, Transform3D::from_parts({ 1, 0, 0 }, about_z(90), glm::dvec3(1)));
    // Unmapped, but a bone bears the role's name: its live pose, and a joint, but no attachment.
    auto const hand = roles.transform_of("hand_r");
    ASSERT_TRUE(hand.has_value());
    expect_near(hand->origin, { 1, 2, 1 });
    EXPECT_EQ(roles.lookup("hand_r").how, HitHow::NONE);
    EXPECT_EQ(roles.native("hand_r", nullptr).live_bone, model.hand);
    EXPECT_EQ(roles.native("hand_r", nullptr).clip_bone, model.hand);
    EXPECT_EQ(roles.attachment("hand_r"), nullptr);
    EXPECT_FALSE(roles.transform_of("nothing").has_value());

    // A marker: the node's chain up to the root.
    expect_near(roles.transform_of("tip")->origin, { 2, 0, 1 });
    EXPECT_EQ(roles.native("tip", nullptr).live_node, model.root.find_child("Body")->find_child("Tip"));
}

TEST(RigRoles, AFreedMarkerIsFoundAgainByName)
{
    Model model;
    RigRoles roles(registry(R"({"empties": {"tip": ["T?p"]}})"), "ember", model.root);
    expect_near(roles.transform_of("tip")->origin, { 2, 0, 1 });

    auto& first = *model.body.find_child("Tip");
    // While it lives, the cached node serves, even when moved.
    dynamic_cast<engine::Node3D&>(first).set_transform(Transform3D::translation({ 3, 0, 0 }));
    expect_near(roles.transform_of("tip")->origin, { 3, 0, 1 });

    model.body.take_child(first).reset();
    EXPECT_FALSE(roles.transform_of("tip").has_value()) << "no node of the name";
    model.add_marker(model.root, "Tap", { 0, 7, 0 });
    expect_near(roles.transform_of("tip")->origin, { 0, 7, 0 });
}

TEST(RigRoles, SampledPosesTheBoneChainFromTheClip)
{
    Model model;
    RigRoles roles(registry(R"({"families": {"": {"hand": ["hand_r"]}}})"), "ember", model.root);
    EXPECT_EQ(roles.native("hand", &model.player).path, "Body/Skeleton");

    engine::Animation clip;
    int const turn = clip.add_track(engine::Animation::TrackKind::Rotation3D, "Body/Skeleton:arm");
    clip.add_rotation_key(turn, 0.0, about_z(0));
    clip.add_rotation_key(turn, 1.0, about_z(90));
    // The live pose plays no part.
    model.skeleton.set_bone_pose(model.arm, Transform3D::translation({ 9, 9, 9 }));

    // At 1 s: the arm turned a quarter, so the hand's (0.5, 0, 0) goes to (0, 0.5, 0) in the arm, (1, 0.5, 0)
    // after the arm's rest position, (1, 1.5, 0) after the root bone, (1, 2, 1) under the skeleton's place.
    auto const end = roles.sampled("hand", &clip, 1.0, &model.player);
    ASSERT_TRUE(end.has_value());
    expect_near(*end, Transform3D { glm::mat3_cast(about_z(90)), { 1, 2, 1 } });

    // Halfway, an eighth: (0.5 cos 45, 0.5 sin 45, 0) in the arm.
    double const h = 0.5 * std::sqrt(0.5);
    expect_near(roles.sampled("hand", &clip, 0.5, &model.player)->origin, { 1 + h, 1.5 + h, 1 });

    // A position track replaces the rest position of its bone only.
    int const reach = clip.add_track(engine::Animation::TrackKind::Position3D, "Body/Skeleton:hand_r");
    clip.add_position_key(reach, 0.0, { 0.5, 0.25, 0 });
    engine::Animation moved;
    int const moved_reach = moved.add_track(engine::Animation::TrackKind::Position3D, "Body/Skeleton:hand_r");
    moved.add_position_key(moved_reach, 0.0, { 0.5, 0.25, 0 });
    expect_near(roles.sampled("hand", &moved, 0.0, &model.player)->origin, { 1.5, 1.75, 1 });
    // The clip's track indices were found once: a track added after the first sample is not seen.
    expect_near(roles.sampled("hand", &clip, 1.0, &model.player)->origin, { 1, 2, 1 });

    // A player whose root node is the skeleton addresses tracks from there: "." for the skeleton itself.
    model.player.set_root_node("../Body/Skeleton");
    EXPECT_EQ(roles.native("hand", &model.player).path, ".");
    expect_near(roles.sampled("hand", &clip, 1.0, &model.player)->origin, { 1.5, 1.5, 1 });
    model.player.set_root_node("Nowhere");
    EXPECT_EQ(roles.native("hand", &model.player).path, "");

    EXPECT_FALSE(roles.sampled("hand", nullptr, 1.0, &model.player).has_value());
    EXPECT_FALSE(roles.sampled("hand", &clip, 1.0, nullptr).has_value());
    EXPECT_FALSE(roles.sampled("nothing", &clip, 1.0, &model.player).has_value());
}

TEST(RigRoles, WithoutTracksSampledIsTheRestChainUnderTheLiveSkeleton)
{
    // A rest with a turn and a scale that is not uniform: the bone's own parts come back whole.
    Model model;
    Transform3D const arm_rest = Transform3D::from_parts({ 1, 0, 0 }, about_z(30), { 2, 1, 1 });
    engine::Skeleton3D& skeleton = model.skeleton;
    int const stretched = skeleton.add_bone("stretched", model.bone_root, arm_rest);
    int const finger = skeleton.add_bone("finger", stretched, Transform3D::translation({ 0.5, 0, 0 }));
    RigRoles roles(engine::Dict {}, "ember", model.root);
    // The live skeleton moved, the bones' poses wherever they are.
    model.body.set_transform(Transform3D::translation({ 0, 0, 2 }));
    skeleton.set_bone_pose(stretched, Transform3D::translation({ 5, 5, 5 }));

    engine::Animation empty;
    auto const sampled = roles.sampled("finger", &empty, 0.25, &model.player);
    ASSERT_TRUE(sampled.has_value());
    Transform3D const rest_chain = Transform3D::translation({ 0, 0.5, 2 }) * skeleton.bone_rest(model.bone_root)
        * arm_rest * skeleton.bone_rest(finger);
    expect_near(*sampled, rest_chain);
    // By hand: (0.5, 0, 0) stretched twice along the bone's own x, turned 30 degrees, then moved.
    expect_near(sampled->origin, { 1 + std::cos(glm::radians(30.0)), 1.5 + std::sin(glm::radians(30.0)), 2 });

    // A scale track stretches along the bone's own axes too: the quarter-turned arm's x points up.
    engine::Animation scaled;
    int const track = scaled.add_track(engine::Animation::TrackKind::Scale3D, "Body/Skeleton:arm");
    scaled.add_scale_key(track, 0.0, { 2, 1, 1 });
    int const turned = scaled.add_track(engine::Animation::TrackKind::Rotation3D, "Body/Skeleton:arm");
    scaled.add_rotation_key(turned, 0.0, about_z(90));
    expect_near(roles.sampled("hand_r", &scaled, 0.0, &model.player)->origin, { 1, 2.5, 2 });
}

TEST(RigRoles, JointRecords)
{
    Model model;
    RigRoles roles(registry(R"({
        "models": {"ember": {"bones": {"arm": ["arm"]}, "empties": {"tip": ["Tip"]}}},
        "fallbacks": {"reach": ["arm"]}
    })"),
        "ember", model.root);

    auto const bone = roles.native("arm", &model.player);
    EXPECT_EQ(bone.file, "ember.glb");
    EXPECT_EQ(bone.skeleton, &model.skeleton);
    EXPECT_EQ(bone.player, &model.player);
    EXPECT_EQ(bone.path, "Body/Skeleton");
    EXPECT_EQ(bone.live_bone, model.arm);
    EXPECT_EQ(bone.clip_bone, model.arm);
    EXPECT_EQ(bone.live_node, nullptr);
    EXPECT_FALSE(bone.live_tipped);

    auto const fallback = roles.native("reach", nullptr);
    EXPECT_EQ(fallback.live_bone, model.arm);
    EXPECT_EQ(fallback.player, nullptr);
    EXPECT_EQ(fallback.path, "");

    auto const marker = roles.native("tip", nullptr);
    EXPECT_EQ(marker.live_bone, -1);
    EXPECT_EQ(marker.clip_bone, -1);
    EXPECT_EQ(marker.live_node, model.body.find_child("Tip"));

    // The marker is searched anew, not taken from the cache: gone, it gives no node.
    model.body.take_child(*model.body.find_child("Tip")).reset();
    EXPECT_EQ(roles.native("tip", nullptr).live_node, nullptr);

    // A metadata entry that is no text is written as text.
    model.root.set_meta("model", 7);
    EXPECT_EQ(roles.native("arm", nullptr).file, "7");
}

TEST(RigRoles, AttachmentsFollowTheHitsBone)
{
    Model model;
    RigRoles roles(registry(R"({
        "models": {"ember": {"bones": {"head": ["Head"]}, "empties": {"tip": ["Tip"]}}},
        "fallbacks": {"crown": ["head"]}
    })"),
        "ember", model.root);

    auto const head = roles.attachment("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->name(), "Role_head");
    EXPECT_EQ(head->bone_name(), "Head");
    EXPECT_EQ(head->parent(), nullptr) << "the caller places it";
    auto const crown = roles.attachment("crown");
    ASSERT_NE(crown, nullptr);
    EXPECT_EQ(crown->name(), "Role_crown");
    EXPECT_EQ(crown->bone_name(), "Head");
    EXPECT_EQ(roles.attachment("tip"), nullptr);
}

TEST(RigRoles, Diagnostics)
{
    Model model;
    auto const rules = registry(R"({
        "roles": ["head", "crown", "tail"],
        "models": {"ember": {"bones": {"head": ["Head"], "crown": ["Crown"]}}},
        "fallbacks": {"crown": ["head"]}
    })");
    RigRoles ember(rules, "ember", model.root);
    EXPECT_EQ(ember.diagnostics(),
        (std::vector<std::string> { R"(crown: fell back to Head (none of ["Crown"]))", "tail: unmapped (no alias)" }));

    RigRoles stranger(rules, "stranger", model.root);
    EXPECT_FALSE(stranger.known());
    EXPECT_EQ(stranger.diagnostics(),
        (std::vector<std::string> { "model not in the registry", "head: unmapped (no alias)",
            "crown: unmapped (no alias)", "tail: unmapped (no alias)" }));

    auto const mapped = registry(R"({"roles": ["head"], "models": {"full": {"bones": {"head": ["Head"]}}}})");
    EXPECT_TRUE(RigRoles(mapped, "full", model.root).diagnostics().empty());
}

TEST(RigRoles, AModelWithoutASkeleton)
{
    engine::Node3D root("Model");
    auto& tip = root.add_child(std::make_unique<engine::Node3D>("Tip"));
    tip.set_transform(Transform3D::translation({ 0, 1, 0 }));
    RigRoles roles(registry(R"({
        "models": {"ember": {"bones": {"head": ["head"]}, "empties": {"tip": ["Tip"]}}}
    })"),
        "ember", root);
    roles.set_weld(ModelWeapon(registry(R"({"hand": "head", "tip_at": [0, 0, 1]})")));

    EXPECT_EQ(roles.lookup("tip").how, HitHow::EMPTY);
    EXPECT_EQ(roles.lookup("tip").note, "no skeleton");
    EXPECT_EQ(roles.lookup("head").note, R"(none of ["head"])");
    expect_near(roles.transform_of("tip")->origin, { 0, 1, 0 });
    EXPECT_FALSE(roles.transform_of("head").has_value());
    EXPECT_FALSE(roles.transform_of("weapon_tip").has_value()) << "no weld without a skeleton";
    engine::Animation clip;
    engine::AnimationPlayer player;
    EXPECT_FALSE(roles.sampled("tip", &clip, 0, &player).has_value());
    auto const joint = roles.native("head", &player);
    EXPECT_EQ(joint.skeleton, nullptr);
    EXPECT_EQ(joint.live_bone, -1);
    EXPECT_EQ(joint.clip_bone, -1);
    EXPECT_EQ(joint.path, "");
    EXPECT_EQ(roles.attachment("head"), nullptr);
}

TEST(RigRoles, ARegistryOfTheWrongShapeIsEmpty)
{
    tavik::test::TempDir dir;
    auto const layers = engine::resources().layers();
    engine::resources().set_base(engine::folder_layer(dir.path()));
    struct Case {
        std::string_view file;
        char const* text; // nullptr: no file
    };
    Case const cases[] = {
        { "missing.json", nullptr },
        { "broken.json", "{\"roles\": [" },
        { "list.json", "[\"head\"]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.text)
            std::ofstream(dir / std::string(c.file)) << c.text;
        EXPECT_TRUE(RigRoles::load_registry(c.file).empty());
    }
    engine::resources().set_layers(layers);

    // Sections of other types read as missing; aliases that are no texts are left out.
    Model model;
    RigRoles odd(registry(R"({"roles": "head", "models": [], "empties": {"tip": [3, "Tip"]}, "fallbacks": []})"),
        "ember", model.root);
    EXPECT_FALSE(odd.known());
    EXPECT_TRUE(odd.roles().empty());
    EXPECT_EQ(odd.lookup("tip").target, "Tip");
    EXPECT_EQ(odd.diagnostics(), (std::vector<std::string> { "model not in the registry" }));

    RigRoles empty(engine::Dict {}, "ember", model.root);
    EXPECT_EQ(empty.lookup("head").how, HitHow::NONE);
    EXPECT_EQ(empty.lookup("head").note, "no alias");
}

TEST(RigRoles, TheShippedRegistryMapsItsModels)
{
    auto const shipped = RigRoles::load_registry();
    ASSERT_FALSE(shipped.empty());

    // A humanoid model as the registry expects it: bones named by the family, a whip grip and a tip marker.
    engine::Node3D root("ember");
    auto& skeleton = root.add_child(std::make_unique<engine::Skeleton3D>("Skeleton"));
    int const hips = skeleton.add_bone("root", -1, {});
    for (auto const* name : { "hand_l", "hand_r", "head", "chest" })
        skeleton.add_bone(name, hips, {});
    skeleton.add_bone("whip_grip", skeleton.find_bone("hand_r"), {});
    root.add_child(std::make_unique<engine::Node3D>("WhipTip_01"));
    root.add_child(std::make_unique<engine::Node3D>("Overhead"));

    RigRoles roles(shipped, "ember", root);
    EXPECT_TRUE(roles.known());
    EXPECT_EQ(roles.roles().front(), "weapon");
    EXPECT_TRUE(roles.diagnostics().empty()) << roles.diagnostics().front();
    EXPECT_EQ(roles.lookup("weapon_tip").how, HitHow::EMPTY);
}

}
