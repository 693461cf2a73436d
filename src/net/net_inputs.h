#pragma once

// Helpers the Net node's two links share: the moving of frames.

#include "engine/net/websocket_client.h"
#include "engine/value/value.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tavik::net::detail {

inline void append(std::vector<engine::Bytes> frames, std::vector<engine::Bytes>& into)
{
    for (engine::Bytes& frame : frames)
        into.push_back(std::move(frame));
}

// Every message waiting on a client, in order.
inline void move_messages(engine::WebSocketClient& client, std::vector<engine::Bytes>& into)
{
    while (auto message = client.take_message())
        into.push_back(std::move(message->data));
}

}
