// The plug-in's one export: its table, over the host's log channels.

#include "engine/os/plugin.h"
#include "engine/web/webkit_view.h"
#include "native/hosts/webkit_html_shell.h"

#include <string_view>

namespace {

engine::PluginHost g_host;

engine::Object* make(char const* class_name)
{
    std::string_view const name = class_name ? class_name : "";
    if (name != native::HtmlShell::CLASS_NAME && name != native::HtmlShell::ANDROID_CLASS)
        return nullptr;
    return new native::hosts::WebKitHtmlShell(g_host);
}

void pump()
{
    engine::webkit::pump();
}

engine::PluginTable const g_table { engine::PluginTable::VERSION, make, pump, nullptr };

}

extern "C" __attribute__((visibility("default"))) engine::PluginTable const* tavik_plugin(engine::PluginHost const* host)
{
    if (host)
        g_host = *host;
    return &g_table;
}
