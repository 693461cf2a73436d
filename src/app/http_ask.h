#pragma once

// One HTTP request as a node: it polls its own client once a frame, hands the answer to its callback and then
// frees itself. Its parent keeps it only while the request is out.

#include "engine/net/http_client.h"
#include "engine/scene/node.h"

#include <functional>
#include <memory>

namespace tavik::app {

class HttpAsk final : public engine::Node {
public:
    using Done = std::function<void(engine::HttpResponse const&)>;

    HttpAsk(std::string name, std::unique_ptr<engine::HttpClient> client, Done done);

    // Starts the request; the client's why word when it cannot start (nothing is sent then).
    [[nodiscard]] engine::Result<void> start(engine::HttpRequest request);

protected:
    void process(double delta) override;

private:
    std::unique_ptr<engine::HttpClient> m_client;
    Done m_done;
};

}
