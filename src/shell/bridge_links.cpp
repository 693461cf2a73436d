// The Bridge's message links with the parent window: the shell page's, heard only from the parent window of the
// game's own origin, and the gallery's, heard only from the parent at an allowed origin. The filters run on the
// page: a message they refuse never reaches the game.

#include "src/shell/bridge.h"

#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "engine/web/script_bridge.h"

namespace tavik::shell {

// The listener goes onto the page with `heard` null and drops messages until the callback is put
// there. The game's side is stored first, so it is ready when the first message comes through.
void Bridge::listen_shell(std::function<void(std::string const& text)> heard)
{
    // 1.
    m_shell_heard = std::move(heard);
    if (!on_web())
        return;
    // 2.
    (void)run("window.__tavikShell = { heard: null };"
              "window.addEventListener('message', (event) => {"
              "  const shell = window.__tavikShell;"
              "  if (!shell.heard || window.parent === window || event.source !== window.parent) return;"
              "  if (event.origin !== window.location.origin || typeof event.data !== 'string') return;"
              "  shell.heard(event.data);"
              "});");
    // 3.
    auto callback = m_script->callback([this](engine::Array const& args) {
        // A call without arguments is passed on as an empty text.
        if (m_shell_heard)
            m_shell_heard(args.empty() ? std::string() : std::string(args[0].string_or()));
    });
    auto shell = m_script->interface_of("__tavikShell");
    // If either is missing, `heard` stays null and the page's listener goes on dropping each
    // message.
    if (!callback || !shell)
        return;
    shell->set("heard", *callback);
    m_held.push_back(*callback);
}

void Bridge::post_shell(std::string const& text)
{
    if (!on_web())
        return;
    // The page's own origin is given as the target, so the browser delivers the text only to a
    // parent of that same origin.
    engine::Value const origin = eval("window.location.origin");
    (void)run("window.parent.postMessage(" + engine::js_literal(engine::Value(text)) + ", "
        + engine::js_literal(engine::Value(std::string(origin.string_or()))) + ");");
}

// Answer and ready text are stored before the web is asked for, so gallery_ready() and
// gallery_answer() work off the web too.
void Bridge::listen_gallery(std::function<std::string(std::string const& text)> answer_of, std::string ready)
{
    // 1.
    m_gallery_answer = std::move(answer_of);
    m_gallery_ready = std::move(ready);
    // `ready` has been moved from by now, so the text is read from the member.
    std::string const& ready_text = m_gallery_ready;
    if (!on_web())
        return;
    // A missing or unreadable file gives an empty list: the page's filter then refuses every
    // message, and no ready text is posted.
    std::vector<std::string> const origins = gallery_origins();
    engine::Array listed;
    for (auto const& origin : origins)
        listed.push_back(origin);
    // 2.
    (void)run("window.__tavikGallery = { origins: " + engine::js_literal(engine::Value(listed))
        + ", heard: null };"
          "window.addEventListener('message', (event) => {"
          "  const gallery = window.__tavikGallery;"
          "  if (!gallery.heard || window.parent === window || event.source !== window.parent) return;"
          "  if (!gallery.origins.includes(event.origin) || typeof event.data !== 'string') return;"
          "  gallery.heard(event.data, event.origin);"
          "});");
    // 3.
    auto callback = m_script->callback([this](engine::Array const& args) {
        // Both the text and its origin are needed. The origin is the one the page's filter
        // accepted, and the answer is posted to it alone, not to the whole list.
        if (!m_gallery_answer || args.size() < 2)
            return;
        std::string const answer = m_gallery_answer(std::string(args[0].string_or()));
        (void)run("window.parent.postMessage(" + engine::js_literal(engine::Value(answer)) + ", "
            + engine::js_literal(args[1]) + ");");
    });
    auto gallery = m_script->interface_of("__tavikGallery");
    if (!callback || !gallery)
        return;
    // Set before the ready texts go out, so a parent that replies at once finds the handler in
    // place.
    gallery->set("heard", *callback);
    m_held.push_back(*callback);
    // 4.
    for (auto const& origin : origins)
        (void)run("window.parent.postMessage(" + engine::js_literal(engine::Value(ready_text)) + ", "
            + engine::js_literal(engine::Value(origin)) + ");");
}

std::vector<std::string> Bridge::gallery_origins(std::string_view path)
{
    std::vector<std::string> origins;
    auto const text = engine::resources().read_text(path);
    if (!text.ok())
        return origins;
    auto const read = engine::json::parse(text.value(), { .max_bytes = engine::json::RECORD_BYTES });
    auto const* list = read.ok() ? read->if_array() : nullptr;
    if (!list)
        return origins;
    // Elements that are no text are kept as their JSON, so 5 becomes "5"; nothing in the list is
    // skipped.
    for (auto const& origin : *list)
        origins.push_back(origin.is_string() ? std::string(origin.string_or()) : engine::json::write(origin));
    return origins;
}

}
