/*
 * Connects the program to the web host's plug-in: opens it for the probe, and registers its class
 * under two names.
 */
#include "native/hosts/hosts.h"

#include "engine/os/plugin.h"
#include "native/html_shell.h"

#include <string>

namespace native::hosts {

PageProbe* page_probe()
{
    auto table = engine::open_plugin(PLUGIN_FILE);
    // A plug-in that opens but offers no service also gives nullptr.
    if (!table.ok() || !table.value()->service)
        return nullptr;
    return static_cast<PageProbe*>(table.value()->service(PROBE_SERVICE.data()));
}

void register_hosts(engine::ClassRegistry& registry)
{
    (void)engine::add_plugin_class(registry, std::string(HtmlShell::CLASS_NAME), std::string(PLUGIN_FILE));
    (void)engine::add_plugin_class(registry, std::string(HtmlShell::ANDROID_CLASS), std::string(PLUGIN_FILE));
}

}
