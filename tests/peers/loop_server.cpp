/*
 * Serves canned answers over HTTP and records what was asked, so a test can script a server and
 * inspect its traffic. The constructor registers the handlers, binds a port and listens on a
 * thread of its own. Handlers and the test's calls meet in the state under m_mutex. A held post
 * sleeps on m_released until a release, a time limit or the destructor wakes it.
 */
#include "tests/peers/loop_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace tavik::test {

namespace {

constexpr auto HOLD_LIMIT = std::chrono::seconds(5);
constexpr auto START_LIMIT = std::chrono::seconds(5);

}

LoopServer::LoopServer()
    : m_server(std::make_unique<httplib::Server>())
{
    auto& s = *m_server;
    s.Get("/controls", [this](httplib::Request const& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        // Recorded before the tag is compared, so requests answered with 304 are heard too.
        m_heard.push_back({ "GET", "/controls", {}, req.get_header_value("X-Loop-Build"),
            req.get_header_value("If-None-Match"), {} });
        // An empty tag turns this check off, and the comparison is of the whole header text,
        // quotes included.
        if (!m_etag.empty() && req.get_header_value("If-None-Match") == m_etag) {
            res.status = 304;
            return;
        }
        if (!m_etag.empty())
            res.set_header("ETag", m_etag);
        // Both texts are pasted in as raw JSON; the defaults give {"values":{},"version":0}.
        res.set_content(R"({"values":)" + m_values + R"(,"version":)" + m_version + "}", "application/json");
    });
    for (char const* path : { "/client", "/wrong" }) {
        s.Post(path, [this, path](httplib::Request const& req, httplib::Response& res) {
            int status = 200;
            std::string body;
            post(path, req.body, req.get_header_value("Content-Type"), status, body);
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    // Binding comes before the thread starts, so the port is already known when the constructor
    // returns.
    m_port = s.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([&s] { s.listen_after_bind(); });
    auto const end = std::chrono::steady_clock::now() + START_LIMIT;
    while (!s.is_running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopServer::~LoopServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a post between testing its condition and falling asleep cannot
        // miss the wake-up.
        m_stopping = true;
    }
    m_released.notify_all();
    // Held posts are woken before this, or the join below could wait for them until HOLD_LIMIT.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string LoopServer::address() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LoopServer::post(
    std::string const& path, std::string const& body, std::string const& type, int& status, std::string& answer)
{
    std::unique_lock lock(m_mutex);
    // Recorded before any waiting, so a test can see that a post has arrived while it is still
    // held.
    m_heard.push_back({ "POST", path, body, {}, {}, type });
    if (int& held = m_holds[path]; held > 0) {
        --held;
        // Remembering the release count makes a post wait for a later release: one that starts at
        // 2 leaves when the count is 3. Earlier releases do not let it through.
        int const seen = m_releases;
        // The wait gives up the mutex, so other requests and the test's calls go on meanwhile.
        m_released.wait_for(lock, HOLD_LIMIT, [&] { return m_stopping || m_releases != seen; });
    }
    // Looked up after the wait, so an answer set while the post was held is the one sent.
    Answer const& said = m_answers[path];
    status = said.status;
    answer = said.body;
}

void LoopServer::set_controls(std::string values, std::string version, std::string etag)
{
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    m_version = std::move(version);
    m_etag = std::move(etag);
}

void LoopServer::set_answer(std::string const& path, int status, std::string body)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = { status, std::move(body) };
}

void LoopServer::hold(std::string const& path, int posts)
{
    std::lock_guard lock(m_mutex);
    // Replaces the number still to be held, not adds to it; posts already waiting are not
    // affected.
    m_holds[path] = posts;
}

void LoopServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_released.notify_all();
}

std::vector<LoopServer::Heard> LoopServer::heard() const
{
    std::lock_guard lock(m_mutex);
    return m_heard;
}

std::vector<LoopServer::Heard> LoopServer::heard(std::string const& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Heard> found;
    std::copy_if(m_heard.begin(), m_heard.end(), std::back_inserter(found),
        [&](Heard const& heard) { return heard.path == path; });
    return found;
}

std::size_t LoopServer::count(std::string const& path) const
{
    return heard(path).size();
}

}
