#pragma once

// A server link for tests over real WebSockets with the engine's client: the home link to one address and a
// match link to whatever address the core asks. It tells the Core node what the Net node would: the openings,
// the losses (after the frames still waiting are heard) and the failures, and the transport in use. No QUIC,
// no device, no switching: the smallest link that lets the core walk against tavik-server.

#include "engine/net/websocket_client.h"
#include "src/core/core.h"
#include "src/core/net_contract.h"

#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

class SocketLink : public core::NetContract {
public:
    SocketLink(core::Core& core, std::string home_url);

    // Once a frame, before the Core node drains the link.
    void poll();

    core::NetPort const& net_port() const override { return m_port; }

private:
    struct Side {
        std::unique_ptr<engine::WebSocketClient> socket;
        bool opened { false };
        std::vector<engine::Bytes> inbox;
    };

    void dial(Side& side, std::string const& url, bool match);
    void poll(Side& side, bool match);
    void take(Side& side);

    core::Core& m_core;
    std::string m_home_url;
    core::NetPort m_port;
    Side m_home;
    Side m_match;
};

}
