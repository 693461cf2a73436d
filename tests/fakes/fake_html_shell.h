#pragma once

// A page host for tests of the shell host: registered in a class registry of the test under the Android class
// path or the iOS class name, it keeps what it is told (calls in order, the pages shown, the texts posted) and
// hands out the page's messages the test queued, oldest first. One shared record per registration, so the test
// can read it after the shell host made the object.

#include "engine/os/class_registry.h"
#include "native/html_shell.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavik::test {

class FakeHtmlShell final : public native::HtmlShell {
public:
    struct Record {
        // Every call, in order: "show", "unload", "front host", "post", "inspectable 1", "probe 0", "log", "close".
        std::vector<std::string> calls;
        // Each page shown, and the ground it was shown on (none on iOS).
        std::vector<std::string> shown;
        std::vector<std::optional<std::string>> grounds;
        std::vector<std::string> posted;
        std::vector<std::string> logged;
        // The page's messages waiting for poll().
        std::deque<std::string> inbox;
        std::int64_t footprint { 123 };
        int made { 0 };
    };

    // Registers the class under `name` in the registry; every object made shares the record given back.
    static std::shared_ptr<Record> register_as(engine::ClassRegistry& registry, std::string_view name);

    explicit FakeHtmlShell(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
        ++m_record->made;
    }

    void show(std::string const& html, std::optional<std::string> const& ground) override;
    void unload() override { m_record->calls.emplace_back("unload"); }
    void front(std::string_view who) override { m_record->calls.push_back("front " + std::string(who)); }
    void post(std::string const& text) override;
    std::string poll() override;
    void inspectable(bool on) override { m_record->calls.push_back(std::string("inspectable ") + (on ? "1" : "0")); }
    void probe(bool on) override { m_record->calls.push_back(std::string("probe ") + (on ? "1" : "0")); }
    std::int64_t footprint_mb() override { return m_record->footprint; }
    void log(std::string const& text) override { m_record->logged.push_back(text); }
    void close() override { m_record->calls.emplace_back("close"); }

private:
    std::shared_ptr<Record> m_record;
};

}
