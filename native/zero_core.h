/*
 * Answers each call with a fixed empty value and keeps nothing between calls. The class has no
 * fields, so no call can change what a later one returns, and the methods may be called in any
 * order and any number of times. Callers have to cope with empty containers and null pointers from
 * the first call on. A core that derives from it overrides the methods it can really answer and
 * inherits the rest.
 */
#pragma once

// A native core whose every method gives its zero answer: empty text, 0, false, an empty record or list, no
// object. The stand-in core builds on it and answers only what it plays; the `Core` node holds one when the
// native class cannot be made.

#include "native/tavik_core.h"

namespace native {

// Every method is marked override, so a changed signature in TavikCore stops the build here
// instead of leaving behind a method that no caller reaches.
class ZeroCore : public TavikCore {
public:
    using Dict = engine::Dict;
    using Array = engine::Array;

    // The empty braces build the default value of the return type: a text of length 0 here, an
    // empty list or record further down.
    std::string hello() override { return {}; }
    std::int64_t wire() override { return 0; }
    // The setters drop what they are given, so their parameters have no names.
    void set_transport(std::string const&) override { }
    void set_quic_why(std::string const&) override { }
    void set_performance(std::int64_t, std::int64_t, std::string const&) override { }
    bool match_link() override { return false; }
    bool resuming_a_seat() override { return false; }

    // The bytes are neither parsed nor kept. The list is empty even for a full message, so a loop
    // over it runs zero times.
    Array hear(engine::Bytes const&, double) override { return {}; }
    Array hear_match(engine::Bytes const&, double) override { return {}; }
    Array flow(Dict const&, double) override { return {}; }
    Array keep_session(std::string const&, std::string const&) override { return {}; }
    void keep_account(std::string const&, std::string const&) override { }
    Texts page_replies() override { return {}; }
    Dict frame(double) override { return {}; }

    // Input calls return no lines and remember nothing: attack(true, ...) followed by
    // attack_cancel() leaves the same state as neither call.
    Lines press(std::string const&, Point, std::int64_t, double) override { return {}; }
    Lines slot(std::string const&, std::string const&, std::string const&, Point, double) override { return {}; }
    Lines stick(std::int64_t, std::int64_t, double) override { return {}; }
    Lines attack(bool, double) override { return {}; }
    Lines choose(std::string const&, double) override { return {}; }
    Lines aim_along(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double) override { return {}; }
    Lines attack_aim(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double) override { return {}; }
    void attack_cancel() override { }

    Dict settings() override { return {}; }
    // False for every key, and the value is dropped, so settings() is still empty afterwards.
    bool set_setting(std::string const&, engine::Value const&) override { return false; }
    std::string live_settings() override { return {}; }

    void moment(Texts const&, std::int64_t) override { }
    void moment_skins(std::string const&) override { }
    // False for every position, also after moment() was given texts, since those are not kept.
    bool moment_seek(std::int64_t) override { return false; }

    // No bytes at all, not a zero-filled block, so the size must be checked before indexing.
    engine::Bytes fog_half(std::int64_t) override { return {}; }
    Wholes fog_versions() override { return {}; }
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
    // Null, not an empty frame: the pointer must be tested before it is read.
    std::shared_ptr<ChoreoFrame> choreo_step(double) override { return nullptr; }
    Dict choreo_told() override { return {}; }
    Dict choreo_board() override { return {}; }
    void choreo_clear() override { }
    Array choreograph_wants() override { return {}; }
    Texts reseed_choreography(std::string const&, std::string const&) override { return {}; }
    Texts choreograph(Dict const&) override { return {}; }
    void choreograph_more(Dict const&) override { }

    Answers vfx_answer(ObjectRef const&, Dict const&, Dict const&) override { return {}; }
    // The transform passed in is not handed back; the answer is a default-built one for any input.
    Transform3D vfx_body_at(std::int64_t, Transform3D const&, double) override { return {}; }
    // Object and mesh answers are null pointers, while the lists and records around them are valid
    // empty values. A caller can walk those without a check but must test these.
    ObjectRef vfx(Answers const&, Vec3, Vec3) override { return nullptr; }
    ObjectRef vfx_from(std::string const&) override { return nullptr; }
    std::shared_ptr<Mesh> vfx_shape(std::string const&) override { return nullptr; }
    Texts vfx_materials() override { return {}; }
    Texts vfx_arts() override { return {}; }
    Texts vfx_models() override { return {}; }
    Texts vfx_shapes() override { return {}; }
    Texts vfx_models_in_own_paint() override { return {}; }
    Texts vfx_models_in_toon() override { return {}; }
    // The given texts do not shape the answer: three texts in give an empty list, not three empty
    // entries.
    Texts vfx_arts_for(Texts const&) override { return {}; }
    Texts vfx_models_for(Texts const&) override { return {}; }
    Texts vfx_shapes_for(Texts const&) override { return {}; }
    Texts vfx_models_in_own_paint_for(Texts const&) override { return {}; }
    Array vfx_actors_for(Texts const&) override { return {}; }
    Array vfx_pools_for(Texts const&) override { return {}; }
    Array vfx_blades_for(Texts const&) override { return {}; }
    Array vfx_actors() override { return {}; }
    Dict vfx_over_order() override { return {}; }
    ObjectRef vfx_material(std::string const&) override { return nullptr; }
    // Empty even when the inputs are not, so the result must not be indexed by positions in the
    // input.
    Vectors smooth_normals(Vectors const&, Vectors const&) override { return {}; }
    std::shared_ptr<Mesh> vfx_warm_strip(std::string const&) override { return nullptr; }
    std::shared_ptr<Mesh> vfx_strip_surface(std::string const&, std::int64_t) override { return nullptr; }
    void vfx_reset() override { }
    void vfx_level_anew() override { }
    std::string vfx_level(std::string const&) override { return {}; }
    Dict vfx_gallery(Texts const&, Wholes const&) override { return {}; }
    std::string vfx_gallery_listing(
        Texts const&, Wholes const&, Vec3, Vec3, std::pair<std::int64_t, std::int64_t>, Answers const&) override
    {
        return {};
    }
    std::string vfx_gallery_ready() override { return {}; }
    Dict vfx_gallery_ask(std::string const&) override { return {}; }
    ObjectRef vfx_gallery_draw(Answers const&, Vec3, Vec3) override { return nullptr; }
    std::string vfx_gallery_answer(Texts const&) override { return {}; }
    // Nothing is held open, so closing twice, or without a draw before it, changes nothing.
    void vfx_gallery_close() override { }
    Dict vfx_bench(std::string const&) override { return {}; }
    Dict vfx_bench_at(std::int64_t) override { return {}; }
    ObjectRef vfx_bench_draw(Answers const&, Vec3, Vec3) override { return nullptr; }
    Array vfx_bench_sketches() override { return {}; }
    void vfx_bench_close() override { }
};

}
