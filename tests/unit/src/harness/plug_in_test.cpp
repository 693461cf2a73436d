/*
 * Starts the main scene with the harnesses plugged in and checks which of them runs for which
 * launch words. A smoke run goes before the others, and a parade before a storm. The last test
 * checks that the hooks for background reads and the local link answer from the launch words, and
 * that an exported build gets no permission.
 */
#include "src/harness/plug_in.h"

#include "src/app/threaded_reads.h"
#include "src/harness/smoke.h"
#include "src/net/local_link.h"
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
    // `launch_word` is static, so the value from before the test is kept here and put back by the
    // destructor; otherwise a hook would reach later tests.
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

TEST_F(HarnessRuns, TheParadeOrTheStormRunsOnItsWords)
{
    struct Case {
        Lines args;
        std::string_view run; // empty: none
    };
    // A `storm_` option without the word `storm` itself starts nothing.
    Case const cases[] = {
        { { "--parade", "--storm" }, "Parade" },
        { { "--perf=storm,storm_secs=2" }, "Storm" },
        { { "--storm_secs=2" }, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Launch words are kept from their first use, so without this the next row would still run
        // on the words of the one before.
        tavik::test::LaunchScope::forget();
        auto& scene = start_with(c.args);
        EXPECT_EQ(scene.find_child("Parade") != nullptr, c.run == "Parade");
        EXPECT_EQ(scene.find_child("Storm") != nullptr, c.run == "Storm");
        EXPECT_EQ(scene.named(), !c.run.empty());
        EXPECT_EQ(scene.find_child("Smoke"), nullptr);
        tree.root().remove_child(scene);
        tree.step();
    }
}

TEST_F(HarnessRuns, BackgroundReadsAndTheLinkAskTheLaunchWords)
{
    // harness() returns a reference to shared state; copies of it and of the two `say` hooks are
    // put back at the end.
    auto const link = tavik::net::LocalLink::harness();
    auto const parade_say = tavik::harness::ParadeWords::say;
    auto const storm_say = tavik::harness::StormWords::say;
    tavik::harness::plug_words();
    words.facts.args = { "--perf=storm,storm_seed=77" };
    EXPECT_TRUE(tavik::net::LocalLink::harness().storm_wanted());
    EXPECT_FALSE(tavik::net::LocalLink::harness().parade_wanted());
    EXPECT_EQ(tavik::net::LocalLink::harness().storm_seed(), 77);
    tavik::test::LaunchScope::forget();
    words.facts.args = { "--perf=threaded_reads=off,parade" };
    EXPECT_EQ(tavik::app::ThreadedReads::launch_word("threaded_reads"), "off");
    tavik::test::LaunchScope::forget();
    words.facts.exported = true;
    // The words still say off, but `exported` blanks them.
    EXPECT_EQ(tavik::app::ThreadedReads::launch_word("threaded_reads"), "");
    EXPECT_FALSE(tavik::net::LocalLink::harness().permitted());
    tavik::net::LocalLink::harness() = link;
    tavik::harness::ParadeWords::say = parade_say;
    tavik::harness::StormWords::say = storm_say;
}
