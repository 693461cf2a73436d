#pragma once

// Outside components made by class name: the app asks for a class that may or may not be there ("TavikCore",
// "Link", "LocalHouse", "HtmlShell") and turns the feature off when it gets nullptr.
//
// Classes are registered by explicit calls (each provider has a `register_classes(ClassRegistry&)` that main
// calls before the scene tree starts), never by static objects in a library: the linker drops an object file
// of a static library that nothing references, and its registration with it.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {

// The base of everything the registry makes.
class Object {
public:
    virtual ~Object() = default;
};

class ClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<Object>()>;

    // False, keeping the first, when the name is taken.
    bool add(std::string name, Factory factory);
    template<typename T>
    bool add(std::string name)
    {
        return add(std::move(name), [] { return std::unique_ptr<Object>(std::make_unique<T>()); });
    }
    bool remove(std::string_view name);
    bool has(std::string_view name) const;

    // A new object of the class, or nullptr when the name is unknown.
    std::unique_ptr<Object> make_object(std::string_view name) const;

    // A new object of the class as a T, or nullptr when the name is unknown or its objects are not T (the one
    // made to find out is destroyed at once).
    template<typename T>
    std::unique_ptr<T> make(std::string_view name) const
    {
        std::unique_ptr<Object> object = make_object(name);
        if (auto* typed = dynamic_cast<T*>(object.get())) {
            object.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Factory, std::less<>> m_factories;
};

// The process's registry.
ClassRegistry& classes();

}
