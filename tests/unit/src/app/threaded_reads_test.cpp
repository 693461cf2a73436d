// Background resource reads: the book that collects every read exactly once, and the switches that turn the
// reads off.

#include "src/app/threaded_reads.h"

#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/shell/bridge.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

using tavik::app::ThreadedReads;
using Paths = std::vector<std::string>;

namespace {

class ThreadedReadsTest : public ::testing::Test {
protected:
    ThreadedReadsTest()
    {
        for (auto name : { "a.txt", "b.txt" })
            std::ofstream(folder / name) << name;
        // Reads of type "slow" wait until the test opens the gate (at most 10 s).
        loader.add_type("slow", [opened = m_gate.get_future().share()](std::string const& path, engine::Bytes bytes) {
            // The shared future lets several slow reads wait on one gate. The result of the wait
            // is ignored, so a gate that stays shut delays a read and does not hang it.
            opened.wait_for(std::chrono::seconds(10));
            ++reads;
            return engine::Result<engine::ResourceRef>(std::make_shared<engine::FileResource>(path, std::move(bytes)));
        });
        ThreadedReads::loader = &loader;
        ThreadedReads::tree = &tree;
        // The book is static and outlives a test, so it is emptied once the loader and the tree
        // are set.
        ThreadedReads::forget();
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    // The gate opens first, so that no worker is left waiting at it. The book is emptied while the
    // loader and the tree are still set; only then are the statics cleared and the launch word put
    // back.
    ~ThreadedReadsTest() override
    {
        open_gate();
        ThreadedReads::forget();
        ThreadedReads::loader = nullptr;
        ThreadedReads::tree = nullptr;
        ThreadedReads::launch_word = m_word;
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    }

    // A promise takes its value only once and throws on a second set_value(); tests open the gate
    // themselves and the destructor opens it again.
    void open_gate()
    {
        if (!m_opened) {
            m_opened = true;
            m_gate.set_value();
        }
    }

    // Atomic because workers count in it. Being static it keeps its count from test to test, so a
    // test that reads it sets it to 0 first.
    static inline std::atomic<int> reads { 0 };
    tavik::test::TempDir folder;
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(folder.path()) } };
    engine::ResourceLoader loader { resources };
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    // With all four flags false the platform is neither exported, web nor headless, as the later
    // tests name the flags they set, and the reads are on.
    engine::ScopedPlatform platform { engine::Platform { "Linux", "", false, false, false, false } };
    tavik::test::CaughtLog log;

private:
    std::promise<void> m_gate;
    bool m_opened { false };
    // Copied when the fixture is built, before a test can replace the static.
    std::function<std::string(std::string_view)> m_word { ThreadedReads::launch_word };
};

}

TEST_F(ThreadedReadsTest, AskingTwiceGivesTrueThenFalseAndTheResultIsCollectedOnce)
{
    EXPECT_TRUE(ThreadedReads::ask("a.txt"));
    EXPECT_FALSE(ThreadedReads::ask("a.txt"));
    EXPECT_EQ(ThreadedReads::asked(), (Paths { "a.txt" }));
    // No wait stands between ask() and collect(): collect() itself waits for the read to end.
    auto collected = ThreadedReads::collect("a.txt");
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(collected->path(), "a.txt");
    EXPECT_EQ(ThreadedReads::collect("a.txt"), nullptr) << "collected once";
    EXPECT_FALSE(ThreadedReads::ask("a.txt")) << "in memory now: read the ordinary way";
    EXPECT_FALSE(ThreadedReads::ask("missing.txt"));
    EXPECT_FALSE(ThreadedReads::ask("a.txt", "no_such_type"));
    EXPECT_TRUE(ThreadedReads::asked().empty());
}

TEST_F(ThreadedReadsTest, TakeFallsBackToABlockingRead)
{
    auto taken = ThreadedReads::take("b.txt");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->path(), "b.txt");
    EXPECT_EQ(ThreadedReads::take("missing.txt"), nullptr);
}

TEST_F(ThreadedReadsTest, AReadThatFailsOnItsWorkerSaysSoAndIsReadOnTheMainThread)
{
    loader.add_type("broken",
        [](std::string const&, engine::Bytes) { return engine::Result<engine::ResourceRef>::failure("broken"); });
    ASSERT_TRUE(ThreadedReads::ask("a.txt", "broken"));
    EXPECT_EQ(ThreadedReads::take("a.txt", "broken"), nullptr) << "the main thread's read fails the same way";
    // The null above would look the same without a fallback; this line shows that the second read
    // was tried.
    EXPECT_EQ(
        log.out, (std::vector<std::string> { "threaded reads: a.txt failed on its worker; read on the main thread" }));
}

TEST_F(ThreadedReadsTest, ReleasingDropsSettledResultsAndSweepsRunningReads)
{
    ThreadedReads::release("a.txt");
    EXPECT_TRUE(ThreadedReads::released().empty()) << "never asked: nothing";

    ASSERT_TRUE(ThreadedReads::ask("a.txt"));
    ThreadedReads::settle();
    ThreadedReads::release("a.txt");
    EXPECT_TRUE(ThreadedReads::released().empty());
    EXPECT_FALSE(loader.cached("a.txt")) << "the settled result is dropped";

    ASSERT_TRUE(ThreadedReads::ask("b.txt", "slow"));
    // A running read cannot be dropped at once. It moves to the released list, and a step of the
    // tree drops it after it has ended, which is why wait_idle() stands before the second step.
    ThreadedReads::release("b.txt");
    EXPECT_EQ(ThreadedReads::released(), (Paths { "b.txt" }));
    tree.step();
    EXPECT_EQ(ThreadedReads::released(), (Paths { "b.txt" })) << "still running";
    open_gate();
    loader.wait_idle();
    tree.step();
    EXPECT_TRUE(ThreadedReads::released().empty()) << "swept once it ended";
    EXPECT_EQ(loader.requested(), 0u);
}

TEST_F(ThreadedReadsTest, ARunningReleasedReadAskedAgainIsTakenBackWithoutASecondRequest)
{
    reads = 0;
    ASSERT_TRUE(ThreadedReads::ask("b.txt", "slow"));
    ThreadedReads::release("b.txt");
    EXPECT_TRUE(ThreadedReads::ask("b.txt", "slow"));
    EXPECT_TRUE(ThreadedReads::released().empty());
    open_gate();
    EXPECT_NE(ThreadedReads::collect("b.txt"), nullptr);
    EXPECT_EQ(reads, 1);
}

TEST_F(ThreadedReadsTest, FinishEndsEveryReadAndEmptiesTheBook)
{
    ThreadedReads::finish();
    EXPECT_TRUE(ThreadedReads::asked().empty()) << "with nothing asked it only unhooks the sweep";

    ASSERT_TRUE(ThreadedReads::ask("a.txt", "slow"));
    ASSERT_TRUE(ThreadedReads::ask("b.txt", "slow"));
    ThreadedReads::release("b.txt");
    // Opened before finish(), which waits for running reads and would otherwise stand until the 10
    // s limit.
    open_gate();
    ThreadedReads::finish();
    EXPECT_TRUE(ThreadedReads::asked().empty());
    EXPECT_TRUE(ThreadedReads::released().empty());
    EXPECT_EQ(loader.requested(), 0u) << "no read left uncollected";
    EXPECT_FALSE(loader.cached("a.txt"));
}

TEST_F(ThreadedReadsTest, EverySwitchTurnsTheReadsOff)
{
    // True only when ask() refuses and take() still gives the file by a blocking read. The helper
    // resets the arguments alone; the launch word, the bridge's address and the platform are put
    // back by the test, so that a later case is turned off by its own switch.
    auto const off_with = [this](std::function<void()> const& set) {
        ThreadedReads::forget();
        set();
        bool const asked = ThreadedReads::ask("a.txt");
        engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
        return !asked && ThreadedReads::take("a.txt") != nullptr;
    };
    EXPECT_TRUE(
        off_with([] { engine::set_arguments(engine::Arguments::parse("tavik", { "--threaded-reads=off" }).value()); }));
    EXPECT_TRUE(off_with([] {
        ThreadedReads::launch_word = [](std::string_view key) { return key == "threaded_reads" ? "off" : ""; };
    }));
    ThreadedReads::launch_word = [](std::string_view) { return std::string(); };
    auto& bridge = tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
    EXPECT_TRUE(off_with([&bridge] { bridge.set_native_address("http://127.0.0.1/?threaded_reads=off"); }));
    bridge.set_native_address("");
    {
        engine::ScopedPlatform web { engine::Platform { "Web", "", false, true, false, false } };
        EXPECT_TRUE(off_with([] {}));
    }
    {
        engine::ScopedPlatform headless { engine::Platform { "Linux", "", false, false, false, true } };
        EXPECT_TRUE(off_with([] {}));
    }
    // With the switches undone the reads have to be on again; a leftover would show here.
    ThreadedReads::forget();
    EXPECT_TRUE(ThreadedReads::on());
}

TEST_F(ThreadedReadsTest, TheLaunchWordComesFromTheCommandLineOfADevBuild)
{
    // The second argument only begins with the key and must not match. Leading dashes are allowed
    // before a launch word.
    engine::set_arguments(engine::Arguments::parse("tavik", { "--threaded_reads=off", "threaded_readsx=on" }).value());
    EXPECT_EQ(ThreadedReads::launch_word("threaded_reads"), "off");
    {
        engine::ScopedPlatform exported { engine::Platform { "Linux", "", true, false, false, false } };
        EXPECT_EQ(ThreadedReads::launch_word("threaded_reads"), "") << "an exported build takes no launch words";
    }
}
