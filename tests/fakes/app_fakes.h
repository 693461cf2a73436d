#pragma once

// Fakes of the application frame's neighbours, for tests of the main scene: a shell host, a loading scene, a
// match scene registered by class name, and an HTTP client answered by the test. Each writes what is done to
// it to a shared trace, in order, so a test can compare whole sequences.

#include "engine/net/http_client.h"
#include "engine/os/class_registry.h"
#include "src/app/loading_contract.h"
#include "native/match_scene.h"
#include "src/app/shell_host_contract.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

using Trace = std::vector<std::string>;

class FakeShellHost final : public app::ShellHostContract {
public:
    explicit FakeShellHost(Trace& trace)
        : m_trace(trace)
    {
    }

    bool page_is_up { false };
    bool idles { true };
    bool splash_playing { false };
    bool splash_showing { false };
    std::vector<double> deltas;
    std::vector<engine::Dict> packs_states;
    std::filesystem::path file;
    engine::Node* cover { nullptr };

    void set_cap(int cap) override { m_trace.push_back("shell.set_cap " + std::to_string(cap)); }
    void see(engine::Dict const&, double delta_ms) override { deltas.push_back(delta_ms); }
    void packs(engine::Dict const& state) override { packs_states.push_back(state); }
    void keep(std::string const& key, engine::Value const&) override { m_trace.push_back("shell.keep " + key); }
    std::filesystem::path device_file() const override { return file; }
    bool splashing() const override { return splash_playing; }
    bool splash_up() const override { return splash_showing; }
    bool page_up() const override { return page_is_up; }
    bool idling() const override { return idles; }
    void reload_page() override { m_trace.push_back("shell.reload_page"); }
    void hold_for_restart() override { m_trace.push_back("shell.hold_for_restart"); }
    void set_cover(engine::Node* given) override { cover = given; }
    std::int64_t shown_ms() const override { return 12; }
    std::int64_t hello_ms() const override { return 34; }

protected:
    void enter_tree() override
    {
        // What the main scene handed over before the host entered.
        m_trace.push_back(std::string("shell.enter playable=") + (playable() ? "1" : "0"));
    }

private:
    Trace& m_trace;
};

class FakeLoading final : public app::LoadingContract {
public:
    explicit FakeLoading(Trace& trace)
        : m_trace(trace)
    {
    }

    engine::Dict state { { "state", "check" } };
    bool has_failed { false };
    bool restart { false };
    bool update { false };
    std::string why_store;

    // The screen ends as the real one does: emits finished, then frees itself.
    void end(std::string const& action)
    {
        finished.emit(action);
        queue_free();
    }

    engine::Dict progress() const override { return state; }
    bool failed() const override { return has_failed; }
    void start() override { m_trace.push_back("loading.start"); }
    std::string store_why() const override { return why_store; }
    bool owes_restart() const override { return restart; }
    bool owes_update() const override { return update; }

protected:
    void enter_tree() override
    {
        m_trace.push_back(
            std::string("loading.enter behind=") + (behind ? "1" : "0") + " hosted=" + (hosted ? "1" : "0"));
    }

private:
    Trace& m_trace;
};

// The match scene the fake scene file names: FakeMatch::CLASS in engine::classes().
class FakeMatch final : public native::MatchScene, public engine::Object {
public:
    static constexpr std::string_view CLASS = "FakeMatchScene";
    // Where every fake match writes; set by the test.
    static inline Trace* trace = nullptr;
    // Registers the class once for the process.
    static void register_class();

    FakeMatch();

    // Its `Warm` child says busy while this is true.
    bool warm_busy { false };
    std::vector<std::string> shown;

    void show_frame(engine::Dict const& frame, double wall_ms) override;
    bool visible() const override { return m_visible; }
    void start_shader_pass(std::string const& map_folder, bool hosted) override;
    engine::Dict cursor_state(engine::Dict const&, engine::Vec2) override { return { { "ground", true } }; }
    engine::Dict camera_state() const override { return { { "x", 1 } }; }
    engine::Dict arena_state(engine::Dict const&) const override { return { { "arena", true } }; }
    void set_moment(bool moment) override { m_moment = moment; }
    bool moment() const override { return m_moment; }

protected:
    void enter_tree() override;

private:
    bool m_visible { false };
    bool m_moment { false };
};

// An HTTP client whose requests the test answers. Requests started are kept in `requests`; answer() completes
// the one out.
class FakeHttp final : public engine::HttpClient {
public:
    struct Shared {
        std::vector<engine::HttpRequest> requests;
        // Answers handed out in order, at the first poll after the request.
        std::deque<engine::HttpResponse> answers;
        // The why word request() refuses with; empty accepts.
        std::string refuse;
    };

    explicit FakeHttp(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    engine::Result<void> request(engine::HttpRequest request) override;
    void poll() override;
    bool busy() const override { return m_busy; }
    void cancel() override { m_busy = false; }
    std::int64_t bytes_received() const override { return 0; }
    std::int64_t body_size() const override { return -1; }

    static engine::HttpResponse answer(
        int status, std::string_view body, engine::HttpResult result = engine::HttpResult::Success);

private:
    std::shared_ptr<Shared> m_shared;
    bool m_busy { false };
};

}
