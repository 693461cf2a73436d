// The plug-in's one export: its table, over the host's log channels.

#include "engine/os/plugin.h"
#include "engine/web/webkit_view.h"
#include "native/hosts/hosts.h"
#include "native/hosts/webkit_html_shell.h"

#include <chrono>

#include <string_view>

namespace {

// Filled by tavik_plugin() and copied into each shell that make() builds, so the entry call has to
// come first for a shell to get the host's log channels.
engine::PluginHost g_host;

engine::Object* make(char const* class_name)
{
    // Both names make the same class; a null name counts as empty and gives nullptr.
    std::string_view const name = class_name ? class_name : "";
    if (name != native::HtmlShell::CLASS_NAME && name != native::HtmlShell::ANDROID_CLASS)
        return nullptr;
    return new native::hosts::WebKitHtmlShell(g_host);
}

void pump()
{
    engine::webkit::pump();
}

class Probe final : public native::hosts::PageProbe {
public:
    std::optional<std::string> eval(native::HtmlShell& host, std::string const& script) override
    {
        auto* view = view_of(host);
        // Waits at most five seconds for the script; a host without a web view gives no value.
        return view ? view->evaluate(script, std::chrono::milliseconds(5000)) : std::nullopt;
    }

    bool snapshot(native::HtmlShell& host, std::string const& path) override
    {
        auto* view = view_of(host);
        return view && view->snapshot(path, std::chrono::milliseconds(5000));
    }

    native::HtmlShell* last() override { return native::hosts::WebKitHtmlShell::last_made(); }

private:
    static engine::webkit::View* view_of(native::HtmlShell& host)
    {
        // A host of another class gives nullptr, which eval() and snapshot() turn into a failed
        // answer.
        auto* ours = dynamic_cast<native::hosts::WebKitHtmlShell*>(&host);
        return ours ? ours->view() : nullptr;
    }
};

void* service(char const* name)
{
    static Probe probe;
    // The cast to PageProbe comes before the turn to void*, because page_probe() casts back to
    // exactly that type.
    return name && native::hosts::PROBE_SERVICE == name ? static_cast<native::hosts::PageProbe*>(&probe) : nullptr;
}

engine::PluginTable const g_table { engine::PluginTable::VERSION, make, pump, service };

}

extern "C" __attribute__((visibility("default"))) engine::PluginTable const* tavik_plugin(engine::PluginHost const* host)
{
    if (host)
        g_host = *host;
    return &g_table;
}
