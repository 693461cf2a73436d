/*
 * Drives a ResourceLoader over a temporary folder, through both its direct loads and its
 * background requests. Every test gets a fresh folder, layer stack and loader, then changes or
 * removes files underneath and compares text, status and what is still cached. A request is made
 * first, may be waited for or asked for its status, and ends with take or cancel. Where a read has
 * to be seen unfinished, a gate held by the test blocks the reader on its worker.
 */
#include "engine/io/resource_loader.h"

#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

using engine::ResourceLoader;
using Status = engine::ResourceLoader::Status;

namespace {

// A resource type whose reader waits until the test lets it go, so a read can be seen running.
struct Gate {
    std::promise<void> open;
    // Declared after the promise because its initializer calls get_future on it, which a promise
    // allows only once. The shared form can be copied into a reader.
    std::shared_future<void> opened { open.get_future().share() };
};

// A loader over a folder of its own with two files in it.
class ResourceLoaderTest : public ::testing::Test {
protected:
    ResourceLoaderTest()
    {
        write("a.txt", "alpha");
        write("b.txt", "beta");
    }

    void write(std::string const& name, std::string const& text)
    {
        // The temporary stream closes at the end of the statement, so the new text is on disk
        // before the next load; an existing file is replaced.
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    // Reads of type "slow" wait until the gate opens (at most 10 s).
    void add_slow_type(Gate const& gate)
    {
        // The future is captured by value, so the reader never refers to the Gate, a test local
        // that dies before the fixture's loader. A test that leaves early destroys the promise,
        // which also makes the future ready and lets the worker go on.
        loader.add_type("slow", [opened = gate.opened](std::string const& path, engine::Bytes bytes) {
            opened.wait_for(std::chrono::seconds(10));
            return engine::Result<engine::ResourceRef>(std::make_shared<engine::FileResource>(path, std::move(bytes)));
        });
    }

    static std::string text_of(engine::ResourceRef const& resource)
    {
        auto const* file = dynamic_cast<engine::FileResource const*>(resource.get());
        // A null reference also fails the cast, so a comparison shows the marker text instead of
        // crashing.
        return file ? std::string(file->bytes().begin(), file->bytes().end()) : "<not a file resource>";
    }

    // These three depend on their order: the layer needs the folder's path and the loader takes
    // the resources. Destruction runs backwards, so the loader goes first and the folder last.
    tavik::test::TempDir folder;
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(folder.path()) } };
    ResourceLoader loader { resources };
};

}

TEST_F(ResourceLoaderTest, LoadSharesWhatIsHeldAndReadsAgainOnceDropped)
{
    auto first = loader.load("a.txt");
    ASSERT_TRUE(first.ok()) << first.detail();
    EXPECT_EQ(text_of(first.value()), "alpha");
    EXPECT_TRUE(loader.cached("a.txt"));

    write("a.txt", "changed");
    auto second = loader.load("a.txt");
    EXPECT_EQ(second.value().get(), first.value().get()) << "a held resource is shared";

    // Both references must go, because either one alone would keep the old "alpha" resource held.
    first = engine::ResourceRef();
    second = engine::ResourceRef();
    EXPECT_FALSE(loader.cached("a.txt"));
    EXPECT_EQ(text_of(loader.load("a.txt").value()), "changed");

    EXPECT_EQ(loader.load("missing.txt").why(), "missing");
    EXPECT_EQ(loader.load("a.txt", "picture").why(), "unknown_type");
    EXPECT_EQ(loader.load("../a.txt").why(), "dot_dot");
}

TEST_F(ResourceLoaderTest, LoadAgainReplacesWhatIsHeldForLaterLoads)
{
    auto const first = loader.load("a.txt");
    ASSERT_TRUE(first.ok());
    write("a.txt", "alpha two");
    auto const again = loader.load_again("a.txt");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(text_of(again.value()), "alpha two");
    EXPECT_EQ(text_of(first.value()), "alpha") << "the holder keeps its own";
    EXPECT_EQ(loader.load("a.txt").value(), again.value());

    std::filesystem::remove(folder.path() / "a.txt");
    EXPECT_EQ(loader.load_again("a.txt").why(), "missing");
    EXPECT_EQ(loader.load("a.txt").value(), again.value()) << "a failed read leaves the one in memory";
}

TEST_F(ResourceLoaderTest, RequestsAreRefusedForUnknownTypesMissingFilesAndTwice)
{
    EXPECT_FALSE(loader.request("a.txt", "picture"));
    EXPECT_FALSE(loader.request("missing.txt"));
    EXPECT_TRUE(loader.request("a.txt"));
    EXPECT_FALSE(loader.request("a.txt")) << "already requested";
    EXPECT_EQ(loader.requested(), 1u);

    // There is no wait before this, so take itself has to see the read through to its end.
    auto taken = loader.take("a.txt");
    ASSERT_TRUE(taken.ok()) << taken.detail();
    EXPECT_EQ(text_of(taken.value()), "alpha");
    EXPECT_EQ(loader.status("a.txt"), Status::None) << "taken: forgotten";
    EXPECT_EQ(loader.take("a.txt").why(), "not_requested");
    EXPECT_TRUE(loader.cached("a.txt")) << "what a request read is in memory like a load";
    EXPECT_TRUE(loader.request("a.txt")) << "a path may be requested again once taken";
    loader.cancel("a.txt");
    EXPECT_EQ(loader.requested(), 0u);
}

TEST_F(ResourceLoaderTest, StatusFollowsTheReadOnItsWorker)
{
    Gate gate;
    add_slow_type(gate);
    ASSERT_TRUE(loader.request("b.txt", "slow"));
    EXPECT_EQ(loader.status("b.txt"), Status::InProgress);
    gate.open.set_value();
    loader.wait("b.txt");
    EXPECT_EQ(loader.status("b.txt"), Status::Loaded);
    EXPECT_EQ(text_of(loader.take("b.txt").value()), "beta");
}

TEST_F(ResourceLoaderTest, AFailedReadGivesItsWhyAndNothingIsKept)
{
    loader.add_type("broken", [](std::string const&, engine::Bytes) {
        return engine::Result<engine::ResourceRef>::failure("bad_thing", "refused on purpose");
    });
    ASSERT_TRUE(loader.request("a.txt", "broken"));
    loader.wait("a.txt");
    EXPECT_EQ(loader.status("a.txt"), Status::Failed);
    auto taken = loader.take("a.txt");
    EXPECT_EQ(taken.why(), "bad_thing");
    EXPECT_FALSE(loader.cached("a.txt"));
}

TEST_F(ResourceLoaderTest, ACancelledReadStillRunningEndsOnItsWorker)
{
    Gate gate;
    add_slow_type(gate);
    ASSERT_TRUE(loader.request("a.txt", "slow"));
    loader.cancel("a.txt");
    EXPECT_EQ(loader.status("a.txt"), Status::None);
    gate.open.set_value();
    // The path is no longer requested after the cancel, so the test waits for the loader as a
    // whole.
    loader.wait_idle();
    EXPECT_FALSE(loader.cached("a.txt")) << "the cancelled read's result is dropped";
}
