// The loading screen: the launch check, its states and controls, the retries and the restart window.

#include "src/packs/loading.h"

#include "engine/draw/image.h"
#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/os/process.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "native/html_shell.h"
#include "src/app/app_pause.h"
#include "src/app/screen_theme.h"
#include "src/core/core.h"
#include "src/net/net.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"
#include "src/packs/later_packs.h"
#include "src/packs/loading_view.h"
#include "src/packs/packs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#ifndef TAVIK_SOURCE_REVISION
// Runs the launch check as a set of named states and draws each of them. start posts the report,
// completed hands the answer to heard, and begin acts on the resulting plan by finishing, asking,
// downloading or showing a store message. process drives this by polling the client, the retry
// timer, the pack check and the stall watch, while m_state decides whether a completion is still
// wanted. start, fail and finish cancel the running request first, so an old one cannot answer
// into a new state. Once m_finishing is set, the screen only waits to be freed.
#define TAVIK_SOURCE_REVISION "000000000"
#endif

namespace tavik::packs {

namespace {

// The text with its placeholders filled; as it is when they do not fit.
std::string filled(std::string text, std::initializer_list<engine::Value> parts)
{
    // Without parts the text skips fill altogether, so a plain sentence is never judged by its
    // placeholders.
    if (parts.size() == 0)
        return text;
    auto done = engine::fill(text, parts);
    return done.ok() ? std::move(done.value()) : text;
}

std::string translated(std::string_view key, std::initializer_list<engine::Value> parts = {})
{
    return filled(engine::translations().translate(key), parts);
}

// The three steps of a swipe, two spaces after each number, three on each side of the arrow.
constexpr std::string_view STEPS = "1  %s   ›   2  %s   ›   3  %s";

template<std::size_t N>
bool among(std::array<std::string_view, N> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The engine this client runs on: ours, versioned with the client.
EngineFacts running_engine()
{
    return { 0, 1, 0, "stable", "tavik", TAVIK_SOURCE_REVISION };
}

}

Loading::Loading()
    : args(engine::arguments().user())
    , os_name(engine::platform().os_name)
    , engine_facts(running_engine())
    , open_address([](std::string const& address) { (void)engine::open_address(address); })
{
}

Loading::~Loading() = default;

bool Loading::applies(std::span<std::string const> args, bool exported, bool web)
{
    if (!exported || web)
        return false;
    auto const begins = [&args](std::string_view start) {
        return std::any_of(args.begin(), args.end(), [start](std::string const& a) { return a.starts_with(start); });
    };
    // A manifest argument turns the check on even beside a server argument. A server argument
    // alone turns it off, and with neither the check runs.
    return begins(MANIFEST) || !begins(SERVER);
}

Packs* Loading::packs_node() const
{
    // Null outside the tree as well as when no such node exists. Callers then go on with an empty
    // binary, nothing refused and not pinned.
    return tree() ? tree()->find_as<Packs>(Packs::NAME) : nullptr;
}

std::string Loading::binary() const
{
    Packs const* packs = packs_node();
    return packs ? packs->binary() : std::string();
}

engine::Dict Loading::shipped() const
{
    return HeldPacks::shipped(own_pack ? own_pack() : std::string(), dir);
}

// Only empty ports are filled, so those set beforehand stay. The defaults look their node up on
// each call, so Net or Core may come or go later, but they hold the tree's address and must not be
// called after it is gone.
void Loading::fill_ports()
{
    engine::SceneTree* const scene = tree();
    auto const net = [scene] { return scene->find_as<net::Net>(net::Net::NAME); };
    if (!ports.wire) {
        ports.wire = [scene] {
            auto* core = scene->find_as<core::Core>(core::Core::NAME);
            return core ? core->wire() : 0;
        };
    }
    if (!ports.fetching)
        ports.fetching = [net] { return net() && net()->fetching(); };
    if (!ports.choice)
        ports.choice = [net] { return net() ? net()->choice() : engine::Dict {}; };
    if (!ports.set_release) {
        ports.set_release = [net](std::string const& release) {
            if (auto* found = net())
                found->set_release(release);
        };
    }
    // The software renderer names no graphics adapter.
    if (!ports.adapter)
        ports.adapter = [] { return std::string(); };
}

void Loading::enter_tree()
{
    // Entering the tree a second time must not add a second view or hook up the resume handler
    // again.
    if (m_view)
        return;
    fill_ports();
    if (!theme)
        theme = app::ScreenTheme::of(*tree());
    if (!theme) {
        // theme is a plain pointer, so the fallback is owned by m_own_theme and lives as long as
        // the screen.
        m_own_theme = std::make_unique<app::ScreenTheme>();
        theme = m_own_theme.get();
    }
    auto& view = add_child(std::make_unique<LoadingView>(*theme, LAYER));
    view.pressed = [this](std::string_view button) { press(button); };
    if (auto* renderer = engine::Renderer::of(*tree()))
        m_resumes = app::hand_pauses(*renderer, {}, [this] { app_resumed(); });
    // A hosted screen works unseen until raise shows it for the restart window.
    view.set_visible(!hosted);
    m_view = &view;
    m_art_path = Launch::splash_image(splash_features);
    // A picture that is missing or cannot be decoded just leaves the art unset; the launch check
    // does not depend on it.
    if (auto bytes = engine::resources().read_bytes(m_art_path); bytes.ok()) {
        if (auto image = engine::decode_image(bytes.value()); image.ok())
            view.set_art(engine::Texture::from_image(image.value(), m_art_path));
    }
    show_state(CHECKING);
}

void Loading::ready()
{
    // Offline the screen stays in CHECKING and sends nothing by itself; request still notes what
    // would have been asked.
    if (!online)
        return;
    check_off_thread = true;
    start();
}

void Loading::exit_tree()
{
    // A check under way reads the ".part" file: it ends before the screen does.
    m_check.reset();
    m_checking = false;
    if (m_http)
        m_http->cancel();
}

std::unique_ptr<engine::HttpClient> Loading::new_request()
{
    return make_http();
}

// The check.

std::string Loading::engine_version() const
{
    return Launch::engine_version(engine_facts);
}

std::string Loading::site_address(std::span<std::string const> args, std::string_view own)
{
    std::string const line = net::ServerAddress::from_line(args);
    return line.empty() ? std::string(own) : net::ServerAddress::address_of(line);
}

PackMap Loading::held_now(std::string_view binary, std::span<std::string const> refused) const
{
    // The held record goes in first and wins: a later pack is added only for a key the record
    // lacks. Refused packs are taken out last, so the refusal covers both sources.
    PackMap map = HeldPacks::entries(HeldPacks::record(dir), binary, dir);
    for (auto const& [key, pack] : LaterPacks::held(dir, binary)) {
        if (!map.contains(key))
            map.set(key, pack);
    }
    return HeldPacks::without(map, dir, refused);
}

engine::Dict Loading::report() const
{
    Packs const* packs = packs_node();
    std::string const key = binary();
    std::vector<std::string> const none;
    PackMap const held = held_now(key, packs ? packs->refused() : none);
    bool const cache = packs && packs->boot_shader_cache();
    bool const metal = Launch::metal_ok(os_name, cache, ports.adapter ? ports.adapter() : std::string());
    return Launch::report(key, os_name, engine_version(), packs && packs->pinned(), ports.wire ? ports.wire() : 0,
        Packs::device_flavour(), held, shipped(), metal);
}

std::string Loading::compute_origin() const
{
    std::string const own = net::ServerAddress::address_of(net::ServerAddress::beside_line());
    Packs const* packs = packs_node();
    std::string const manifest = PackManifest::url_from(
        args, net::ServerFile::url_from(args), site_address(args, own), packs ? packs->loop() : std::string());
    // Only the scheme and host of the manifest's address are kept. The report and the pack folder
    // are then asked of the same site the manifest belongs to.
    return Launch::origin(manifest);
}

std::int64_t Loading::min_client() const
{
    engine::Dict const choice = ports.choice ? ports.choice() : engine::Dict {};
    // A missing or unreadable min_client becomes 0, which is not above any wire of 0 or more, so
    // obey does not demand an update on its account.
    return choice.get("min_client").whole().value_or(0);
}

// Begins the first check and every later one, whether by the retry button or the timer. Clearing
// m_retry here stops a pending timer from starting yet another check after a press.
void Loading::start()
{
    cancel_request();
    m_waiting_file = false;
    m_retry = false;
    m_origin = compute_origin();
    // The state must be set before the request goes out: send can report a failure through
    // completed before request returns, and completed goes by m_state.
    show_state(CHECKING);
    m_asked_again = false;
    // The report is built afresh each time, so packs that landed or were refused since the last
    // check are counted.
    request({ m_origin + std::string(Launch::ROUTE), std::nullopt, Launch::report_text(report()), MOST_ANSWER });
}

// Empty text stands for a site that gave no answer. The held packs, wire and lowest wire are read
// at this moment, not when the report was sent.
void Loading::heard(std::string const& text)
{
    Packs const* packs = packs_node();
    std::vector<std::string> const none;
    Plan plan = Launch::obey(text, held_now(binary(), packs ? packs->refused() : none), ports.wire ? ports.wire() : 0,
        min_client(), shipped(), packs && packs->pinned(), packs && !packs->loop().empty());
    // Any valid answer ends the growing pause between retries; the next failure starts from the
    // shortest one again.
    if (plan.answered)
        m_again_delay = AGAIN_FIRST;
    // Silence is a failure only when the screen runs behind something that is not ready yet.
    // Otherwise the plan goes on to play, and an UPDATE plan passes through so that the wire
    // message is shown.
    if (!plan.answered && plan.action != Launch::UPDATE && behind && ready_check && !ready_check().empty()) {
        fail(Launch::WHY_NO_SITE, "the site did not answer");
        return;
    }
    begin(std::move(plan));
}

void Loading::begin(Plan plan)
{
    m_plan = std::move(plan);
    Plan const& kept = *m_plan;
    if (!kept.from.empty()) {
        // m_box is the site's own folder and m_base the one downloads start from. They are the
        // same when the site names no fast address or m_fast_off has ruled it out.
        m_box = m_origin + kept.from;
        m_base = kept.fast.empty() || m_fast_off ? m_box : kept.fast;
    }
    if (ports.set_release)
        ports.set_release(kept.release);
    engine::say(fmt::format("packs: {}{}, fetch {}, keep {} ({})", kept.action,
        kept.release.empty() ? std::string() : ", the site is at " + engine::outside_text(kept.release),
        kept.fetch.size(), kept.keep.size(), kept.why));
    if (kept.action == Launch::UPDATE) {
        show_state(UPDATE);
    } else if (kept.action == Launch::NEWER) {
        show_state(NEWER);
        // Behind, there is no play button to wait for, so the screen tries to finish at once. If
        // the app is not ready, finish turns this into a failure that carries the plan's reason.
        if (behind)
            finish();
    } else if (kept.action == Launch::FETCH) {
        m_counter = 0;
        m_landed_bytes = 0;
        std::vector<std::string> const boot(Launch::BOOT.begin(), Launch::BOOT.end());
        // Noted before anything is downloaded, while the held boot packs are still those of the
        // old set.
        m_old_boot = HeldPacks::held_of(dir, binary(), boot);
        // Only a download larger than ASK_ABOVE asks first, and only with the full screen; exactly
        // ASK_ABOVE bytes start at once, and so does any size behind.
        if (kept.bytes() > ASK_ABOVE && !behind)
            show_state(ASKING);
        else
            download();
    } else {
        finish();
    }
}

void Loading::finish()
{
    if (m_finishing)
        return;
    if (behind && ready_check) {
        // An empty reason means ready. A NEWER plan reports its own sentence, since the packs
        // being too new explains more than the missing match does.
        if (std::string const reason = ready_check(); !reason.empty()) {
            if (m_plan && m_plan->action == Launch::NEWER && !m_plan->why.empty())
                fail(Launch::WHY_NEWER, m_plan->why);
            else
                fail(Launch::WHY_NO_MATCH, reason);
            return;
        }
    }
    cancel_request();
    // Set before the signal, so a listener that leads back into finish or press changes nothing
    // and finished is emitted once.
    m_finishing = true;
    // Optional packs go on downloading: their node lives beside the screen.
    finished.emit(m_plan ? m_plan->action : std::string(Launch::PLAY));
    queue_free();
}

void Loading::fail(std::string_view code, std::string reason)
{
    cancel_request();
    m_why_code = std::string(code);
    m_why = std::move(reason);
    m_retry = false;
    if (code == Launch::WHY_BROKEN)
        ++m_broken_in_row;
    // A retry needs a code from AGAIN_WHYS, a screen that runs behind, and an app that is still
    // not ready. Broken packs have a limit as well: failure number AGAIN_BROKEN is still retried,
    // the next one waits for the button.
    if (among(AGAIN_WHYS, code) && behind && ready_check && !ready_check().empty())
        m_retry = code != Launch::WHY_BROKEN || m_broken_in_row <= AGAIN_BROKEN;
    // Copied before the doubling, because the log line below names the pause that begins now. A
    // pause of 4 s makes the next one 8 s, or AGAIN_MOST if that is less.
    double const delay = m_again_delay;
    if (m_retry) {
        m_retry_left = delay;
        m_again_delay = std::min(delay * 2.0, AGAIN_MOST);
    }
    engine::say(fmt::format("packs: failed ({}){}", engine::outside_text(m_why),
        m_retry ? fmt::format(", asked again in {} s", static_cast<int>(std::ceil(delay))) : std::string()));
    show_state(FAILED);
}

void Loading::wait_again(double delta)
{
    if (m_state != FAILED || !m_retry)
        return;
    m_retry_left -= delta;
    if (m_retry_left > 0.0)
        return;
    m_retry = false;
    engine::say(fmt::format("packs: asking the site again ({})", engine::outside_text(m_why)));
    start();
}

bool Loading::busy() const
{
    return m_state == CHECKING || m_state == DOWNLOADING;
}

bool Loading::owes_restart() const
{
    return m_state == RESTART || m_state == RESTARTING;
}

bool Loading::owes_update() const
{
    // Counts a restart that is still ahead: while asking or downloading, the plan already tells
    // that the landed packs will need one.
    return owes_restart() || ((m_state == ASKING || m_state == DOWNLOADING) && m_plan && m_plan->restart);
}

std::string Loading::store_why() const
{
    return m_plan ? m_plan->store_why : std::string();
}

engine::Dict Loading::progress() const
{
    engine::Dict out { { "state", m_state }, { "n", 0 }, { "of", 0 }, { "loaded", 0 }, { "total", 0 } };
    if (m_state == DOWNLOADING && m_plan) {
        auto const of = static_cast<std::int64_t>(m_plan->fetch.size());
        // m_counter counts from 0 and the player from 1. With 3 packs, counter 2 shows 3, and
        // counter 3, after the last one landed, still shows 3.
        out.set("n", std::min(static_cast<std::int64_t>(m_counter) + 1, of));
        out.set("of", of);
        out.set("loaded", m_landed_bytes + arrived_now());
        out.set("total", m_plan->bytes());
    }
    if (m_state == FAILED) {
        out.set("why", m_why);
        out.set("why_code", m_why_code);
    }
    if (m_state == UPDATE || m_state == NEWER)
        out.set("store_why", store_why());
    return out;
}

// The request channel: one client, reused for the report and every pack.

void Loading::request(Request req)
{
    // Addresses and bodies are noted even when offline, where nothing is sent. The stall watch
    // restarts so that the last request's quiet time is not held against this one.
    m_asked.push_back(req.url);
    m_bodies.push_back(req.body);
    m_last = req;
    m_stall.reset();
    if (!online)
        return;
    send(req);
}

void Loading::send(Request const& req)
{
    if (!m_http)
        m_http = new_request();
    m_http->on_completed = [this](engine::HttpResponse const& response) { completed(response); };
    engine::HttpRequest http;
    http.url = req.url;
    http.read_chunk = DOWNLOAD_CHUNK;
    http.body_limit = req.limit;
    // The body decides the method: the report has one and is posted, a pack request has none and
    // keeps the client's default method.
    if (!req.body.empty()) {
        http.method = engine::HttpMethod::Post;
        http.headers = { "Content-Type: application/json" };
        http.body = req.body;
    }
    if (req.target) {
        std::error_code error;
        // The error code form keeps a folder that cannot be made from throwing here.
        std::filesystem::create_directories(dir, error);
        http.download_to = req.target;
    }
    if (!m_http->request(std::move(http)).ok()) {
        // A request refused on the spot is passed on as a failed connection, so it takes the same
        // path as one that fails later. Return at once: completed may already have changed the
        // state or sent another request.
        engine::HttpResponse failed;
        failed.result = engine::HttpResult::CannotConnect;
        completed(failed);
        return;
    }
    // Started only once the request is accepted. The check reads the target file on a worker while
    // it grows, and m_counter must still name the pack being fetched.
    if (req.target && check_off_thread && tree() && m_plan && m_counter < m_plan->fetch.size())
        m_check = std::make_unique<PackCheck>(tree()->workers(), *req.target, m_plan->fetch[m_counter]);
}

void Loading::cancel_request()
{
    if (m_http)
        m_http->cancel();
    m_check.reset();
    m_checking = false;
}

void Loading::completed(engine::HttpResponse const& response)
{
    bool const good = response.ok_200();
    if (m_state == CHECKING) {
        if (!good) {
            engine::say(fmt::format("packs: no answer from {} (result {}, status {})",
                engine::outside_text(m_last ? m_last->url : std::string()), static_cast<int>(response.result),
                response.status));
            // The server file may still bring the lowest wire, which obey weighs only when the
            // site is silent. The verdict waits until process sees that fetch end or watch gives
            // up on it.
            if (ports.fetching && ports.fetching()) {
                m_waiting_file = true;
                return;
            }
            heard({});
            return;
        }
        heard(std::string(response.body_text()));
        return;
    }
    // A late completion in a state that does not wait for one is dropped.
    if (m_state == DOWNLOADING)
        heard_pack(good);
}

void Loading::watch(std::int64_t got, double delta)
{
    if (!m_stall.stalled(got, delta))
        return;
    engine::say(fmt::format("packs: nothing for {} s of {}", static_cast<int>(STALL_SECONDS),
        engine::outside_text(m_last ? m_last->url : std::string())));
    if (m_waiting_file) {
        m_waiting_file = false;
        heard({});
        return;
    }
    cancel_request();
    // The first stall repeats the same request once; the second becomes a timeout. A fast address
    // gets no repeat, so its first stall is already treated as a failed request.
    if (m_asked_again || from_fast()) {
        engine::HttpResponse timed_out;
        timed_out.result = engine::HttpResult::TimedOut;
        completed(timed_out);
        return;
    }
    m_asked_again = true;
    if (m_last) {
        Request const again = *m_last;
        request(again);
    }
}

void Loading::process(double delta)
{
    m_clock += delta;
    // Polling can run completed and with it finish, so m_finishing is looked at again after each
    // step that may end the screen.
    if (m_http)
        m_http->poll();
    if (m_finishing)
        return;
    wait_again(delta);
    if (m_state == RESTART && !m_raised)
        try_raise();
    if (m_waiting_file && !(ports.fetching && ports.fetching())) {
        m_waiting_file = false;
        heard({});
    }
    if (m_finishing)
        return;
    // The check learns how many bytes have arrived, so it can follow the file while the download
    // is still running.
    if (m_check && !m_checking && m_http && m_state == DOWNLOADING)
        m_check->grown(m_http->bytes_received());
    poll_check();
    if (m_finishing)
        return;
    // While m_checking is set no bytes are due, and the quiet time must not count as a stall.
    if (busy() && !m_checking)
        watch(m_http ? m_http->bytes_received() : 0, delta);
    if (m_state == DOWNLOADING && m_http && m_plan && m_counter < m_plan->fetch.size() && !m_checking)
        refresh_bytes();
}

// What the screen shows.

void Loading::show_state(std::string_view word)
{
    m_state = std::string(word);
    std::string const store = Launch::where(os_name).first;
    // Cleared for every state; only DOWNLOADING fills it again, so no old byte count stays under
    // another message.
    m_bytes.clear();
    if (word == CHECKING) {
        m_line = translated("LOADING_CHECKING");
    } else if (word == ASKING) {
        std::int64_t const total = m_plan ? m_plan->bytes() : 0;
        m_line = translated("LOADING_ASKING", { Launch::mb(total, total) });
    } else if (word == DOWNLOADING) {
        auto const of = m_plan ? static_cast<std::int64_t>(m_plan->fetch.size()) : 0;
        m_line = Launch::label(std::min(static_cast<std::int64_t>(m_counter) + 1, of), of);
        std::int64_t const total = m_plan ? m_plan->bytes() : 0;
        m_bytes = Launch::bytes_label(m_landed_bytes, total);
        // The divisor is at least 1, so a plan with no packs or no bytes shows an empty bar
        // instead of dividing by zero.
        m_fill = std::clamp(static_cast<double>(m_landed_bytes) / static_cast<double>(std::max<std::int64_t>(total, 1)),
            0.0, 1.0);
    } else if (word == RESTARTING) {
        m_line = translated("LOADING_RESTARTING");
    } else if (word == RESTART) {
        bool const ios_close = store == "IOS" && native_close();
        m_line = translated(ios_close ? "LOADING_RESTART_IOS_CLOSE" : "LOADING_RESTART_" + store);
    } else if (word == UPDATE) {
        m_line = translated("LOADING_UPDATE_" + store);
    } else if (word == NEWER) {
        m_line = translated("LOADING_NEWER_" + store);
    } else if (word == FAILED) {
        m_line = translated(behind ? "LOADING_FAILED_BEHIND" : "LOADING_FAILED", { Launch::why_words(m_why) });
    }
    show_controls();
    say_progress(true);
}

// Needs a plan, which process makes sure of before calling. If neither text nor bar has changed,
// the view is left alone.
void Loading::refresh_bytes()
{
    std::int64_t const total = m_plan->bytes();
    std::int64_t const loaded = m_landed_bytes + arrived_now();
    std::string text = Launch::bytes_label(loaded, total);
    double const fill
        = std::clamp(static_cast<double>(loaded) / static_cast<double>(std::max<std::int64_t>(total, 1)), 0.0, 1.0);
    if (text == m_bytes && fill == m_fill)
        return;
    m_bytes = std::move(text);
    m_fill = fill;
    show_controls();
    say_progress(false);
}

void Loading::say_progress(bool now)
{
    // Only a run without a window prints its progress; elsewhere the view shows it.
    if (!tree() || !tree()->headless())
        return;
    std::string const text = "packs: " + m_line + (m_bytes.empty() ? std::string() : " (" + m_bytes + ")");
    if (text == m_said)
        return;
    // A person at a terminal reads the bytes once a second; a new state shows at once.
    if (!now && m_said_at >= 0.0 && m_clock - m_said_at < 1.0)
        return;
    m_said = text;
    m_said_at = m_clock;
    engine::say(text);
}

void Loading::show_controls()
{
    if (!m_view)
        return;
    using Layout = LoadingLook::Layout;
    LoadingLook look;
    look.message = m_line;
    look.bytes = m_bytes;
    bool const restarted = std::find(args.begin(), args.end(), ARG_RESTARTED) != args.end();
    Layout const normal = behind ? Layout::Strip : Layout::Full;
    // The name is also what press acts on, so a new button needs a branch there as well as a text.
    auto const button = [&](std::string_view name, std::string_view key, bool primary = true) {
        look.buttons.push_back({ std::string(name), translated(key), primary });
    };
    if (m_state == CHECKING) {
        look.layout = normal;
    } else if (m_state == ASKING) {
        look.layout = Layout::Full;
        button(DOWNLOAD, "LOADING_DOWNLOAD");
        button(PLAY, "LOADING_LATER", false);
    } else if (m_state == DOWNLOADING || m_state == RESTARTING) {
        look.layout = normal;
        look.bar = true;
        look.fill = m_fill;
    } else if (m_state == RESTART) {
        look.layout = Layout::Window;
        look.title = translated("LOADING_RESTART_TITLE");
        bool const close = native_close();
        std::string const way = Launch::fresh_start(os_name, restarted, close);
        if (way == Launch::RESTART_SWIPE) {
            look.steps = filled(std::string(STEPS),
                { translated("LOADING_RESTART_IOS_1"), translated("LOADING_RESTART_IOS_2"),
                    translated("LOADING_RESTART_IOS_3") });
        }
        // Shown after the app came back without having been closed, to tell the player that the
        // step is still to be done.
        if (os_name == engine::os_names::IOS && m_still)
            look.note = translated(close ? "LOADING_RESTART_STILL_CLOSE" : "LOADING_RESTART_STILL");
        // Only the "close" way has a button. A swipe is done by the player's hand, and with "self"
        // there is nothing to press.
        if (way == Launch::RESTART_CLOSE)
            button(CLOSE, "LOADING_CLOSE");
    } else if (m_state == UPDATE) {
        look.layout = Layout::Full;
        button(GET_IT, "LOADING_GET_IT");
    } else if (m_state == NEWER) {
        look.layout = Layout::Full;
        button(GET_IT, "LOADING_GET_IT");
        if (!behind)
            button(PLAY, "LOADING_PLAY", false);
    } else if (m_state == FAILED) {
        look.layout = normal;
        if (behind)
            button(RETRY, "LOADING_RETRY");
        else
            button(PLAY, "LOADING_PLAY", false);
    }
    m_view->show(std::move(look));
}

void Loading::press(std::string_view name)
{
    // Only a button on the screen right now counts, so a press that comes after the state has
    // changed does nothing.
    bool const shown = m_view && std::any_of(m_view->shown().buttons.begin(), m_view->shown().buttons.end(),
                                     [name](LoadingLook::Button const& b) { return b.name == name; });
    if (!shown || m_finishing)
        return;
    if (name == GET_IT) {
        if (open_address)
            open_address(Launch::where(os_name).second);
    } else if (name == DOWNLOAD) {
        download();
    } else if (name == RETRY) {
        start();
    } else if (name == CLOSE) {
        close_app();
    } else if (name == PLAY) {
        finish();
    }
}

// The restart window.

void Loading::try_raise()
{
    if (m_state != RESTART || m_raised)
        return;
    // Over a match the window waits until the match screen is left.
    if (in_match && in_match())
        return;
    // process calls try_raise on each pass until m_raised is set, so the window comes up on the
    // first pass after the match is left.
    raise();
}

void Loading::raise()
{
    m_raised = true;
    if (m_view) {
        // The window moves above the rest of the app, and a hosted screen, hidden until now,
        // becomes visible. on_restart is told only after that.
        m_view->set_layer(WINDOW_LAYER);
        m_view->set_visible(true);
    }
    if (on_restart)
        on_restart();
}

void Loading::app_resumed()
{
    if (m_state != RESTART || !m_raised)
        return;
    engine::say("packs: resumed without a fresh start: the restart window again");
    // Set before show_state, which builds the controls and reads it for the note. raise then tells
    // on_restart a second time.
    m_still = true;
    show_state(RESTART);
    raise();
}

bool Loading::native_close()
{
    if (os_name != engine::os_names::IOS || !ios_close_on)
        return false;
    // The shell class is asked for once and the result kept, even when it is null. The message,
    // the buttons and close_app therefore agree on the way to close.
    if (!m_ios_shell_asked) {
        m_ios_shell_asked = true;
        m_ios_shell = engine::classes().make<native::HtmlShell>(IOS_SHELL);
    }
    return m_ios_shell != nullptr;
}

void Loading::close_app()
{
    m_close_asked = true;
    // iOS closes through its shell alone and never reaches quit below. This comes before the
    // online test, so the shell is asked even when the screen is offline.
    if (os_name == engine::os_names::IOS && native_close()) {
        engine::say("packs: closing for the fresh start");
        m_ios_shell->close();
        return;
    }
    if (!online)
        return;
    engine::say("packs: closing for the fresh start");
    // On Android the shell is closed first, and the tree then quits as on the other systems;
    // without a shell, quitting is all that happens.
    if (os_name == engine::os_names::ANDROID) {
        if (auto shell = engine::classes().make<native::HtmlShell>(native::HtmlShell::ANDROID_CLASS))
            shell->close();
    }
    if (tree())
        tree()->quit(0);
}

}
