/*
 * Serves fixed answers to GET requests from a thread of its own, looking each path up in a table
 * the test fills through serve(). The table and the request counter are shared with the handler
 * under one mutex.
 */
#include "tests/peers/test_site.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tavik::test {

struct TestSite::State {
    struct Answer {
        int status;
        std::string body;
    };

    httplib::Server server;
    std::thread thread;
    int port { 0 };
    mutable std::mutex mutex;
    std::map<std::string, Answer, std::less<>> answers;
    int requests { 0 };
};

TestSite::TestSite()
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    // One pattern takes all GET paths, so paths can be added while the server runs.
    state.server.Get(".*", [&state](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(state.mutex);
        // Counted before the lookup, so requests answered with 404 count too.
        ++state.requests;
        // The path comes without its query: "/a?x=1" finds the answer for "/a".
        auto const found = state.answers.find(request.path);
        if (found == state.answers.end()) {
            response.status = 404;
            return;
        }
        response.status = found->second.status;
        response.set_content(found->second.body, "application/json");
    });
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state.server.is_running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestSite::~TestSite()
{
    m_state->server.stop();
    // The thread uses State, so it must have ended before m_state is destroyed.
    m_state->thread.join();
}

void TestSite::serve(std::string path, int status, std::string body)
{
    std::lock_guard lock(m_state->mutex);
    // Serving a path again replaces its answer for later requests.
    m_state->answers[std::move(path)] = { status, std::move(body) };
}

std::string TestSite::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_state->port) + std::string(path);
}

int TestSite::port() const
{
    return m_state->port;
}

int TestSite::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

}
