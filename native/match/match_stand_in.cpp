/*
 * Builds a match scene from small nodes that keep what they are asked and answer from the frames
 * handed in. MatchStandIn adds its parts as child nodes and keeps pointers to those it calls
 * later. show_frame is the main path: it gives the frame to the HUD and the top-down view on each
 * call, and to the warm, loading, choreo and unit parts only when the frame shows a match. Input
 * runs the other way, from the HUD's callbacks into the controls. cursor_state and arena_state
 * answer for the frame passed in, which need not be the last one shown.
 */
#include "native/match/match_stand_in.h"

#include "engine/value/json.h"
#include "views/contract/cast.h"
#include "views/contract/flight.h"
#include "views/contract/frame.h"
#include "views/contract/map_ref.h"
#include "views/contract/strike.h"
#include "views/contract/unit.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace native::match {

namespace {

using tavik::contract::Frame;

// The map scenes the match scene names: plain nodes that only need to be there.
class MapScene final : public engine::Node, public engine::Object {
public:
    MapScene()
        : Node("Map")
    {
    }
};

}

void register_classes(engine::ClassRegistry& registry)
{
    registry.add<MatchStandIn>(std::string(CLASS_NAME));
    registry.add<MapScene>(std::string(MAP_CLASS_NAME));
}

Warm::Warm()
    : Node(std::string(MatchScene::WARM))
{
}

Arena::Arena()
    : Node(std::string(MatchScene::ARENA))
{
    add_to_group(std::string(groups::ARENA));
}

engine::Value Arena::relay(engine::Value const& ask)
{
    m_relayed.push_back(ask);
    return {};
}

Loading::Loading()
    : Node(std::string(MatchScene::LOADING))
{
}

Choreo::Choreo()
    : Node(std::string(MatchScene::CHOREO))
{
    add_to_group(std::string(groups::CHOREO));
}

engine::Dict Choreo::effects_cost() const
{
    return engine::Dict { { "answer", 0 }, { "vfx", 0 }, { "apply", 0 }, { "rig_load", 0 } };
}

void Choreo::see(Frame const& view)
{
    // Two casts, one flight and three strikes give 6. The count is replaced, not added to, and
    // stays as it was while frames show no match.
    m_pictures.set_live(static_cast<int>(view.casts().size() + view.flights().size() + view.strikes().size()));
}

Units::Units()
    : Node("units")
{
}

void Units::see(Frame const& view)
{
    // The cached dump belongs to the previous frame; dropping it makes the next dump_looks build
    // from the new list.
    m_looks.reset();
    m_seen.clear();
    for (auto const& unit : view.units()) {
        if (unit.is_empty())
            continue;
        // Death is tested first, so a dead unit still flagged as walking gets "fallen". The clip
        // can stay a view because it points at literals, while the character is copied into its
        // own string.
        std::string_view const clip = !unit.alive() ? "fallen" : unit.walking() ? "walk" : "idle";
        m_seen.push_back({ unit.id(), std::string(unit.character()), clip });
    }
}

engine::Dict Units::dump_looks() const
{
    // Filled through a mutable member, so repeated dumps between two frames build the list once.
    if (!m_looks) {
        engine::Dict::Items looks;
        looks.reserve(m_seen.size());
        for (Look const& seen : m_seen) {
            engine::Dict::Items look;
            look.reserve(4);
            look.push_back({ "model", seen.model });
            look.push_back({ "clip", seen.clip });
            look.push_back({ "clip_t", 0.0 });
            look.push_back({ "moment", "" });
            looks.push_back({ std::to_string(seen.id), engine::Dict(std::move(look)) });
        }
        // A repeated id keeps its first place and takes the last look, as one set after another would.
        m_looks = engine::Dict(std::move(looks));
    }
    return *m_looks;
}

engine::Value Units::glowing() const
{
    engine::Array ids;
    for (std::int64_t id : m_picked)
        ids.push_back(id);
    return ids;
}

void Units::set_picked(std::int64_t id, bool on)
{
    // Repeats do no harm: the set holds an id once, and erasing an absent id changes nothing. The
    // id is not checked against the units of the frame.
    if (on)
        m_picked.insert(id);
    else
        m_picked.erase(id);
}

namespace {

bool is_slot(std::string_view word)
{
    // An exact match on one lower-case letter: "Q", "qq" and an empty word are all refused.
    return word == "q" || word == "w" || word == "e" || word == "r";
}

}

bool TouchTranslator::hold_ring(std::string const& plate, engine::Vec2, double)
{
    // A refused plate returns before the push, so held() lists accepted holds alone.
    if (!is_slot(plate))
        return false;
    m_held.push_back("ring " + plate);
    return true;
}

bool TouchTranslator::hold_arc(std::string const& slot, std::string const& word, engine::Vec2)
{
    if (!is_slot(slot))
        return false;
    // The space comes with the word, so an empty word gives "arc e" with nothing trailing.
    m_held.push_back("arc " + slot + (word.empty() ? "" : " " + word));
    return true;
}

bool TouchTranslator::long_press(std::string const& slot, double)
{
    if (!is_slot(slot))
        return false;
    m_held.push_back("press " + slot);
    return true;
}

Translators::Translators()
    : Node(std::string(MatchScene::TRANSLATORS))
{
}

MatchTranslator* Translators::translator(std::string_view name)
{
    // The pointer is to a member of this node, so it must not outlive the node or be deleted by
    // the caller.
    return name == "touch" ? &m_touch : nullptr;
}

Fog::Fog()
    : Node("fog")
{
    add_to_group(std::string(groups::FOG));
}

std::optional<engine::Dict> Fog::costs() const
{
    return engine::Dict { { "uploads", 0 }, { "written", 0 }, { "skipped", 0 }, { "bytes", 0 }, { "us", 0 } };
}

Sound::Sound()
    : Node("sound")
{
    add_to_group(std::string(groups::SOUND));
}

void Sound::ui(std::string const& word)
{
    // Kept before sound() judges the word, so heard() also lists words that are refused and play
    // nothing.
    m_heard.push_back(word);
    sound(word);
}

void Sound::hovered(engine::Node* button)
{
    // A null button is allowed: it is kept as "hovered " with no name, and the hover word still
    // sounds.
    m_heard.push_back("hovered " + (button ? button->name() : ""));
    sound(std::string(HOVER));
}

engine::AudioPlayer* Sound::player(std::string_view word) const
{
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto const it = m_players.find(word);
    return it == m_players.end() ? nullptr : it->second.get();
}

void Sound::sound(std::string const& word)
{
    // A word names a file: only lower-case letters, digits and "_" reach the path.
    bool const plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        // "a/b", "a.b" and "Click" all fail here. all_of is true for an empty range, which is why
        // emptiness is tested separately.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain)
        return;
    // The player stays in the map under its word, so the stream is loaded at the first use and
    // later uses go straight to play().
    auto it = m_players.find(word);
    if (it == m_players.end()) {
        auto made = std::make_unique<engine::AudioPlayer>();
        made->set_stream(engine::AudioStream::load(std::string(DIR) + word + ".wav"));
        made->set_bus(std::string(BUS));
        it = m_players.emplace(word, std::move(made)).first;
    }
    it->second->play();
}

// Members are initialised in the order the class declares them, whatever the order written here.
// Controls takes references to the view and the HUD, so m_hud and m_view must stay declared before
// m_controls.
MatchStandIn::MatchStandIn()
    : MatchScene("Match")
    , m_warm(&add_child(std::make_unique<Warm>()))
    , m_loading(&add_child(std::make_unique<Loading>()))
    , m_choreo(&add_child(std::make_unique<Choreo>()))
    , m_units(&add_child(std::make_unique<Units>()))
    , m_hud(&add_child(std::make_unique<Hud>()))
    , m_view(&add_child(std::make_unique<TopDown>()))
    , m_controls(&add_child(std::make_unique<Controls>(*m_view, *m_hud)))
{
    // Wired in the body, when m_controls is already set. The callbacks capture this, so they are
    // valid only while this scene exists.
    m_hud->on_leave = [this] { m_controls->leave(); };
    m_hud->on_choice = [this](std::string const& word) { m_controls->take_choice(word); };
    m_hud->on_davam = [this] { m_controls->davam(); };
    m_hud->on_rank_up = [this](std::string const& slot) { m_controls->rank_up(slot); };
    add_child(std::make_unique<Arena>());
    add_child(std::make_unique<Translators>());
    add_child(std::make_unique<Fog>());
    add_child(std::make_unique<Sound>());
}

void MatchStandIn::show_frame(engine::Dict const& frame, double wall_ms)
{
    m_last_wall = wall_ms;
    m_visible = shows_match(frame);
    // One view for every part, so the frame's units are listed once.
    Frame const view(frame);
    m_hud->see(view);
    m_view->see(frame);
    // The HUD and the view have already seen the frame, so they can react to leaving the match.
    // Everything below keeps its values from the last match frame.
    if (!m_visible)
        return;
    ++m_frames;
    m_warm->shown();
    m_loading->set_up(false);
    m_choreo->see(view);
    m_units->see(view);
    // The camera follows the player's own unit. When no unit carries that id the previous position
    // stays, and before the first find the dict is empty.
    std::int64_t const me = view.me();
    for (auto const& unit : view.units()) {
        if (!unit.is_empty() && unit.id() == me) {
            m_camera = engine::Dict { { "x", unit.x() }, { "y", unit.y() } };
            break;
        }
    }
}

void MatchStandIn::start_shader_pass(std::string const& map_folder, bool hosted)
{
    // The request is only recorded and the Warm countdown set; calling again midway starts the
    // countdown over.
    m_shader_map = map_folder;
    m_shader_hosted = hosted;
    m_warm->start();
}

engine::Dict MatchStandIn::cursor_state(engine::Dict const& frame, engine::Vec2 mouse)
{
    auto const* aim = frame.get("aim").if_dict();
    // An aim entry that is an empty dict counts as not aiming. aim is dereferenced below only when
    // this is true, which also covers null.
    bool const aiming = aim && !aim->empty();
    std::optional<MatchPicture> fresh;
    // The view's own picture is reused when it was made from this very frame; otherwise one is
    // built here. fresh must live as long as the reference picture, which may point into it.
    if (!m_view->seen(frame))
        fresh = MatchPicture::of(frame);
    MatchPicture const& picture = fresh ? *fresh : m_view->picture();
    // Fitted to the view's size, so the mouse is tested against the layout the view draws with.
    MapFit const fit = MapFit::of(picture.bounds, m_view->size());
    std::string_view kind;
    if (auto const* unit = unit_at(picture, fit, mouse)) {
        auto const mine
            = std::find_if(picture.units.begin(), picture.units.end(), [](PictureUnit const& u) { return u.mine; });
        // "self" comes before the team test, which would call the player's own unit an ally. With
        // the player on team 1, a unit of team 2 is "enemy"; with no own unit in the picture every
        // hit is "other". Over no unit the kind stays empty.
        if (unit->mine)
            kind = "self";
        else if (mine == picture.units.end())
            kind = "other";
        else
            kind = mine->team == unit->team ? "ally" : "enemy";
    }
    // Off the map nothing can be walked to.
    bool const ground = fit.scale <= 0.0 || picture.bounds.contains(fit.to_map(mouse));
    return engine::Dict {
        { "ui", false },
        { "aim", aiming },
        { "aim_kind", aiming ? aim->get("kind").string_or() : "" },
        { "carried", aiming ? aim->get("carried").whole().value_or(-1) : -1 },
        { "unit", kind },
        { "ground", ground },
    };
}

engine::Dict MatchStandIn::camera_state() const
{
    return m_camera;
}

engine::Dict MatchStandIn::arena_state(engine::Dict const& frame) const
{
    Frame const view(frame);
    auto const* map = view.map();
    // The unit count is the length of the frame's list, including the empty entries that
    // show_frame skips.
    return engine::Dict {
        { "map", map ? map->id() : "" },
        { "units", static_cast<std::int64_t>(view.units().size()) },
    };
}

}
