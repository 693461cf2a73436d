/*
 * Moves jobs along one path guarded by m_mutex: enqueue() queues a job, a worker runs it unlocked,
 * finished() publishes it, and a job with a callback waits in m_done until collect() runs that.
 * m_running counts jobs taken but not yet published, so idle means an empty queue and a zero
 * count. Dropped jobs skip the run but are published too.
 */
#include "engine/os/worker_pool.h"

#include <algorithm>

namespace engine {

int WorkerPool::default_threads()
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    // 6 cores give 3 threads; 16 give 4; 1 core, or an unknown count reported as 0, gives 2.
    return std::clamp(cores / 2, 2, 4);
}

WorkerPool::WorkerPool(int threads)
    : m_thread_count(std::max(1, threads))
{
}

WorkerPool::~WorkerPool()
{
    // Emptied first, since workers run whatever is still queued before they heed m_stopping.
    drop_pending();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::enqueue(std::shared_ptr<detail::JobBase> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        // Started on demand: most trees and tests never post anything.
        if (m_threads.empty()) {
            for (int i = 0; i < m_thread_count; ++i)
                m_threads.emplace_back([this] { worker_loop(); });
        }
    }
    m_wake.notify_one();
}

void WorkerPool::worker_loop()
{
    for (;;) {
        std::shared_ptr<detail::JobBase> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // An empty queue after the wait can only mean stopping.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Counted under the same lock as the pop, so wait_idle() cannot see the job as neither
            // queued nor running.
            ++m_running;
        }
        job->run();
        finished(std::move(job));
    }
}

void WorkerPool::finished(std::shared_ptr<detail::JobBase> job)
{
    {
        // All under one lock: whoever sees the job finished, or the pool idle, finds its callback waiting
        // for collect().
        std::lock_guard lock(m_mutex);
        if (job->has_callback())
            m_done.push_back(job);
        job->publish();
        --m_running;
    }
    m_idle.notify_all();
}

int WorkerPool::collect()
{
    std::vector<std::shared_ptr<detail::JobBase>> done;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so callbacks run unlocked and may post; what finishes meanwhile waits in
        // m_done for a later call.
        done.swap(m_done);
    }
    for (auto& job : done)
        job->call_back();
    return static_cast<int>(done.size());
}

void WorkerPool::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

bool WorkerPool::wait_idle_for(std::chrono::microseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_queue.empty() && m_running == 0; });
}

int WorkerPool::drop_pending()
{
    std::deque<std::shared_ptr<detail::JobBase>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
        for (auto const& job : dropped) {
            if (job->has_callback())
                m_done.push_back(job);
            job->publish();
        }
    }
    // Outside the lock: what the work holds may post again as it goes.
    for (auto& job : dropped)
        job->release_work();
    m_idle.notify_all();
    return static_cast<int>(dropped.size());
}

int WorkerPool::pending() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size()) + m_running;
}

}
