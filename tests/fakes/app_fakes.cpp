/*
 * Stands in for the match scene and the HTTP client, and records what is done to them. A new
 * FakeMatch builds its two child nodes at once. Scene calls reach the static trace when one is
 * set, while HTTP requests pile up in the shared record until poll() pairs the one out with a
 * queued answer.
 */
#include "tests/fakes/app_fakes.h"

#include "engine/value/json.h"
#include "src/app/frame_rate.h"
#include "src/app/hud_prefs.h"
#include "src/app/try_trial.h"

namespace tavik::test {

namespace {

class FakeWarm final : public engine::Node, public native::MatchWarm {
public:
    explicit FakeWarm(FakeMatch const& match)
        : Node(std::string(native::MatchScene::WARM))
        , m_match(match)
    {
    }
    bool busy() const override { return m_match.warm_busy; }

private:
    // Read through the reference at each ask, so a test can flip the flag after the scene is
    // built.
    FakeMatch const& m_match;
};

// The match's `Arena`: every ask relayed to it goes to the trace.
class FakeArena final : public engine::Node, public native::MatchArena {
public:
    FakeArena()
        : Node(std::string(native::MatchScene::ARENA))
    {
    }
    engine::Value relay(engine::Value const& ask) override
    {
        if (FakeMatch::trace)
            FakeMatch::trace->push_back("arena.relay " + engine::json::write(ask));
        return engine::Dict { { "relayed", true } };
    }
};

std::string yes(bool b)
{
    return b ? "1" : "0";
}

}

void FakeMatch::register_class()
{
    engine::classes().add<FakeMatch>(std::string(CLASS));
}

FakeMatch::FakeMatch()
    : MatchScene("FakeMatch")
{
    add_child(std::make_unique<FakeWarm>(*this));
    add_child(std::make_unique<FakeArena>());
}

void FakeMatch::enter_tree()
{
    // The three digits stand in the order below: kept=101 means only TryTrial's is unset.
    if (trace)
        trace->push_back(
            "match.enter kept=" + yes(app::HudPrefs::kept) + yes(app::TryTrial::kept) + yes(app::FrameRate::kept));
}

void FakeMatch::show_frame(engine::Dict const& frame, double wall_ms)
{
    m_visible = frame.get("screen").string_or() == "match";
    // The cast drops the fraction, so a "match" frame at 16.9 ms is kept as "match@16".
    shown.push_back(
        std::string(frame.get("screen").string_or()) + "@" + std::to_string(static_cast<long long>(wall_ms)));
}

void FakeMatch::start_shader_pass(std::string const& map_folder, bool hosted)
{
    if (trace)
        trace->push_back("match.start_shader_pass " + map_folder + " hosted=" + yes(hosted));
}

engine::Result<void> FakeHttp::request(engine::HttpRequest request)
{
    // A refused request is not recorded and leaves the busy state as it was.
    if (!m_shared->refuse.empty())
        return engine::Result<void>::failure(m_shared->refuse);
    m_shared->requests.push_back(std::move(request));
    m_busy = true;
    return {};
}

void FakeHttp::poll()
{
    // An answer queued while no request is out stays in the queue for the next one.
    if (!m_busy || m_shared->answers.empty())
        return;
    engine::HttpResponse response = std::move(m_shared->answers.front());
    // The answer is taken and busy cleared before the callback, so a request started inside it
    // keeps its own busy mark.
    m_shared->answers.pop_front();
    m_busy = false;
    if (on_completed)
        on_completed(response);
}

engine::HttpResponse FakeHttp::answer(int status, std::string_view body, engine::HttpResult result)
{
    engine::HttpResponse response;
    response.result = result;
    response.status = status;
    response.body.assign(body.begin(), body.end());
    return response;
}

}
