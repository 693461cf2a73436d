#include "src/app/moment.h"

#include "engine/io/file.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/app/bridge_contract.h"
#include "src/app/http_ask.h"
#include "native/match_scene.h"
#include "native/match_scene.h"
#include "src/core/core.h"

#include <fmt/format.h>

#include <charconv>

namespace tavik::app {

namespace {

// A name inside an address path: every byte but the unreserved ones written as %XX.
std::string url_part(std::string_view name)
{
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
    return 5;
}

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
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos
        && name.find("..") == std::string_view::npos;
}

native::Texts Moment::lines_of(std::string_view text)
{
    native::Texts lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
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
    address = address.substr(0, address.find('?'));
    auto const slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view {} : address.substr(0, slash + 1));
}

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
    auto const mark = asked.rfind('@');
    if (mark == std::string_view::npos) {
        scenario = std::string(asked);
        at = whole_or_zero(asked);
    } else {
        scenario = std::string(asked.substr(0, mark));
        at = whole_or_zero(asked.substr(mark + 1));
    }
    seat = a_seat;
}

void Moment::fetch()
{
    if (!plain_name(scenario)) {
        engine::fault(fmt::format("moment: \"{}\" is not a plain scenario name; no frames are read", scenario));
        return;
    }
    if (!frames_dir.empty()) {
        auto const path = fmt::format("{}/{}/seat-{}.frames.jsonl", frames_dir, scenario, seat);
        auto text = engine::read_text(path, static_cast<std::uint64_t>(FRAMES_LIMIT));
        if (!text.ok() && text.why() == "too_big") {
            engine::fault(fmt::format("moment: frames at {} are over {} bytes", path, FRAMES_LIMIT));
            return;
        }
        if (!text.ok() || text.value().empty()) {
            engine::fault(fmt::format("moment: frames not found at {}", path));
            return;
        }
        frames_ready.emit(lines_of(text.value()), at);
        return;
    }
    BridgeContract* page = bridge_node();
    std::string const base = page_base(page ? page->location() : std::string());
    std::string const stage = page ? page->query("stage") : std::string();
    if (!stage.empty() && stage_text.empty() && !m_stage_asked && page && !page->public_build()) {
        fetch_stage(base, stage);
        if (m_stage_asked)
            return;
    }
    fetch_frames(base);
}

void Moment::fetch_stage(std::string const& base, std::string const& stage)
{
    if (!plain_name(stage)) {
        engine::fault(fmt::format("moment: \"{}\" is not a plain stage name; no stage is fetched", stage));
        stage_text = " ";
        return;
    }
    auto started = ask(
        base + "stages/" + url_part(stage) + ".json", STAGE_LIMIT, [this, base](engine::HttpResponse const& answer) {
            stage_text = answer.ok_200() ? std::string(answer.body_text()) : std::string(" ");
            if (stage_text.empty())
                stage_text = " ";
            fetch_frames(base);
        });
    m_stage_asked = started.ok();
}

void Moment::fetch_frames(std::string const& base)
{
    auto started = ask(fmt::format("{}moments/{}/seat-{}.frames.jsonl", base, url_part(scenario), seat), FRAMES_LIMIT,
        [this](engine::HttpResponse const& answer) {
            if (!answer.ok_200()) {
                engine::fault(fmt::format(
                    "moment: frames not found (result {}, HTTP {})", static_cast<int>(answer.result), answer.status));
                return;
            }
            frames_ready.emit(lines_of(answer.body_text()), at);
        });
    if (!started.ok())
        engine::fault(fmt::format("moment: cannot ask for {} ({})", scenario, refusal_code(started.why())));
}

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
    at = micros;
    recording = lines;
    if (auto* c = core_node())
        c->moment(lines, micros, skins);
}

engine::Dict Moment::draw_frame(double wall_ms)
{
    auto* c = core_node();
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
    if (!tree())
        return;
    m_drawn = tree()->after_draw.connect([this] { drawn(); });
}

void Moment::drawn()
{
    if (match) {
        if (auto* warm = dynamic_cast<native::MatchWarm*>(match->find_child(native::MatchScene::WARM)); warm && warm->busy())
            return;
    }
    drawn_ready = true;
    m_drawn.disconnect();
}

}
