/*
 * Describes the running system from build macros and, on desktop Linux, two system files.
 * platform() gives the forced facts when some were set, else a detection made on first use and
 * kept. ScopedPlatform works through set_platform, so tests and normal code read the facts the
 * same way.
 */
#include "engine/os/platform.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace engine {

namespace {

std::string_view build_os_name()
{
#if defined(__ANDROID__)
    return os_names::ANDROID;
#elif defined(__EMSCRIPTEN__)
    return os_names::WEB;
#elif defined(_WIN32)
    return os_names::WINDOWS;
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
    return os_names::IOS;
#else
    return os_names::MACOS;
#endif
#else
    // Also the answer for any system that none of the tests above recognises.
    return os_names::LINUX;
#endif
}

std::string read_text(char const* path)
{
    // A file that cannot be opened reads as empty, which the callers below turn into no debugger
    // and no model.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string_view text)
{
    auto const space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<Platform>& forced()
{
    static std::optional<Platform> facts;
    return facts;
}

Platform const& detected()
{
    // Detected once: a debugger attached later does not show here, though a direct
    // detect_platform() call looks afresh.
    static Platform const facts = detect_platform();
    return facts;
}

}

bool tracer_attached(std::string_view status_text)
{
    constexpr std::string_view KEY = "TracerPid:";
    std::size_t at = 0;
    while (at < status_text.size()) {
        auto end = status_text.find('\n', at);
        if (end == std::string_view::npos)
            end = status_text.size();
        auto line = status_text.substr(at, end - at);
        // Steps past the newline. After a last line without one, `at` ends up beyond the size and
        // the loop stops.
        at = end + 1;
        if (!line.starts_with(KEY))
            continue;
        auto value = line.substr(KEY.size());
        auto first = value.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return false;
        value = value.substr(first);
        long pid = 0;
        auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
        // "TracerPid:", a tab and "1234" give true, and "0" gives false. A value that is no
        // number, or is too large for a long, also counts as no tracer.
        return error == std::errc() && pid != 0;
    }
    return false;
}

Platform detect_platform()
{
    Platform facts;
    facts.os_name = std::string(build_os_name());
    facts.web = facts.os_name == os_names::WEB;
#if defined(TAVIK_EXPORTED)
    facts.exported = true;
#endif
#if defined(__linux__) && !defined(__ANDROID__)
    facts.debugger = tracer_attached(read_text("/proc/self/status"));
    facts.model = trimmed(read_text("/sys/class/dmi/id/product_name"));
#endif
    return facts;
}

Platform const& platform()
{
    auto const& facts = forced();
    return facts ? *facts : detected();
}

void set_platform(Platform facts)
{
    forced() = std::move(facts);
}

// The earlier facts are copied before the body replaces them. Nested scopes must end in reverse
// order, or an outer scope's facts come back too late.
ScopedPlatform::ScopedPlatform(Platform facts)
    : m_earlier(platform())
{
    set_platform(std::move(facts));
}

ScopedPlatform::~ScopedPlatform()
{
    // The earlier facts return as forced ones, even when they came from detection.
    set_platform(std::move(m_earlier));
}

}
