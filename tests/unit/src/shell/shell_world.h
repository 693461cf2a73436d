#pragma once

// A world for tests of the shell host: a tree on a manual clock, packaged resources and a user folder of its
// own, the platform and arguments the test gives, a page host registered in a registry of the test, and every
// log line caught. Each frame a driver node (the main scene's stand-in) hands the host the frame the test set,
// or the core's frame when the test runs a core, and the packs record; the host sits under the driver, as under
// the main scene, so it polls its page after `see`.

#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/app/frame_rate.h"
#include "src/app/threaded_reads.h"
#include "src/core/core.h"
#include "src/shell/page_protocol.h"
#include "src/shell/shell_host.h"
#include "tests/fakes/fake_html_shell.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavik::test {

class ShellWorld : public ::testing::Test {
protected:
    static constexpr std::string_view PAGE
        = R"(<!doctype html><html lang="az" style="background: #12ab34"><body>page</body></html>)";

    // The main scene's part of a frame: the frame and the milliseconds since the last.
    class Driver final : public engine::Node {
    public:
        explicit Driver(ShellWorld& world)
            : Node("Main")
            , m_world(world)
        {
        }

    protected:
        void process(double) override { m_world.drive(); }

    private:
        ShellWorld& m_world;
    };

    ShellWorld()
    {
        write_content(shell::ShellHost::PAGE, PAGE);
        app::ThreadedReads::loader = &loader;
        engine::set_user_dir(user.path());
        use("Android", {});
        app::FrameRate::engine_cap = [this](int cap) { caps.push_back(cap); };
        driver = &tree.root().add_child(std::make_unique<Driver>(*this));
    }

    ~ShellWorld() override
    {
        while (tree.root().child_count() > 0)
            tree.root().remove_child(*tree.root().child(tree.root().child_count() - 1));
        tree.step();
        app::ThreadedReads::loader = nullptr;
        app::FrameRate::engine_cap = [](int) {};
        shell::ShellHost::boot_ground.clear();
        engine::set_user_dir(m_user_before);
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    // The platform and the user arguments of the run; call before start().
    void use(std::string os_name, std::vector<std::string> words, bool exported = false)
    {
        engine::Platform facts;
        facts.os_name = os_name;
        facts.exported = exported;
        facts.web = os_name == engine::os_names::WEB;
        m_platform.reset();
        m_platform.emplace(std::move(facts));
        auto parsed = engine::Arguments::parse("tavik", std::move(words));
        ASSERT_TRUE(parsed.ok());
        engine::set_arguments(parsed.value());
        registry.remove(native::HtmlShell::CLASS_NAME);
        registry.remove(native::HtmlShell::ANDROID_CLASS);
        page = FakeHtmlShell::register_as(registry,
            os_name == engine::os_names::IOS ? native::HtmlShell::CLASS_NAME : native::HtmlShell::ANDROID_CLASS);
    }

    void write_content(std::string_view path, std::string_view text)
    {
        auto const file = content.path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // The host, made and added under the driver: start-up runs as it enters. `before` sees it first.
    shell::ShellHost& start(std::function<void(shell::ShellHost&)> const& before = {})
    {
        auto made = std::make_unique<shell::ShellHost>(registry);
        made->set_device_file(user.path() / "page.json");
        made->flow = [this](engine::Dict const& input) {
            fed.emplace_back(input.get("kind").string_or());
            inputs.push_back(input);
            if (core)
                (void)core->flow(input);
        };
        made->site_open = [this](std::string const& address) { opened.push_back(address); };
        made->store = [this] { opened.emplace_back("store"); };
        if (before)
            before(*made);
        host = &driver->add_child(std::move(made));
        return *host;
    }

    // One frame of `ms` milliseconds.
    void frame(double ms = 16)
    {
        clock.advance_us(static_cast<std::int64_t>(ms * 1000.0));
        m_delta = ms;
        tree.step();
    }

    void frames(int n, double ms = 16)
    {
        for (int i = 0; i < n; ++i)
            frame(ms);
    }

    void drive()
    {
        if (!host)
            return;
        if (pump)
            pump();
        engine::Dict shown = screen_frame;
        if (core) {
            (void)core->flow(engine::Dict { { "kind", "tick" } });
            shown = core->frame();
        }
        host->see(shown, m_first ? 0.0 : m_delta);
        m_first = false;
        host->packs(packs_state);
    }

    // The screen the driver shows when no core runs.
    void show(std::string screen, std::string page_word = {}, bool ended = false)
    {
        screen_frame = engine::Dict { { "screen", std::move(screen) }, { "page", std::move(page_word) },
            { "notice", "" }, { "ended", ended } };
    }

    // A page message waiting in the host object.
    void says(std::string text) { page->inbox.push_back(std::move(text)); }
    void says(engine::Dict const& command) { says(engine::json::write(command)); }

    // The replies posted to the page so far, parsed; each passed the strict check of the page protocol.
    std::vector<engine::Dict> posted() const
    {
        std::vector<engine::Dict> replies;
        for (auto const& text : page->posted) {
            engine::Dict reply = shell::parse_reply(text);
            EXPECT_FALSE(reply.empty()) << "posted a reply the page protocol refuses: " << text;
            replies.push_back(reply);
        }
        return replies;
    }

    // The words of the replies posted since the mark.
    std::vector<std::string> words(std::size_t from = 0) const
    {
        std::vector<std::string> found;
        auto const all = posted();
        for (std::size_t i = from; i < all.size(); ++i)
            found.emplace_back(all[i].get("type").string_or());
        return found;
    }

    // The last reply of the word; empty when none.
    engine::Dict last(std::string_view word) const
    {
        auto const all = posted();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->get("type").string_or() == word)
                return *it;
        }
        return {};
    }

    std::size_t mark() const { return page->posted.size(); }

    // One account frame of the core, as its "account" effect carries it.
    void account(engine::Dict const& reply) const
    {
        host->game_said(
            engine::Dict { { "kind", "effect" }, { "effect", "account" }, { "frame", engine::json::write(reply) } });
    }

    // The inputs fed since the mark, as "kind" or "kind arg" with the input's one argument.
    std::vector<std::string> fed_since(std::size_t from) const
    {
        std::vector<std::string> found;
        for (std::size_t i = from; i < inputs.size(); ++i) {
            std::string entry(inputs[i].get("kind").string_or());
            for (auto const& item : inputs[i]) {
                if (item.key == "kind")
                    continue;
                entry += " " + (item.value.is_string() ? std::string(item.value.string_or())
                                                       : engine::json::write(item.value));
            }
            found.push_back(entry);
        }
        return found;
    }

    bool said(std::string_view line) const
    {
        return std::find(log.out.begin(), log.out.end(), line) != log.out.end();
    }
    bool faulted(std::string_view line) const
    {
        return std::find(log.errors.begin(), log.errors.end(), line) != log.errors.end();
    }
    // The lines that begin with the prefix.
    std::vector<std::string> lines(std::string_view prefix) const
    {
        std::vector<std::string> found;
        for (auto const& line : log.out) {
            if (line.starts_with(prefix))
                found.push_back(line);
        }
        return found;
    }

    std::int64_t now_ms() const { return clock.now_us() / 1000; }

    TempDir content;
    TempDir user;
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(content.path()) } };
    engine::ResourceLoader loader { resources };
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree { clock };
    engine::ClassRegistry registry;
    std::shared_ptr<FakeHtmlShell::Record> page;
    CaughtLog log;
    Driver* driver { nullptr };
    shell::ShellHost* host { nullptr };
    core::Core* core { nullptr };
    // Runs first in every frame (a test's link).
    std::function<void()> pump;
    engine::Dict screen_frame { { "screen", "guest" }, { "page", "" }, { "notice", "" } };
    engine::Dict packs_state { { "state", "play" } };
    // The kinds of the flow inputs the host fed, and the inputs themselves.
    std::vector<std::string> fed;
    std::vector<engine::Dict> inputs;
    std::vector<std::string> opened;
    std::vector<int> caps;

private:
    std::optional<engine::ScopedPlatform> m_platform;
    std::filesystem::path m_user_before { engine::user_dir() };
    double m_delta { 0 };
    bool m_first { true };
};

}
