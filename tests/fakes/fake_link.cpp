/*
 * Fills a port with functions that log their call and, for the two drains, hand out the queued
 * frames. All logging passes through log(), which also gives the test its hook.
 */
#include "tests/fakes/fake_link.h"

#include <utility>

namespace tavik::test {

FakeLink::FakeLink()
{
    // The functions capture this object, so copies of the port still log here and need the link
    // alive.
    port.drain = [this] {
        log("drain()");
        // Since logging comes first, frames that on_call adds to `home` go out in this same drain;
        // the exchange leaves the queue empty.
        return std::exchange(home, {});
    };
    port.send = [this](std::string const& line) { log("send(" + line + ")"); };
    port.open = [this](std::string const& to) { log("open(" + to + ")"); };
    port.close = [this] { log("close()"); };
    port.match_drain = [this] {
        log("match_drain()");
        return std::exchange(match, {});
    };
    port.match_connect
        = [this](std::string const& ws, std::string const& host, std::int64_t at, std::string const& pin) {
              log("match_connect(" + ws + "," + host + "," + std::to_string(at) + "," + pin + ")");
          };
    port.match_send = [this](std::string const& line) { log("match_send(" + line + ")"); };
    port.match_close = [this] { log("match_close()"); };
}

// A name not in the list changes nothing.
FakeLink& FakeLink::without(std::string_view method)
{
    if (method == "drain")
        port.drain = nullptr;
    else if (method == "send")
        port.send = nullptr;
    else if (method == "open")
        port.open = nullptr;
    else if (method == "close")
        port.close = nullptr;
    else if (method == "match_drain")
        port.match_drain = nullptr;
    else if (method == "match_connect")
        port.match_connect = nullptr;
    else if (method == "match_send")
        port.match_send = nullptr;
    else if (method == "match_close")
        port.match_close = nullptr;
    return *this;
}

void FakeLink::log(std::string line)
{
    // Stored before the hook runs, so on_call finds its own call already in `calls`.
    calls.push_back(line);
    if (on_call)
        on_call(line);
}

engine::Bytes bytes_of(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

}
