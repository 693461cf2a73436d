#pragma once

// Rig roles: the points that presentation names on a model ("weapon", "weapon_tip", and the roles of the
// registry), mapped to a bone of the model's skeleton or to a marker node under the model's root, by the alias
// registry packaged as "rig_roles.json".
//
// The registry (every key may be missing; a section or an alias of another JSON type counts as missing):
//   "roles":     [role, ...]                      asked of every model, in order
//   "models":    {model id: {"family": name, "bones": {role: [alias, ...]}, "empties": {role: [alias, ...]}}}
//   "families":  {family: {role: [bone alias, ...]}}   shared by the models of a family
//   "empties":   {role: [marker alias, ...]}           shared by every model
//   "fallbacks": {role: [role, ...]}                   other roles to try, in order, when none of a role's own
//                                                      aliases is found
// A role's bone aliases are the model's own then its family's; its marker aliases the model's own then the
// shared ones. A bone alias finds the bone of that name, or failing that the bone named with each ":" and "/"
// of the alias turned into "_". A marker alias is a name pattern ("*" any run, "?" any one character, case
// counts) for the first descendant of the root in depth-first order, which must be a 3D node.
//
// One object serves one model instance. It borrows the model's root (and through it the skeleton), which must
// outlive it, and changes nothing in the model. What it resolves is cached for its life: a role once looked up
// keeps its hit, a marker node is searched again only once the one found has been destroyed, and a clip's track
// indices are found once per clip, track path and bone. Transforms are relative to the model's root; a product
// a * b applies b first. Main thread only. Nothing is logged: a failure is null, -1 or a note in the hit.

#include "engine/scene3d/animation.h"
#include "engine/scene3d/animation_player.h"
#include "engine/scene3d/bone_attachment3d.h"
#include "engine/scene3d/node3d.h"
#include "engine/scene3d/skeleton3d.h"
#include "engine/value/value.h"
#include "native/rig_joint.h"
#include "views/contract/model_weapon.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::presentation {

// The words of Hit::how.
struct HitHow {
    static constexpr std::string_view BONE { "bone" };
    // A marker node.
    static constexpr std::string_view EMPTY { "empty" };
    // Found through another role.
    static constexpr std::string_view FALLBACK { "fallback" };
    static constexpr std::string_view NONE { "none" };
};

// How one role resolved.
struct Hit {
    std::string role;
    std::string how { HitHow::NONE };
    // A bone's name as the skeleton spells it, or the marker alias that found the node.
    std::string target;
    // The bone's index, or -1 when no bone serves.
    int bone { -1 };
    // On a fallback hit, the role asked (then also in `role`); empty otherwise.
    std::string asked_as;
    // Why the hit is what it is: "no skeleton", "none of [...]" with every alias tried, "no alias", or empty.
    std::string note;
};

class RigRoles {
public:
    // The registry among the packaged resources.
    static constexpr std::string_view REGISTRY { "rig_roles.json" };

    // The registry object; an empty one when the file is missing or unreadable, is not JSON, or holds no
    // object.
    static engine::Dict load_registry(std::string_view path = REGISTRY);

    // Takes the model's entry from the registry and finds the skeleton: the first skeleton depth first from the
    // root, the root itself first. The registry is shared, never written.
    RigRoles(engine::Dict registry, std::string_view model_id, engine::Node3D& root);

    // The model's welded weapon, or none. Its `hand` names the bone that holds it; `tip_at` and `hilt_at` are
    // offsets x, y, z in that bone's own space. The view's map is shared and read afresh by every call, so a
    // change to it counts at once. The weld serves "weapon" (hilt_at) and "weapon_tip" (tip_at) when the model has
    // no bone or marker of that role's own, the hand bone exists and the offset holds exactly three numbers.
    void set_weld(std::optional<contract::ModelWeapon> weapon) { m_weld = std::move(weapon); }
    std::optional<contract::ModelWeapon> const& weld() const { return m_weld; }

    // The model's entry is in the registry and not empty.
    bool known() const;
    // The registry's roles in order (a repeat stays), then those named by the model's own bone and then marker
    // aliases that are not listed yet.
    std::vector<std::string> roles() const;

    // The role's hit, resolved on the first call; later calls give the same record.
    Hit const& lookup(std::string_view role);

    // Where the role is now: the weld on the hand bone's pose, the bone's pose, or the marker node; for a role
    // that resolved to nothing, the pose of a bone bearing the role's own name. Null when nothing serves.
    std::optional<engine::Transform3D> transform_of(std::string_view role);

    // Where the role's bone is at that time of the clip: the bone chain posed from the clip's tracks (the rest
    // standing for each part a track does not give), under the skeleton's live place, with the weld's offset
    // at the end. Null without a skeleton, clip or player, and for a role that no bone serves (a marker role
    // has none unless a bone bears the role's name).
    std::optional<engine::Transform3D> sampled(
        std::string_view role, engine::Animation const* clip, double seconds, engine::AnimationPlayer* player);

    // A new joint record for the native core.
    native::RigJoint native(std::string_view role, engine::AnimationPlayer* player);

    // A new node named "Role_<role>" that follows the role's bone, for the caller to place under the skeleton;
    // null when no bone serves the role through its hit (the weld and a bone bearing the role's own name give
    // none).
    std::unique_ptr<engine::BoneAttachment3D> attachment(std::string_view role);

    // "model not in the registry" for an unknown model, then one line per role of roles() that fell back
    // ("<role>: fell back to <target> (<note>)") or stayed unmapped ("<role>: unmapped (<note>)").
    std::vector<std::string> diagnostics();

private:
    struct Weld {
        int hand;
        glm::dvec3 offset;
    };
    struct Tracks {
        int position;
        int rotation;
        int scale;
    };

    Hit resolve(std::string_view role, std::vector<std::string>& asked) const;
    std::vector<std::string> bone_aliases(std::string_view role) const;
    std::vector<std::string> marker_aliases(std::string_view role) const;
    int find_bone(std::string_view name) const;
    engine::Node3D* find_marker(std::string_view alias) const;
    std::optional<Weld> welded(std::string_view role);
    engine::Transform3D relative(engine::Node const& node) const;
    std::string path_from(engine::AnimationPlayer& player) const;
    engine::Transform3D clip_local(int bone, engine::Animation const& clip, std::string const& path, double seconds);

    engine::Dict m_registry;
    engine::Dict m_model;
    engine::Node3D& m_root;
    engine::Skeleton3D* m_skeleton { nullptr };
    std::optional<contract::ModelWeapon> m_weld;

    std::map<std::string, Hit, std::less<>> m_hits;
    std::map<std::string, engine::Node3D::Watch, std::less<>> m_markers;
    std::map<std::string, Tracks, std::less<>> m_tracks;
    // The track cache's key being built, kept to spare an allocation per bone.
    std::string m_track_key;
};

}
