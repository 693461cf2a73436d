/*
 * Keeps a map from class name to factory behind one mutex. Adding, removing and looking up hold
 * the lock throughout, while make_object holds it just long enough to copy the factory out.
 */
#include "engine/os/class_registry.h"

namespace engine {

bool ClassRegistry::add(std::string name, Factory factory)
{
    std::lock_guard lock(m_mutex);
    return m_factories.emplace(std::move(name), std::move(factory)).second;
}

bool ClassRegistry::remove(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_factories.find(name);
    if (it == m_factories.end())
        return false;
    m_factories.erase(it);
    return true;
}

bool ClassRegistry::has(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return m_factories.find(name) != m_factories.end();
}

std::unique_ptr<Object> ClassRegistry::make_object(std::string_view name) const
{
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_factories.find(name);
        if (it == m_factories.end())
            return nullptr;
        // A copy, so a remove() on another thread cannot destroy the factory while it runs below.
        factory = it->second;
    }
    // Made outside the lock: a constructor may ask the registry for its own parts.
    return factory ? factory() : nullptr;
}

ClassRegistry& classes()
{
    static ClassRegistry registry;
    return registry;
}

}
