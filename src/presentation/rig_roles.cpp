#include "src/presentation/rig_roles.h"

#include "engine/io/resources.h"
#include "engine/scene3d/node_paths.h"
#include "engine/value/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tavik::presentation {

namespace {

// The registry's sections: a value of another type than the one expected reads as missing.
engine::Dict dict_at(engine::Dict const& d, std::string_view key)
{
    auto const* v = d.find(key);
    auto const* found = v ? v->if_dict() : nullptr;
    return found ? *found : engine::Dict {};
}

// The texts of a list, in order, repeats kept; an item that is no text is left out.
void append_texts(engine::Dict const& d, std::string_view key, std::vector<std::string>& out)
{
    auto const* v = d.find(key);
    auto const* list = v ? v->if_array() : nullptr;
    if (!list)
        return;
    for (auto const& item : *list) {
        if (auto const* text = item.if_string())
            out.push_back(*text);
    }
}

bool contains(std::vector<std::string> const& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// ["a", "b \"c\""]: each alias quoted with backslash escapes, as a JSON string.
std::string quoted_list(std::vector<std::string> const& aliases)
{
    std::string out = "[";
    for (std::size_t i = 0; i < aliases.size(); ++i)
        out += (i > 0 ? ", " : "") + engine::json::write(engine::Value(aliases[i]));
    return out + "]";
}

}

engine::Dict RigRoles::load_registry(std::string_view path)
{
    auto text = engine::resources().read_text(path);
    if (!text.ok())
        return {};
    auto parsed = engine::json::parse_dict(text.value(), { .max_bytes = engine::json::RECORD_BYTES });
    return parsed.ok() ? parsed.value() : engine::Dict {};
}

RigRoles::RigRoles(engine::Dict registry, std::string_view model_id, engine::Node3D& root)
    : m_registry(std::move(registry))
    , m_model(dict_at(dict_at(m_registry, "models"), model_id))
    , m_root(root)
    , m_skeleton(dynamic_cast<engine::Skeleton3D*>(
          engine::find_first(root, [](engine::Node const& n) { return dynamic_cast<engine::Skeleton3D const*>(&n); })))
{
}

bool RigRoles::known() const
{
    return !m_model.empty();
}

std::vector<std::string> RigRoles::roles() const
{
    std::vector<std::string> roles;
    append_texts(m_registry, "roles", roles);
    for (auto const* section : { "bones", "empties" }) {
        for (auto const& [role, aliases] : dict_at(m_model, section)) {
            if (!contains(roles, role))
                roles.push_back(role);
        }
    }
    return roles;
}

std::vector<std::string> RigRoles::bone_aliases(std::string_view role) const
{
    std::vector<std::string> aliases;
    append_texts(dict_at(m_model, "bones"), role, aliases);
    // A missing family is the empty name, which a registry may list like any other.
    auto const* family = m_model.find("family");
    std::string_view const name = family ? family->string_or() : std::string_view {};
    append_texts(dict_at(dict_at(m_registry, "families"), name), role, aliases);
    return aliases;
}

std::vector<std::string> RigRoles::marker_aliases(std::string_view role) const
{
    std::vector<std::string> aliases;
    append_texts(dict_at(m_model, "empties"), role, aliases);
    append_texts(dict_at(m_registry, "empties"), role, aliases);
    return aliases;
}

int RigRoles::find_bone(std::string_view name) const
{
    if (!m_skeleton)
        return -1;
    if (int const bone = m_skeleton->find_bone(name); bone >= 0)
        return bone;
    std::string plain(name);
    std::replace_if(
        plain.begin(), plain.end(), [](char c) { return c == ':' || c == '/'; }, '_');
    return m_skeleton->find_bone(plain);
}

engine::Node3D* RigRoles::find_marker(std::string_view alias) const
{
    // Only the first node of the name counts, and it must be a 3D node.
    return dynamic_cast<engine::Node3D*>(engine::find_descendant(m_root, alias));
}

Hit const& RigRoles::lookup(std::string_view role)
{
    if (auto it = m_hits.find(role); it != m_hits.end())
        return it->second;
    std::vector<std::string> asked;
    return m_hits.emplace(std::string(role), resolve(role, asked)).first->second;
}

Hit RigRoles::resolve(std::string_view role, std::vector<std::string>& asked) const
{
    Hit hit;
    hit.role = role;
    asked.emplace_back(role);
    if (!m_skeleton)
        hit.note = "no skeleton";

    auto const bones = bone_aliases(role);
    for (auto const& alias : bones) {
        if (int const bone = find_bone(alias); bone >= 0) {
            hit.how = HitHow::BONE;
            hit.target = m_skeleton->bone_name(bone);
            hit.bone = bone;
            return hit;
        }
    }
    auto const markers = marker_aliases(role);
    for (auto const& alias : markers) {
        if (find_marker(alias)) {
            hit.how = HitHow::EMPTY;
            hit.target = alias;
            return hit;
        }
    }

    std::vector<std::string> tried = bones;
    tried.insert(tried.end(), markers.begin(), markers.end());
    hit.note = tried.empty() ? "no alias" : "none of " + quoted_list(tried);

    std::vector<std::string> fallbacks;
    append_texts(dict_at(m_registry, "fallbacks"), role, fallbacks);
    for (auto const& other : fallbacks) {
        // Each role is tried once in one search, so chains end, cycles too.
        if (contains(asked, other))
            continue;
        Hit found = resolve(other, asked);
        if (found.how != HitHow::NONE) {
            found.role = role;
            found.asked_as = role;
            found.note = hit.note;
            found.how = HitHow::FALLBACK;
            return found;
        }
    }
    return hit;
}

std::optional<RigRoles::Weld> RigRoles::welded(std::string_view role)
{
    if (!m_weld || m_weld->is_empty())
        return std::nullopt;
    bool const tip = role == "weapon_tip";
    if (!tip && role != "weapon")
        return std::nullopt;
    auto const& how = lookup(role).how;
    if (how == HitHow::BONE || how == HitHow::EMPTY)
        return std::nullopt;
    // A new view over the shared map: its lists are read now, not kept from an earlier call.
    contract::ModelWeapon const weapon(m_weld->d());
    int const bone = find_bone(weapon.hand());
    auto const& offset = tip ? weapon.tip_at() : weapon.hilt_at();
    if (bone < 0 || offset.size() != 3)
        return std::nullopt;
    return Weld { bone, { offset[0], offset[1], offset[2] } };
}

engine::Transform3D RigRoles::relative(engine::Node const& node) const
{
    engine::Transform3D t;
    for (engine::Node const* n = &node; n && n != &m_root; n = n->parent()) {
        if (auto const* spatial = dynamic_cast<engine::Node3D const*>(n))
            t = spatial->transform() * t;
    }
    return t;
}

std::optional<engine::Transform3D> RigRoles::transform_of(std::string_view role)
{
    if (auto const weld = welded(role)) {
        return relative(*m_skeleton) * m_skeleton->bone_global_pose(weld->hand)
            * engine::Transform3D::translation(weld->offset);
    }
    Hit const& hit = lookup(role);
    int const bone = hit.how == HitHow::NONE ? find_bone(role) : hit.bone;
    if (bone >= 0)
        return relative(*m_skeleton) * m_skeleton->bone_global_pose(bone);
    if (hit.how == HitHow::NONE)
        return std::nullopt;

    // A marker, found directly or through a fallback: the cached node while it lives, else the first match
    // again.
    if (auto it = m_markers.find(role); it != m_markers.end()) {
        if (auto* node = it->second.get())
            return relative(*node);
        m_markers.erase(it);
    }
    auto* node = find_marker(hit.target);
    if (!node)
        return std::nullopt;
    m_markers.emplace(std::string(role), node->watch());
    return relative(*node);
}

std::string RigRoles::path_from(engine::AnimationPlayer& player) const
{
    auto const* root = engine::find_node(player, player.root_node());
    if (!root)
        return {};
    return engine::path_to(*root, *m_skeleton).value_or(std::string {});
}

// A bone's transform relative to its parent at that time of the clip. The rest is split into its parts, each
// part a track gives is replaced, and the parts are joined again with the scale along the bone's own axes, as
// the rest was split: so a part no track gives keeps its rest value, and a bone without tracks is at its rest.
// m_track_key holds "<clip id>|<path>|" on the way in.
engine::Transform3D RigRoles::clip_local(
    int bone, engine::Animation const& clip, std::string const& path, double seconds)
{
    std::size_t const prefix = m_track_key.size();
    fmt::format_to(std::back_inserter(m_track_key), "{}", bone);
    auto it = m_tracks.find(m_track_key);
    if (it == m_tracks.end()) {
        auto const track_path = path + ":" + std::string(m_skeleton->bone_name(bone));
        using Kind = engine::Animation::TrackKind;
        Tracks const found { clip.find_track(track_path, Kind::Position3D),
            clip.find_track(track_path, Kind::Rotation3D), clip.find_track(track_path, Kind::Scale3D) };
        it = m_tracks.emplace(m_track_key, found).first;
    }
    m_track_key.resize(prefix);
    auto parts = m_skeleton->bone_rest(bone).parts();
    Tracks const& tracks = it->second;
    if (auto const position = clip.position_at(tracks.position, seconds))
        parts.position = *position;
    if (auto const rotation = clip.rotation_at(tracks.rotation, seconds))
        parts.rotation = *rotation;
    if (auto const scale = clip.scale_at(tracks.scale, seconds))
        parts.scale = *scale;
    return engine::Transform3D::from_parts(parts.position, parts.rotation, parts.scale);
}

std::optional<engine::Transform3D> RigRoles::sampled(
    std::string_view role, engine::Animation const* clip, double seconds, engine::AnimationPlayer* player)
{
    if (!m_skeleton || !clip || !player)
        return std::nullopt;
    auto const weld = welded(role);
    int bone = weld ? weld->hand : lookup(role).bone;
    if (bone < 0)
        bone = find_bone(role);
    if (bone < 0)
        return std::nullopt;

    auto const path = path_from(*player);
    // The track cache's key, "%d|%s|%d" of the clip's identity, the path and the bone, built once per call.
    m_track_key = fmt::format("{}|{}|", clip->id(), path);
    engine::Transform3D pose;
    for (int b = bone; b >= 0; b = m_skeleton->bone_parent(b))
        pose = clip_local(b, *clip, path, seconds) * pose;
    // The skeleton's own place is taken live, not from the clip.
    return relative(*m_skeleton) * pose * engine::Transform3D::translation(weld ? weld->offset : glm::dvec3(0.0));
}

native::RigJoint RigRoles::native(std::string_view role, engine::AnimationPlayer* player)
{
    native::RigJoint joint;
    if (auto const* model = m_root.meta("model"))
        joint.file = model->is_string() ? std::string(model->string_or()) : engine::json::write(*model);
    joint.skeleton = m_skeleton;
    joint.player = player;
    if (player && m_skeleton)
        joint.path = path_from(*player);

    if (auto const weld = welded(role)) {
        joint.live_bone = weld->hand;
        joint.clip_bone = weld->hand;
        joint.live_tip = weld->offset;
        joint.clip_tip = weld->offset;
        joint.live_tipped = true;
        return joint;
    }
    Hit const& hit = lookup(role);
    if (hit.how == HitHow::NONE)
        joint.live_bone = find_bone(role);
    else if (hit.bone >= 0)
        joint.live_bone = hit.bone;
    else
        joint.live_node = find_marker(hit.target);
    joint.clip_bone = hit.bone >= 0 ? hit.bone : find_bone(role);
    return joint;
}

std::unique_ptr<engine::BoneAttachment3D> RigRoles::attachment(std::string_view role)
{
    Hit const& hit = lookup(role);
    if (hit.bone < 0)
        return nullptr;
    auto node = std::make_unique<engine::BoneAttachment3D>("Role_" + std::string(role));
    node->set_bone_name(hit.target);
    return node;
}

std::vector<std::string> RigRoles::diagnostics()
{
    std::vector<std::string> lines;
    if (!known())
        lines.emplace_back("model not in the registry");
    for (auto const& role : roles()) {
        Hit const& hit = lookup(role);
        if (hit.how == HitHow::FALLBACK)
            lines.push_back(fmt::format("{}: fell back to {} ({})", role, hit.target, hit.note));
        else if (hit.how == HitHow::NONE)
            lines.push_back(fmt::format("{}: unmapped ({})", role, hit.note));
    }
    return lines;
}

}
