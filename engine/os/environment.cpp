#include "engine/os/environment.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace engine {

namespace {

std::mutex g_mutex;
std::map<std::string, std::optional<std::string>, std::less<>> g_set;

}

std::optional<std::string> env(std::string_view name)
{
    std::string key(name);
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_set.find(key); it != g_set.end())
            return it->second;
    }
    // Nothing in this program writes the real environment, so reading it needs no lock of ours.
    if (char const* value = std::getenv(key.c_str()))
        return std::string(value);
    return std::nullopt;
}

void set_env(std::string name, std::optional<std::string> value)
{
    std::lock_guard lock(g_mutex);
    g_set[std::move(name)] = std::move(value);
}

void reset_env()
{
    std::lock_guard lock(g_mutex);
    g_set.clear();
}

}
