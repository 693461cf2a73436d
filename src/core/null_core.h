#pragma once

// The core the `Core` node holds when the native class cannot be made: every method gives its zero answer
// (empty text, 0, false, an empty record or list, no object), so the app runs on without a core instead of
// crashing on the first call.

#include "native/tavik_core.h"

namespace tavik::core {

class NullCore final : public native::TavikCore {
public:
    using Dict = engine::Dict;
    using Array = engine::Array;
    using Point = native::Point;
    using Vec3 = native::Vec3;

    std::string hello() override { return {}; }
    std::int64_t wire() override { return 0; }
    void set_transport(std::string const&) override { }
    void set_quic_why(std::string const&) override { }
    void set_performance(std::int64_t, std::int64_t, std::string const&) override { }
    bool match_link() override { return false; }
    bool resuming_a_seat() override { return false; }

    Array hear(engine::Bytes const&, double) override { return {}; }
    Array hear_match(engine::Bytes const&, double) override { return {}; }
    Array flow(Dict const&, double) override { return {}; }
    Array keep_session(std::string const&, std::string const&) override { return {}; }
    void keep_account(std::string const&, std::string const&) override { }
    native::Texts page_replies() override { return {}; }
    Dict frame(double) override { return {}; }

    native::Lines press(std::string const&, Point, std::int64_t, double) override { return {}; }
    native::Lines slot(std::string const&, std::string const&, std::string const&, Point, double) override
    {
        return {};
    }
    native::Lines stick(std::int64_t, std::int64_t, double) override { return {}; }
    native::Lines attack(bool, double) override { return {}; }
    native::Lines choose(std::string const&, double) override { return {}; }
    native::Lines aim_along(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double) override { return {}; }
    native::Lines attack_aim(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double) override { return {}; }
    void attack_cancel() override { }

    Dict settings() override { return {}; }
    bool set_setting(std::string const&, engine::Value const&) override { return false; }
    std::string live_settings() override { return {}; }

    void moment(native::Texts const&, std::int64_t) override { }
    void moment_skins(std::string const&) override { }
    bool moment_seek(std::int64_t) override { return false; }

    engine::Bytes fog_half(std::int64_t) override { return {}; }
    native::Wholes fog_versions() override { return {}; }
    Dict choice_arc(double) override { return {}; }
    bool stopped(double) override { return false; }
    bool holding() override { return false; }
    Dict ordered(std::string const&) override { return {}; }
    Array picks() override { return {}; }
    Dict sounds() override { return {}; }
    Dict map(std::string const&) override { return {}; }
    Dict looks() override { return {}; }
    Dict model(std::string const&) override { return {}; }
    Dict worn(std::string const&, std::string const&) override { return {}; }
    Dict tip(std::string const&) override { return {}; }
    Dict loading() override { return {}; }
    void set_loading(std::int64_t) override { }
    void ship_again() override { }

    void loop_record() override { }
    std::string loop_recording(double, std::string const&) override { return {}; }

    Dict choreography(double) override { return {}; }
    std::shared_ptr<native::ChoreoFrame> choreo_step(double) override { return nullptr; }
    Dict choreo_told() override { return {}; }
    Dict choreo_board() override { return {}; }
    void choreo_clear() override { }
    Array choreograph_wants() override { return {}; }
    native::Texts reseed_choreography(std::string const&, std::string const&) override { return {}; }
    native::Texts choreograph(Dict const&) override { return {}; }
    void choreograph_more(Dict const&) override { }

    native::Answers vfx_answer(native::ObjectRef const&, Dict const&, Dict const&) override { return {}; }
    native::Transform3D vfx_body_at(std::int64_t, native::Transform3D const&, double) override { return {}; }
    native::ObjectRef vfx(native::Answers const&, Vec3, Vec3) override { return nullptr; }
    native::ObjectRef vfx_from(std::string const&) override { return nullptr; }
    std::shared_ptr<native::Mesh> vfx_shape(std::string const&) override { return nullptr; }
    native::Texts vfx_materials() override { return {}; }
    native::Texts vfx_arts() override { return {}; }
    native::Texts vfx_models() override { return {}; }
    native::Texts vfx_shapes() override { return {}; }
    native::Texts vfx_models_in_own_paint() override { return {}; }
    native::Texts vfx_models_in_toon() override { return {}; }
    native::Texts vfx_arts_for(native::Texts const&) override { return {}; }
    native::Texts vfx_models_for(native::Texts const&) override { return {}; }
    native::Texts vfx_shapes_for(native::Texts const&) override { return {}; }
    native::Texts vfx_models_in_own_paint_for(native::Texts const&) override { return {}; }
    Array vfx_actors_for(native::Texts const&) override { return {}; }
    Array vfx_pools_for(native::Texts const&) override { return {}; }
    Array vfx_blades_for(native::Texts const&) override { return {}; }
    Array vfx_actors() override { return {}; }
    Dict vfx_over_order() override { return {}; }
    native::ObjectRef vfx_material(std::string const&) override { return nullptr; }
    native::Vectors smooth_normals(native::Vectors const&, native::Vectors const&) override { return {}; }
    std::shared_ptr<native::Mesh> vfx_warm_strip(std::string const&) override { return nullptr; }
    std::shared_ptr<native::Mesh> vfx_strip_surface(std::string const&, std::int64_t) override { return nullptr; }
    void vfx_reset() override { }
    void vfx_level_anew() override { }
    std::string vfx_level(std::string const&) override { return {}; }
    Dict vfx_gallery(native::Texts const&, native::Wholes const&) override { return {}; }
    std::string vfx_gallery_listing(native::Texts const&, native::Wholes const&, Vec3, Vec3,
        std::pair<std::int64_t, std::int64_t>, native::Answers const&) override
    {
        return {};
    }
    std::string vfx_gallery_ready() override { return {}; }
    Dict vfx_gallery_ask(std::string const&) override { return {}; }
    native::ObjectRef vfx_gallery_draw(native::Answers const&, Vec3, Vec3) override { return nullptr; }
    std::string vfx_gallery_answer(native::Texts const&) override { return {}; }
    void vfx_gallery_close() override { }
    Dict vfx_bench(std::string const&) override { return {}; }
    Dict vfx_bench_at(std::int64_t) override { return {}; }
    native::ObjectRef vfx_bench_draw(native::Answers const&, Vec3, Vec3) override { return nullptr; }
    Array vfx_bench_sketches() override { return {}; }
    void vfx_bench_close() override { }
};

}
