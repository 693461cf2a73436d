// The ws:// link, and the background threads of every link.

#include "engine/net/websocket_session.h"

#include <openssl/ssl.h>

#include <mutex>
#include <thread>
#include <vector>

namespace engine::detail {

namespace {

// Set once the background's threads were joined at exit: a link let go after that just ends with its owner.
std::atomic<bool> g_background_gone { false };

class Background {
public:
    // OpenSSL's own clean-up at exit must come after the threads that may still use it are joined, so it is
    // set up first.
    Background() { OPENSSL_init_ssl(0, nullptr); }

    ~Background()
    {
        std::vector<Job> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
            g_background_gone = true;
        }
        for (Job& job : jobs)
            job.stop();
        for (Job& job : jobs)
            job.thread.join();
    }

    void add(std::function<void()> run, std::function<void()> stop)
    {
        std::lock_guard lock(m_mutex);
        if (g_background_gone)
            return;
        // Threads that ended are joined here, which never waits.
        std::erase_if(m_jobs, [](Job& job) {
            if (!job.done->load())
                return false;
            job.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([run = std::move(run), done] {
            try {
                run();
            } catch (...) {
                // Our handlers catch what they call; a throw here is a library surprise, and the link just ends.
            }
            done->store(true);
        });
        m_jobs.push_back({ std::move(thread), std::move(done), std::move(stop) });
    }

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::function<void()> stop;
    };

    std::mutex m_mutex;
    std::vector<Job> m_jobs;
};

}

void in_background(std::function<void()> run, std::function<void()> stop)
{
    static Background background;
    background.add(std::move(run), std::move(stop));
}

std::unique_ptr<Link> make_plain_link(WebSocketUrl url, WebSocketOptions const& options)
{
    try {
        return std::make_unique<SessionLink<false>>(
            std::make_shared<Session<false>>(std::move(url), options, nullptr));
    } catch (...) {
        return nullptr;
    }
}

}
