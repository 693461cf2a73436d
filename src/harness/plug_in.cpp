#include "src/harness/plug_in.h"

#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/app/threaded_reads.h"
#include "src/core/core.h"
#include "src/harness/launch_words.h"
#include "src/harness/parade_words.h"
#include "src/harness/smoke.h"
#include "src/harness/storm_words.h"
#include "src/harness/touch_loop.h"

namespace tavik::harness {

namespace {

// Says why the run cannot be made and ends the process with 1 on its first frame.
class MissingRun : public engine::Node {
public:
    explicit MissingRun(std::string line)
        : m_line(std::move(line))
    {
    }
    void ready() override
    {
        engine::fault(m_line);
        tree()->quit(1);
    }

private:
    std::string m_line;
};

}

void plug_runs(app::MainScene::Setup& setup)
{
    setup.smoke = [] { return std::make_unique<Smoke>(); };
    setup.parade_wanted = [] { return ParadeWords::wanted(); };
    setup.storm_wanted = [] { return StormWords::wanted(); };
    // The parade and the storm are asked for by their words, but their runs are not in this build: a run asked
    // for and missing fails the process, so a script that waits on it does not wait on a lobby.
    setup.parade = [](app::MainScene::FrameOf, app::MainScene::MatchOf) {
        return std::unique_ptr<engine::Node>(new MissingRun("parade: the ability parade is not in this build"));
    };
    setup.storm = [](app::MainScene::FrameOf, app::MainScene::MatchOf, app::MainScene::CoreOf) {
        return std::unique_ptr<engine::Node>(new MissingRun("storm: the storm is not in this build"));
    };
}

void plug_core(core::Core& core)
{
    core.touch_loop_address = [&core] { return TouchLoop::now_address(core.tree()); };
    core.make_touch_loop = [](std::string const& address, core::Core& owner) {
        auto loop = std::make_unique<TouchLoop>();
        loop->address = address;
        loop->core = &owner;
        return std::unique_ptr<engine::Node>(std::move(loop));
    };
    StormWords::picks = [&core] { return core.picks(); };
}

void plug_words()
{
    app::ThreadedReads::launch_word = [](std::string_view key) { return LaunchWords::value(key); };
}

}
