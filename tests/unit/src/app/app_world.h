#pragma once

// A world for tests of the main scene: a tree on a manual clock with a `Core` over a scripted native core and
// a `Bridge` whose page address the test sets, packaged resources of a folder of its own holding the match
// scene's four files (the scene names FakeMatch), a user folder of its own, the platform and arguments the test
// gives, and every log line caught. Everything the core, the fakes and the match are asked goes to `trace`.
// The app's switches are put back after each test.

#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "src/app/android_rate.h"
#include "src/app/client_kept.h"
#include "src/app/frame_rate.h"
#include "src/app/hud_prefs.h"
#include "src/app/main_scene.h"
#include "src/shell/bridge.h"
#include "src/app/threaded_reads.h"
#include "src/app/try_trial.h"
#include "src/core/core.h"
#include "tests/fakes/app_fakes.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavik::test {

class AppWorld : public ::testing::Test {
protected:
    static constexpr std::string_view MATCH_SCENE = "scenes/match/match.scene";

    AppWorld()
    {
        FakeMatch::register_class();
        FakeMatch::trace = &trace;
        write_content(MATCH_SCENE, R"({"class": "FakeMatchScene"})");
        write_content("scenes/match/match.script", "FakeMatchScene\n");
        write_content("scenes/maps/yinyang_mid/generated.scene", "{}");
        write_content("scenes/maps/yinyang/yinyang.scene", "{}");
        engine::add_scene_type(loader);
        app::ThreadedReads::loader = &loader;
        engine::set_user_dir(user.path());
        use_platform("Linux");
        use_args({});

        auto scripted = std::make_unique<ScriptedCore>();
        native = scripted.get();
        native->answer("hello", "core 7");
        native->on_call = [this](ScriptedCore::Call const& call) {
            if (call.method != "page_replies" && (trace_frames || (call.method != "frame" && !is_tick(call))))
                trace.push_back("core." + call.method + args_text(call));
        };
        core = &tree.root().add_child(std::make_unique<core::Core>(std::move(scripted)));
        bridge = &tree.root().add_child(std::make_unique<shell::Bridge>());
    }

    ~AppWorld() override
    {
        // The main scene leaves before the switches are put back.
        while (tree.root().child_count() > 0)
            tree.root().remove_child(*tree.root().child(tree.root().child_count() - 1));
        tree.step();
        app::ThreadedReads::forget();
        app::ThreadedReads::loader = nullptr;
        app::ThreadedReads::tree = nullptr;
        app::HudPrefs::kept = true;
        app::HudPrefs::tree = nullptr;
        app::HudPrefs::file.clear();
        app::HudPrefs::forget();
        app::TryTrial::kept = true;
        app::TryTrial::live = nullptr;
        app::FrameRate::kept = true;
        app::FrameRate::host = nullptr;
        app::FrameRate::panel_given = -1.0;
        app::FrameRate::forget_display();
        app::AndroidRate::forget();
        app::ClientKept::file.clear();
        app::ClientKept::adopted = {};
        FakeMatch::trace = nullptr;
        engine::set_user_dir(m_user_before);
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    void use_platform(std::string os_name, bool exported = false, std::string model = {})
    {
        engine::Platform facts;
        facts.os_name = std::move(os_name);
        facts.exported = exported;
        facts.model = std::move(model);
        m_platform.reset();
        m_platform.emplace(std::move(facts));
    }

    void use_args(std::vector<std::string> words)
    {
        auto parsed = engine::Arguments::parse("tavik", std::move(words));
        ASSERT_TRUE(parsed.ok());
        engine::set_arguments(parsed.value());
    }

    // The page address whose query the app reads.
    void use_page(std::string address) { bridge->set_native_address(std::move(address)); }

    void write_content(std::string_view path, std::string_view text)
    {
        auto const file = content.path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    void remove_content(std::string_view path) { std::filesystem::remove(content.path() / path); }

    // A main scene made with the setup and added under the root: start-up runs as it enters.
    app::MainScene& start(app::MainScene::Setup setup = {})
    {
        auto made = std::make_unique<app::MainScene>(std::move(setup));
        if (before_start)
            before_start(*made);
        main = &tree.root().add_child(std::move(made));
        return *main;
    }

    // A setup with a fake shell host and loading scene, which `shell` and `loading` then point at.
    app::MainScene::Setup with_neighbours()
    {
        app::MainScene::Setup setup;
        setup.shell_host = [this] {
            auto host = std::make_unique<FakeShellHost>(trace);
            shell = host.get();
            trace.push_back("shell.made");
            return host;
        };
        setup.loading = [this] {
            auto made = std::make_unique<FakeLoading>(trace);
            loading = made.get();
            return made;
        };
        return setup;
    }

    native::MatchScene* match() const { return main ? main->match() : nullptr; }
    FakeMatch* fake_match() const { return dynamic_cast<FakeMatch*>(match()); }

    // The trace entries that begin with the prefix.
    std::vector<std::string> traced(std::string_view prefix) const
    {
        std::vector<std::string> found;
        std::copy_if(trace.begin(), trace.end(), std::back_inserter(found),
            [prefix](std::string const& entry) { return entry.starts_with(prefix); });
        return found;
    }

    bool said(std::string_view line) const { return std::find(log.out.begin(), log.out.end(), line) != log.out.end(); }

    static bool is_tick(ScriptedCore::Call const& call)
    {
        auto const* input = call.args.get(0).if_dict();
        return call.method == "flow" && input && input->get("kind").string_or() == "tick";
    }

    static std::string args_text(ScriptedCore::Call const& call)
    {
        std::string text;
        for (auto const& arg : call.args) {
            if (auto const* s = arg.if_string())
                text += " " + *s;
            else if (auto const* d = arg.if_dict())
                text += " " + std::string(d->get("kind").string_or());
        }
        return text;
    }

    TempDir content;
    TempDir user;
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(content.path()) } };
    engine::ResourceLoader loader { resources };
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree { clock };
    ScriptedCore* native { nullptr };
    core::Core* core { nullptr };
    shell::Bridge* bridge { nullptr };
    app::MainScene* main { nullptr };
    FakeShellHost* shell { nullptr };
    FakeLoading* loading { nullptr };
    Trace trace;
    CaughtLog log;
    // Trace the core's frame and tick calls too.
    bool trace_frames { false };
    std::function<void(app::MainScene&)> before_start;

private:
    std::filesystem::path m_user_before { engine::user_dir() };
    std::optional<engine::ScopedPlatform> m_platform;
};

}
