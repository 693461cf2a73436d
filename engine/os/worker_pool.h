#pragma once

// A small pool of worker threads for work that must not hold up the frame (pack checks, background reads,
// loading a scene). The main thread posts work; the work runs on a worker; its result comes back to the main
// thread in one of two ways:
// - through the Job handle: `finished()` to poll once a frame, `take()` to have the result (waiting for it);
// - through a completion callback given to `post`, run by `collect()` on the thread that calls it (the scene
//   tree collects once a frame, before the nodes process). A callback never runs on a worker.
//
// Work must not touch nodes or other main-thread state; hand it copies of what it reads. Work that throws
// ends with no result, as does work dropped before it started. Threads start at the first post.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

class JobBase {
public:
    virtual ~JobBase() = default;
    // On a worker, with no lock held: runs the work and keeps its result, not yet shown.
    virtual void run() = 0;
    // Shows the job finished: with the kept result after run(), else with none (the work dropped).
    virtual void publish() = 0;
    // Lets go of the work (and what it holds) of a job that will never run.
    virtual void release_work() = 0;
    // On the collecting thread: hands the result to the callback.
    virtual void call_back() = 0;
    virtual bool has_callback() const = 0;
};

template<typename R>
class JobState final : public JobBase {
public:
    JobState(std::function<R()> work, std::function<void(std::optional<R>)> done)
        : m_work(std::move(work))
        , m_done(std::move(done))
        , m_for_callback(static_cast<bool>(m_done))
    {
    }

    void run() override
    {
        try {
            m_kept.emplace(m_work());
        } catch (...) {
            // Library code may throw; to the owner that is work that gave nothing.
        }
        m_work = nullptr;
    }

    void publish() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_result = std::exchange(m_kept, std::nullopt);
            m_finished = true;
        }
        m_changed.notify_all();
    }

    void release_work() override { m_work = nullptr; }

    void call_back() override
    {
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(take_result());
    }

    bool has_callback() const override { return m_for_callback; }

    bool finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    void wait() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished; });
    }

    bool wait_for(std::chrono::microseconds limit) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_finished; });
    }

    std::optional<R> take_result()
    {
        wait();
        std::lock_guard lock(m_mutex);
        return std::exchange(m_result, std::nullopt);
    }

private:
    std::function<R()> m_work;
    std::function<void(std::optional<R>)> m_done;
    bool const m_for_callback;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Touched by the worker alone until published.
    std::optional<R> m_kept;
    std::optional<R> m_result;
    bool m_finished { false };
};

}

// The owner's handle on one piece of posted work. Copies share the job. Any thread may poll or wait; the
// result is handed out once.
template<typename R>
class Job {
public:
    Job() = default;
    explicit Job(std::shared_ptr<detail::JobState<R>> state)
        : m_state(std::move(state))
    {
    }

    bool valid() const { return m_state != nullptr; }
    // The work ran, failed or was dropped. Never blocks.
    bool finished() const { return m_state && m_state->finished(); }
    void wait() const
    {
        if (m_state)
            m_state->wait();
    }
    // False when the limit passed first.
    bool wait_for(std::chrono::microseconds limit) const { return !m_state || m_state->wait_for(limit); }
    // Waits for the job, then gives its result once: nothing when the work threw or was dropped, when the
    // result was taken before, or when the job was posted with a callback (the callback has the result).
    std::optional<R> take()
    {
        if (!m_state || m_state->has_callback()) {
            wait();
            return std::nullopt;
        }
        return m_state->take_result();
    }

private:
    std::shared_ptr<detail::JobState<R>> m_state;
};

class WorkerPool {
public:
    // A few threads: half the cores, at least 2 and at most 4.
    static int default_threads();

    explicit WorkerPool(int threads = default_threads());
    // Drops the work not yet started, waits for the work running and joins the threads. Callbacks not yet
    // collected are not run.
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    // Work returns a value (a bool will do): there is always something to hand back.
    template<typename F>
    auto post(F work) -> Job<std::invoke_result_t<F&>>
    {
        using R = std::invoke_result_t<F&>;
        return post_job<R>(shareable<R>(std::move(work)), {});
    }

    // As above; `done` gets the result (nothing when the work threw or was dropped) at a later collect(), on
    // the collecting thread, exactly once unless the pool is destroyed first.
    template<typename F, typename D>
    auto post(F work, D done) -> Job<std::invoke_result_t<F&>>
    {
        using R = std::invoke_result_t<F&>;
        auto held = std::make_shared<D>(std::move(done));
        return post_job<R>(shareable<R>(std::move(work)), [held](std::optional<R> r) { (*held)(std::move(r)); });
    }

    // Runs the callbacks of the work that finished before this call, on this thread; returns how many ran.
    // Work a callback posts is collected at a later call.
    int collect();

    // Blocks until no work is queued or running. Call from the owning thread, never from work.
    void wait_idle();
    // False when the limit passed first.
    bool wait_idle_for(std::chrono::microseconds limit);
    // Ends the work not yet started: its jobs finish with no result and their callbacks get nothing. Work
    // already running goes on (`wait_idle()` waits for it). Returns how many were dropped.
    int drop_pending();

    // Work queued or running.
    int pending() const;
    int threads() const { return m_thread_count; }

private:
    // std::function copies what it holds: a shared holder lets work own move-only things.
    template<typename R, typename F>
    static std::function<R()> shareable(F work)
    {
        auto held = std::make_shared<F>(std::move(work));
        return [held] { return (*held)(); };
    }

    template<typename R>
    Job<R> post_job(std::function<R()> work, std::function<void(std::optional<R>)> done)
    {
        static_assert(!std::is_void_v<R>, "work returns a value (a bool will do)");
        auto state = std::make_shared<detail::JobState<R>>(std::move(work), std::move(done));
        enqueue(state);
        return Job<R>(std::move(state));
    }

    void enqueue(std::shared_ptr<detail::JobBase> job);
    void worker_loop();
    void finished(std::shared_ptr<detail::JobBase> job);

    int const m_thread_count;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<detail::JobBase>> m_queue;
    std::vector<std::shared_ptr<detail::JobBase>> m_done;
    std::vector<std::thread> m_threads;
    int m_running { 0 };
    bool m_stopping { false };
};

}
