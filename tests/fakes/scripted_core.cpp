/*
 * Plays a native core by sending its overridden methods through one funnel, call(), which records
 * the arguments and looks up a script under the method's name. The typed methods differ in the
 * name they pass, in how plain() flattens their arguments and in the helper that reads the
 * scripted Value back into their result type. Methods that give an object use object_call(), which
 * runs the same funnel first and then reads a separate object slot. Arguments are recorded but
 * never choose the answer; a test that needs that scripts it from on_call.
 */
#include "tests/fakes/scripted_core.h"

#include <algorithm>
#include <type_traits>

namespace tavik::test {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;

// These readers never fail on a value of the wrong kind: they give a fallback, so an unscripted
// method still returns something usable. Class members are looked up before them, so a
// ScriptedCore member with the name of one would hide it inside the method bodies.
std::string text(Value const& v)
{
    return std::string(v.string_or());
}

// Zero stands for both a scripted 0 and a value that has no whole number to give; a test that must
// tell them apart has to look at its own script.
std::int64_t whole(Value const& v)
{
    return v.whole().value_or(0);
}

bool boolean(Value const& v)
{
    return v.bool_or(false);
}

Dict dict(Value const& v)
{
    return v.if_dict() ? *v.if_dict() : Dict {};
}

Array array(Value const& v)
{
    return v.if_array() ? *v.if_array() : Array {};
}

engine::Bytes bytes(Value const& v)
{
    return v.if_bytes() ? *v.if_bytes() : engine::Bytes {};
}

// An item of the wrong kind becomes the fallback of text() and is not skipped, so the result keeps
// the length and the positions of the scripted array.
native::Texts texts(Value const& v)
{
    native::Texts out;
    for (Value const& item : array(v))
        out.push_back(text(item));
    return out;
}

native::Wholes wholes(Value const& v)
{
    native::Wholes out;
    for (Value const& item : array(v))
        out.push_back(whole(item));
    return out;
}

// Each number is narrowed to float. A scripted 0.1 comes back as the nearest float, which does not
// equal the double 0.1, so compare with a float or a tolerance.
native::Answers answers(Value const& v)
{
    native::Answers out;
    for (Value const& item : array(v))
        out.push_back(static_cast<float>(item.number_or()));
    return out;
}

// Reads three numbers in a row starting at the given index: from 3 it takes items 3, 4 and 5.
// transform() relies on this to cut its flat array into columns.
native::Vec3 vec3(Array const& a, std::size_t from)
{
    return { a.get(from).number_or(), a.get(from + 1).number_or(), a.get(from + 2).number_or() };
}

native::Vectors vectors(Value const& v)
{
    native::Vectors out;
    for (Value const& item : array(v))
        out.push_back(vec3(array(item), 0));
    return out;
}

native::Transform3D transform(Value const& v)
{
    Array const a = array(v);
    // A short array, the empty one of an unscripted call included, gives a default-made transform
    // instead of a half-filled one. Numbers after the twelfth are ignored.
    if (a.size() < 12)
        return {};
    // Items 0 to 8 are the three basis columns and 9 to 11 the origin, the order in which plain()
    // writes a transform; change both together or recorded and scripted transforms stop matching.
    return { { vec3(a, 0), vec3(a, 3), vec3(a, 6) }, vec3(a, 9) };
}

using S = ScriptedCore;

// Builds the array for every list overload of plain(). The branch is chosen at compile time, so
// each list type compiles just the one that suits its items: vectors become nested [x, y, z]
// arrays, while strings and numbers go in as they are.
template<typename List>
Value listed(List const& list)
{
    Array a;
    for (auto const& item : list) {
        if constexpr (std::is_same_v<typename List::value_type, native::Vec3>)
            a.push_back(S::plain(item));
        else
            a.push_back(item);
    }
    return a;
}

}

// ---- Scripting and recording

void ScriptedCore::answer(std::string_view method, Value value)
{
    m_scripts[std::string(method)].standing = value;
}

// Queued answers are used once each. With a single answer_next() for page_replies and no standing
// answer, the first call gives the scripted texts and the next gives an empty list.
void ScriptedCore::answer_next(std::string_view method, Value value)
{
    m_scripts[std::string(method)].next.push_back(std::move(value));
}

// The object lives beside the plain answers and is not used up: later calls get the same reference
// until another is set.
void ScriptedCore::answer_object(std::string_view method, native::ObjectRef object)
{
    m_scripts[std::string(method)].object = std::move(object);
}

std::vector<std::string> ScriptedCore::methods() const
{
    std::vector<std::string> names;
    for (Call const& c : m_calls)
        names.push_back(c.method);
    return names;
}

// Counts kept calls only, so it gives 0 while keep_calls is false and starts again from 0 after
// forget_calls().
std::size_t ScriptedCore::count(std::string_view method) const
{
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](Call const& c) { return c.method == method; }));
}

// The pointer goes straight into m_calls. The next recorded call may move the storage and
// forget_calls() empties it, so read or copy what you need before calling the core again.
ScriptedCore::Call const* ScriptedCore::last(std::string_view method) const
{
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->method == method)
            return &*it;
    }
    return nullptr;
}

// The order matters: the hook, then the record, then the script lookup. A hook can therefore
// script the answer of the very call it is told about.
Value ScriptedCore::call(std::string_view method, Array args, std::vector<native::ObjectRef> objects)
{
    Call made { std::string(method), std::move(args), std::move(objects) };
    // The call is not in m_calls yet, so count() and last() inside the hook show the state before
    // it. Calls the hook itself makes on this core are recorded ahead of this one.
    if (on_call)
        on_call(made);
    if (keep_calls)
        m_calls.push_back(std::move(made));
    // The map compares with std::less<>, so the lookup takes the string_view without building a
    // string. It comes after the hook because the hook may have added the script.
    auto found = m_scripts.find(method);
    if (found == m_scripts.end())
        return {};
    Script& script = found->second;
    // The queue goes first. After answer("wire", 7) and answer_next() with 1 and then 2, four
    // calls of wire() give 1, 2, 7 and 7.
    if (script.next.empty())
        return script.standing;
    // The value is moved out before the pop, which destroys the front element.
    Value answer = std::move(script.next.front());
    script.next.pop_front();
    return answer;
}

// The plain answer is dropped, though a queued one is still used up by the call. The script is
// looked up after it, so an object that on_call sets is the one returned.
native::ObjectRef ScriptedCore::object_call(std::string_view method, Array args, std::vector<native::ObjectRef> objects)
{
    call(method, std::move(args), std::move(objects));
    auto found = m_scripts.find(method);
    return found == m_scripts.end() ? nullptr : found->second.object;
}

Value ScriptedCore::plain(native::Point p)
{
    return Array { p.x, p.y };
}

Value ScriptedCore::plain(native::Vec3 v)
{
    return Array { v.x, v.y, v.z };
}

// Flattens to twelve numbers, so origin.x is item 9. The vectors are not nested here, unlike in a
// list of vectors.
Value ScriptedCore::plain(native::Transform3D const& t)
{
    Array a;
    for (native::Vec3 const& v : { t.basis[0], t.basis[1], t.basis[2], t.origin }) {
        a.push_back(v.x);
        a.push_back(v.y);
        a.push_back(v.z);
    }
    return a;
}

Value ScriptedCore::plain(native::Texts const& list)
{
    return listed(list);
}

Value ScriptedCore::plain(native::Wholes const& list)
{
    return listed(list);
}

Value ScriptedCore::plain(native::Answers const& list)
{
    return listed(list);
}

Value ScriptedCore::plain(native::Vectors const& list)
{
    return listed(list);
}

// ---- Identity and link state

std::string S::hello()
{
    return text(call("hello", {}));
}

std::int64_t S::wire()
{
    return whole(call("wire", {}));
}

// A method without a result still passes through call(), so it is recorded, fires on_call and uses
// up a queued answer if one was scripted for it.
void S::set_transport(std::string const& word)
{
    call("set_transport", { word });
}

void S::set_quic_why(std::string const& word)
{
    call("set_quic_why", { word });
}

void S::set_performance(std::int64_t median, std::int64_t low, std::string const& device)
{
    call("set_performance", { median, low, device });
}

bool S::match_link()
{
    return boolean(call("match_link", {}));
}

bool S::resuming_a_seat()
{
    return boolean(call("resuming_a_seat", {}));
}

// ---- Frames heard, flow and the frame

Array S::hear(engine::Bytes const& b, double wall_ms)
{
    return array(call("hear", { b, wall_ms }));
}

Array S::hear_match(engine::Bytes const& b, double wall_ms)
{
    return array(call("hear_match", { b, wall_ms }));
}

Array S::flow(Dict const& input, double wall_ms)
{
    return array(call("flow", { input, wall_ms }));
}

Array S::keep_session(std::string const& url, std::string const& path)
{
    return array(call("keep_session", { url, path }));
}

void S::keep_account(std::string const& url, std::string const& path)
{
    call("keep_account", { url, path });
}

native::Texts S::page_replies()
{
    return texts(call("page_replies", {}));
}

Dict S::frame(double wall_ms)
{
    return dict(call("frame", { wall_ms }));
}

// ---- Input calls

native::Lines S::press(std::string const& action, native::Point ground, std::int64_t under, double wall_ms)
{
    return texts(call("press", { action, plain(ground), under, wall_ms }));
}

native::Lines S::slot(std::string const& slot_word, std::string const& edge, std::string const& device,
    native::Point ground, double wall_ms)
{
    return texts(call("slot", { slot_word, edge, device, plain(ground), wall_ms }));
}

native::Lines S::stick(std::int64_t x, std::int64_t y, double wall_ms)
{
    return texts(call("stick", { x, y, wall_ms }));
}

native::Lines S::attack(bool on, double wall_ms)
{
    return texts(call("attack", { on, wall_ms }));
}

native::Lines S::choose(std::string const& word, double wall_ms)
{
    return texts(call("choose", { word, wall_ms }));
}

native::Lines S::aim_along(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms)
{
    return texts(call("aim_along", { x, y, tilt, along, wall_ms }));
}

// Takes the same arguments as aim_along() in the same order; only the recorded name tells the two
// apart.
native::Lines S::attack_aim(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along, double wall_ms)
{
    return texts(call("attack_aim", { x, y, tilt, along, wall_ms }));
}

void S::attack_cancel()
{
    call("attack_cancel", {});
}

// ---- Settings and moments

Dict S::settings()
{
    return dict(call("settings", {}));
}

// Answers false unless scripted. Nothing is stored, so settings() keeps giving its own script
// after a successful set.
bool S::set_setting(std::string const& key, Value const& value)
{
    return boolean(call("set_setting", { key, value }));
}

std::string S::live_settings()
{
    return text(call("live_settings", {}));
}

void S::moment(native::Texts const& frames, std::int64_t at)
{
    call("moment", { plain(frames), at });
}

void S::moment_skins(std::string const& skins)
{
    call("moment_skins", { skins });
}

bool S::moment_seek(std::int64_t at)
{
    return boolean(call("moment_seek", { at }));
}

// ---- Record queries

engine::Bytes S::fog_half(std::int64_t k)
{
    return bytes(call("fog_half", { k }));
}

native::Wholes S::fog_versions()
{
    return wholes(call("fog_versions", {}));
}

Dict S::choice_arc(double wall_ms)
{
    return dict(call("choice_arc", { wall_ms }));
}

bool S::stopped(double wall_ms)
{
    return boolean(call("stopped", { wall_ms }));
}

bool S::holding()
{
    return boolean(call("holding", {}));
}

Dict S::ordered(std::string const& frame)
{
    return dict(call("ordered", { frame }));
}

Array S::picks()
{
    return array(call("picks", {}));
}

Dict S::sounds()
{
    return dict(call("sounds", {}));
}

Dict S::map(std::string const& id)
{
    return dict(call("map", { id }));
}

Dict S::looks()
{
    return dict(call("looks", {}));
}

Dict S::model(std::string const& id)
{
    return dict(call("model", { id }));
}

Dict S::worn(std::string const& character, std::string const& skin)
{
    return dict(call("worn", { character, skin }));
}

Dict S::tip(std::string const& ability)
{
    return dict(call("tip", { ability }));
}

Dict S::loading()
{
    return dict(call("loading", {}));
}

void S::set_loading(std::int64_t percent)
{
    call("set_loading", { percent });
}

void S::ship_again()
{
    call("ship_again", {});
}

// ---- Loop recording and choreography

void S::loop_record()
{
    call("loop_record", {});
}

std::string S::loop_recording(double mark_ms, std::string const& note)
{
    return text(call("loop_recording", { mark_ms, note }));
}

Dict S::choreography(double wall_ms)
{
    return dict(call("choreography", { wall_ms }));
}

// An object of another type fails the cast and gives nullptr, just as no scripted object does. The
// methods that give a Mesh behave the same way.
std::shared_ptr<native::ChoreoFrame> S::choreo_step(double wall_ms)
{
    return std::dynamic_pointer_cast<native::ChoreoFrame>(object_call("choreo_step", { wall_ms }));
}

Dict S::choreo_told()
{
    return dict(call("choreo_told", {}));
}

Dict S::choreo_board()
{
    return dict(call("choreo_board", {}));
}

void S::choreo_clear()
{
    call("choreo_clear", {});
}

Array S::choreograph_wants()
{
    return array(call("choreograph_wants", {}));
}

native::Texts S::reseed_choreography(std::string const& text_, std::string const& sounds_)
{
    return texts(call("reseed_choreography", { text_, sounds_ }));
}

native::Texts S::choreograph(Dict const& lengths)
{
    return texts(call("choreograph", { lengths }));
}

void S::choreograph_more(Dict const& lengths)
{
    call("choreograph_more", { lengths });
}

// ---- Presentation tools

native::Answers S::vfx_answer(native::ObjectRef const& reader, Dict const& bodies, Dict const& nodes)
{
    return answers(call("vfx_answer", { nullptr, bodies, nodes }, { reader }));
}

// The rest pose is only recorded. Without a script the result is a default-made transform, not the
// pose passed in.
native::Transform3D S::vfx_body_at(std::int64_t unit, native::Transform3D const& rest, double height)
{
    return transform(call("vfx_body_at", { unit, plain(rest), height }));
}

native::ObjectRef S::vfx(native::Answers const& a, native::Vec3 eye, native::Vec3 forward)
{
    return object_call("vfx", { plain(a), plain(eye), plain(forward) });
}

native::ObjectRef S::vfx_from(std::string const& json)
{
    return object_call("vfx_from", { json });
}

std::shared_ptr<native::Mesh> S::vfx_shape(std::string const& id)
{
    return std::dynamic_pointer_cast<native::Mesh>(object_call("vfx_shape", { id }));
}

native::Texts S::vfx_materials()
{
    return texts(call("vfx_materials", {}));
}

native::Texts S::vfx_arts()
{
    return texts(call("vfx_arts", {}));
}

native::Texts S::vfx_models()
{
    return texts(call("vfx_models", {}));
}

native::Texts S::vfx_shapes()
{
    return texts(call("vfx_shapes", {}));
}

native::Texts S::vfx_models_in_own_paint()
{
    return texts(call("vfx_models_in_own_paint", {}));
}

native::Texts S::vfx_models_in_toon()
{
    return texts(call("vfx_models_in_toon", {}));
}

native::Texts S::vfx_arts_for(native::Texts const& h)
{
    return texts(call("vfx_arts_for", { plain(h) }));
}

native::Texts S::vfx_models_for(native::Texts const& h)
{
    return texts(call("vfx_models_for", { plain(h) }));
}

native::Texts S::vfx_shapes_for(native::Texts const& h)
{
    return texts(call("vfx_shapes_for", { plain(h) }));
}

native::Texts S::vfx_models_in_own_paint_for(native::Texts const& h)
{
    return texts(call("vfx_models_in_own_paint_for", { plain(h) }));
}

Array S::vfx_actors_for(native::Texts const& h)
{
    return array(call("vfx_actors_for", { plain(h) }));
}

Array S::vfx_pools_for(native::Texts const& h)
{
    return array(call("vfx_pools_for", { plain(h) }));
}

Array S::vfx_blades_for(native::Texts const& h)
{
    return array(call("vfx_blades_for", { plain(h) }));
}

Array S::vfx_actors()
{
    return array(call("vfx_actors", {}));
}

Dict S::vfx_over_order()
{
    return dict(call("vfx_over_order", {}));
}

native::ObjectRef S::vfx_material(std::string const& name)
{
    return object_call("vfx_material", { name });
}

// Computes nothing: an unscripted call gives an empty list whatever the number of normals passed,
// so code that expects one normal for each point needs a script.
native::Vectors S::smooth_normals(native::Vectors const& at, native::Vectors const& normals)
{
    return vectors(call("smooth_normals", { plain(at), plain(normals) }));
}

std::shared_ptr<native::Mesh> S::vfx_warm_strip(std::string const& name)
{
    return std::dynamic_pointer_cast<native::Mesh>(object_call("vfx_warm_strip", { name }));
}

std::shared_ptr<native::Mesh> S::vfx_strip_surface(std::string const& name, std::int64_t room)
{
    return std::dynamic_pointer_cast<native::Mesh>(object_call("vfx_strip_surface", { name, room }));
}

void S::vfx_reset()
{
    call("vfx_reset", {});
}

void S::vfx_level_anew()
{
    call("vfx_level_anew", {});
}

std::string S::vfx_level(std::string const& level)
{
    return text(call("vfx_level", { level }));
}

Dict S::vfx_gallery(native::Texts const& names, native::Wholes const& extra)
{
    return dict(call("vfx_gallery", { plain(names), plain(extra) }));
}

std::string S::vfx_gallery_listing(native::Texts const& names, native::Wholes const& extra, native::Vec3 eye,
    native::Vec3 forward, std::pair<std::int64_t, std::int64_t> frame_, native::Answers const& a)
{
    // The pair becomes one nested array, so the six arguments keep their places: a pair of 640 and
    // 360 is recorded as [640, 360] at index 4.
    return text(call("vfx_gallery_listing",
        { plain(names), plain(extra), plain(eye), plain(forward), Array { frame_.first, frame_.second }, plain(a) }));
}

std::string S::vfx_gallery_ready()
{
    return text(call("vfx_gallery_ready", {}));
}

Dict S::vfx_gallery_ask(std::string const& t)
{
    return dict(call("vfx_gallery_ask", { t }));
}

native::ObjectRef S::vfx_gallery_draw(native::Answers const& a, native::Vec3 eye, native::Vec3 forward)
{
    return object_call("vfx_gallery_draw", { plain(a), plain(eye), plain(forward) });
}

std::string S::vfx_gallery_answer(native::Texts const& lacked)
{
    return text(call("vfx_gallery_answer", { plain(lacked) }));
}

void S::vfx_gallery_close()
{
    call("vfx_gallery_close", {});
}

Dict S::vfx_bench(std::string const& t)
{
    return dict(call("vfx_bench", { t }));
}

Dict S::vfx_bench_at(std::int64_t t)
{
    return dict(call("vfx_bench_at", { t }));
}

native::ObjectRef S::vfx_bench_draw(native::Answers const& a, native::Vec3 eye, native::Vec3 forward)
{
    return object_call("vfx_bench_draw", { plain(a), plain(eye), plain(forward) });
}

Array S::vfx_bench_sketches()
{
    return array(call("vfx_bench_sketches", {}));
}

// Closing changes no script: a vfx_bench_draw() after it still answers its scripted object. A test
// that cares about the order can check methods().
void S::vfx_bench_close()
{
    call("vfx_bench_close", {});
}

}
