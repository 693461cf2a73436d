// The engine's I/O thread, and the ws:// link.

#include "engine/net/websocket_session.h"

#include <thread>

namespace engine::detail {

namespace {

// Started at the first dial. At exit it stops; what was still under way is dropped with the context.
class IoThread {
public:
    IoThread()
        : m_work(asio::make_work_guard(m_context))
        , m_thread([this] { run(); })
    {
    }

    ~IoThread()
    {
        m_work.reset();
        m_context.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    asio::io_context& context() { return m_context; }

private:
    void run()
    {
        for (;;) {
            try {
                m_context.run();
                return;
            } catch (...) {
                // Our handlers catch what they call; a throw here is a library surprise, and the other links
                // must go on.
            }
        }
    }

    asio::io_context m_context { 1 };
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

}

asio::io_context& io_context()
{
    static IoThread thread;
    return thread.context();
}

std::shared_ptr<Link> make_plain_link(
    WebSocketUrl url, WebSocketOptions const& options, std::shared_ptr<LinkReport> report)
{
    try {
        return std::make_shared<Session<false>>(std::move(url), options, std::move(report), nullptr);
    } catch (...) {
        return nullptr;
    }
}

}
