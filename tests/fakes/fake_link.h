#pragma once

// A server link for tests of the `Core` node: every method of the Net contract is there, each logging its call
// to `calls` ("send(line)", "open(to)", "close()", "match_connect(ws,host,port,pin)", "drain()", ...). Frames
// queued in `home` and `match` are handed out by the next drain. without() takes methods away.

#include "engine/scene/node.h"
#include "src/core/net_contract.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::test {

class FakeLink : public core::NetContract {
public:
    FakeLink();

    // Empties the named member of the port, as a link without that method.
    FakeLink& without(std::string_view method);

    core::NetPort const& net_port() const override { return port; }

    core::NetPort port;
    std::vector<engine::Bytes> home;
    std::vector<engine::Bytes> match;
    std::vector<std::string> calls;
    // Runs after each call was logged, with its log text.
    std::function<void(std::string const&)> on_call;

private:
    void log(std::string line);
};

// The same link as the node `Net` under the root.
class FakeNetNode : public engine::Node, public core::NetContract {
public:
    explicit FakeNetNode(FakeLink& link)
        : Node("Net")
        , m_link(link)
    {
    }

    core::NetPort const& net_port() const override { return m_link.port; }

private:
    FakeLink& m_link;
};

// A frame's bytes from its text.
engine::Bytes bytes_of(std::string_view text);

}
