/*
 * Carries the game's page calls to a web view and its messages back. The view is made once, in the
 * constructor; if the web engine does not start, the calls that need a view do nothing or give an
 * empty answer, while logging, memory readings and closing still work.
 */
#include "native/hosts/webkit_html_shell.h"

#include "engine/web/webkit_view.h"
#include "native/hosts/hosts.h"

#include <syslog.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace native::hosts {

namespace {

WebKitHtmlShell* g_last = nullptr;

}

WebKitHtmlShell* WebKitHtmlShell::last_made()
{
    return g_last;
}

WebKitHtmlShell::WebKitHtmlShell(engine::PluginHost const& host)
    : m_host(host)
{
    // Set before the start is tried, so a shell left without a view is also the last made.
    g_last = this;
    std::string const why = engine::webkit::start();
    if (!why.empty()) {
        m_host.say("html shell: " + why + ": the game runs without a page");
        return;
    }
    engine::webkit::View::Options options;
    options.handlers.emplace_back(MESSAGE_HANDLER);
    m_view = std::make_unique<engine::webkit::View>(std::move(options));
}

WebKitHtmlShell::~WebKitHtmlShell()
{
    // Destroying an older shell must not clear the pointer to a newer one.
    if (g_last == this)
        g_last = nullptr;
}

void WebKitHtmlShell::show(std::string const& html, std::optional<std::string> const& ground)
{
    if (m_view)
        m_view->load_html(html, std::string(PAGE_ADDRESS), ground);
}

void WebKitHtmlShell::unload()
{
    if (m_view)
        m_view->drop();
}

void WebKitHtmlShell::front(std::string_view who)
{
    if (m_view)
        m_view->show(who == HOST);
}

void WebKitHtmlShell::post(std::string const& text)
{
    if (!m_view)
        return;
    std::string const entry(PAGE_ENTRY);
    // The guard skips the call while the page has not defined its entry; js_string() makes the
    // text a script literal.
    m_view->run("window." + entry + " && window." + entry + ".heard(" + engine::webkit::js_string(text) + ");");
}

std::string WebKitHtmlShell::poll()
{
    if (!m_view)
        return {};
    auto message = m_view->take();
    return message ? std::move(message->text) : std::string();
}

void WebKitHtmlShell::inspectable(bool on)
{
    if (m_view)
        m_view->inspectable(on);
}

void WebKitHtmlShell::probe(bool on)
{
    // The page's probes are the web inspector's here.
    inspectable(on);
}

// "VmRSS:   204800 kB" gives 200: reading stops at the blank before the unit, and the division
// rounds down.
std::int64_t WebKitHtmlShell::resident_mb(std::string_view status_text)
{
    constexpr std::string_view KEY = "VmRSS:";
    auto const at = status_text.find(KEY);
    if (at == std::string_view::npos)
        return -1;
    std::string_view rest = status_text.substr(at + KEY.size());
    // With nothing but blanks left, the search gives npos; min() keeps the cut within the text.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::int64_t kb = 0;
    auto const [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
    if (error != std::errc() || kb < 0)
        return -1;
    return kb / 1024;
}

std::int64_t WebKitHtmlShell::footprint_mb()
{
    std::ifstream in("/proc/self/status");
    std::ostringstream text;
    text << in.rdbuf();
    return resident_mb(text.str());
}

void WebKitHtmlShell::log(std::string const& text)
{
    openlog("tavik", LOG_PID, LOG_USER);
    // The fixed "%s" keeps percent signs in the text from being read as a format.
    syslog(LOG_INFO, "%s", text.c_str());
}

void WebKitHtmlShell::close()
{
    m_host.say("html shell: closed: the app ends for a fresh start");
    // std::exit() does not destroy this object, so the view is released by hand first.
    m_view.reset();
    std::exit(0);
}

}
