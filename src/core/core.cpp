/*
 * Wraps the native core in a scene node and joins it to the network link and to listeners. Each
 * frame, process() drains the link into the native core, and announce() carries out the effects
 * among the resulting facts and emits every fact. Most input calls go the other way: the lines the
 * native core answers with are sent over the link and also returned. Settings and the ability
 * words are cached here, while most other methods hand their arguments straight to the native
 * core.
 */
#include "src/core/core.h"

#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/core/null_core.h"
#include "src/core/packs_signal.h"
#include "views/contract/ability_entry.h"
#include "views/contract/effect.h"
#include "views/contract/fact.h"
#include "views/contract/looks.h"

namespace tavik::core {

Core::Core(engine::ClassRegistry const& registry)
    : Core(registry.make<native::TavikCore>(native::TavikCore::CLASS_NAME))
{
}

// The default touch loop hooks give an empty address and no node, so no loop is added unless both
// are replaced before the node enters the tree.
Core::Core(std::unique_ptr<native::TavikCore> native)
    : Node(std::string(NAME))
    , touch_loop_address([] { return std::string(); })
    , make_touch_loop([](std::string const&, Core&) { return std::unique_ptr<engine::Node>(); })
    , m_native(std::move(native))
{
    if (!m_native) {
        // Without the core nothing can be played, but the app still starts and says why.
        engine::fault("core: the native core class TavikCore is missing; every core operation gives an empty answer");
        // With NullCore in place m_native is never null after construction, which is why the
        // methods below call through it without a check.
        m_native = std::make_unique<NullCore>();
        m_missing = true;
    }
}

Core::~Core() = default;

double Core::now_ms() const
{
    // Inside a tree the tree's clock is used, outside it the default one. Microseconds become
    // milliseconds with their fraction kept: 2500 gives 2.5.
    engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
    return static_cast<double>(clock.now_us()) / 1000.0;
}

// ---- The link

NetPort const* Core::link()
{
    // A `net` set directly wins over the root's child named NET. The lookup runs on every call, so
    // a link that appears or goes later is noticed without any reset.
    NetContract const* object = net;
    if (!object && tree())
        object = dynamic_cast<NetContract const*>(tree()->root().find_child(NET));
    if (!object)
        return nullptr;
    NetPort const& port = object->net_port();
    // A port without drain counts as no link and gives no message; one that has drain but lacks
    // another required call is reported below.
    if (!port.drain)
        return nullptr;
    // Names the first call that is lacking, in the order send, open, close. An empty text means
    // the port is complete.
    std::string_view const missing = !port.send ? "send" : !port.open ? "open" : !port.close ? "close" : "";
    if (missing.empty())
        return &port;
    // link() runs at least once a frame, so the flag keeps the same fault from filling the log.
    if (!m_warned) {
        m_warned = true;
        engine::fault(
            "Net has drain() but not " + std::string(missing) + "(); see docs/shell.md § \"The Net contract\"");
    }
    return nullptr;
}

void Core::drain_links()
{
    NetPort const* port = link();
    if (!port)
        return;
    // Each frame of bytes is heard and its facts fully announced before the next, with the time
    // read anew for each. The main link is emptied before the match link.
    for (engine::Bytes const& bytes : port->drain())
        hear(bytes, now_ms());
    if (port->match_drain) {
        for (engine::Bytes const& bytes : port->match_drain())
            hear_match(bytes, now_ms());
    }
}

// Carries out one effect on the link. Without a usable link the effect is dropped, not queued, and
// a word that matches no branch does nothing.
void Core::route(engine::Dict const& effect)
{
    NetPort const* port = link();
    if (!port)
        return;
    using contract::Effect;
    std::string_view const word = Effect::word_of(effect);
    if (word == Effect::SEND) {
        port->send(std::string(Effect::Send(effect).frame()));
    } else if (word == Effect::CONNECT) {
        port->open(std::string(Effect::Connect(effect).to()));
    } else if (word == Effect::CLOSE) {
        port->close();
    } else if (!port->match_connect) {
        // Without a match link's dialling, its sends and closes are dropped too.
        return;
    } else if (word == Effect::MATCH_CONNECT) {
        Effect::MatchConnect const connect(effect);
        port->match_connect(std::string(connect.ws()), std::string(connect.at_host()), connect.at_port(),
            std::string(connect.at_pin()));
    } else if (word == Effect::MATCH_SEND) {
        // Match sending and closing are optional one by one, so each is tested before its call
        // even when match_connect is there.
        if (port->match_send)
            port->match_send(std::string(Effect::MatchSend(effect).frame()));
    } else if (word == Effect::MATCH_CLOSE) {
        if (port->match_close)
            port->match_close();
    }
}

// Handles the facts in list order and returns the list to the caller. An entry that is not a dict
// is still emitted, as an empty record.
engine::Array Core::announce(engine::Array facts, bool with_replies)
{
    // By index, holding each record's handle: a listener may call back into the node, and the core may then
    // change the list it handed out, before the loop moves on.
    for (std::size_t i = 0; i < facts.size(); ++i) {
        engine::Dict const* found = facts[i].if_dict();
        // A handle of its own on the core's record, held while a listener's nested flow replaces the list.
        engine::Dict const record = found ? *found : engine::Dict {};
        std::string const kind(contract::Fact::word_of(record));
        // An effect is routed before it is emitted, so listeners hear of it after the link has
        // been told. It reaches them like any other fact.
        if (kind == contract::Fact::EFFECT)
            route(record);
        fact.emit(kind, record);
    }
    // Page replies go out after all the facts of the batch, so a listener to a reply has already
    // been given the facts.
    if (with_replies) {
        for (std::string const& reply : m_native->page_replies())
            page_reply.emit(reply);
    }
    return facts;
}

// Sends a batch of lines and hands the same lines back. The returned lines do not prove a send:
// without a link they come back unsent.
native::Lines Core::send_lines(Lines lines)
{
    if (lines.empty())
        return lines;
    NetPort const* port = link();
    if (!port)
        return lines;
    // One decision for the whole batch, so its lines never split between the links.
    bool const on_match = m_native->match_link() && port->match_send;
    // The match link needs both the core's word and a match_send call. If the core says yes but
    // the port has no match_send, the whole batch goes over the main link.
    for (std::string const& line : lines) {
        if (on_match)
            port->match_send(line);
        else
            port->send(line);
    }
    return lines;
}

// ---- Entering the tree and the frame

void Core::enter_tree()
{
    // These steps run on each entry into the tree. connect_pack_mounts() uses tree() without a
    // check, so it must not be called before the node is inside one.
    speak_language_in_effect();
    add_touch_loop();
    connect_pack_mounts();
}

void Core::process(double)
{
    drain_links();
}

void Core::speak_language_in_effect()
{
    m_language.speak_in_effect();
}

void Core::add_touch_loop()
{
    // The child lookup keeps a second loop from being added when the node enters the tree again.
    if (!touch_loop_address || !make_touch_loop || find_child(TOUCH_LOOP))
        return;
    std::string const address = touch_loop_address();
    if (address.empty())
        return;
    std::unique_ptr<engine::Node> loop = make_touch_loop(address, *this);
    if (!loop)
        return;
    // The name is set before the loop is added, since the lookup above finds it by that name.
    loop->set_name(std::string(TOUCH_LOOP));
    add_child(std::move(loop));
}

void Core::connect_pack_mounts()
{
    // The lookup happens only on entry, so the packs node must already be under the root by then;
    // otherwise this node hears of no mounts until it enters again.
    auto* packs = dynamic_cast<PacksSignal*>(tree()->root().find_child(PACKS));
    if (!packs)
        return;
    m_mounts = packs->mounted_one().connect([this](std::string const&) { pack_mounted(); });
}

void Core::pack_mounted()
{
    // looks() is read after ship_again(), so the words come from the core's state after that call.
    m_native->ship_again();
    // Words already built are extended in place. If nobody has asked for them yet, nothing is
    // done, because named_words() will read the looks itself.
    if (m_named)
        add_named(*m_named, m_native->looks());
}

// ---- Identity and link state

std::string Core::hello()
{
    return m_native->hello();
}

std::int64_t Core::wire()
{
    return m_native->wire();
}

void Core::set_transport(std::string const& word)
{
    m_native->set_transport(word);
}

void Core::set_quic_why(std::string const& word)
{
    m_native->set_quic_why(word);
}

void Core::set_performance(std::int64_t median, std::int64_t low, std::string const& device)
{
    m_native->set_performance(median, low, device);
}

bool Core::match_link()
{
    return m_native->match_link();
}

bool Core::resuming_a_seat()
{
    return m_native->resuming_a_seat();
}

// ---- Frames heard, flow and the frame

engine::Array Core::hear(engine::Bytes const& bytes, double wall_ms)
{
    // Listeners run inside this call, so effects are routed and facts emitted before it returns.
    // hear_match() and flow() work the same way.
    return announce(m_native->hear(bytes, wall_ms), true);
}

engine::Array Core::hear_match(engine::Bytes const& bytes, double wall_ms)
{
    return announce(m_native->hear_match(bytes, wall_ms), true);
}

engine::Array Core::flow(engine::Dict const& input, Wall wall_ms)
{
    return announce(m_native->flow(input, wall(wall_ms)), true);
}

engine::Array Core::keep_session(std::string const& url, std::string const& path)
{
    // Facts are announced without page replies, unlike those from hear() and flow().
    return announce(m_native->keep_session(url, path), false);
}

void Core::keep_account(std::string const& url, std::string const& path)
{
    m_native->keep_account(url, path);
}

engine::Dict Core::frame(Wall wall_ms)
{
    // Returns the frame record straight to the caller: no fact is emitted and nothing is sent.
    return m_native->frame(wall(wall_ms));
}

// ---- Input calls

native::Lines Core::press(std::string const& action, native::Point ground, std::int64_t under, Wall wall_ms)
{
    // The answered lines are sent before the call returns, so a caller must not send the returned
    // ones again. slot(), stick(), attack() and choose() behave alike.
    return send_lines(m_native->press(action, ground, under, wall(wall_ms)));
}

native::Lines Core::slot(std::string const& slot_word, std::string const& edge, std::string const& device,
    native::Point ground, Wall wall_ms)
{
    return send_lines(m_native->slot(slot_word, edge, device, ground, wall(wall_ms)));
}

native::Lines Core::stick(std::int64_t x, std::int64_t y, Wall wall_ms)
{
    return send_lines(m_native->stick(x, y, wall(wall_ms)));
}

native::Lines Core::attack(bool on, Wall wall_ms)
{
    return send_lines(m_native->attack(on, wall(wall_ms)));
}

native::Lines Core::choose(std::string const& word, Wall wall_ms)
{
    return send_lines(m_native->choose(word, wall(wall_ms)));
}

native::Lines Core::aim_along(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, Wall wall_ms)
{
    // Unlike the calls above, the lines are returned without being sent, so it is for the caller
    // to use them. The same holds for attack_aim().
    return m_native->aim_along(x, y, tilt, along, wall(wall_ms));
}

native::Lines Core::attack_aim(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, Wall wall_ms)
{
    return m_native->attack_aim(x, y, tilt, along, wall(wall_ms));
}

void Core::attack_cancel()
{
    m_native->attack_cancel();
}

// ---- Settings

engine::Dict Core::settings()
{
    // The record is fetched from the native core once and then answered from the cache until
    // set_setting() drops it.
    if (!m_settings)
        m_settings = m_native->settings();
    return *m_settings;
}

bool Core::set_setting(std::string const& key, engine::Value const& value)
{
    // The cache is dropped whether or not the core accepts the value, so the next settings() shows
    // what the core really holds.
    m_settings.reset();
    return m_native->set_setting(key, value);
}

engine::Array Core::live_settings()
{
    // The core gives these as JSON text. Text that is over the size limit, does not parse or is
    // not a list gives an empty array, so a caller can't tell that from having no live settings.
    auto parsed = engine::json::parse(m_native->live_settings(), { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!parsed.ok())
        return {};
    engine::Array const* list = parsed.value().if_array();
    return list ? *list : engine::Array {};
}

// ---- Moments

void Core::moment(Texts const& frames, std::int64_t at, std::string const& skins)
{
    // The frames are handed over before the skins. With an empty `skins` the core is not told
    // about skins at all, rather than told an empty text.
    m_native->moment(frames, at);
    if (!skins.empty())
        m_native->moment_skins(skins);
}

bool Core::moment_seek(std::int64_t at)
{
    return m_native->moment_seek(at);
}

// ---- Record queries

engine::Bytes Core::fog_half(std::int64_t k)
{
    return m_native->fog_half(k);
}

native::Wholes Core::fog_versions()
{
    return m_native->fog_versions();
}

engine::Dict Core::choice_arc(Wall wall_ms)
{
    return m_native->choice_arc(wall(wall_ms));
}

bool Core::stopped(Wall wall_ms)
{
    return m_native->stopped(wall(wall_ms));
}

bool Core::holding()
{
    return m_native->holding();
}

engine::Dict Core::ordered(std::string const& frame)
{
    return m_native->ordered(frame);
}

engine::Array Core::picks()
{
    return m_native->picks();
}

engine::Dict Core::sounds()
{
    return m_native->sounds();
}

engine::Dict Core::map(std::string const& id)
{
    return m_native->map(id);
}

engine::Dict Core::looks()
{
    return m_native->looks();
}

engine::Dict Core::model(std::string const& id)
{
    return m_native->model(id);
}

engine::Dict Core::worn(std::string const& character, std::string const& skin)
{
    return m_native->worn(character, skin);
}

engine::Dict Core::tip(std::string const& ability)
{
    return m_native->tip(ability);
}

engine::Dict Core::loading()
{
    return m_native->loading();
}

void Core::set_loading(std::int64_t percent)
{
    m_native->set_loading(percent);
}

// ---- Loop recording

void Core::loop_record()
{
    m_native->loop_record();
}

std::string Core::loop_recording(double mark_ms, std::string const& note)
{
    // The mark is the caller's own time in milliseconds; no clock is read here.
    return m_native->loop_recording(mark_ms, note);
}

// ---- Choreography and the ability words

engine::Dict Core::choreography(Wall wall_ms)
{
    return m_native->choreography(wall(wall_ms));
}

std::shared_ptr<native::ChoreoFrame> Core::choreo_step(double wall_ms)
{
    // Takes a plain number of milliseconds and passes it on as it is, without the wall() step that
    // choreography() uses.
    return m_native->choreo_step(wall_ms);
}

engine::Dict Core::choreo_told()
{
    return m_native->choreo_told();
}

engine::Dict Core::choreo_board()
{
    return m_native->choreo_board();
}

void Core::choreo_clear()
{
    m_native->choreo_clear();
}

engine::Array Core::choreograph_wants()
{
    return m_native->choreograph_wants();
}

native::Texts Core::reseed_choreography(std::string const& text, std::string const& sounds)
{
    return m_native->reseed_choreography(text, sounds);
}

native::Texts Core::choreograph(engine::Dict const& lengths)
{
    // Called for its side effect: it makes sure the ability words are cached, reading looks() if
    // needed, before the core choreographs. The returned copy is dropped. choreograph_more() does
    // not do this.
    named_words();
    return m_native->choreograph(lengths);
}

void Core::choreograph_more(engine::Dict const& lengths)
{
    m_native->choreograph_more(lengths);
}

engine::Dict Core::named_words()
{
    // Built on the first call and kept. Later pack mounts add to it through pack_mounted(), and
    // callers get a copy, so changing the result leaves the cache alone.
    if (!m_named) {
        engine::Dict words;
        add_named(words, m_native->looks());
        m_named = words;
    }
    return *m_named;
}

// Adds the effect word of each ability to `words` and removes nothing, so it can be run again
// after a mount.
void Core::add_named(engine::Dict& words, engine::Dict const& looks)
{
    // The ids in the order the core wrote them; an entry without an effect word names nothing.
    contract::Looks const record(looks);
    for (auto const& [id, entry] : record.abilities()) {
        auto const ability = record.abilities_at(id);
        std::string_view const word = ability ? ability->effect() : std::string_view {};
        // The first word for an id stays: if "a" already names "dash", later looks that say "leap"
        // for "a" change nothing, and only ids not yet present are added.
        if (!word.empty() && !words.contains(id))
            words.set(id, word);
    }
}

// ---- Presentation tools

native::Answers Core::vfx_answer(native::ObjectRef const& reader, engine::Dict const& bodies, engine::Dict const& nodes)
{
    return m_native->vfx_answer(reader, bodies, nodes);
}

native::Transform3D Core::vfx_body_at(std::int64_t unit, native::Transform3D const& rest, double height)
{
    return m_native->vfx_body_at(unit, rest, height);
}

native::ObjectRef Core::vfx(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward)
{
    // Takes answers of the type vfx_answer() returns. The eye and forward vectors come from the
    // caller; no camera is looked up here.
    return m_native->vfx(answers, eye, forward);
}

native::ObjectRef Core::vfx_from(std::string const& json)
{
    return m_native->vfx_from(json);
}

std::shared_ptr<native::Mesh> Core::vfx_shape(std::string const& id)
{
    return m_native->vfx_shape(id);
}

native::Texts Core::vfx_materials()
{
    return m_native->vfx_materials();
}

native::Texts Core::vfx_arts()
{
    return m_native->vfx_arts();
}

native::Texts Core::vfx_models()
{
    return m_native->vfx_models();
}

native::Texts Core::vfx_shapes()
{
    return m_native->vfx_shapes();
}

native::Texts Core::vfx_models_in_own_paint()
{
    return m_native->vfx_models_in_own_paint();
}

native::Texts Core::vfx_models_in_toon()
{
    return m_native->vfx_models_in_toon();
}

native::Texts Core::vfx_arts_for(Texts const& heroes)
{
    // In this and the other calls ending in _for, the hero list goes to the native core unchanged,
    // so what an empty list means is decided there.
    return m_native->vfx_arts_for(heroes);
}

native::Texts Core::vfx_models_for(Texts const& heroes)
{
    return m_native->vfx_models_for(heroes);
}

native::Texts Core::vfx_shapes_for(Texts const& heroes)
{
    return m_native->vfx_shapes_for(heroes);
}

native::Texts Core::vfx_models_in_own_paint_for(Texts const& heroes)
{
    return m_native->vfx_models_in_own_paint_for(heroes);
}

engine::Array Core::vfx_actors_for(Texts const& heroes)
{
    return m_native->vfx_actors_for(heroes);
}

engine::Array Core::vfx_pools_for(Texts const& heroes)
{
    return m_native->vfx_pools_for(heroes);
}

engine::Array Core::vfx_blades_for(Texts const& heroes)
{
    return m_native->vfx_blades_for(heroes);
}

engine::Array Core::vfx_actors()
{
    return m_native->vfx_actors();
}

engine::Dict Core::vfx_over_order()
{
    return m_native->vfx_over_order();
}

native::ObjectRef Core::vfx_material(std::string const& name)
{
    return m_native->vfx_material(name);
}

native::Vectors Core::smooth_normals(native::Vectors const& at, native::Vectors const& normals)
{
    return m_native->smooth_normals(at, normals);
}

std::shared_ptr<native::Mesh> Core::vfx_warm_strip(std::string const& name)
{
    return m_native->vfx_warm_strip(name);
}

std::shared_ptr<native::Mesh> Core::vfx_strip_surface(std::string const& name, std::int64_t room)
{
    return m_native->vfx_strip_surface(name, room);
}

void Core::vfx_reset()
{
    m_native->vfx_reset();
}

void Core::vfx_level_anew()
{
    m_native->vfx_level_anew();
}

std::string Core::vfx_level(std::string const& level)
{
    return m_native->vfx_level(level);
}

engine::Dict Core::vfx_gallery(Texts const& names, native::Wholes const& extra)
{
    return m_native->vfx_gallery(names, extra);
}

std::string Core::vfx_gallery_listing(Texts const& names, native::Wholes const& extra, native::Vec3 eye,
    native::Vec3 forward, std::pair<std::int64_t, std::int64_t> frame, native::Answers const& answers)
{
    return m_native->vfx_gallery_listing(names, extra, eye, forward, frame, answers);
}

std::string Core::vfx_gallery_ready()
{
    return m_native->vfx_gallery_ready();
}

engine::Dict Core::vfx_gallery_ask(std::string const& text)
{
    return m_native->vfx_gallery_ask(text);
}

native::ObjectRef Core::vfx_gallery_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward)
{
    // Like vfx(), drawing takes the answers and the view from the caller, so they must be gathered
    // before the call.
    return m_native->vfx_gallery_draw(answers, eye, forward);
}

std::string Core::vfx_gallery_answer(Texts const& lacked)
{
    return m_native->vfx_gallery_answer(lacked);
}

void Core::vfx_gallery_close()
{
    // Closes the gallery alone; the bench has its own vfx_bench_close(), and neither calls the
    // other.
    m_native->vfx_gallery_close();
}

engine::Dict Core::vfx_bench(std::string const& text)
{
    return m_native->vfx_bench(text);
}

engine::Dict Core::vfx_bench_at(std::int64_t t)
{
    // The time is given by the caller and no clock is read, so the same moment can be asked for
    // again.
    return m_native->vfx_bench_at(t);
}

native::ObjectRef Core::vfx_bench_draw(native::Answers const& answers, native::Vec3 eye, native::Vec3 forward)
{
    return m_native->vfx_bench_draw(answers, eye, forward);
}

engine::Array Core::vfx_bench_sketches()
{
    return m_native->vfx_bench_sketches();
}

void Core::vfx_bench_close()
{
    m_native->vfx_bench_close();
}

}
