// Outside text that chooses the game server: a server file from the site (or its kept copy), and server lines
// from the command line, the setting file and the file beside the app. Whatever the text, the rules never
// crash, and what they give keeps its promises: a parsed file dials a ws:// or wss:// address, a QUIC port is
// only ever kept with a pin that passes the pin rule, and a QUIC target is within the port range.

#include "src/net/net.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavik::net::Net;
using tavik::net::ServerAddress;
using tavik::net::ServerFile;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void check_file(std::string_view text)
{
    engine::Dict const file = ServerFile::parse(text);
    if (file.empty())
        return;
    std::string_view const address = file.get("address").string_or();
    check((address.starts_with("ws://") || address.starts_with("wss://")) && address.ends_with("/ws"));
    std::int64_t const quic_port = file.get("quic_port").int_or(-1);
    std::string_view const pin = file.get("pin").string_or();
    check(quic_port >= 0 && quic_port <= 65535);
    check(pin.empty() || ServerAddress::pin_ok(pin));
    check(quic_port == 0 || !pin.empty());
    std::int64_t const floor = file.get("min_client").int_or(-1);
    check(floor >= 0 && floor <= ServerFile::MOST_CLIENT);
    if (engine::Value const* release = file.find("release"))
        check(ServerFile::plain_release(*release) == release->string_or());
}

void check_choice(engine::Dict const& choice)
{
    check(choice.size() == 6);
    std::string_view const pin = choice.get("pin").string_or();
    check(pin.empty() || ServerAddress::pin_ok(pin));
    if (pin.empty())
        check(choice.get("quic_port").int_or(-1) == 0);
    engine::Dict const target = ServerAddress::quic_target(choice);
    if (!target.empty()) {
        std::int64_t const port = target.get("port").int_or(0);
        check(port >= 1 && port <= 65535);
        std::string_view const host = target.get("host").string_or();
        check(!host.starts_with('[') || !host.ends_with(']'));
    }
}

void check_lines(std::string_view text)
{
    std::vector<std::string> const args { "--server=" + std::string(text) };
    std::vector<std::string> const none;
    check_choice(ServerAddress::choose(args, text, text, {}, {}));
    check_choice(ServerAddress::choose(none, text, "", {}, {}));
    check_choice(ServerAddress::choose(none, "", text, {}, {}));

    std::string const url = ServerAddress::address_url(text);
    check(ServerAddress::address_url(url) == url);
    (void)ServerAddress::normal(text);
    (void)ServerAddress::shown(text);
    (void)ServerAddress::port_of(text);
    (void)ServerAddress::chosen(none, "", text);
    if (Net::near_host(text))
        check(text == "localhost" || ServerAddress::is_ip(text));
    (void)Net::plain_to_public(text);

    // The web page's rule, on three parts cut at line feeds.
    std::size_t const first = text.find('\n');
    std::string_view const href = text.substr(0, first);
    std::string_view const rest = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    std::string_view const ws = rest.substr(0, rest.find('\n'));
    std::string const page = Net::url_for(href, ws, text.size() % 2 == 0, rest);
    check(!page.empty());
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    check_file(text);
    check_lines(text);
    return 0;
}
