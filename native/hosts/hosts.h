#pragma once

// The page hosts of this machine: `HtmlShell` on WebKitGTK, standing in for the phones' host objects with the same
// calls. It lives in a plug-in (PLUGIN_FILE, beside the program) that the class registry opens only when a page
// is hosted, so a run without a page never loads the web engine, and runs where it is not installed.
//
// What the page speaks, in the web view:
// - it sends a text with `window.webkit.messageHandlers.tavik.postMessage(text)`, as a page does on iOS;
// - the host delivers a text by calling `window.tavikPage.heard(text)` (PAGE_ENTRY), when the page defines it;
// - the page's address, and so its origin, is PAGE_ADDRESS.

#include "engine/os/class_registry.h"
#include "native/html_shell.h"

#include <optional>
#include <string>

#include <string_view>

namespace native::hosts {

inline constexpr std::string_view PLUGIN_FILE = "libtavik-html-shell.so";
inline constexpr std::string_view MESSAGE_HANDLER = "tavik";
inline constexpr std::string_view PAGE_ENTRY = "tavikPage";
inline constexpr std::string_view PAGE_ADDRESS = "tavik://shell/index.html";

// What tests and developer tools may ask of a host the plug-in made (its service PROBE_SERVICE): a script run in
// its page with the value taken, as JSON text, and a PNG of what it shows.
class PageProbe {
public:
    virtual ~PageProbe() = default;
    virtual std::optional<std::string> eval(HtmlShell& host, std::string const& script) = 0;
    virtual bool snapshot(HtmlShell& host, std::string const& path) = 0;
    // The host the plug-in made last that still lives, or nullptr.
    virtual HtmlShell* last() = 0;
};
inline constexpr std::string_view PROBE_SERVICE = "page_probe";

// The plug-in's probe; nullptr when the plug-in does not open.
PageProbe* page_probe();

// Registers HtmlShell under the iOS class name and the Android class path, as classes of the plug-in.
void register_hosts(engine::ClassRegistry& registry);

}
