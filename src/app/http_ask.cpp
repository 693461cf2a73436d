#include "src/app/http_ask.h"

namespace tavik::app {

HttpAsk::HttpAsk(std::string name, std::unique_ptr<engine::HttpClient> client, Done done)
    : Node(std::move(name))
    , m_client(std::move(client))
    , m_done(std::move(done))
{
    if (!m_client)
        return;
    m_client->on_completed = [this](engine::HttpResponse const& response) {
        // Freed at the end of the frame, so the callback may add the next request beside this one.
        queue_free();
        if (auto done = std::exchange(m_done, nullptr))
            done(response);
    };
}

engine::Result<void> HttpAsk::start(engine::HttpRequest request)
{
    if (!m_client)
        return engine::Result<void>::failure("no_client", "no HTTP client in this build");
    return m_client->request(std::move(request));
}

void HttpAsk::process(double)
{
    if (m_client)
        m_client->poll();
}

}
