/*
 * Runs work on a small pool and checks the two ways a result comes back: through the returned job,
 * or through a callback that waits until the owner calls collect. Further tests drop queued work
 * and destroy the pool with jobs outstanding, where each job must still count as finished.
 * Promises and timed waits set the order between threads, so most checks do not depend on timing.
 */
#include "engine/os/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using engine::WorkerPool;
using namespace std::chrono_literals;

namespace {

// Bounds each wait, so that a stuck worker fails the test instead of hanging it.
constexpr auto LIMIT = 10s;

}

TEST(WorkerPool, CallbacksRunOnlyInCollectOnTheCollectingThread)
{
    WorkerPool pool(3);
    auto const me = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    // Sized before any work is posted: each job writes only its own element, and no growth can
    // move the elements under a running worker.
    std::vector<std::thread::id> worked_on(4);
    for (int i = 0; i < 4; ++i) {
        pool.post(
            [i, &worked_on] {
                worked_on[i] = std::this_thread::get_id();
                return i;
            },
            [&](std::optional<int>) { ran_on.push_back(std::this_thread::get_id()); });
    }
    // Idle means the work itself is done, not that its callbacks ran. That is why ran_on is still
    // empty on the next line.
    ASSERT_TRUE(pool.wait_idle_for(LIMIT));
    EXPECT_TRUE(ran_on.empty());
    EXPECT_EQ(pool.collect(), 4);
    EXPECT_EQ(ran_on, std::vector<std::thread::id>(4, me));
    for (auto const& id : worked_on)
        EXPECT_NE(id, me);
    EXPECT_EQ(pool.collect(), 0) << "each callback runs once";
}

TEST(WorkerPool, JobsHandTheirResultOutOnce)
{
    WorkerPool pool(2);
    auto answer = pool.post([] { return std::string("verified"); });
    auto broken = pool.post([]() -> int { throw std::runtime_error("disk"); });
    ASSERT_TRUE(answer.wait_for(LIMIT));
    EXPECT_TRUE(answer.finished());
    EXPECT_EQ(answer.take(), "verified");
    EXPECT_EQ(answer.take(), std::nullopt);
    ASSERT_TRUE(broken.wait_for(LIMIT));
    EXPECT_EQ(broken.take(), std::nullopt) << "work that threw gives nothing";
    // The lambda owns a unique_ptr and cannot be copied, so this only compiles if post accepts
    // work that can only be moved.
    auto owning = pool.post([p = std::make_unique<int>(9)] { return *p; });
    ASSERT_TRUE(owning.wait_for(LIMIT));
    EXPECT_EQ(owning.take(), 9);

    std::optional<int> seen = 0;
    auto with_callback = pool.post([] { return 5; }, [&](std::optional<int> r) { seen = r; });
    ASSERT_TRUE(with_callback.wait_for(LIMIT));
    EXPECT_EQ(with_callback.take(), std::nullopt) << "the callback has the result";
    pool.collect();
    EXPECT_EQ(seen, 5);
}

TEST(WorkerPool, DroppedWorkNeverRunsAndItsCallbacksGetNothing)
{
    WorkerPool pool(1);
    std::promise<void> started;
    std::promise<void> gate;
    auto has_started = started.get_future();
    auto opened = gate.get_future().share();
    // Holds the only worker, so what follows stays queued.
    auto blocker = pool.post([&started, opened] {
        started.set_value();
        return opened.wait_for(LIMIT) == std::future_status::ready;
    });
    // The blocker must be running before anything is dropped. Were it still queued, drop_pending
    // would count it too and return 3.
    ASSERT_EQ(has_started.wait_for(LIMIT), std::future_status::ready);

    bool ran = false;
    int callbacks = 0;
    // Starts with a value, so that the empty result at the end must have been written by the
    // callback.
    std::optional<int> got = 1;
    auto queued = pool.post([&ran] {
        ran = true;
        return 1;
    });
    pool.post([] { return 2; },
        [&](std::optional<int> r) {
            ++callbacks;
            got = r;
        });
    EXPECT_EQ(pool.drop_pending(), 2);
    // The dropped job is finished at once, while the only worker is still held by the gate.
    EXPECT_TRUE(queued.finished());
    EXPECT_EQ(queued.take(), std::nullopt);

    gate.set_value();
    ASSERT_TRUE(pool.wait_idle_for(LIMIT));
    EXPECT_EQ(blocker.take(), true);
    EXPECT_FALSE(ran);
    pool.collect();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(got, std::nullopt);
}

TEST(WorkerPool, EndingThePoolFinishesEveryJob)
{
    std::vector<engine::Job<int>> jobs;
    {
        // Destroyed at the end of this block while jobs lives on, so each job has to stay usable
        // without its pool. With 8 sleeping jobs on 2 workers, some are likely still queued at
        // that point.
        WorkerPool pool(2);
        for (int i = 0; i < 8; ++i) {
            jobs.push_back(pool.post([i] {
                std::this_thread::sleep_for(1ms);
                return i;
            }));
        }
    }
    // Ran or dropped: nobody waiting on one is left hanging.
    for (auto const& job : jobs)
        EXPECT_TRUE(job.finished());
}
