/*
 * Splits a web socket address into the fields a dial needs and rebuilds the Host header from them.
 * The parser rejects bad bytes first, then takes the scheme off the front, cuts the authority from
 * the target, and reads host and port out of the authority. The first failed check ends the parse,
 * so a caller sees a complete result or none.
 */
#include "engine/net/websocket_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace engine {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    // The size test must come first: std::equal reads prefix.size() characters of `text` without a
    // bound of its own.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

std::optional<std::uint16_t> port_of(std::string_view digits)
{
    unsigned value = 0;
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    // Parsing stops at the first non-digit, so "80x" leaves `end` short and is refused. The limit
    // of five digits keeps the value within 99999, so it cannot overflow.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc {} || end != digits.data() + digits.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}

std::string WebSocketUrl::host_header() const
{
    std::string header = ipv6 ? "[" + host + "]" : host;
    if (explicit_port)
        header += ":" + std::to_string(port);
    return header;
}

std::optional<WebSocketUrl> parse_websocket_url(std::string_view url)
{
    // Bytes from 0x80 up are caught whether char is signed (negative, so below the blank) or
    // unsigned (above '~').
    if (std::any_of(url.begin(), url.end(), [](char c) { return c <= ' ' || c > '~'; }))
        return std::nullopt;
    if (url.find('#') != std::string_view::npos)
        return std::nullopt;

    WebSocketUrl parsed;
    if (starts_with_nocase(url, "wss://")) {
        parsed.secure = true;
        url.remove_prefix(6);
    } else if (starts_with_nocase(url, "ws://")) {
        url.remove_prefix(5);
    } else {
        return std::nullopt;
    }

    // npos is the largest value, so min picks whichever mark comes first and stays npos when
    // neither occurs. "h:81?x=1" gives authority "h:81", rest "?x=1" and, further down, target
    // "/?x=1".
    auto const authority_end = std::min(url.find('/'), url.find('?'));
    std::string_view authority = url.substr(0, authority_end);
    std::string_view rest = authority_end == std::string_view::npos ? std::string_view {} : url.substr(authority_end);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view port_text;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        auto const close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:9000" `close` is 4, so three characters from index 1 give "::1" and `after`
        // is ":9000".
        parsed.host = std::string(authority.substr(1, close - 1));
        parsed.ipv6 = true;
        unsigned char address[16];
        if (inet_pton(AF_INET6, parsed.host.c_str(), address) != 1)
            return std::nullopt;
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            has_port = true;
            port_text = after.substr(1);
        }
    } else {
        auto const colon = authority.find(':');
        parsed.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            // Set even when nothing follows the colon, so "host:" reaches port_of with empty text
            // and is refused instead of getting the default port.
            has_port = true;
            port_text = authority.substr(colon + 1);
        }
        if (parsed.host.empty() || !std::all_of(parsed.host.begin(), parsed.host.end(), name_char))
            return std::nullopt;
    }

    if (has_port) {
        auto port = port_of(port_text);
        if (!port)
            return std::nullopt;
        parsed.port = *port;
        parsed.explicit_port = true;
    } else {
        parsed.port = parsed.secure ? 443 : 80;
    }

    if (rest.empty())
        parsed.target = "/";
    else if (rest.front() == '?')
        parsed.target = "/" + std::string(rest);
    else
        parsed.target = std::string(rest);
    return parsed;
}

}
