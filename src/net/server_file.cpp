/*
 * Picks the address or path of a server description and turns its text into a small checked dict.
 * Fetched text goes to parse(), and read() puts a stored copy through the same parse(), so both
 * meet the same rules. keep() writes the text as given without parsing it, so a caller that wants
 * only good copies on disk must parse first. The site address is built once, on first use; nothing
 * else is held between calls.
 */
#include "src/net/server_file.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "engine/text/ascii.h"
#include "engine/value/json.h"
#include "src/net/server_address.h"

#include <fmt/format.h>

namespace tavik::net {

namespace {

bool release_letter(char c)
{
    return engine::ascii::is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

}

std::string const& ServerFile::site_file()
{
    static std::string const address = fmt::format("https://{}/server.json", ServerAddress::site_host());
    return address;
}

std::filesystem::path ServerFile::cache_path()
{
    return engine::user_dir() / CACHE;
}

std::int64_t ServerFile::whole(engine::Value const& value, std::int64_t lo, std::int64_t hi)
{
    // whole() refuses a real outside the int64 range, so 1e19 can never wrap into the bounds.
    std::optional<std::int64_t> const number = value.whole();
    // -1 can mean "refused" only while lo is 0 or more, as in parse(); a negative lo would make it
    // ambiguous.
    if (!number || *number < lo || *number > hi)
        return -1;
    return *number;
}

bool ServerFile::plain_host(std::string_view host)
{
    // dial() puts the host into the address unescaped, so "h:1" or "h/x" would change its port or
    // path. The colon rule also refuses IPv6 literals.
    return !host.empty() && host.find_first_of("/:?#@ \t\n\\") == std::string_view::npos;
}

std::string ServerFile::plain_release(engine::Value const& value)
{
    std::string const* text = value.if_string();
    if (!text || text->empty() || text->size() > RELEASE_LONGEST)
        return {};
    for (char const c : *text) {
        if (!release_letter(c))
            return {};
    }
    return *text;
}

std::string ServerFile::dial(std::string_view host, std::int64_t port)
{
    if (port == TLS_PORT)
        return fmt::format("wss://{}/ws", host);
    return fmt::format("ws://{}:{}/ws", host, port);
}

std::string ServerFile::url_from(Args args)
{
    for (std::string const& arg : args) {
        if (!arg.starts_with(ARG))
            continue;
        std::string_view const value = engine::ascii::trim(std::string_view(arg).substr(ARG.size()));
        // A blank value does not end the search: "--server-json= " followed by "--server-json=X"
        // gives X.
        if (!value.empty())
            return std::string(value);
    }
    return site_file();
}

engine::Dict ServerFile::parse(std::string_view text)
{
    engine::json::ParseOptions options;
    options.max_bytes = static_cast<std::size_t>(MOST_BYTES);
    auto root = engine::json::parse_dict(text, options);
    if (!root.ok())
        return {};
    engine::Array const* servers = root->get("servers").if_array();
    if (!servers || servers->empty())
        return {};
    engine::Dict const* server = (*servers)[0].if_dict();
    if (!server)
        return {};

    std::string const* host = server->get("host").if_string();
    if (!host || !plain_host(*host))
        return {};
    std::int64_t const ws_port = whole(server->get("ws_port"), 1, 65535);
    if (ws_port < 0)
        return {};
    std::int64_t min_client = 0;
    // An absent key means 0, but a present one that whole() refuses, such as -1 or 2.5, rejects
    // the file.
    if (engine::Value const* value = root->find("min_client")) {
        min_client = whole(*value, 0, MOST_CLIENT);
        if (min_client < 0)
            return {};
    }
    std::int64_t quic_port = 0;
    // Unlike "ws_port", a bad QUIC port rejects nothing: 70000 gives -1, which is raised to 0, the
    // value for no port.
    if (engine::Value const* value = server->find("quic_port"))
        quic_port = std::max<std::int64_t>(whole(*value, 0, 65535), 0);
    std::string pin(server->get("cert_sha256").string_or());
    if (!ServerAddress::pin_ok(pin))
        pin.clear();

    engine::Dict parsed {
        { "address", dial(*host, ws_port) },
        { "min_client", min_client },
        { "quic_port", quic_port > 0 && !pin.empty() ? quic_port : 0 },
        { "pin", pin },
    };
    // A refused release leaves the key out and keeps the rest.
    if (std::string release = plain_release(root->get("release")); !release.empty())
        parsed.set("release", std::move(release));
    return parsed;
}

engine::Dict ServerFile::read(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, static_cast<std::uint64_t>(MOST_BYTES));
    return text.ok() ? parse(text.value()) : engine::Dict {};
}

bool ServerFile::keep(std::filesystem::path const& path, std::string_view text)
{
    return engine::write_atomic(path, text).ok();
}

}
