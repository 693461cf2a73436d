#pragma once

// Helpers the Net node's two links share: the moving of frames, and the line that says why a WebSocket ended.

#include "engine/net/websocket_client.h"
#include "engine/os/log.h"
#include "engine/value/value.h"

#include <fmt/format.h>

#include <string>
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

// "net: " and `what`, with the address and the client's loss word and detail put in: the core hears only that
// the link closed or got no answer, so the reason is said here.
inline std::string loss_line(std::string_view what, std::string_view url, engine::WebSocketClient const& client)
{
    std::string why = client.loss();
    if (!client.loss_detail().empty() && client.loss_detail() != why)
        why += ": " + engine::outside_text(client.loss_detail());
    return "net: " + fmt::format(fmt::runtime(what), engine::outside_text(url), why);
}

}
