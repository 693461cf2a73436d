#pragma once

// The `Core` node: the one way from the app to the native core. It owns the core, drains the server link into
// it every frame, routes the core's link effects to the link, announces the core's facts and page replies,
// sends the lines the core makes of the player's input, and wraps every native method in an operation of its
// own. The app adds one under the root, named `Core`, before the main scene, and keeps it for the whole run.
//
// Entering the tree it speaks the language in effect, adds the touch-loop child when the touch loop has an
// address, and connects to `mounted_one` of the `Packs` node under the root (src/core/packs_signal.h) when there
// is one. The app makes `Packs` first, so the core's first read already sees the packs mounted at start; those
// mounts were announced before the connection and raise nothing here.
//
// The match scene plays through the input calls and `flow` (native/match_input.h), finding the node by its name.
//
// Everything runs on the main thread. Signals are emitted inside the operation that caused them, so every
// listener has run when the operation returns; a listener may call `flow` again, which nests a second pass.
//
// Times passed to the core are `wall_ms`: the engine clock's microseconds / 1000.0 (the tree's clock, or the
// default clock outside a tree). Where an operation takes `std::optional<double> wall_ms`, none means "now",
// read at the moment of the call.
//
// Records go in and out as plain maps and lists (engine::Dict, engine::Array), shared with the core; callers
// read them through the typed views.

#include "engine/os/class_registry.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "native/match_input.h"
#include "native/tavik_core.h"
#include "src/core/language.h"
#include "src/core/net_contract.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::core {

class Core : public engine::Node, public native::InputCalls {
public:
    static constexpr std::string_view NAME = "Core";
    // The nodes under the root that the node looks for.
    static constexpr std::string_view NET = "Net";
    static constexpr std::string_view PACKS = "Packs";
    // The name of the touch-loop child.
    static constexpr std::string_view TOUCH_LOOP = "TouchLoop";
    static constexpr std::string_view DEFAULT_MAP = "yinyang";

    using Lines = native::Lines;
    using Texts = native::Texts;
    using Wall = std::optional<double>;

    // Makes the native core by its class name. When the class is missing (or makes something else) the node
    // says so once on the error channel and runs on a core that gives every operation its zero answer.
    explicit Core(engine::ClassRegistry const& registry = engine::classes());
    // Takes a core made elsewhere (tests, benchmarks); nullptr is handled as a missing class.
    explicit Core(std::unique_ptr<native::TavikCore> native);
    ~Core() override;

    // The link: when set, this object (it must outlive its use here); else the node `Net` under the root.
    NetContract* net { nullptr };

    // The touch loop's server address; empty means no touch loop. The default gives none.
    std::function<std::string()> touch_loop_address;
    // Makes the touch-loop node for an address and this core, before it is named and added as a child;
    // nullptr makes none. The default makes none.
    std::function<std::unique_ptr<engine::Node>(std::string const& address, Core& core)> make_touch_loop;

    // (fact word, whole fact record), once per fact of hear, hear_match, flow and keep_session, in the core's
    // order; an effect reaches the link before its fact is emitted.
    engine::Signal<std::string const&, engine::Dict const&> fact;
    // One JSON page reply, after the facts of hear, hear_match and flow.
    engine::Signal<std::string const&> page_reply;

    // The wall clock now, in milliseconds.
    double now_ms() const;

    // Hands every frame the link received to the core: all home-link frames, then all match-link frames, each
    // with its own clock reading. Runs every frame; nothing happens without a link.
    void drain_links();

    // The language (src/core/language.h): the languages offered, the one the player keeps on the device, and the
    // one set for the run. Setting one speaks it: the catalogue's locale, TextCase, GameText and ServerWords.
    static constexpr auto KNOWN = LanguageChoice::KNOWN;
    static constexpr std::string_view LANGUAGE = LanguageChoice::LANGUAGE;
    static constexpr std::string_view LANGUAGE_FILE = LanguageChoice::LANGUAGE_FILE;
    static constexpr auto TABLES = LanguageChoice::TABLES;

    // The kept-language file: LANGUAGE_FILE in the user data folder unless a test points it elsewhere.
    std::filesystem::path language_file() const { return m_language.language_file(); }
    void set_language_file(std::filesystem::path path) { m_language.set_language_file(std::move(path)); }
    // The run's language when one was set, else the kept language.
    std::string language() const { return m_language.language(); }
    // Whether the kept-language file exists, whatever it holds.
    bool has_kept_language() const { return m_language.has_kept_language(); }
    // An offered code: keeps it in the file, makes it the run's language and speaks it; others are ignored.
    void set_language(std::string_view code) { m_language.set_language(code); }
    // An offered code: makes it the run's language and speaks it, keeping nothing; others are ignored.
    void use_language(std::string_view code) { m_language.use_language(code); }
    // The code in the file at `path` when it is offered, else LANGUAGE.
    static std::string kept_language(std::filesystem::path const& path) { return LanguageChoice::kept_language(path); }
    // The offered languages, worked out once a run.
    static std::vector<std::string> const& languages() { return LanguageChoice::languages(); }
    // The offer rule for given message counts.
    static std::vector<std::string> offered_of(LanguageChoice::Counts const& filled)
    {
        return LanguageChoice::offered_of(filled);
    }

    // Identity and link state.
    std::string hello();
    std::int64_t wire();
    void set_transport(std::string const& word);
    void set_quic_why(std::string const& word);
    void set_performance(std::int64_t median, std::int64_t low, std::string const& device);
    bool match_link();
    bool resuming_a_seat();

    // Frames heard and flow: the core's facts, routed and emitted, then its page replies emitted.
    engine::Array hear(engine::Bytes const& bytes, double wall_ms);
    engine::Array hear_match(engine::Bytes const& bytes, double wall_ms);
    engine::Array flow(engine::Dict const& input, Wall wall_ms = {}) override;
    // Facts routed and emitted; no page replies are asked.
    engine::Array keep_session(std::string const& url, std::string const& path);
    void keep_account(std::string const& url, std::string const& path);
    engine::Dict frame(Wall wall_ms = {});

    // Input calls: the lines the core made. These five also send them, on the match link while the core
    // wants it and the link has one, else on the home link.
    Lines press(std::string const& action, native::Point ground, std::int64_t under, Wall wall_ms = {}) override;
    Lines slot(std::string const& slot_word, std::string const& edge, std::string const& device, native::Point ground,
        Wall wall_ms = {}) override;
    Lines stick(std::int64_t x, std::int64_t y, Wall wall_ms = {}) override;
    Lines attack(bool on, Wall wall_ms = {}) override;
    Lines choose(std::string const& word, Wall wall_ms = {}) override;
    // These only return them.
    Lines aim_along(
        std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along = 0, Wall wall_ms = {}) override;
    Lines attack_aim(
        std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along = 0, Wall wall_ms = {}) override;
    void attack_cancel();

    // The settings record, asked once and shared until the next set_setting.
    engine::Dict settings();
    // Drops the cached settings, also when the core refuses the value.
    bool set_setting(std::string const& key, engine::Value const& value);
    // The core's live settings ({"name", "value", "default"} each); empty when its text is not a JSON list.
    engine::Array live_settings();

    // Moments: `at` in microseconds of the recording; skins are handed over only when not empty.
    void moment(Texts const& frames, std::int64_t at, std::string const& skins = {});
    bool moment_seek(std::int64_t at);

    // Record queries.
    engine::Bytes fog_half(std::int64_t k);
    native::Wholes fog_versions();
    engine::Dict choice_arc(Wall wall_ms = {});
    bool stopped(Wall wall_ms = {});
    bool holding();
    engine::Dict ordered(std::string const& frame);
    engine::Array picks();
    engine::Dict sounds();
    engine::Dict map(std::string const& id = std::string(DEFAULT_MAP));
    engine::Dict looks();
    engine::Dict model(std::string const& id);
    engine::Dict worn(std::string const& character, std::string const& skin = {});
    engine::Dict tip(std::string const& ability);
    engine::Dict loading();
    void set_loading(std::int64_t percent);
    // The native core itself; nullptr when its class was missing.
    native::TavikCore* core_object() const { return m_missing ? nullptr : m_native.get(); }

    // Loop recording.
    void loop_record();
    std::string loop_recording(double mark_ms, std::string const& note);

    // Choreography.
    engine::Dict choreography(Wall wall_ms = {});
    std::shared_ptr<native::ChoreoFrame> choreo_step(double wall_ms);
    engine::Dict choreo_told();
    engine::Dict choreo_board();
    void choreo_clear();
    engine::Array choreograph_wants();
    Texts reseed_choreography(std::string const& text, std::string const& sounds = {});
    // Builds the ability words first.
    Texts choreograph(engine::Dict const& lengths);
    void choreograph_more(engine::Dict const& lengths);

    // The ability words: ability id to the word of its effect. Built from the core's looks on first use, then
    // only extended after each pack mount: a word once held is never replaced or removed.
    engine::Dict named_words();
    // Adds to `words` the effect word of every ability of `looks` whose word is not empty and whose id is not
    // in `words` yet, in the looks' order.
    static void add_named(engine::Dict& words, engine::Dict const& looks);

    // Presentation tools: calls passed through.
    native::Answers vfx_answer(native::ObjectRef const& reader, engine::Dict const& bodies, engine::Dict const& nodes);
    native::Transform3D vfx_body_at(std::int64_t unit, native::Transform3D const& rest, double height);
    native::ObjectRef vfx(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward);
    native::ObjectRef vfx_from(std::string const& json);
    std::shared_ptr<native::Mesh> vfx_shape(std::string const& id);
    Texts vfx_materials();
    Texts vfx_arts();
    Texts vfx_models();
    Texts vfx_shapes();
    Texts vfx_models_in_own_paint();
    Texts vfx_models_in_toon();
    Texts vfx_arts_for(Texts const& heroes);
    Texts vfx_models_for(Texts const& heroes);
    Texts vfx_shapes_for(Texts const& heroes);
    Texts vfx_models_in_own_paint_for(Texts const& heroes);
    engine::Array vfx_actors_for(Texts const& heroes);
    engine::Array vfx_pools_for(Texts const& heroes);
    engine::Array vfx_blades_for(Texts const& heroes);
    engine::Array vfx_actors();
    engine::Dict vfx_over_order();
    native::ObjectRef vfx_material(std::string const& name);
    native::Vectors smooth_normals(native::Vectors const& at, native::Vectors const& normals);
    std::shared_ptr<native::Mesh> vfx_warm_strip(std::string const& name);
    std::shared_ptr<native::Mesh> vfx_strip_surface(std::string const& name, std::int64_t room);
    void vfx_reset();
    void vfx_level_anew();
    std::string vfx_level(std::string const& level);
    engine::Dict vfx_gallery(Texts const& names = {}, native::Wholes const& extra = {});
    std::string vfx_gallery_listing(Texts const& names, native::Wholes const& extra, native::Vec3 eye,
        native::Vec3 forward, std::pair<std::int64_t, std::int64_t> frame, native::Answers const& answers);
    std::string vfx_gallery_ready();
    engine::Dict vfx_gallery_ask(std::string const& text);
    native::ObjectRef vfx_gallery_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward);
    std::string vfx_gallery_answer(Texts const& lacked);
    void vfx_gallery_close();
    engine::Dict vfx_bench(std::string const& text);
    engine::Dict vfx_bench_at(std::int64_t t);
    native::ObjectRef vfx_bench_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward);
    engine::Array vfx_bench_sketches();
    void vfx_bench_close();

protected:
    void enter_tree() override;
    void process(double delta) override;

private:
    // The link's port when there is a usable link, else nullptr (after the one error line, when due).
    NetPort const* link();
    double wall(Wall wall_ms) const { return wall_ms ? *wall_ms : now_ms(); }
    // Routes the effects and emits every fact; with_replies then emits the page replies.
    engine::Array announce(engine::Array facts, bool with_replies);
    void route(engine::Dict const& effect);
    Lines send_lines(Lines lines);

    // Entering the tree, in order.
    void speak_language_in_effect();
    void add_touch_loop();
    void connect_pack_mounts();
    void pack_mounted();

    std::unique_ptr<native::TavikCore> m_native;
    bool m_missing { false };
    bool m_warned { false };
    std::optional<engine::Dict> m_settings;
    std::optional<engine::Dict> m_named;
    engine::Connection m_mounts;
    LanguageChoice m_language;
};

}
