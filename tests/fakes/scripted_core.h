#pragma once

// A native core for tests: it records every call with its arguments and answers what the test scripted.
//
// Answers are plain values, turned into each method's result: a dict for a record, an array of dicts for facts,
// an array of strings for lines and texts, an array of numbers for whole numbers and reals, [x, y, z] for a
// vector, twelve numbers (three basis columns, then the origin) for a transform. A method without a script
// answers its zero. Methods that give an object answer the object scripted with answer_object(), else none.
//
// Arguments are recorded as plain values the same way (a point is [x, y], a frame pair [w, h]); records are
// the very handles the caller passed. Objects handed in go to `Call::objects`, in order.

#include "engine/value/value.h"
#include "native/tavik_core.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::test {

class ScriptedCore final : public native::TavikCore {
public:
    struct Call {
        std::string method;
        engine::Array args;
        std::vector<native::ObjectRef> objects;
    };

    // Every later call of the method answers this (after the queued answers are used up).
    void answer(std::string_view method, engine::Value value);
    // The next call answers this; several queue up in order.
    void answer_next(std::string_view method, engine::Value value);
    void answer_object(std::string_view method, native::ObjectRef object);

    std::vector<Call> const& calls() const { return m_calls; }
    // The methods called, in order.
    std::vector<std::string> methods() const;
    std::size_t count(std::string_view method) const;
    // The last call of the method, or nullptr.
    Call const* last(std::string_view method) const;
    void forget_calls() { m_calls.clear(); }

    // Runs at each call, before it answers.
    std::function<void(Call const&)> on_call;
    // When false the calls are not kept (benchmarks).
    bool keep_calls { true };

    std::string hello() override;
    std::int64_t wire() override;
    void set_transport(std::string const& word) override;
    void set_quic_why(std::string const& word) override;
    void set_performance(std::int64_t median, std::int64_t low, std::string const& device) override;
    bool match_link() override;
    bool resuming_a_seat() override;

    engine::Array hear(engine::Bytes const& bytes, double wall_ms) override;
    engine::Array hear_match(engine::Bytes const& bytes, double wall_ms) override;
    engine::Array flow(engine::Dict const& input, double wall_ms) override;
    engine::Array keep_session(std::string const& url, std::string const& path) override;
    void keep_account(std::string const& url, std::string const& path) override;
    native::Texts page_replies() override;
    engine::Dict frame(double wall_ms) override;

    native::Lines press(std::string const& action, native::Point ground, std::int64_t under, double wall_ms) override;
    native::Lines slot(std::string const& slot_word, std::string const& edge, std::string const& device,
        native::Point ground, double wall_ms) override;
    native::Lines stick(std::int64_t x, std::int64_t y, double wall_ms) override;
    native::Lines attack(bool on, double wall_ms) override;
    native::Lines choose(std::string const& word, double wall_ms) override;
    native::Lines aim_along(
        std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms) override;
    native::Lines attack_aim(
        std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms) override;
    void attack_cancel() override;

    engine::Dict settings() override;
    bool set_setting(std::string const& key, engine::Value const& value) override;
    std::string live_settings() override;

    void moment(native::Texts const& frames, std::int64_t at) override;
    void moment_skins(std::string const& skins) override;
    bool moment_seek(std::int64_t at) override;

    engine::Bytes fog_half(std::int64_t k) override;
    native::Wholes fog_versions() override;
    engine::Dict choice_arc(double wall_ms) override;
    bool stopped(double wall_ms) override;
    bool holding() override;
    engine::Dict ordered(std::string const& frame) override;
    engine::Array picks() override;
    engine::Dict sounds() override;
    engine::Dict map(std::string const& id) override;
    engine::Dict looks() override;
    engine::Dict model(std::string const& id) override;
    engine::Dict worn(std::string const& character, std::string const& skin) override;
    engine::Dict tip(std::string const& ability) override;
    engine::Dict loading() override;
    void set_loading(std::int64_t percent) override;
    void ship_again() override;

    void loop_record() override;
    std::string loop_recording(double mark_ms, std::string const& note) override;

    engine::Dict choreography(double wall_ms) override;
    std::shared_ptr<native::ChoreoFrame> choreo_step(double wall_ms) override;
    engine::Dict choreo_told() override;
    engine::Dict choreo_board() override;
    void choreo_clear() override;
    engine::Array choreograph_wants() override;
    native::Texts reseed_choreography(std::string const& text, std::string const& sounds) override;
    native::Texts choreograph(engine::Dict const& lengths) override;
    void choreograph_more(engine::Dict const& lengths) override;

    native::Answers vfx_answer(
        native::ObjectRef const& reader, engine::Dict const& bodies, engine::Dict const& nodes) override;
    native::Transform3D vfx_body_at(std::int64_t unit, native::Transform3D const& rest, double height) override;
    native::ObjectRef vfx(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward) override;
    native::ObjectRef vfx_from(std::string const& json) override;
    std::shared_ptr<native::Mesh> vfx_shape(std::string const& id) override;
    native::Texts vfx_materials() override;
    native::Texts vfx_arts() override;
    native::Texts vfx_models() override;
    native::Texts vfx_shapes() override;
    native::Texts vfx_models_in_own_paint() override;
    native::Texts vfx_models_in_toon() override;
    native::Texts vfx_arts_for(native::Texts const& heroes) override;
    native::Texts vfx_models_for(native::Texts const& heroes) override;
    native::Texts vfx_shapes_for(native::Texts const& heroes) override;
    native::Texts vfx_models_in_own_paint_for(native::Texts const& heroes) override;
    engine::Array vfx_actors_for(native::Texts const& heroes) override;
    engine::Array vfx_pools_for(native::Texts const& heroes) override;
    engine::Array vfx_blades_for(native::Texts const& heroes) override;
    engine::Array vfx_actors() override;
    engine::Dict vfx_over_order() override;
    native::ObjectRef vfx_material(std::string const& name) override;
    native::Vectors smooth_normals(native::Vectors const& at, native::Vectors const& normals) override;
    std::shared_ptr<native::Mesh> vfx_warm_strip(std::string const& name) override;
    std::shared_ptr<native::Mesh> vfx_strip_surface(std::string const& name, std::int64_t room) override;
    void vfx_reset() override;
    void vfx_level_anew() override;
    std::string vfx_level(std::string const& level) override;
    engine::Dict vfx_gallery(native::Texts const& names, native::Wholes const& extra) override;
    std::string vfx_gallery_listing(native::Texts const& names, native::Wholes const& extra, native::Vec3 eye,
        native::Vec3 forward, std::pair<std::int64_t, std::int64_t> frame, native::Answers const& answers) override;
    std::string vfx_gallery_ready() override;
    engine::Dict vfx_gallery_ask(std::string const& text) override;
    native::ObjectRef vfx_gallery_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward) override;
    std::string vfx_gallery_answer(native::Texts const& lacked) override;
    void vfx_gallery_close() override;
    engine::Dict vfx_bench(std::string const& text) override;
    engine::Dict vfx_bench_at(std::int64_t t) override;
    native::ObjectRef vfx_bench_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward) override;
    engine::Array vfx_bench_sketches() override;
    void vfx_bench_close() override;

    // The plain forms arguments are recorded in, for tests that compare them.
    static engine::Value plain(native::Point p);
    static engine::Value plain(native::Vec3 v);
    static engine::Value plain(native::Transform3D const& t);
    static engine::Value plain(native::Texts const& texts);
    static engine::Value plain(native::Wholes const& wholes);
    static engine::Value plain(native::Answers const& answers);
    static engine::Value plain(native::Vectors const& vectors);

private:
    struct Script {
        std::deque<engine::Value> next;
        engine::Value standing;
        native::ObjectRef object;
    };

    // Records the call and gives the scripted answer (null when none).
    engine::Value call(std::string_view method, engine::Array args, std::vector<native::ObjectRef> objects = {});
    native::ObjectRef object_call(
        std::string_view method, engine::Array args, std::vector<native::ObjectRef> objects = {});

    std::vector<Call> m_calls;
    std::map<std::string, Script, std::less<>> m_scripts;
};

}
