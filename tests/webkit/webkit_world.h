#pragma once

// What the web-engine tests share: the plug-ins from the build folder, a registry with the page hosts in it,
// the main pumps run until something holds, and the log lines caught.

#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/os/plugin.h"
#include "engine/value/json.h"
#include "native/hosts/hosts.h"
#include "native/html_shell.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tavik::test {

// Runs the main pumps (GTK's main context among them) until `done` holds; false when `limit` passed first.
inline bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto const end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        engine::run_main_pumps();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the main pumps for a while.
inline void pump_for(std::chrono::milliseconds span)
{
    (void)pump_until([] { return false; }, span);
}

// What `script` gives in the page the page host showed last, read as JSON; null when there is none.
inline engine::Value in_last_page(std::string const& script)
{
    auto* probe = native::hosts::page_probe();
    native::HtmlShell* host = probe ? probe->last() : nullptr;
    auto json = host ? probe->eval(*host, script) : std::nullopt;
    auto value = json ? engine::json::parse(*json) : engine::Result<engine::Value>::failure("none");
    return value.ok() ? value.value() : engine::Value();
}

// The view the shell page in the last page host shows.
inline std::string last_page_view()
{
    auto state = engine::json::parse_dict(in_last_page("JSON.stringify(window.tavikPage.state())").string_or());
    return state.ok() ? std::string(state->get("view").string_or()) : std::string();
}

// The log lines of a test, by channel.
struct CaughtLines {
    std::vector<std::string> out;
    std::vector<std::string> error;

    CaughtLines()
    {
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            (channel == engine::Channel::Out ? out : error).emplace_back(line);
        });
    }
    ~CaughtLines() { engine::set_log_sink({}); }
    CaughtLines(CaughtLines const&) = delete;
    CaughtLines& operator=(CaughtLines const&) = delete;

    std::size_t count_of(std::string_view part) const
    {
        std::size_t n = 0;
        for (auto const* lines : { &out, &error })
            for (auto const& line : *lines)
                n += line.find(part) != std::string::npos;
        return n;
    }
};

}
