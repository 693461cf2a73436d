// The Bridge node: its start, and the page facts with their fixed answers off the web.

#include "src/shell/bridge.h"

#include "engine/io/resources.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "engine/web/script_bridge.h"
#include "src/app/version.h"
#include "src/core/core.h"
#include "src/net/net.h"

namespace tavik::shell {

namespace {

// The page's global of that name when it is a text, else "".
std::string text_script(std::string_view name)
{
    // The name passes through js_literal() on its way into the script, so it is quoted as a
    // JavaScript string. A global that is missing or not a text gives '', which keeps numbers and
    // objects out of the text facts.
    std::string const global = "window[" + engine::js_literal(engine::Value(std::string(name))) + "]";
    return "typeof " + global + " === 'string' ? " + global + " : ''";
}

}

// A null script falls back to the engine's own bridge, so m_script is set from here on. Both
// default operations look their node up at each call: one that joins the tree later is found, and
// a missing one means an empty hello or no call.
Bridge::Bridge(engine::ScriptBridge* script)
    : m_script(script ? script : &engine::ScriptBridge::instance())
{
    hello = [this] {
        auto* core = tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
        return core ? core->hello() : std::string();
    };
    page_hidden = [this](bool hidden) {
        if (auto* net = tree() ? tree()->root().find_child_as<net::Net>(net::Net::NAME) : nullptr)
            net->page_hidden(hidden);
    };
}

Bridge::~Bridge() = default;

std::string Bridge::host_page(engine::ScriptBridge& script, std::string_view query)
{
    auto const page = engine::resources().read_text(HOSTING_PAGE);
    if (!page.ok())
        return "no " + std::string(HOSTING_PAGE) + " (" + page.detail() + ")";
    std::string address(PAGE_ADDRESS);
    if (!query.empty())
        address += "?" + std::string(query);
    return script.host(page.value(), address, std::string(GAME_ADDRESS));
}

bool Bridge::on_web() const
{
    return engine::platform().web && m_script->available();
}

// Off the web this gives an empty Value and runs nothing, so the fallbacks of the callers'
// string_or() and bool_or() become the fixed answers.
engine::Value Bridge::eval(std::string_view script) const
{
    return on_web() ? m_script->eval(script) : engine::Value();
}

bool Bridge::run(std::string_view script) const
{
    return on_web() && m_script->run(script);
}

std::string Bridge::text_global(std::string_view name) const
{
    return std::string(eval(text_script(name)).string_or());
}

// The dump switch is read from the address first. The dump published here has no frame and so no
// "units", which is why complete() hands it back as it is, with "boot" alone.
void Bridge::ready()
{
    // 1.
    m_dumping = dumps(query_of(location()));
    // 2. Built only where it is published: off the web without a native address it would go nowhere.
    if (on_web() || !m_address.empty())
        publish(dump(hello ? hello() : std::string(), version(), {}, {}, {}, {}, {}));
    if (!on_web())
        return;
    // 3.1
    (void)run("if (navigator.audioSession) navigator.audioSession.type = 'playback';");
    // 3.2
    watch_gestures();
    // 3.3
    watch_visibility();
}

// The listeners sit on the window in the capture phase, so they run before the handlers of the
// elements inside. Hiding the page clears the flag: gesture() is false again until the next touch,
// click or key.
void Bridge::watch_gestures()
{
    (void)run("window.__tavikGesture = false;"
              "for (const type of ['pointerdown', 'touchend', 'keydown'])"
              "  window.addEventListener(type, () => { window.__tavikGesture = true; }, true);"
              "document.addEventListener('visibilitychange', () => {"
              "  if (document.hidden === true) window.__tavikGesture = false; });");
}

void Bridge::watch_visibility()
{
    auto seen = m_script->callback([this](engine::Array const& args) {
        if (page_hidden)
            page_hidden(!args.empty() && args[0].bool_or());
    });
    if (!seen)
        return;
    // The page's listener calls this callback through its expression, so it must be held beyond
    // this method.
    m_held.push_back(*seen);
    (void)run("document.addEventListener('visibilitychange', () => " + seen->expression()
        + "(document.hidden === true));");
    // A page hidden before the listener was added sends no event for it, so the present state is
    // asked once.
    if (eval("document.hidden === true").bool_or() && page_hidden)
        page_hidden(true);
}

// ---- Page facts

std::string Bridge::location() const
{
    if (!on_web())
        return m_address;
    return std::string(eval("window.location.href").string_or());
}

std::string Bridge::shell_language() const
{
    return text_global("__tavikLang");
}

bool Bridge::public_build() const
{
    // Only an explicit false on the page makes the build not public: an unset global compares as
    // true, and so does an answer that is no bool. Off the web it is false.
    return on_web() && eval("window.__tavikPublic !== false").bool_or(true);
}

std::string Bridge::socket() const
{
    return text_global("__tavikSocket");
}

std::string Bridge::version() const
{
    return std::string(app::version_number());
}

bool Bridge::gesture() const
{
    return !on_web() || eval("window.__tavikGesture === true").bool_or();
}

std::string Bridge::pointer() const
{
    if (!on_web())
        return std::string(touch_device && touch_device() ? COARSE : FINE);
    // Without matchMedia the script answers null, which is no bool and ends as "unknown".
    engine::Value const coarse = eval("window.matchMedia ? window.matchMedia('(pointer: coarse)').matches : null");
    if (auto const* answer = coarse.if_bool())
        return std::string(*answer ? COARSE : FINE);
    return std::string(UNKNOWN);
}

double Bridge::screen_short_css() const
{
    engine::Value const side = eval("Math.min(window.screen.width, window.screen.height)");
    return side.is_number() ? side.number_or() : 0.0;
}

void Bridge::splash_done()
{
    // Counted before the page is tried, so calls off the web count too.
    ++m_splash_done;
    (void)run("const boot = window.__dornavalBoot;"
              "if (boot && typeof boot.ready === 'function') boot.ready();");
}

void Bridge::open_native(std::string_view query)
{
    if (engine::platform().web)
        return;
    m_address = std::string(NATIVE_PAGE) + std::string(query) + (query.empty() ? "" : "&") + std::string(DUMP_KEY);
    m_dumping = true;
}

void Bridge::set_native_address(std::string address)
{
    m_address = std::move(address);
    m_dumping = dumps(query_of(m_address));
}

bool Bridge::dumps(engine::Dict const& query)
{
    // The value of "moment" does not matter, its presence does: "dump=0&moment=2" wants dumps,
    // "dump=0" alone does not.
    return query.get("dump").string_or() == "1" || query.contains("moment");
}

}
