// Outside text that reaches a WebSocket dial: whatever it is, the parser takes it whole or refuses it, and what
// it takes holds no byte that could change the request line or the Host header.

#include "engine/net/websocket_url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const url = engine::parse_websocket_url(text);
    if (!url)
        return 0;
    auto const clean = [](std::string_view part) {
        for (char c : part) {
            if (c <= ' ' || c > '~')
                return false;
        }
        return true;
    };
    if (url->host.empty() || url->port == 0 || url->target.empty() || url->target.front() != '/'
        || !clean(url->host_header()) || !clean(url->target))
        std::abort();
    return 0;
}
