// The rig roles' cost on a model of 64 bones and 400 other nodes, against bare work done in the same run:
// - sampled() of a hand nine bones deep from a clip with tracks on every bone, against the same chain of
//   transforms multiplied directly (`vs_bare`: what the role lookup, the track cache and the track reads add);
// - transform_of() of a marker role, against searching the tree for the marker each time (`vs_search`: what
//   the marker cache saves);
// - lookup() of a resolved role.

#include "src/presentation/rig_roles.h"

#include "engine/scene3d/node_paths.h"
#include "engine/value/json.h"

#include "bench/timed.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/constants.hpp>

#include <string>

namespace {

using engine::Transform3D;
using tavik::presentation::RigRoles;

struct Rig {
    engine::Node3D root { "Model" };
    engine::Skeleton3D* skeleton { nullptr };
    engine::AnimationPlayer* player { nullptr };
    engine::Animation clip;
    int hand { -1 };
    std::unique_ptr<RigRoles> roles;

    Rig()
    {
        auto& body = root.add_child(std::make_unique<engine::Node3D>("Body"));
        skeleton = &body.add_child(std::make_unique<engine::Skeleton3D>("Skeleton"));
        player = &root.add_child(std::make_unique<engine::AnimationPlayer>("Player"));
        // A chain of nine down to the hand, and side chains beside it.
        int parent = -1;
        for (int i = 0; i < 64; ++i) {
            int const under = i < 9 ? parent : (i % 9) - 1;
            int const bone = skeleton->add_bone("bone_" + std::to_string(i), under,
                Transform3D::from_parts({ 0, 0.1, 0 }, glm::dquat(1, 0, 0, 0), glm::dvec3(1)));
            if (i < 9)
                parent = bone;
            int const turn
                = clip.add_track(engine::Animation::TrackKind::Rotation3D, "Body/Skeleton:bone_" + std::to_string(i));
            clip.add_rotation_key(turn, 0.0, glm::dquat(1, 0, 0, 0));
            clip.add_rotation_key(turn, 1.0, glm::angleAxis(0.3, glm::dvec3(0, 0, 1)));
        }
        hand = parent;
        // Nodes to search through before the marker, which comes last.
        for (int i = 0; i < 20; ++i) {
            auto& group = root.add_child(std::make_unique<engine::Node3D>("Group_" + std::to_string(i)));
            for (int j = 0; j < 20; ++j)
                group.add_child(std::make_unique<engine::Node3D>("Piece_" + std::to_string(j)));
        }
        root.add_child(std::make_unique<engine::Node3D>("Muzzle"));
        auto registry = engine::json::parse_dict(R"({
            "roles": ["hand", "muzzle"],
            "models": {"m": {"bones": {"hand": ["bone_8"]}, "empties": {"muzzle": ["Muzz*"]}}}
        })");
        roles = std::make_unique<RigRoles>(registry.value(), "m", root);
    }
};

using tavik::bench::timed;

double g_bare_ns = 0;
double g_search_ns = 0;

void BM_BareChain(benchmark::State& state)
{
    Rig rig;
    g_bare_ns = timed(state, [&] {
        Transform3D pose;
        for (int b = rig.hand; b >= 0; b = rig.skeleton->bone_parent(b)) {
            auto parts = rig.skeleton->bone_rest(b).parts();
            parts.rotation = *rig.clip.rotation_at(b, 0.5);
            pose = Transform3D::from_parts(parts.position, parts.rotation, parts.scale) * pose;
        }
        benchmark::DoNotOptimize(rig.skeleton->transform() * pose);
    });
}

void BM_Sampled(benchmark::State& state)
{
    Rig rig;
    double const ns = tavik::bench::timed(
        state, [&] { benchmark::DoNotOptimize(rig.roles->sampled("hand", &rig.clip, 0.5, rig.player)); });
    if (g_bare_ns > 0)
        state.counters["vs_bare"] = ns / g_bare_ns;
}

void BM_MarkerSearch(benchmark::State& state)
{
    Rig rig;
    g_search_ns = timed(state, [&] { benchmark::DoNotOptimize(engine::find_descendant(rig.root, "Muzz*")); });
}

void BM_MarkerCached(benchmark::State& state)
{
    Rig rig;
    double const ns = timed(state, [&] { benchmark::DoNotOptimize(rig.roles->transform_of("muzzle")); });
    if (g_search_ns > 0)
        state.counters["vs_search"] = ns / g_search_ns;
}

void BM_Lookup(benchmark::State& state)
{
    Rig rig;
    timed(state, [&] { benchmark::DoNotOptimize(&rig.roles->lookup("hand")); });
}

// Each baseline runs just before the benchmark it is compared with.
BENCHMARK(BM_BareChain)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Sampled)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MarkerSearch)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MarkerCached)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Lookup)->Unit(benchmark::kNanosecond);

}

BENCHMARK_MAIN();
