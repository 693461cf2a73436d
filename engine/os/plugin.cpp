/*
 * Loads plug-in libraries on demand, offers their classes through a ClassRegistry and keeps the
 * list of functions that run_main_pumps calls. Each file name is tried once and the outcome, good
 * or bad, is stored; open_plugin and the registered factories share it. A plug-in receives the
 * host's log callbacks and returns a table, whose pump, if it has one, joins the list. The folder
 * therefore has to be set before a file is first asked for.
 */
#include "engine/os/plugin.h"

#include "engine/os/log.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace engine {

namespace {

// A null `table` means the open failed, and `why` and `detail` then hold the error code and text.
struct Opened {
    PluginTable const* table { nullptr };
    std::string why;
    std::string detail;
    bool said { false };
};

std::filesystem::path& chosen_dir()
{
    static std::filesystem::path dir;
    return dir;
}

// Map nodes stay put on insertion, so the references find_or_open returns survive later opens.
std::map<std::string, Opened, std::less<>>& opened()
{
    static std::map<std::string, Opened, std::less<>> files;
    return files;
}

struct Pump {
    std::uint64_t id;
    std::function<void()> run;
};

std::vector<Pump>& pumps()
{
    // Never destroyed: an owner of a pump may remove it from its own destructor at the process's exit.
    static auto* list = new std::vector<Pump>;
    return *list;
}

std::uint64_t& next_pump_id()
{
    static std::uint64_t id = 0;
    return id;
}

void plugin_say(std::string_view line)
{
    say(outside_text(line));
}

void plugin_fault(std::string_view line)
{
    fault(outside_text(line));
}

// Plug-ins get this object's address, so it must live as long as they stay loaded.
PluginHost const host { plugin_say, plugin_fault };

Opened open_file(std::string_view file)
{
    std::filesystem::path const path = plugin_dir() / std::filesystem::path(file);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return { nullptr, "no_plugin", "no " + path.string(), false };
    // RTLD_LOCAL keeps the plug-in's libraries out of the program's own lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read right after the failed dlopen, since another dl call could replace or clear the
        // message.
        char const* why = dlerror();
        return { nullptr, "not_loaded", why ? why : path.string() + " does not load", false };
    }
    auto entry = reinterpret_cast<PluginEntry>(dlsym(handle, PLUGIN_ENTRY));
    PluginTable const* table = entry ? entry(&host) : nullptr;
    // The version is checked before other fields are used, because a table of another version may
    // be laid out differently.
    if (!table || table->version != PluginTable::VERSION) {
        dlclose(handle);
        return { nullptr, "no_entry", path.string() + " is no plug-in of this build", false };
    }
    // Kept open for the process: the objects it made and the pump point into it.
    if (table->pump)
        (void)add_main_pump(table->pump);
    return { table, {}, {}, false };
}

Opened& find_or_open(std::string_view file)
{
    auto& files = opened();
    auto it = files.find(file);
    // Failures are stored as well, so a file put in place later is not picked up under a name
    // already tried.
    if (it == files.end())
        it = files.emplace(std::string(file), open_file(file)).first;
    return it->second;
}

}

void set_plugin_dir(std::filesystem::path dir)
{
    chosen_dir() = std::move(dir);
}

// Falls back from the chosen folder to that of the running program, and to the current folder when
// the /proc link cannot be read.
std::filesystem::path plugin_dir()
{
    if (!chosen_dir().empty())
        return chosen_dir();
    std::error_code error;
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : program.parent_path();
}

Result<PluginTable const*> open_plugin(std::string_view file)
{
    Opened const& found = find_or_open(file);
    if (!found.table)
        return Result<PluginTable const*>::failure(found.why, found.detail);
    return found.table;
}

// Only looks: it never loads the file, and gives false for one whose load failed.
bool plugin_open(std::string_view file)
{
    auto const it = opened().find(file);
    return it != opened().end() && it->second.table;
}

bool add_plugin_class(ClassRegistry& registry, std::string name, std::string file)
{
    // Registering opens nothing. The registry's has() is therefore true even when the file is
    // absent, and the first make finds out.
    return registry.add(name, [name, file]() -> std::unique_ptr<Object> {
        Opened& found = find_or_open(file);
        if (!found.table) {
            // The flag belongs to the file, so several classes from one missing file produce a
            // single line, naming the class asked for first.
            if (!std::exchange(found.said, true))
                fault("plugin: " + name + " is not here: " + outside_text(found.detail));
            return nullptr;
        }
        // The returned object is owned by the caller. The name pointer lives in this closure,
        // which make_object runs as a temporary copy, so a plug-in must copy the text to keep it.
        return std::unique_ptr<Object>(found.table->make ? found.table->make(name.c_str()) : nullptr);
    });
}

std::uint64_t add_main_pump(std::function<void()> pump)
{
    // Incremented before use, so the first id is 1.
    std::uint64_t const id = ++next_pump_id();
    pumps().push_back({ id, std::move(pump) });
    return id;
}

void remove_main_pump(std::uint64_t id)
{
    std::erase_if(pumps(), [id](Pump const& pump) { return pump.id == id; });
}

void run_main_pumps()
{
    // A pump may add or remove pumps: run over a copy.
    std::vector<Pump> const now = pumps();
    // A pump removed during the round is still called from the copy, and one added waits for the
    // next round.
    for (auto const& pump : now)
        pump.run();
}

}
