#include "src/harness/plug_in.h"

#include "src/app/threaded_reads.h"
#include "src/harness/smoke.h"
#include "tests/unit/src/app/app_world.h"
#include "tests/unit/src/harness/launch_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// The main scene with the harnesses plugged in, started with these user arguments.
class HarnessRuns : public tavik::test::AppWorld {
protected:
    HarnessRuns()
        : m_launch_word(tavik::app::ThreadedReads::launch_word)
    {
    }

    ~HarnessRuns() override { tavik::app::ThreadedReads::launch_word = m_launch_word; }

    tavik::app::MainScene& start_with(Lines args)
    {
        use_args(args);
        words.facts.args = args;
        tavik::app::MainScene::Setup setup = with_neighbours();
        tavik::harness::plug_runs(setup);
        return start(std::move(setup));
    }

    tavik::test::LaunchScope words;

private:
    decltype(tavik::app::ThreadedReads::launch_word) m_launch_word;
};

}

TEST_F(HarnessRuns, TheSmokeRunComesFirst)
{
    auto& scene = start_with({ "--smoke", "--parade", "--storm" });
    EXPECT_NE(scene.find_child_as<tavik::harness::Smoke>("Smoke"), nullptr);
    EXPECT_TRUE(scene.named());
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(HarnessRuns, TheParadeAndTheStormSayTheyAreNotInThisBuild)
{
    struct Case {
        Lines args;
        Lines errors;
    };
    Case const cases[] = {
        { { "--parade", "--storm" }, { "parade: the ability parade is not in this build" } },
        { { "--perf=storm,storm_secs=2" }, { "storm: the storm is not in this build" } },
        { { "--storm_secs=2" }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front());
        tavik::test::LaunchScope::forget();
        log.errors.clear();
        auto& scene = start_with(c.args);
        EXPECT_EQ(log.errors, c.errors);
        EXPECT_EQ(scene.find_child("Smoke"), nullptr);
        tree.root().remove_child(scene);
        tree.step();
    }
}

TEST_F(HarnessRuns, BackgroundReadsAskTheLaunchWords)
{
    tavik::harness::plug_words();
    words.facts.args = { "--perf=threaded_reads=off,parade" };
    EXPECT_EQ(tavik::app::ThreadedReads::launch_word("threaded_reads"), "off");
    tavik::test::LaunchScope::forget();
    words.facts.exported = true;
    EXPECT_EQ(tavik::app::ThreadedReads::launch_word("threaded_reads"), "");
}
