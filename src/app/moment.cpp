/*
 * Fetches one seat's recorded frames, pins the core to them at a chosen instant, and stages the
 * HUD so that instant can be drawn. A fetch reads either a local folder or addresses beside the
 * page; on the web path an asked stage is fetched first, and its answer handler starts the frames
 * request. Both paths end in frames_ready, whose lines and time are what the load hook takes. That
 * hook depends on its order: stage, measuring, pin, slot presses, panels, then a step of the
 * scene. In every run the core's frames also pass through here to the screens, and a watch on
 * drawn frames tells when the picture is complete.
 */
#include "src/app/moment.h"

#include "engine/io/file.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"
#include "src/app/bridge_contract.h"
#include "src/app/http_ask.h"
#include "src/app/main_scene.h"
#include "src/core/core.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace tavik::app {

namespace {

// A name inside an address path: every byte but the unreserved ones written as %XX.
std::string url_part(std::string_view name)
{
    // The bytes are read as unsigned so that those above 127 format as two hex digits: a space
    // becomes %20, and a two-byte UTF-8 letter becomes two such groups.
    std::string out;
    for (unsigned char c : name) {
        bool const unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved)
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// The number printed when a request cannot start.
int refusal_code(std::string_view why)
{
    if (why == "busy")
        return 1;
    if (why == "bad_url")
        return 2;
    if (why == "bad_header")
        return 3;
    if (why == "unwritable")
        return 4;
    // Any other word, known or not, shares this last code.
    return 5;
}

// The whole text must be one decimal number: "5000000" gives 5000000, while "5s", an empty text or
// a value too large for 64 bits gives 0. A leading minus is accepted.
std::int64_t whole_or_zero(std::string_view text)
{
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc {} && end == text.data() + text.size() ? value : 0;
}

}

Moment::Moment()
    : Node(std::string(NAME))
{
}

Moment::~Moment() = default;

bool Moment::plain_name(std::string_view name)
{
    // The length 3 is given explicitly because a view built from the bare literal would end at the
    // NUL and leave it out of the forbidden set.
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos
        && name.find("..") == std::string_view::npos;
}

native::Texts Moment::lines_of(std::string_view text)
{
    native::Texts lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        // When no line feed is left, `end` is npos and substr() takes the rest, so a last line
        // without a line feed is kept. Carriage returns are not stripped.
        std::string_view const line = text.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string Moment::page_base(std::string_view address)
{
    // The query is cut off first because it may hold slashes itself: "play/index.html?next=a/b"
    // gives "play/". An address without a slash gives an empty base, which makes the requests
    // relative.
    address = address.substr(0, address.find('?'));
    auto const slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view {} : address.substr(0, slash + 1));
}

// Null when no core was set and the runner is outside a tree or finds no such node; callers have
// to check.
core::Core* Moment::core_node() const
{
    if (core)
        return core;
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

BridgeContract* Moment::bridge_node() const
{
    if (bridge)
        return bridge;
    return tree() ? tree()->root().find_child_as<BridgeContract>(BridgeContract::NAME) : nullptr;
}

void Moment::parse(std::string_view asked, int a_seat)
{
    // The last "@" splits, so a scenario name may contain one: "a@b@7" is scenario "a@b" at 7.
    auto const mark = asked.rfind('@');
    if (mark == std::string_view::npos) {
        scenario = std::string(asked);
        // Without "@" the same text serves as both name and time, so "storm" is at 0 but "5000000"
        // is at 5000000.
        at = whole_or_zero(asked);
    } else {
        scenario = std::string(asked.substr(0, mark));
        at = whole_or_zero(asked.substr(mark + 1));
    }
    seat = a_seat;
}

// The scenario name is checked before anything else because it becomes part of a path or an
// address. A set frames_dir takes the local path and returns without asking the page for a stage.
void Moment::fetch()
{
    if (!plain_name(scenario)) {
        engine::fault(fmt::format(
            "moment: \"{}\" is not a plain scenario name; no frames are read", engine::outside_text(scenario)));
        return;
    }
    if (!frames_dir.empty()) {
        auto const path = fmt::format("{}/{}/seat-{}.frames.jsonl", frames_dir, scenario, seat);
        auto text = engine::read_text(path, static_cast<std::uint64_t>(FRAMES_LIMIT));
        // An oversized file is reported apart from a missing one; all other read failures, and an
        // empty file, count as not found.
        if (!text.ok() && text.why() == "too_big") {
            engine::fault(
                fmt::format("moment: frames at {} are over {} bytes", engine::outside_text(path), FRAMES_LIMIT));
            return;
        }
        if (!text.ok() || text.value().empty()) {
            engine::fault(fmt::format("moment: frames not found at {}", engine::outside_text(path)));
            return;
        }
        frames_ready.emit(lines_of(text.value()), at);
        return;
    }
    BridgeContract* page = bridge_node();
    std::string const base = page_base(page ? page->location() : std::string());
    std::string const stage = page ? page->query("stage") : std::string();
    // The stage is fetched only when the page names one, the build is not public, and no earlier
    // attempt has left a text or a started request.
    if (!stage.empty() && stage_text.empty() && !m_stage_asked && page && !page->public_build()) {
        fetch_stage(base, stage);
        // Once the stage request is running, its answer handler asks for the frames, so asking
        // here too would emit them twice. If it could not start, the frames are asked for at once,
        // without a stage.
        if (m_stage_asked)
            return;
    }
    fetch_frames(base);
}

void Moment::fetch_stage(std::string const& base, std::string const& stage)
{
    if (!plain_name(stage)) {
        engine::fault(
            fmt::format("moment: \"{}\" is not a plain stage name; no stage is fetched", engine::outside_text(stage)));
        // A single space is not empty, so fetch() takes the attempt as made and does not try this
        // name again.
        stage_text = " ";
        return;
    }
    // The handler runs after this call has returned, so it keeps its own copy of `base`.
    auto started = ask(
        base + "stages/" + url_part(stage) + ".json", STAGE_LIMIT, [this, base](engine::HttpResponse const& answer) {
            stage_text = answer.ok_200() ? std::string(answer.body_text()) : std::string(" ");
            // A successful answer with an empty body would look like "not tried yet", so it gets
            // the same marker as a failure.
            if (stage_text.empty())
                stage_text = " ";
            // The frames follow whether or not the stage arrived; a missing stage does not stop
            // the moment.
            fetch_frames(base);
        });
    // Stays false if the request could not start, which is how fetch() knows to go on by itself.
    m_stage_asked = started.ok();
}

void Moment::fetch_frames(std::string const& base)
{
    auto started = ask(fmt::format("{}moments/{}/seat-{}.frames.jsonl", base, url_part(scenario), seat), FRAMES_LIMIT,
        [this](engine::HttpResponse const& answer) {
            // Both numbers are printed because a request can fail before there is any HTTP status.
            if (!answer.ok_200()) {
                engine::fault(fmt::format(
                    "moment: frames not found (result {}, HTTP {})", static_cast<int>(answer.result), answer.status));
                return;
            }
            frames_ready.emit(lines_of(answer.body_text()), at);
        });
    // A request that never started gets no answer, so its refusal is reported here.
    if (!started.ok())
        engine::fault(
            fmt::format("moment: cannot ask for {} ({})", engine::outside_text(scenario), refusal_code(started.why())));
}

// The request node joins the tree only after a successful start; otherwise it is destroyed on
// return, and `done` with it. The caller then has to handle the refusal itself.
engine::Result<void> Moment::ask(
    std::string const& url, std::int64_t limit, std::function<void(engine::HttpResponse const&)> done)
{
    auto node = std::make_unique<HttpAsk>("Ask", make_http ? make_http() : nullptr, std::move(done));
    engine::HttpRequest request;
    request.url = url;
    request.body_limit = limit;
    auto started = node->start(std::move(request));
    if (started.ok())
        add_child(std::move(node));
    return started;
}

void Moment::pin(native::Texts const& lines, std::int64_t micros, std::string const& skins)
{
    // Time and lines are stored even when there is no core to pin.
    at = micros;
    recording = lines;
    if (auto* c = core_node())
        c->moment(lines, micros, skins);
}

engine::Dict Moment::draw_frame(double wall_ms)
{
    auto* c = core_node();
    // Without a core an empty frame is still routed, so the screens are called either way.
    engine::Dict frame = c ? c->frame(wall_ms) : engine::Dict {};
    route(frame, wall_ms);
    return frame;
}

void Moment::route(engine::Dict const& frame, double wall_ms)
{
    // A screen may change the list while it is handed the frame.
    auto const now = screens;
    for (native::Screen* screen : now)
        screen->show_frame(frame, wall_ms);
}

void Moment::wait_ready()
{
    drawn_ready = false;
    // Outside a tree no watch can be set, so drawn_ready stays false.
    if (!tree())
        return;
    m_drawn = tree()->after_draw.connect([this] { drawn(); });
}

// Runs after each drawn frame until one counts. While `Warm` is busy it returns with the
// connection intact and looks again next frame; with no match or no `Warm` the first drawn frame
// counts. It then disconnects itself.
void Moment::drawn()
{
    if (match) {
        if (auto* warm = dynamic_cast<native::MatchWarm*>(match->find_child(native::MatchScene::WARM)); warm && warm->busy())
            return;
    }
    drawn_ready = true;
    m_drawn.disconnect();
}

// ---- The moment hooks

namespace {

// The pieces of a text between the separators, empty ones kept.
std::vector<std::string_view> parts_of(std::string_view text, char separator)
{
    // There is always at least one piece: "" gives one empty piece and "a,,b" gives three. Callers
    // that treat an empty text as absent must test for it themselves. The pieces are views, so the
    // text must outlive them.
    std::vector<std::string_view> parts;
    while (true) {
        auto const at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::optional<double> number_in(std::string_view text)
{
    double value = 0.0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters make the whole piece invalid: "1.5" is a number, "1.5x" is not.
    if (text.empty() || error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// What a moment's HUD staging reaches inside the match: each may be missing.
struct Staged {
    core::Core* core { nullptr };
    native::MatchHud* hud { nullptr };
    native::MatchTranslators* translators { nullptr };
    native::MatchTranslator* touch { nullptr };
    native::MatchUnits* units { nullptr };
    double now_ms { 0.0 };

    native::MatchRegion* region(std::string_view name) const
    {
        // Null both when the HUD is missing and when the region is of another type.
        return hud ? dynamic_cast<native::MatchRegion*>(hud->region(name)) : nullptr;
    }
    void want(std::string const& word, engine::Value const& value = {}) const
    {
        if (hud)
            hud->want(word, value);
    }
    void slot(std::string const& word, std::string_view edge, engine::Vec2 at, double wall) const
    {
        // An empty word means no press, which lets callers pass a query answer on without testing
        // it.
        if (core && !word.empty())
            (void)core->slot(word, std::string(edge), std::string(contract::Device::KEYS), { at.x, at.y }, wall);
    }
};

// `pick` changes meaning with `open`: a list of rows for "try", one item for "shop", ignored
// otherwise. Unknown words do nothing.
void stage_panels(Staged const& staged, std::string const& open, std::string const& pick)
{
    if (open == "settings") {
        if (auto* leave = staged.region("LeaveButton"))
            (void)leave->toggle_menu();
    } else if (open == "try") {
        if (auto* leave = staged.region("LeaveButton")) {
            // With no pick, the split still gives one empty piece, so try_row() is called once
            // with an empty row.
            for (std::string_view row : parts_of(pick, ','))
                (void)leave->try_row(std::string(row));
        }
    } else if (open == "scoreboard") {
        staged.want("open_board");
    } else if (open == "practice") {
        staged.want("open_practice");
    } else if (open == "shop") {
        // The shop is asked to open before the item is picked in it.
        staged.want("open_shop");
        if (!pick.empty())
            staged.want("pick_item", pick);
    }
}

void stage_tip(Staged const& staged, std::string_view tip)
{
    if (tip.empty() || !staged.hud)
        return;
    // Splits at the first colon only, and the kind doubles as the key of its subject: "item:boots"
    // gives kind "item" and item "boots". A bare "item" gives the kind alone.
    auto const colon = tip.find(':');
    std::string const kind(tip.substr(0, colon));
    engine::Dict subject { { "kind", kind } };
    if (colon != std::string_view::npos)
        subject.set(kind, tip.substr(colon + 1));
    staged.hud->show_tip(subject, staged.hud->tip_rect(subject));
}

// The ring, arc, press and tab words; true when any took effect.
bool stage_holds(Staged const& staged, MainScene const& scene)
{
    bool took = false;
    std::string const ring = scene.query("ring");
    // Exactly two pieces are needed: "Q@3,4" holds plate Q with the cursor at (3, 4). Any other
    // shape is passed over without a message, while a plate the translator refuses is reported.
    if (auto const parts = parts_of(ring, '@'); !ring.empty() && parts.size() == 2 && staged.touch) {
        std::string const plate(parts[0]);
        if (staged.touch->hold_ring(plate, MomentHooks::held_cursor(parts[1]), staged.now_ms))
            took = true;
        else
            engine::fault(fmt::format("moment: no {} plate for ring={}", engine::outside_text(plate),
                engine::outside_text(ring)));
    }
    std::string const arc = scene.query("arc");
    // The later pieces are optional: "Q" gives an empty choice and no pull, "Q@2@10,0" gives
    // choice "2" and a pull of (10, 0). More than three pieces are ignored.
    if (auto const parts = parts_of(arc, '@'); !arc.empty() && parts.size() <= 3 && staged.touch) {
        std::string const slot(parts[0]);
        std::string const word(parts.size() > 1 ? parts[1] : std::string_view {});
        engine::Vec2 const pull = parts.size() > 2 ? MomentHooks::held_cursor(parts[2]) : engine::Vec2 {};
        if (staged.touch->hold_arc(slot, word, pull))
            took = true;
        else
            engine::fault(fmt::format(
                "moment: no pick arc on {} for arc={}", engine::outside_text(slot), engine::outside_text(arc)));
    }
    std::string const press = scene.query("press");
    if (!press.empty() && staged.touch) {
        if (staged.touch->long_press(press, staged.now_ms)) {
            took = true;
        } else {
            std::string const said = engine::outside_text(press);
            engine::fault(fmt::format("moment: no {} \"^\" for press={}", said, said));
        }
    }
    std::string const tab = scene.query("tab");
    // A tab the shop does not take is not reported, unlike the three words above.
    if (auto* shop = staged.region("Shop"); !tab.empty() && shop && shop->press_tab(tab))
        took = true;
    return took;
}

}

// Decides from the number of marks so far; with two or more it answers None. Times are in
// microseconds: a span of 400,000 is raised to 1,000,000, so the second mark is due 2,000,000
// after the first, while a span of 3,000,000 makes it 6,000,000.
MomentHooks::Count MomentHooks::count_step(
    std::size_t marks, bool drawn, std::int64_t now, std::int64_t drawn_at, std::int64_t span)
{
    if (marks == 0 && drawn)
        return Count::Drawn;
    if (marks == 1 && now - drawn_at >= 2 * std::max(span, LEAST_SPAN_US))
        return Count::Again;
    return Count::None;
}

engine::Vec2 MomentHooks::held_cursor(std::string_view text)
{
    auto const parts = parts_of(text, ',');
    if (parts.size() != 2)
        return {};
    // Each half falls back to 0 separately, so "3,x" gives (3, 0).
    return { number_in(parts[0]).value_or(0.0), number_in(parts[1]).value_or(0.0) };
}

void MomentHooks::load(MainScene& scene, native::Texts const& lines, std::int64_t micros)
{
    Moment& runner = scene.moment_runner();
    native::MatchScene* match = scene.match();
    auto* choreo = match ? match->find_child_as<native::MatchChoreo>(native::MatchScene::CHOREO) : nullptr;
    engine::SceneTree* tree = scene.tree();
    Staged staged;
    staged.core = runner.core_node();
    staged.hud = tree ? dynamic_cast<native::MatchHud*>(tree->first_in_group(native::groups::HUD)) : nullptr;
    staged.translators
        = match ? match->find_child_as<native::MatchTranslators>(native::MatchScene::TRANSLATORS) : nullptr;
    staged.touch = staged.translators ? staged.translators->translator("touch") : nullptr;
    staged.units = match ? match->units() : nullptr;
    // The clock is read once, so all the presses below are placed relative to the same instant.
    staged.now_ms = scene.now_ms();

    // 1, 2. The stage, once a run; then everything the choreography may play is measured.
    if (std::string const stage = scene.query("stage"); !stage.empty() && !scene.stage_laid) {
        // Marked before the result is known, so a stage that failed is not laid again when another
        // moment is loaded in the same run.
        scene.stage_laid = true;
        native::Texts issues = runner.take_stage ? runner.take_stage(stage, runner.stage_text, staged.core)
                                                 : native::Texts { "this build lays no stage" };
        // The choreography is booted again only over a stage laid without issues, and its own
        // issues then join the report.
        if (issues.empty() && choreo) {
            choreo->boot();
            issues = choreo->issues();
        }
        for (std::string const& issue : issues)
            engine::fault(fmt::format("stage {}: {}", engine::outside_text(stage), engine::outside_text(issue)));
    }
    if (choreo)
        choreo->measure_all();
    // 3.
    runner.pin(lines, micros, scene.query("worn"));
    // 4, 5. Slots held or tapped just before the instant.
    engine::Vec2 const cursor = held_cursor(scene.query("cursor"));
    // "x" is not a slot: it goes to the translators as the held range. Any other word is pressed
    // and not released, so it is still down at the instant.
    if (std::string const hold = scene.query("hold"); hold == "x") {
        if (staged.translators)
            staged.translators->hold_range(true);
    } else {
        staged.slot(hold, contract::SlotEdge::DOWN, cursor, staged.now_ms - HELD_EARLY_MS);
    }
    if (std::string const tap = scene.query("tap"); !tap.empty()) {
        // The press starts 200 ms and ends 150 ms before the instant, a tap of 50 ms that is over
        // by then.
        staged.slot(tap, contract::SlotEdge::DOWN, cursor, staged.now_ms - HELD_EARLY_MS);
        staged.slot(tap, contract::SlotEdge::UP, cursor, staged.now_ms - TAP_UP_EARLY_MS);
    }
    // 6, 7, 8. Panels, the tip and the touch controls.
    stage_panels(staged, scene.query("open"), scene.query("pick"));
    stage_tip(staged, scene.query("tip"));
    if (!scene.query("touch").empty())
        staged.want("touch");
    // Only the number of pieces matters here; held_cursor() parses the text again for the values.
    if (auto const stick = parts_of(scene.query("stick"), ','); stick.size() == 2) {
        engine::Vec2 const at = held_cursor(scene.query("stick"));
        staged.want("stick_held", engine::Array { at.x, at.y });
    }
    // The HUD is told only if the core accepted the setting, so the two do not show different
    // priorities.
    if (std::string const priority = scene.query("attack_priority"); !priority.empty() && staged.core
        && staged.core->set_setting("attack_priority", engine::Value(priority)))
        staged.want("attack_priority", priority);
    // 9, 10, 11.
    (void)scene.step(0.0);
    if (std::string const picked = scene.query("picked"); !picked.empty() && staged.units) {
        for (std::string_view id : parts_of(picked, ',')) {
            std::int64_t unit = 0;
            auto const [end, error] = std::from_chars(id.data(), id.data() + id.size(), unit);
            // A malformed id is skipped and the others still count: "12,x,15" picks 12 and 15.
            if (!id.empty() && error == std::errc {} && end == id.data() + id.size())
                staged.units->set_picked(unit, true);
        }
    }
    // These words come after the step above, so a second step is taken, but only if one of them
    // took effect.
    if (stage_holds(staged, scene))
        (void)scene.step(0.0);
}

}
