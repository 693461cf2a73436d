#pragma once

// An animation clip: tracks of keys over time, each track addressed by a path ("Skeleton:hand_r" names the
// bone hand_r of the skeleton at the node path Skeleton, from the player's root node) and a kind. The 3D kinds
// move one part of a bone or node: its position, rotation or scale.
//
// A track's value at a time follows its own interpolation between the keys around that time; before the first
// key it is the first key's value, after the last the last's. A track without keys has no value. Clips are
// shared resources, not nodes; each has an identity number of its own, unique in the process.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animation {
public:
    enum class TrackKind { Position3D, Rotation3D, Scale3D };
    enum class Interpolation {
        // Each key holds until the next one.
        Step,
        // Straight between keys; rotations by the shorter arc.
        Linear,
    };

    Animation();
    Animation(Animation const&) = delete;
    Animation& operator=(Animation const&) = delete;

    std::uint64_t id() const { return m_id; }

    // The new track's index.
    int add_track(TrackKind kind, std::string path, Interpolation interpolation = Interpolation::Linear);
    // The first track of that path and kind, or -1.
    int find_track(std::string_view path, TrackKind kind) const;
    int track_count() const { return static_cast<int>(m_tracks.size()); }

    // Keys are kept in time order; a key at a time already keyed replaces it. False for a track out of range or
    // of another kind, and for a zero quaternion.
    bool add_position_key(int track, double time, glm::dvec3 position);
    bool add_rotation_key(int track, double time, glm::dquat rotation);
    bool add_scale_key(int track, double time, glm::dvec3 scale);

    // None for a track out of range, of another kind, or without keys.
    std::optional<glm::dvec3> position_at(int track, double time) const;
    std::optional<glm::dquat> rotation_at(int track, double time) const;
    std::optional<glm::dvec3> scale_at(int track, double time) const;

private:
    struct Key {
        double time { 0.0 };
        // Positions and scales.
        glm::dvec3 vec { 0.0 };
        // Rotations.
        glm::dquat rot { 1.0, 0.0, 0.0, 0.0 };
    };
    struct Track {
        TrackKind kind;
        std::string path;
        Interpolation interpolation;
        std::vector<Key> keys;
    };

    bool add_key(int track, TrackKind kind, Key key);
    Track const* track_of(int track, TrackKind kind) const;
    template<typename T, typename Blend>
    std::optional<T> sample(int track, TrackKind kind, double time, T Key::*part, Blend blend) const;

    std::uint64_t m_id;
    std::vector<Track> m_tracks;
};

}
