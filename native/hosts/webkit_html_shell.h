#pragma once

// HtmlShell on WebKitGTK (hosts.h says what the page speaks). One window above the game's, holding a web view
// that show() makes afresh; "host" in front shows the window on top, "game" hides it. The page's messages wait
// in the view until poll() takes them. Without a display the object says so in one line and stays empty: it
// shows nothing, hears nothing, and the game runs without a page.
//
// Built into the plug-in only; the plug-in hands it the host's log channels. Main thread.

#include "engine/os/plugin.h"
#include "native/html_shell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine::webkit {
class View;
}

namespace native::hosts {

class WebKitHtmlShell final : public HtmlShell {
public:
    explicit WebKitHtmlShell(engine::PluginHost const& host);
    ~WebKitHtmlShell() override;

    void show(std::string const& html, std::optional<std::string> const& ground) override;
    void unload() override;
    void front(std::string_view who) override;
    void post(std::string const& text) override;
    std::string poll() override;
    void inspectable(bool on) override;
    void probe(bool on) override;
    std::int64_t footprint_mb() override;
    void log(std::string const& text) override;
    void close() override;

    // The host made last that still lives.
    static WebKitHtmlShell* last_made();

    // The web view, or nullptr without a display.
    engine::webkit::View* view() const { return m_view.get(); }

    // The resident set of this process in whole megabytes, from a /proc/<pid>/status text; -1 without one.
    static std::int64_t resident_mb(std::string_view status_text);

private:
    engine::PluginHost m_host;
    std::unique_ptr<engine::webkit::View> m_view;
};

}
