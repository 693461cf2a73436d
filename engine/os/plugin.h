#pragma once

// Plug-ins: shared libraries opened with dlopen only when something first asks for them, so a run that never
// needs one neither pays for loading it (nor the libraries it pulls in) nor fails where those are not installed.
//
// A plug-in exports one C function named PLUGIN_ENTRY. It is handed the host's services and gives back its table.
// A plug-in links no engine library and keeps no engine state: it speaks only through the services it is handed,
// so its lines reach the same log sink as the app's. Plug-ins are opened from plugin_dir() when one is set, else
// from the folder of the running program, and stay open for the life of the process.
//
// The main pumps are the work of outside event loops (a toolkit's main context) that must run on the main thread:
// the scene tree runs them once a frame, before the nodes are processed. An opened plug-in's pump joins them.
//
// Main thread.

#include "engine/os/class_registry.h"
#include "engine/value/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

struct PluginHost {
    // One line to standard output, one to the error channel (engine::say, engine::fault; the text is made fit
    // for a log line first).
    void (*say)(std::string_view line);
    void (*fault)(std::string_view line);
};

struct PluginTable {
    static constexpr int VERSION = 1;
    int version { VERSION };
    // A new object of the named class, or nullptr when the plug-in has none of that name.
    Object* (*make)(char const* class_name) { nullptr };
    // The plug-in's share of the main thread's event loop, or nullptr.
    void (*pump)() { nullptr };
    // Any other service of the plug-in by name (an interface of the engine's own), or nullptr.
    void* (*service)(char const* name) { nullptr };
};

inline constexpr char const* PLUGIN_ENTRY = "tavik_plugin";
using PluginEntry = PluginTable const* (*)(PluginHost const* host);

// The folder plug-ins are opened from; empty restores the default (the running program's folder).
void set_plugin_dir(std::filesystem::path dir);
std::filesystem::path plugin_dir();

// The table of the plug-in in `file` (a file name such as "libtavik-html-shell.so"), opened on the first call
// and kept. Fails with "no_plugin" when the file is not there, "not_loaded" when it does not load (a library it
// needs is missing), "no_entry" when it exports no entry or a table of another version; the detail says why.
// A failure is remembered: the file is tried once per process.
Result<PluginTable const*> open_plugin(std::string_view file);
// Whether open_plugin(file) has already succeeded.
bool plugin_open(std::string_view file);

// Registers `name` as a class of the plug-in in `file`: making one opens the plug-in (the first time) and asks
// its table for the class. A plug-in that does not open says why once on the error channel and makes nothing.
// The registry knows the name either way; nothing is loaded before the first make.
bool add_plugin_class(ClassRegistry& registry, std::string name, std::string file);

// The main pumps. Adding gives an id for removing; the scene tree calls run_main_pumps() once a frame.
std::uint64_t add_main_pump(std::function<void()> pump);
void remove_main_pump(std::uint64_t id);
void run_main_pumps();

}
