/*
 * Turns operations on page objects into short scripts for the game's document, and the JSON that
 * comes back into engine values. host() has to succeed first; until then eval() gives null and
 * run() false, so reads, calls and lookups yield nothing. The objects themselves stay in the page
 * under a number, and a JsObject carries just that number and a pointer to its bridge, which must
 * outlive it. Calls from the page go the other way: they queue in the browser until deliver()
 * matches their number to a stored callback.
 */
#include "engine/web/script_bridge.h"

#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/os/plugin.h"
#include "engine/value/json.h"

namespace engine {

namespace {

constexpr std::string_view REFS = "window.__engine.refs";

// The engine's part of the game's document: the objects it holds, and the callbacks' way out.
constexpr std::string_view GAME_DOCUMENT = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tavik</title><script>
window.__engine = {
  refs: {},
  next: 1,
  keep(object) { const id = this.next++; this.refs[id] = object; return id; },
  plain(value) {
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return null;
    if (typeof value !== 'object' || value === null) return value;
    try { return JSON.parse(JSON.stringify(value)); } catch (e) { return null; }
  },
  call(id, args) {
    const plain = Array.prototype.map.call(args, (a) => window.__engine.plain(a));
    window.webkit.messageHandlers.engine.postMessage(JSON.stringify({ id: id, args: plain }));
  },
};
</script></head><body style="margin:0;background:transparent"></body></html>
)";

// No answer, malformed text and text over the size limit all come out as null, so a caller cannot
// tell a failed script from one whose value is null.
Value parsed(std::optional<std::string> const& json)
{
    if (!json)
        return {};
    auto value = json::parse(*json, { .max_bytes = json::MESSAGE_BYTES });
    return value.ok() ? value.value() : Value();
}

}

std::string js_literal(Value const& value)
{
    std::string text = json::write(value);
    // "</" and the two line separators are written so that no script element or old parser trips on them.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            out += "\\u003c";
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 2;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string JsObject::expression() const
{
    return std::string(REFS) + "[" + std::to_string(m_id) + "]";
}

// plain() makes null of a function and a copy of an object, so changing the result does not touch
// the page's object.
Value JsObject::get(std::string_view key) const
{
    return m_bridge->eval(
        "window.__engine.plain(" + expression() + "[" + js_literal(Value(std::string(key))) + "])");
}

void JsObject::set(std::string_view key, Value const& value)
{
    (void)m_bridge->run(expression() + "[" + js_literal(Value(std::string(key))) + "] = " + js_literal(value) + ";");
}

void JsObject::set(std::string_view key, JsObject const& object)
{
    (void)m_bridge->run(
        expression() + "[" + js_literal(Value(std::string(key))) + "] = " + object.expression() + ";");
}

Value JsObject::call(std::string_view method, Array const& args)
{
    // apply() spreads the one array literal into separate arguments and passes the object as
    // `this`.
    return m_bridge->eval("window.__engine.plain(" + expression() + "[" + js_literal(Value(std::string(method)))
        + "].apply(" + expression() + ", " + js_literal(Value(args)) + "))");
}

std::string ScriptBridge::game_document()
{
    return std::string(GAME_DOCUMENT);
}

ScriptBridge& ScriptBridge::instance()
{
    static ScriptBridge bridge;
    return bridge;
}

ScriptBridge::ScriptBridge(Browser* browser)
    : m_browser(browser)
{
}

ScriptBridge::~ScriptBridge()
{
    if (m_pump)
        remove_main_pump(m_pump);
}

std::string ScriptBridge::host(
    std::string const& html, std::string const& address, std::string const& game_address, int wait_ms)
{
    if (!m_browser) {
        if (!platform().web)
            return "not a web run";
        auto table = open_plugin(Browser::PLUGIN_FILE);
        if (!table.ok())
            return table.detail();
        void* service = table.value()->service ? table.value()->service(Browser::SERVICE.data()) : nullptr;
        if (!service)
            return std::string(Browser::PLUGIN_FILE) + " offers no browser";
        m_browser = static_cast<Browser*>(service);
    }
    Browser::Page page { html, address, game_document(), game_address };
    std::string const why = m_browser->open(page, wait_ms);
    // Set anew by each call, so a failed reopening makes the bridge unavailable even after an
    // earlier success.
    m_up = why.empty();
    // Added once, however often host() succeeds. The lambda holds `this`, which is why the
    // destructor removes it.
    if (m_up && !m_pump)
        m_pump = add_main_pump([this] { deliver(); });
    return why;
}

Value ScriptBridge::eval(std::string_view script)
{
    if (!available())
        return {};
    std::string error;
    return parsed(m_browser->eval(Browser::Where::Game, std::string(script), &error));
}

bool ScriptBridge::run(std::string_view script)
{
    if (!available())
        return false;
    std::string error;
    // The function body admits statements and keeps their declarations local. The closing null
    // gives a script that did not throw an answer, so has_value() alone means it ran.
    return m_browser->eval(Browser::Where::Game, "(() => { " + std::string(script) + " })(); null", &error)
        .has_value();
}

std::optional<JsObject> ScriptBridge::interface_of(std::string_view name)
{
    // keep() numbers from 1, which leaves 0 to mean no object. Looking up one name twice gives two
    // numbers for the same object.
    Value const id = eval("(() => { const o = window[" + js_literal(Value(std::string(name)))
        + "]; return (o !== null && (typeof o === 'object' || typeof o === 'function')) ? window.__engine.keep(o) : 0; })()");
    auto const whole = id.whole();
    if (!whole || *whole <= 0)
        return std::nullopt;
    return JsObject(*this, *whole);
}

std::optional<JsObject> ScriptBridge::callback(Callback callback)
{
    // The number is read before keep() hands it out, so the function knows its own: with next at 4
    // it is stored as refs[4] and its calls carry id 4.
    Value const id = eval("(() => { const e = window.__engine; const id = e.next; "
                          "e.keep(function () { e.call(id, arguments); }); return id; })()");
    auto const whole = id.whole();
    if (!whole || *whole <= 0)
        return std::nullopt;
    // A newly loaded document counts from 1 again, so the number may be in the map already; the
    // newer callback then replaces the older.
    m_callbacks.insert_or_assign(*whole, std::move(callback));
    return JsObject(*this, *whole);
}

void ScriptBridge::deliver()
{
    if (!m_browser)
        return;
    // Text that is no dictionary, or whose id has no callback, is dropped without stopping the
    // calls queued behind it.
    while (auto text = m_browser->take()) {
        auto message = json::parse_dict(*text, { .max_bytes = json::MESSAGE_BYTES });
        if (!message.ok())
            continue;
        auto const id = message->get("id").whole();
        auto const it = id ? m_callbacks.find(*id) : m_callbacks.end();
        if (it == m_callbacks.end())
            continue;
        auto const* args = message->get("args").if_array();
        // A copy: the callback may make or drop callbacks.
        Callback const callback = it->second;
        callback(args ? *args : Array {});
    }
}

}
