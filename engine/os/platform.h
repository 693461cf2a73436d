#pragma once

// Facts about the machine and the build that the app branches on. Read them through `platform()`; tests set
// them (`ScopedPlatform`) to walk the phone and web roads on this machine. Set them before any thread starts.

#include <string>
#include <string_view>

namespace engine {

namespace os_names {
inline constexpr std::string_view ANDROID = "Android";
inline constexpr std::string_view IOS = "iOS";
inline constexpr std::string_view WEB = "Web";
inline constexpr std::string_view WINDOWS = "Windows";
inline constexpr std::string_view MACOS = "macOS";
inline constexpr std::string_view LINUX = "Linux";
}

struct Platform {
    // One of os_names.
    std::string os_name;
    // The device's model name ("iPad13,1", a laptop's product name); empty when the system does not say.
    std::string model;
    // A release build: the CMake option TAVIK_EXPORTED.
    bool exported { false };
    // Running in a browser.
    bool web { false };
    // A debugger is attached to the process.
    bool debugger { false };
    // No display and no drawing: the engine option --headless.
    bool headless { false };
};

// The facts in force: those set last, else what this machine and build say (headless false). The reference
// holds until the next set.
Platform const& platform();
void set_platform(Platform facts);
// What this machine and build say.
Platform detect_platform();

// Whether a /proc/<pid>/status text names a tracer: its "TracerPid:" line holds a number other than 0.
bool tracer_attached(std::string_view status_text);

// Sets the facts for one scope and puts the earlier ones back at its end.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform facts);
    ~ScopedPlatform();
    ScopedPlatform(ScopedPlatform const&) = delete;
    ScopedPlatform& operator=(ScopedPlatform const&) = delete;

private:
    Platform m_earlier;
};

}
