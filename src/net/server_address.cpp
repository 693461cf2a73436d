/*
 * Turns one-line server texts into an address and, further, into a choice dict that says where to
 * connect and how. Arguments, setting and beside text are split into words, the first word is
 * expanded into a WebSocket URL, and the "pin=" and "quic=" words are read from the rest. choose()
 * walks the sources in a fixed order and builds the dict through one of a few helpers;
 * quic_target() and refused() then read that dict back. The rules keep no state between calls, so
 * the same texts give the same choice. File, argument and platform reads sit in small functions
 * near the end, and now() joins them to the rules.
 */
#include "src/net/server_address.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/platform.h"
#include "engine/os/process.h"
#include "engine/text/ascii.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

// The site's host is a setting of the build (CMake: TAVIK_SITE_HOST).
#ifndef TAVIK_SITE_HOST
#define TAVIK_SITE_HOST "play.tavik.example"
#endif

namespace tavik::net {

namespace {

using engine::ascii::trim;

// Setting and beside files hold one short line; a larger file is not a server line.
constexpr std::uint64_t LINE_FILE_LIMIT = 64 << 10;
// 1 MiB, for whole(), which takes a full text of many lines instead of one server line.
constexpr std::uint64_t ENV_FILE_LIMIT = 1 << 20;

// The words are views into `line`, so they are usable only while the caller's text lives. Runs of
// blanks yield no empty words, and a blank line yields an empty vector.
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && engine::ascii::is_blank(line[i]))
            ++i;
        std::size_t const start = i;
        while (i < line.size() && !engine::ascii::is_blank(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool blank(std::string_view text)
{
    return trim(text).empty();
}

// The host part of an address: after the scheme, up to the first "/".
std::string_view host_part(std::string_view url)
{
    if (std::size_t const scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    return url.substr(0, url.find('/'));
}

// Only a complete pair is removed; "[::1" comes back unchanged. The result is a view into the
// argument.
std::string_view without_brackets(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// The one place that builds a choice, so each source gives the same keys in the same order.
// `min_client` and `quic_port` are neighbours of one type: swapping them at a call would still
// compile.
engine::Dict choice_of(std::string address, std::string_view from, std::int64_t min_client, std::int64_t quic_port,
    std::string pin, bool quic_only)
{
    return engine::Dict {
        { "address", std::move(address) },
        { "from", from },
        { "min_client", min_client },
        { "quic_port", quic_port },
        { "pin", std::move(pin) },
        { "quic_only", quic_only },
    };
}

// The QUIC port of a line: its "quic=" word, else the address's own port plus one, else `otherwise`.
std::int64_t quic_port_of(std::string_view line, std::string_view address, std::int64_t otherwise)
{
    // A written "quic=0" counts as an answer and stops here, which leaves the choice without a
    // usable QUIC port. A word that is not a number falls through to the address.
    if (auto const quic = ServerAddress::integer_of(ServerAddress::word_of(line, "quic")))
        return *quic;
    if (std::int64_t const port = ServerAddress::explicit_port(address); port != 0)
        return port + 1;
    return otherwise;
}

// Port and pin stand or fall together: a pin that fails pin_ok() clears both, so a written line
// cannot yield a QUIC port without a well-formed pin. The minimum client is 0 because a written
// line has no word for it.
engine::Dict pinned_choice(
    std::string address, std::string_view from, std::int64_t quic_port, std::string pin, bool quic_only)
{
    if (!ServerAddress::pin_ok(pin)) {
        quic_port = 0;
        pin.clear();
    }
    return choice_of(std::move(address), from, 0, quic_port, std::move(pin), quic_only);
}

// The pin word of a line, else the beside line's: for a "--server=" line only when both name the same host, for
// the setting line whatever the host.
std::string pin_of(std::string_view line, std::string_view beside, bool any_host)
{
    std::string pin = ServerAddress::word_of(line, "pin");
    if (pin.empty() && !blank(beside)
        && (any_host
            || ServerAddress::host_of(ServerAddress::address_of(beside))
                == ServerAddress::host_of(ServerAddress::address_of(line))))
        pin = ServerAddress::word_of(beside, "pin");
    return pin;
}

// A "--server=" or beside line.
engine::Dict typed_choice(std::string_view line, std::string_view beside, std::string_view from)
{
    std::string address = ServerAddress::address_of(line);
    // Worked out before the address is moved into the call below, since it reads the port from it.
    std::int64_t const quic_port = quic_port_of(line, address, 0);
    return pinned_choice(std::move(address), from, quic_port, pin_of(line, beside, false), false);
}

// The user's own line: QUIC only, with the beside pin whatever its host and the game port's neighbour.
engine::Dict setting_choice(std::string_view setting, std::string_view beside)
{
    std::string address = ServerAddress::address_of(setting);
    // The fallback of 9841 matters for a host name typed without a port: its wss address carries
    // none, and typed_choice() would give 0 there.
    std::int64_t const quic_port = quic_port_of(setting, address, ServerAddress::GAME_PORT + 1);
    return pinned_choice(std::move(address), "setting", quic_port, pin_of(setting, beside, true), true);
}

// Takes the fields of a server file dict, with 0 standing in for a number that isn't there. Only
// this path can set a minimum client above 0; the pin is checked when quic_target() reads the
// choice.
engine::Dict file_choice(engine::Dict const& file, std::string_view from)
{
    return choice_of(std::string(file.get("address").string_or()), from, file.get("min_client").int_or(0),
        file.get("quic_port").int_or(0), std::string(file.get("pin").string_or()), false);
}

std::vector<std::string> const& user_args()
{
    return engine::arguments().user();
}

}

std::string_view ServerAddress::site_host()
{
    return TAVIK_SITE_HOST;
}

std::string const& ServerAddress::site_address()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static std::string const address = fmt::format("wss://{}/ws", site_host());
    return address;
}

// The order of the tests is the precedence, and written_pin() repeats the first three; change both
// together or the reported pin may belong to another line than the chosen address.
engine::Dict ServerAddress::choose(Args args, std::string_view setting, std::string_view beside,
    engine::Dict const& fetched, engine::Dict const& cached)
{
    if (std::string const line = from_line(args); !line.empty())
        return typed_choice(line, beside, "line");
    if (!blank(setting))
        return setting_choice(setting, beside);
    // The beside line is passed as its own fallback, so the pin can come only from that line.
    if (!blank(beside))
        return typed_choice(beside, beside, "beside");
    if (!fetched.empty())
        return file_choice(fetched, "fetched");
    if (!cached.empty())
        return file_choice(cached, "cached");
    // The default has no pin and QUIC port 0, so quic_target() returns an empty dict for it.
    return choice_of(site_address(), "default", 0, 0, {}, false);
}

// Returns the pin without the pin_ok() check, so a caller can tell a malformed pin from an absent
// one; in the dict of choose() both end up empty for a written line.
std::string ServerAddress::written_pin(Args args, std::string_view setting, std::string_view beside)
{
    if (std::string const line = from_line(args); !line.empty())
        return pin_of(line, beside, false);
    if (!blank(setting))
        return pin_of(setting, beside, true);
    if (!blank(beside))
        return pin_of(beside, beside, false);
    return {};
}

engine::Dict ServerAddress::now(engine::Dict const& fetched, engine::Dict const& cached)
{
    return choose(user_args(), read(setting_path()), beside_line(), fetched, cached);
}

std::string ServerAddress::pick(Args args, std::string_view setting, std::string_view beside,
    engine::Dict const& fetched, engine::Dict const& cached)
{
    return std::string(choose(args, setting, beside, fetched, cached).get("address").string_or());
}

std::string ServerAddress::build_default(std::string_view beside)
{
    return blank(beside) ? site_address() : address_of(beside);
}

engine::Dict ServerAddress::quic_target(engine::Dict const& choice)
{
    std::string_view const pin = choice.get("pin").string_or();
    std::int64_t const port = choice.get("quic_port").int_or(0);
    // This check covers choices from any source. It also catches a derived port that runs over: an
    // address with port 65535 gives 65536, which is rejected here.
    if (!pin_ok(pin) || port < 1 || port > 65535)
        return {};
    std::string const host = host_of(choice.get("address").string_or());
    return engine::Dict {
        { "host", without_brackets(host) },
        { "port", port },
        { "pin", pin },
    };
}

bool ServerAddress::refused(engine::Dict const& choice, std::int64_t wire)
{
    // The minimum itself is accepted: with "min_client" 12, wire 11 is refused and 12 is not.
    return wire < choice.get("min_client").int_or(0);
}

bool ServerAddress::fetches(Args args, std::string_view beside)
{
    // The setting line has no say here: with only a setting present the answer is still true.
    return from_line(args).empty() && blank(beside);
}

std::string ServerAddress::from_line(Args args)
{
    for (std::string const& arg : args) {
        // The match is case-sensitive and needs the "=" that ends ARG. An argument with a blank
        // value is passed over, so a later "--server=" can still supply the line.
        if (!arg.starts_with(ARG))
            continue;
        std::string_view const value = std::string_view(arg).substr(ARG.size());
        if (!blank(value))
            return normal(value);
    }
    return {};
}

std::string ServerAddress::chosen(Args args, std::string_view setting, std::string_view env)
{
    if (std::string const line = from_line(args); !line.empty())
        return address_of(line);
    if (!blank(setting))
        return address_of(setting);
    std::size_t start = 0;
    // `<=` lets an empty last line be looked at too; the loop still ends, because after the last
    // line `start` is env.size() + 1.
    while (start <= env.size()) {
        std::size_t end = env.find('\n', start);
        if (end == std::string_view::npos)
            end = env.size();
        std::string_view const line = trim(env.substr(start, end - start));
        constexpr std::string_view KEY = "SERVER=";
        // A "SERVER=" line without a value is skipped and the search goes on. Only the address is
        // returned; further words such as "pin=" are dropped by address_of().
        if (line.starts_with(KEY) && !blank(line.substr(KEY.size())))
            return address_of(line.substr(KEY.size()));
        start = end + 1;
    }
    return {};
}

std::string ServerAddress::desk(Args args, std::string_view env)
{
    if (std::string const line = from_line(args); !line.empty())
        return address_of(line);
    return address_of(env);
}

std::string ServerAddress::address_url(std::string_view typed)
{
    std::string_view const text = trim(typed);
    // Text that already has a scheme is returned as it is. That makes the function repeatable:
    // from_line() has expanded the address once, and address_of() may run over it again without
    // changing it.
    if (text.empty() || text.find("://") != std::string_view::npos)
        return std::string(text);
    if (std::count(text.begin(), text.end(), ':') >= 2 && !text.starts_with('['))
        return fmt::format("ws://[{}]:{}/ws", text, GAME_PORT);
    std::string_view const host = text.substr(0, text.find('/'));
    std::string_view bare = host;
    std::size_t const colon = host.rfind(':');
    std::size_t const bracket = host.rfind(']');
    // A colon marks a port only when it comes after the closing bracket. "[::1]" keeps its inner
    // colons, while "[::1]:9000" leaves "[::1]" as the bare host.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
        bare = host.substr(0, colon);
    if (bare == "localhost" || is_ip(bare)) {
        if (bare.size() == host.size())
            return fmt::format("ws://{}:{}/ws", host, GAME_PORT);
        return fmt::format("ws://{}/ws", host);
    }
    // Other names get the encrypted scheme and keep a typed port; without one the URL names none,
    // and port_of() answers 443.
    return fmt::format("wss://{}/ws", host);
}

std::string ServerAddress::normal(std::string_view typed)
{
    std::vector<std::string_view> const words = words_of(typed);
    if (words.empty())
        return {};
    std::string line = address_url(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        line += ' ';
        line += words[i];
    }
    return line;
}

std::string ServerAddress::address_of(std::string_view line)
{
    std::vector<std::string_view> const words = words_of(line);
    return words.empty() ? std::string() : address_url(words.front());
}

std::string ServerAddress::word_of(std::string_view line, std::string_view word)
{
    for (std::string_view const each : words_of(line)) {
        // The size test comes first so that reading the character at word.size() stays in range.
        // The first matching word decides, even when its value is empty.
        if (each.size() > word.size() && each.starts_with(word) && each[word.size()] == '=')
            return std::string(each.substr(word.size() + 1));
    }
    return {};
}

bool ServerAddress::pin_ok(std::string_view pin)
{
    // Colons are skipped wherever they stand and only digits count, so the pin may be written in
    // pairs or as one run. An empty pin has 0 digits and fails.
    std::size_t digits = 0;
    for (char const c : trim(pin)) {
        if (c == ':')
            continue;
        if (engine::ascii::hex_value(c) < 0)
            return false;
        ++digits;
    }
    return digits == 64;
}

std::string ServerAddress::host_of(std::string_view url)
{
    std::string_view const host = host_part(url);
    // A bracketed host ends at its bracket, so the colons of the IPv6 address aren't mistaken for
    // a port. With no closing bracket the whole part is returned.
    if (host.starts_with('[')) {
        std::size_t const close = host.find(']');
        return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
    }
    if (std::size_t const colon = host.rfind(':'); colon != std::string_view::npos)
        return std::string(host.substr(0, colon));
    return std::string(host);
}

std::int64_t ServerAddress::explicit_port(std::string_view url)
{
    std::string_view host = host_part(url);
    if (host.starts_with('[')) {
        std::size_t const close = host.find(']');
        if (close == std::string_view::npos)
            return 0;
        // After this only the text behind the bracket is left, such as ":9000"; without a port it
        // is empty and the result is 0.
        host.remove_prefix(close + 1);
    }
    std::size_t const colon = host.rfind(':');
    if (colon == std::string_view::npos)
        return 0;
    return integer_of(host.substr(colon + 1)).value_or(0);
}

std::int64_t ServerAddress::port_of(std::string_view url)
{
    // A written port of 0 looks the same as none and takes the scheme's default.
    if (std::int64_t const port = explicit_port(url); port != 0)
        return port;
    return url.starts_with("wss://") ? 443 : 80;
}

std::string ServerAddress::shown(std::string_view line)
{
    std::vector<std::string_view> const words = words_of(line);
    if (words.empty())
        return {};
    std::string const plain_end = fmt::format(":{}/ws", GAME_PORT);
    auto const cut = [](std::string_view word, std::string_view scheme, std::string_view end) {
        if (!word.starts_with(scheme) || !word.ends_with(end) || word.size() <= scheme.size() + end.size())
            return std::string(word);
        std::string_view const middle = word.substr(scheme.size(), word.size() - scheme.size() - end.size());
        // An address with brackets is shown whole.
        if (word.substr(scheme.size()).find('[') != std::string_view::npos)
            return std::string(word);
        return std::string(middle);
    };
    std::string_view const first = words.front();
    std::string out;
    if (first.starts_with("ws://"))
        out = cut(first, "ws://", plain_end);
    else if (first.starts_with("wss://"))
        out = cut(first, "wss://", "/ws");
    else
        out = std::string(first);
    for (std::size_t i = 1; i < words.size(); ++i) {
        out += ' ';
        out += words[i];
    }
    return out;
}

bool ServerAddress::is_ip(std::string_view host)
{
    // inet_pton needs a zero-terminated string, which a view doesn't promise, hence the copy.
    std::string const text(without_brackets(host));
    if (text.empty() || text.size() > 64)
        return false;
    // 16 bytes hold an IPv6 address, the larger of the two results; the bytes are not used, only
    // the return value.
    unsigned char buffer[16];
    if (text.find(':') != std::string::npos)
        return ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
    // inet_pton's IPv4 form: four decimal parts 0..255, no leading zeros read as octal.
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1;
}

std::optional<std::int64_t> ServerAddress::integer_of(std::string_view text)
{
    std::string_view digits = text;
    // from_chars doesn't accept a leading "+", so it is removed from `text` too; a "-" stays for
    // from_chars to read. Checking `digits` separately rejects a doubled sign such as "+-5".
    if (text.starts_with('+'))
        text = digits = text.substr(1);
    else if (text.starts_with('-'))
        digits = text.substr(1);
    if (!engine::ascii::all_digits(digits))
        return std::nullopt;
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the int64 range gives an error here and so no value, not a clamped one.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool ServerAddress::applies()
{
    engine::Platform const& facts = engine::platform();
    return facts.exported && !facts.web;
}

// Cannot be true together with applies(), since one needs an exported build and the other excludes
// it.
bool ServerAddress::from_editor()
{
    engine::Platform const& facts = engine::platform();
    return facts.debugger && !facts.web && !facts.exported;
}

std::filesystem::path ServerAddress::beside_path()
{
    std::filesystem::path const program = engine::executable_path(engine::arguments().program());
    return program.parent_path() / BESIDE_FILE;
}

std::string ServerAddress::beside_line()
{
    engine::Platform const& facts = engine::platform();
    if (facts.os_name == engine::os_names::ANDROID || facts.os_name == engine::os_names::IOS) {
        auto text = engine::resources().read_text(BESIDE_FILE, LINE_FILE_LIMIT);
        if (!text.ok())
            return {};
        std::string_view const first = trim(text.value());
        // Without a line end find_first_of() gives npos and the whole text is the line. The second
        // trim removes blanks left before the line end.
        return std::string(trim(first.substr(0, first.find_first_of("\r\n"))));
    }
    return read(beside_path());
}

std::filesystem::path ServerAddress::setting_path()
{
    return engine::user_dir() / SETTING_FILE;
}

std::string ServerAddress::read(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, LINE_FILE_LIMIT);
    if (!text.ok())
        return {};
    std::string_view const first = trim(text.value());
    return std::string(trim(first.substr(0, first.find_first_of("\r\n"))));
}

std::string ServerAddress::whole(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, ENV_FILE_LIMIT);
    return text.ok() ? std::move(text.value()) : std::string();
}

bool ServerAddress::save(std::filesystem::path const& path, std::string_view line)
{
    std::string_view const kept = trim(line);
    if (kept.empty()) {
        std::error_code error;
        std::filesystem::remove(path, error);
        // Removing a file that doesn't exist sets no error, so clearing the setting twice still
        // returns true.
        return !error;
    }
    return engine::write_atomic(path, std::string(kept) + "\n").ok();
}

}
