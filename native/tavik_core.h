#pragma once

// The native core's method table: the component that holds the game's rules and client state. The app makes
// it by class name through the class registry (CLASS_NAME) and reaches it only through the `Core` node
// (src/core/core.h), which owns it. Every method runs on the main thread.
//
// Records travel as plain values: a record is an engine::Dict, a list of records an engine::Array of dicts,
// "lines" are texts each holding one line for the server. Times passed in as `wall_ms` are milliseconds of the
// app's monotonic clock, as a real. Objects the core hands out (choreography frames, changes to draw,
// materials, meshes) are its own; callers keep them by shared handle and may hand them back.

#include "engine/os/class_registry.h"
#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native {

// A point on the map, or any 2D pair of reals.
struct Point {
    double x { 0.0 };
    double y { 0.0 };

    friend bool operator==(Point const&, Point const&) = default;
};

struct Vec3 {
    double x { 0.0 };
    double y { 0.0 };
    double z { 0.0 };

    friend bool operator==(Vec3 const&, Vec3 const&) = default;
};

// A 3D transform: three basis columns and an origin. The default is the identity.
struct Transform3D {
    std::array<Vec3, 3> basis { Vec3 { 1, 0, 0 }, Vec3 { 0, 1, 0 }, Vec3 { 0, 0, 1 } };
    Vec3 origin {};

    friend bool operator==(Transform3D const&, Transform3D const&) = default;
};

// Objects of the core's own, opaque to the scripts.
using ObjectRef = std::shared_ptr<engine::Object>;

// One step of the choreography (the core's class ChoreoFrame).
class ChoreoFrame : public engine::Object { };

// A drawable mesh made by the core.
class Mesh : public engine::Object { };

using Lines = std::vector<std::string>;
using Texts = std::vector<std::string>;
using Wholes = std::vector<std::int64_t>;
using Answers = std::vector<float>;
using Vectors = std::vector<Vec3>;

class TavikCore : public engine::Object {
public:
    static constexpr std::string_view CLASS_NAME = "TavikCore";

    // Identity and link state.
    virtual std::string hello() = 0;
    virtual std::int64_t wire() = 0;
    virtual void set_transport(std::string const& word) = 0;
    virtual void set_quic_why(std::string const& word) = 0;
    virtual void set_performance(std::int64_t median, std::int64_t low, std::string const& device) = 0;
    virtual bool match_link() = 0;
    virtual bool resuming_a_seat() = 0;

    // Frames heard, flow and the frame. The first four answer a list of fact records; the page replies they
    // leave are asked with page_replies() (each text one reply as JSON).
    virtual engine::Array hear(engine::Bytes const& bytes, double wall_ms) = 0;
    virtual engine::Array hear_match(engine::Bytes const& bytes, double wall_ms) = 0;
    virtual engine::Array flow(engine::Dict const& input, double wall_ms) = 0;
    virtual engine::Array keep_session(std::string const& url, std::string const& path) = 0;
    virtual void keep_account(std::string const& url, std::string const& path) = 0;
    virtual Texts page_replies() = 0;
    virtual engine::Dict frame(double wall_ms) = 0;

    // Input calls: the lines the core made of the input.
    virtual Lines press(std::string const& action, Point ground, std::int64_t under, double wall_ms) = 0;
    virtual Lines slot(
        std::string const& slot_word, std::string const& edge, std::string const& device, Point ground, double wall_ms)
        = 0;
    virtual Lines stick(std::int64_t x, std::int64_t y, double wall_ms) = 0;
    virtual Lines attack(bool on, double wall_ms) = 0;
    virtual Lines choose(std::string const& word, double wall_ms) = 0;
    virtual Lines aim_along(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms) = 0;
    virtual Lines attack_aim(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms) = 0;
    virtual void attack_cancel() = 0;

    // Settings. live_settings() answers JSON text: a list of {"name", "value", "default"}.
    virtual engine::Dict settings() = 0;
    virtual bool set_setting(std::string const& key, engine::Value const& value) = 0;
    virtual std::string live_settings() = 0;

    // Moments: replay of recorded frames; `at` in microseconds of the recording.
    virtual void moment(Texts const& frames, std::int64_t at) = 0;
    virtual void moment_skins(std::string const& skins) = 0;
    virtual bool moment_seek(std::int64_t at) = 0;

    // Record queries.
    virtual engine::Bytes fog_half(std::int64_t k) = 0;
    virtual Wholes fog_versions() = 0;
    virtual engine::Dict choice_arc(double wall_ms) = 0;
    virtual bool stopped(double wall_ms) = 0;
    virtual bool holding() = 0;
    virtual engine::Dict ordered(std::string const& frame) = 0;
    virtual engine::Array picks() = 0;
    virtual engine::Dict sounds() = 0;
    virtual engine::Dict map(std::string const& id) = 0;
    virtual engine::Dict looks() = 0;
    virtual engine::Dict model(std::string const& id) = 0;
    virtual engine::Dict worn(std::string const& character, std::string const& skin) = 0;
    virtual engine::Dict tip(std::string const& ability) = 0;
    virtual engine::Dict loading() = 0;
    virtual void set_loading(std::int64_t percent) = 0;
    // Reads the shipped data again from the resources now mounted.
    virtual void ship_again() = 0;

    // Loop recording.
    virtual void loop_record() = 0;
    virtual std::string loop_recording(double mark_ms, std::string const& note) = 0;

    // Choreography. reseed_choreography() and choreograph() answer the issues found.
    virtual engine::Dict choreography(double wall_ms) = 0;
    virtual std::shared_ptr<ChoreoFrame> choreo_step(double wall_ms) = 0;
    virtual engine::Dict choreo_told() = 0;
    virtual engine::Dict choreo_board() = 0;
    virtual void choreo_clear() = 0;
    virtual engine::Array choreograph_wants() = 0;
    virtual Texts reseed_choreography(std::string const& text, std::string const& sounds) = 0;
    virtual Texts choreograph(engine::Dict const& lengths) = 0;
    virtual void choreograph_more(engine::Dict const& lengths) = 0;

    // Presentation tools.
    virtual Answers vfx_answer(ObjectRef const& reader, engine::Dict const& bodies, engine::Dict const& nodes) = 0;
    virtual Transform3D vfx_body_at(std::int64_t unit, Transform3D const& rest, double height) = 0;
    virtual ObjectRef vfx(Answers const& answers, Vec3 eye, Vec3 forward) = 0;
    virtual ObjectRef vfx_from(std::string const& json) = 0;
    virtual std::shared_ptr<Mesh> vfx_shape(std::string const& id) = 0;
    virtual Texts vfx_materials() = 0;
    virtual Texts vfx_arts() = 0;
    virtual Texts vfx_models() = 0;
    virtual Texts vfx_shapes() = 0;
    virtual Texts vfx_models_in_own_paint() = 0;
    virtual Texts vfx_models_in_toon() = 0;
    virtual Texts vfx_arts_for(Texts const& heroes) = 0;
    virtual Texts vfx_models_for(Texts const& heroes) = 0;
    virtual Texts vfx_shapes_for(Texts const& heroes) = 0;
    virtual Texts vfx_models_in_own_paint_for(Texts const& heroes) = 0;
    virtual engine::Array vfx_actors_for(Texts const& heroes) = 0;
    virtual engine::Array vfx_pools_for(Texts const& heroes) = 0;
    virtual engine::Array vfx_blades_for(Texts const& heroes) = 0;
    virtual engine::Array vfx_actors() = 0;
    virtual engine::Dict vfx_over_order() = 0;
    virtual ObjectRef vfx_material(std::string const& name) = 0;
    virtual Vectors smooth_normals(Vectors const& at, Vectors const& normals) = 0;
    virtual std::shared_ptr<Mesh> vfx_warm_strip(std::string const& name) = 0;
    virtual std::shared_ptr<Mesh> vfx_strip_surface(std::string const& name, std::int64_t room) = 0;
    virtual void vfx_reset() = 0;
    virtual void vfx_level_anew() = 0;
    // The level now in force.
    virtual std::string vfx_level(std::string const& level) = 0;
    virtual engine::Dict vfx_gallery(Texts const& names, Wholes const& extra) = 0;
    virtual std::string vfx_gallery_listing(Texts const& names, Wholes const& extra, Vec3 eye, Vec3 forward,
        std::pair<std::int64_t, std::int64_t> frame, Answers const& answers)
        = 0;
    virtual std::string vfx_gallery_ready() = 0;
    virtual engine::Dict vfx_gallery_ask(std::string const& text) = 0;
    virtual ObjectRef vfx_gallery_draw(Answers const& answers, Vec3 eye, Vec3 forward) = 0;
    virtual std::string vfx_gallery_answer(Texts const& lacked) = 0;
    virtual void vfx_gallery_close() = 0;
    virtual engine::Dict vfx_bench(std::string const& text) = 0;
    virtual engine::Dict vfx_bench_at(std::int64_t t) = 0;
    virtual ObjectRef vfx_bench_draw(Answers const& answers, Vec3 eye, Vec3 forward) = 0;
    virtual engine::Array vfx_bench_sketches() = 0;
    virtual void vfx_bench_close() = 0;
};

}
