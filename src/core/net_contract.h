#pragma once

// The Net contract: how the `Core` node reaches the server link. The link hands out a port of optional
// callables; an empty member is a method the link lacks (docs/shell.md, "The Net contract").
//
// A usable link has `drain`, `send`, `open` and `close`. Without `drain` there is no link at all, silently;
// with `drain` but without one of the other three the `Core` node refuses the link with one error line. The
// four `match_` members are the separate match link and may each be missing. The `Core` node looks the port up
// before every use, so a link may come and go, or change its port, between uses.
//
// Everything runs on the main thread. A callable may call back into the `Core` node (the link answers its
// events with `Core::flow` at once).

#include "engine/value/value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavik::core {

struct NetPort {
    // The frames received on the home link since the last call, in arrival order; the list is emptied.
    std::function<std::vector<engine::Bytes>()> drain;
    // One line for the home link.
    std::function<void(std::string const& line)> send;
    // Closes any home link and dials again; `to` may be empty.
    std::function<void(std::string const& to)> open;
    std::function<void()> close;

    std::function<std::vector<engine::Bytes>()> match_drain;
    std::function<void(std::string const& ws, std::string const& host, std::int64_t port, std::string const& pin)>
        match_connect;
    std::function<void(std::string const& line)> match_send;
    std::function<void()> match_close;
};

// What the `Net` node (and a test's link) implements to hand out its port. The reference stays valid while the
// object lives.
class NetContract {
public:
    virtual ~NetContract() = default;
    virtual NetPort const& net_port() const = 0;
};

}
