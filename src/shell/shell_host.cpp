// The shell host node: its defaults, start-up, polling of the host objects, the wait for a drawn frame, the
// log channel, and the order of the per-frame `see`.

#include "src/shell/shell_host.h"

#include "engine/draw/renderer.h"
#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/os/process.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "engine/text/catalogue.h"
#include "native/html_shell.h"
#include "src/app/bridge_contract.h"
#include "src/core/core.h"
#include "src/core/text_case.h"
#include "src/harness/touch_loop.h"
#include "src/net/local_link.h"
#include "src/net/net.h"
#include "src/packs/launch.h"
#include "src/packs/packs.h"
#include "views/contract/fact.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::shell {

namespace {

// Joins the page, the core, the net link and the engine's tree into one node. Outside services are
// reached through function members that get defaults at construction and are looked up when
// called, so they work before and after the node enters the tree. Start-up then connects the
// signals, starts the page by the platform's route and waits for a drawn frame before it signs in.
// From there process() brings in the page's messages, and see() takes each game frame through its
// steps in a fixed order. Callbacks that wait for a frame share one connection per kind of wait.
std::string json_list(std::vector<std::string> const& words)
{
    engine::Array list;
    for (auto const& word : words)
        list.push_back(word);
    return engine::json::write(list);
}

}

// Sets only what needs no tree. The defaults come last, and start-up may rely on all of them.
ShellHost::ShellHost(engine::ClassRegistry const& registry)
    : m_registry(registry)
    , m_device_file(default_device_file())
{
    auto const& facts = engine::platform();
    debug = !facts.exported;
    os_name = facts.os_name;
    args = engine::arguments().user();
    set_defaults();
}

ShellHost::~ShellHost() = default;

// The lambdas run long after this returns and find the core or the link on each call. When there
// is none, they do nothing or answer with an empty, false or zero value, so the host also works
// alone.
void ShellHost::set_defaults()
{
    flow = [this](engine::Dict const& input) {
        if (auto* the_core = core())
            (void)the_core->flow(input);
    };
    native_front = [this](std::string const& who) { tell_host_object(who); };
    after_draw = [this](std::function<void()> callback) { wait_for_draw(std::move(callback)); };
    next_frame = [this](std::function<void()> callback) { run_next_frame(std::move(callback)); };
    now_ms = [this] {
        // Outside the tree the default clock stands in. The division drops the rest: 1999
        // microseconds give 1 millisecond.
        std::int64_t const us = tree() ? tree()->clock().now_us() : engine::default_clock().now_us();
        return us / 1000;
    };
    kept_language = [this] {
        auto* the_core = core();
        // An empty answer means no language was kept, and device() then leaves "lang" out.
        return the_core && the_core->has_kept_language() ? the_core->language() : std::string();
    };
    speak = [this](std::string const& code) {
        if (auto* the_core = core())
            the_core->set_language(code);
    };
    store = [this] { (void)engine::open_address(packs::Launch::where(os_name).second); };
    site_open = [](std::string const& address) { (void)engine::open_address(address); };
    // This engine's displays have no cutouts.
    display_cutouts = [] { return engine::Array {}; };
    window_size = [this] {
        auto* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
        // A size of 0 by 0 means that there is no renderer to ask.
        return renderer ? std::pair { renderer->size().x, renderer->size().y } : std::pair { 0.0, 0.0 };
    };
    picks = [this] {
        auto* the_core = core();
        return the_core ? the_core->picks() : engine::Array {};
    };
    connected = [this] {
        auto* link = net();
        return link && link->is_open();
    };
    release = [this] {
        auto* link = net();
        return link ? link->release() : std::string();
    };
    resuming = [this] {
        auto* the_core = core();
        return the_core && the_core->resuming_a_seat();
    };
    forget_hello = [this] {
        if (auto* link = net())
            link->forget_account();
    };
    keep_owned = [this](std::vector<std::string> const& goods) {
        if (auto* link = net())
            link->owned = goods;
    };
    make_splash = [](SplashSeam::Setup const& setup) { return SplashSeam::make(setup); };
    css_px = [] { return 1.0; };
    fps = [this] { return tree() ? static_cast<double>(tree()->frames_per_second()) : 0.0; };
}

// Looked up afresh each time and not stored, so a core added or removed later is noticed. Callers
// must expect null.
core::Core* ShellHost::core() const
{
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

net::Net* ShellHost::net() const
{
    return tree() ? tree()->root().find_child_as<net::Net>(net::Net::NAME) : nullptr;
}

// At most one of the two is made by start-up. Null means there is no host object to poll, as on
// the web or where the class is missing.
native::HtmlShell* ShellHost::host_object() const
{
    return m_android ? m_android.get() : m_ios.get();
}

void ShellHost::feed(engine::Dict const& input) const
{
    if (flow)
        flow(input);
}

std::string ShellHost::site_home()
{
    return packs::Launch::SITE;
}

// ---- The log channel

void ShellHost::say(std::string const& line) const
{
    // The line goes to the engine's log in any case, and to the iOS object as well once that
    // exists.
    engine::say(line);
    if (m_ios)
        m_ios->log(line);
}

void ShellHost::shout(std::string const& line) const
{
    say(line);
    engine::fault(line);
}

// ---- Start-up

void ShellHost::ready()
{
    // A second call does nothing, so the page is not loaded twice and the signals are not
    // connected twice.
    if (m_started)
        return;
    m_started = true;
    start_up();
}

// The order matters: the host objects come before the splash, which is made only when one exists,
// and the idle rule is applied after both. The core and the link may be null throughout; what
// depends on them is then left out.
void ShellHost::start_up()
{
    auto const& facts = engine::platform();
    bool const phone = std::find(HOSTED.begin(), HOSTED.end(), facts.os_name) != HOSTED.end();
    core::Core* const the_core = core();
    net::Net* const link = net();

    // 1.
    add_to_group(std::string(GROUP));
    // The cap the tree already has becomes the one that apply_idle() works from.
    m_cap = tree()->frame_cap();
    wire = the_core ? the_core->wire() : 0;
    if (auto* packs_node = tree()->root().find_child_as<packs::Packs>(packs::Packs::NAME)) {
        test_build = packs_node->carries_all();
        mark = packs_node->loop().empty() ? std::string() : std::string(harness::TouchLoop::BADGE);
    }
    own_kept();
    // 2.
    m_splashed = splashes(os_name, args);
    // Only a phone app owes the page a door message; set_front() pays it when the page is first
    // raised.
    m_door_owed = phone && !facts.web;
    // 3.
    if (facts.web) {
        // In a browser the page is reached through the bridge node, in both directions, and no
        // host object is made. This is tested first, so a browser on a phone also takes this way.
        if (auto* page = tree()->root().find_child_as<app::BridgeContract>(app::BridgeContract::NAME)) {
            page->listen_shell([this](std::string const& text) { (void)heard(text); });
            poster = [page](std::string const& text) { page->post_shell(text); };
        }
    } else if (phone) {
        start_host_objects();
    }
    // 4.
    if (!facts.web && link)
        link->setting_word = std::string(net::LocalLink::DEVICE);
    // 5.
    if (m_splashed && host_object() && make_splash) {
        // The splash covers a page that is loading, so without a host object there is nothing for
        // it to cover.
        SplashSeam::Setup setup;
        setup.ios = os_name == engine::os_names::IOS;
        setup.speed = splash_speed(args, SplashSeam::DEFAULT_SPEED);
        engine::Dict const kept = device_of(m_device_file);
        // settings points into kept, which must therefore live on to the next line. With no stored
        // settings the splash is not muted.
        auto const* settings = kept.get("settings").if_dict();
        setup.muted = settings && settings->get("mute").bool_or();
        setup.words = core::TextCase::upper(engine::translations().translate("SPLASH_LOADING"));
        setup.css_px = css_px ? css_px() : 1.0;
        begin_splash(make_splash(setup));
    }
    // 6.
    if (the_core) {
        // Facts of other kinds are ignored here. The connection is kept so that exit_tree() can
        // end it.
        m_fact = the_core->fact.connect([this](std::string const& kind, engine::Dict const& record) {
            if (kind == contract::Fact::EFFECT)
                game_said(record);
            else if (kind == contract::Fact::MATCH_RESULT)
                match_ended(std::string(record.get("frame").string_or()));
        });
        m_page_reply = the_core->page_reply.connect([this](std::string const& text) { page_reply(text); });
    }
    if (link)
        m_file_heard = link->file_heard.connect([this] { tell_release(); });
    // 7.
    m_shown_ms = now();
    std::vector<std::int64_t> const automatic = auto_words(args);
    // Only a pair counts: 3 and 5 leave 5, while a single 3 leaves 0.
    m_auto_left = automatic.size() == 2 ? automatic[1] : 0;
    // 8.
    apply_idle();
    // 9.
    say(fmt::format("shell host: up on {}, page {}, platform {}, template {}, house {}, saved play '{}', args {}",
        facts.os_name, page_text().empty() ? "missing" : "in the pck", link ? link->platform() : std::string(),
        facts.exported ? "true" : "false", net::LocalLink::available(m_registry) ? "true" : "false",
        engine::outside_text(net::LocalLink::saved()), engine::outside_text(json_list(args))));
    // 10.
    after_draw([this] { first_drawn(); });
}

// If the class is missing, shower, unloader and poster stay as they were and start-up goes on
// without a page. Any hosted system other than Android takes the second half.
void ShellHost::start_host_objects()
{
    auto const& facts = engine::platform();
    if (facts.os_name == engine::os_names::ANDROID) {
        m_android = m_registry.make<native::HtmlShell>(ANDROID_CLASS);
        if (!m_android) {
            shout(fmt::format("shell: no {} in this APK", ANDROID_CLASS));
            return;
        }
        // The lambdas below hold this plain pointer, so m_android must live for as long as they
        // can be called.
        native::HtmlShell* const host = m_android.get();
        shower = [this, host](std::string const& text) {
            // While waking, the ground is taken from the page text itself; otherwise the host's
            // current ground is used.
            host->show(text, m_waking ? page_ground(text) : ground());
        };
        unloader = [host] { host->unload(); };
        host->inspectable(probes(debug, test_build, args));
        // The game is put in front before the page is shown, so the page loads unseen until
        // set_front() raises it.
        host->front(native::HtmlShell::GAME);
        shower(page_text());
        poster = [host](std::string const& text) { host->post(text); };
        return;
    }
    m_ios = m_registry.make<native::HtmlShell>(native::HtmlShell::CLASS_NAME);
    if (!m_ios) {
        shout("shell: this extension has no HtmlShell class");
        return;
    }
    native::HtmlShell* const host = m_ios.get();
    // No ground is passed here, unlike on Android.
    shower = [host](std::string const& text) { host->show(text, std::nullopt); };
    unloader = [host] { host->unload(); };
    host->front(native::HtmlShell::GAME);
    shower(page_text());
    host->probe(probes(debug, test_build, args));
    poster = [host](std::string const& text) { host->post(text); };
}

void ShellHost::first_drawn()
{
    m_drawn = true;
    say_ready();
    apply_idle();
    sign_in();
}

void ShellHost::exit_tree()
{
    // The callbacks behind these connections capture this node, so none may fire once it has left
    // the tree.
    m_draw_report.disconnect();
    m_next_report.disconnect();
    m_same_counting.disconnect();
    m_fact.disconnect();
    m_page_reply.disconnect();
    m_file_heard.disconnect();
    m_splash_cut.disconnect();
}

// ---- Every frame

void ShellHost::process(double)
{
    // Runs before the poll, so that the messages heard in this frame do not meet a pointer to a
    // splash that is gone.
    splash_gone_step();
    poll_host();
}

void ShellHost::poll_host()
{
    native::HtmlShell* const host = host_object();
    if (!host)
        return;
    // At most POLL_MOST messages are taken in one frame, so a busy page cannot hold the frame up;
    // the rest wait for the next one. An empty text means that nothing is left.
    for (int taken = 0; taken < POLL_MOST; ++taken) {
        std::string text = host->poll();
        if (text.empty())
            return;
        (void)heard(text);
    }
}

void ShellHost::see(engine::Dict const& frame, double delta_ms)
{
    // Stored before any step runs, so that all of them see this frame's value.
    m_ended_now = frame.get("ended").bool_or();
    // 1.
    splash_hold_step();
    // 2.
    cover_fade_step(delta_ms);
    // 3.
    wake_deadline_step();
    // 4.
    play_waiting_step();
    // 5.
    std::string_view const screen = frame.get("screen").string_or();
    std::string_view const page = frame.get("page").string_or();
    // A change of either word counts. This comes before the step for the owed glass, which tests
    // m_screen.
    if (screen != m_screen || page != m_page)
        screen_changed(frame);
    // 6.
    leave_for_update_step();
    // 7.
    reload_step();
    // 8.
    glass_owed_step();
    // 9.
    if (on_match() && !m_walk_home)
        match_frame_step(frame, delta_ms);
}

// ---- Waiting for a drawn frame, and for the next frame

void ShellHost::wait_for_draw(std::function<void()> callback)
{
    // Without a tree the callback is dropped and never runs.
    engine::SceneTree* const scene_tree = tree();
    if (!scene_tree)
        return;
    // While drawing is stopped after_draw would not come, so the next frame has to do.
    if (!scene_tree->drawing()) {
        next_frame(std::move(callback));
        return;
    }
    m_waiting.push_back(std::move(callback));
    // One connection serves all waiters: a second callback only joins the list.
    if (m_draw_report.connected())
        return;
    m_draw_report = scene_tree->after_draw.connect([this] {
        // The connection and the list are both cleared before the first callback runs. A callback
        // that waits again then starts a new list for a later draw, and does not change the one
        // being walked.
        m_draw_report.disconnect();
        std::vector<std::function<void()>> due = std::move(m_waiting);
        m_waiting.clear();
        for (auto& callback : due)
            callback();
    });
}

// Works as wait_for_draw() does, but on the start of a frame, which needs no drawing. It too drops
// the callback when there is no tree.
void ShellHost::run_next_frame(std::function<void()> callback)
{
    engine::SceneTree* const scene_tree = tree();
    if (!scene_tree)
        return;
    m_next.push_back(std::move(callback));
    if (m_next_report.connected())
        return;
    m_next_report = scene_tree->frame_started.connect([this] {
        m_next_report.disconnect();
        std::vector<std::function<void()>> due = std::move(m_next);
        m_next.clear();
        for (auto& callback : due)
            callback();
    });
}

void ShellHost::run_waiting_next_frame()
{
    // Called by apply_idle() when drawing stops. With nobody waiting there is nothing to move.
    if (m_waiting.empty())
        return;
    // Ended first, so that a later draw does not fire for a list that has already been handed on.
    // The callbacks keep their order.
    m_draw_report.disconnect();
    std::vector<std::function<void()>> due = std::move(m_waiting);
    m_waiting.clear();
    for (auto& callback : due)
        next_frame(std::move(callback));
}

}
