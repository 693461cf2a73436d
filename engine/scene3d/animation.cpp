#include "engine/scene3d/animation.h"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {

std::atomic<std::uint64_t> g_next_id { 1 };

}

Animation::Animation()
    : m_id(g_next_id.fetch_add(1, std::memory_order_relaxed))
{
}

int Animation::add_track(TrackKind kind, std::string path, Interpolation interpolation)
{
    m_tracks.push_back(Track { kind, std::move(path), interpolation, {} });
    return track_count() - 1;
}

int Animation::find_track(std::string_view path, TrackKind kind) const
{
    for (int i = 0; i < track_count(); ++i) {
        auto const& track = m_tracks[static_cast<std::size_t>(i)];
        if (track.kind == kind && track.path == path)
            return i;
    }
    return -1;
}

Animation::Track const* Animation::track_of(int track, TrackKind kind) const
{
    if (track < 0 || track >= track_count())
        return nullptr;
    auto const& t = m_tracks[static_cast<std::size_t>(track)];
    return t.kind == kind ? &t : nullptr;
}

bool Animation::add_key(int track, TrackKind kind, Key key)
{
    if (!track_of(track, kind))
        return false;
    auto& keys = m_tracks[static_cast<std::size_t>(track)].keys;
    auto at = std::lower_bound(keys.begin(), keys.end(), key.time, [](Key const& k, double t) { return k.time < t; });
    if (at != keys.end() && at->time == key.time)
        *at = key;
    else
        keys.insert(at, key);
    return true;
}

bool Animation::add_position_key(int track, double time, glm::dvec3 position)
{
    return add_key(track, TrackKind::Position3D, Key { time, position, {} });
}

bool Animation::add_rotation_key(int track, double time, glm::dquat rotation)
{
    // A zero quaternion is no rotation at all.
    if (glm::length(rotation) == 0.0)
        return false;
    return add_key(track, TrackKind::Rotation3D, Key { time, {}, glm::normalize(rotation) });
}

bool Animation::add_scale_key(int track, double time, glm::dvec3 scale)
{
    return add_key(track, TrackKind::Scale3D, Key { time, scale, {} });
}

// The keys around the time, blended by the share of the way from the one before to the one after.
template<typename T, typename Blend>
std::optional<T> Animation::sample(int track, TrackKind kind, double time, T Key::*part, Blend blend) const
{
    auto const* t = track_of(track, kind);
    if (!t || t->keys.empty())
        return std::nullopt;
    auto const& keys = t->keys;
    if (!(time > keys.front().time))
        return keys.front().*part;
    if (time >= keys.back().time)
        return keys.back().*part;
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](double at, Key const& k) { return at < k.time; });
    auto const& before = *(next - 1);
    if (t->interpolation == Interpolation::Step)
        return before.*part;
    auto const& after = *next;
    return blend(before.*part, after.*part, (time - before.time) / (after.time - before.time));
}

std::optional<glm::dvec3> Animation::position_at(int track, double time) const
{
    return sample(track, TrackKind::Position3D, time, &Key::vec,
        [](glm::dvec3 a, glm::dvec3 b, double share) { return glm::mix(a, b, share); });
}

std::optional<glm::dquat> Animation::rotation_at(int track, double time) const
{
    // glm::slerp takes the shorter arc.
    return sample(track, TrackKind::Rotation3D, time, &Key::rot,
        [](glm::dquat a, glm::dquat b, double share) { return glm::slerp(a, b, share); });
}

std::optional<glm::dvec3> Animation::scale_at(int track, double time) const
{
    return sample(track, TrackKind::Scale3D, time, &Key::vec,
        [](glm::dvec3 a, glm::dvec3 b, double share) { return glm::mix(a, b, share); });
}

}
