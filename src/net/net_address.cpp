// The Net node's server address and server file: the one fetch of the site's file, the release word and url().

#include "src/net/net.h"

#include "engine/io/resources.h"
#include "engine/os/arguments.h"
#include "engine/os/environment.h"
#include "engine/os/platform.h"
#include "src/net/server_address.h"
#include "src/net/server_file.h"

#include <fmt/format.h>

namespace tavik::net {

// Each start failure goes through heard_file() with CannotConnect, so a fetch that can't begin
// ends the same way as one that got no answer. The client is made on the first call and kept for
// later ones.
void Net::fetch(std::string const& url)
{
    if (m_fetching)
        return;
    if (!m_http)
        m_http = make_http();
    if (!m_http) {
        heard_file(engine::HttpResult::CannotConnect, 0, {});
        return;
    }
    // The handler captures this; the client is a member of the node, so the node owns both ends of
    // the callback.
    m_http->on_completed
        = [this](engine::HttpResponse const& response) { heard_file(response.result, response.status, response.body); };
    engine::HttpRequest request;
    request.url = url;
    request.body_limit = ServerFile::MOST_BYTES;
    auto started = m_http->request(std::move(request));
    if (!started.ok()) {
        heard_file(engine::HttpResult::CannotConnect, 0, {});
        return;
    }
    // Set only once the request is under way; heard_file() clears it whatever the outcome.
    m_fetching = true;
}

// A failed or unusable answer changes nothing but the fetching flag: an earlier fetched file stays
// in force and file_heard stays silent.
void Net::heard_file(engine::HttpResult result, int code, engine::Bytes const& body)
{
    m_fetching = false;
    if (result != engine::HttpResult::Success || code != 200)
        return;
    // A view into body, not a copy, so it is good only during this call; the raw text is also what
    // gets kept on disk.
    std::string_view const text(reinterpret_cast<char const*>(body.data()), body.size());
    engine::Dict parsed = ServerFile::parse(text);
    if (parsed.empty())
        return;
    fetched = std::move(parsed);
    (void)ServerFile::keep(cache_file, text);
    // Emitted last, so a listener that calls choice() or release() already sees the new file.
    file_heard.emit();
}

bool Net::fetching() const
{
    return m_fetching;
}

engine::Dict Net::choice() const
{
    if (!test_choice.empty())
        return test_choice;
    return ServerAddress::now(fetched, cached);
}

std::string Net::release() const
{
    if (!answered_release.empty())
        return answered_release;
    // The file is picked as a whole: a fetched file that names no release is not topped up from
    // the cached one.
    engine::Dict const& file = fetched.empty() ? cached : fetched;
    return std::string(file.get("release").string_or());
}

void Net::set_release(std::string const& text)
{
    if (text == answered_release)
        return;
    std::string const word = ServerFile::plain_release(engine::Value(text));
    if (word.empty())
        return;
    answered_release = word;
    file_heard.emit();
}

// The first source that applies wins: the fixed address, the chosen server, the editor's settings,
// the desktop's, then the web page's rule. An empty editor or desktop answer falls through to the
// next source.
std::string Net::url() const
{
    if (!address.empty())
        return address;
    if (rules_apply())
        return std::string(choice().get("address").string_or());
    std::vector<std::string> const& args = engine::arguments().user();
    if (ServerAddress::from_editor()) {
        auto const local_env = engine::resources().read_text(ServerAddress::LOCAL_ENV);
        std::string editor = ServerAddress::chosen(args, ServerAddress::read(ServerAddress::setting_path()),
            local_env.ok() ? std::string_view(local_env.value()) : std::string_view());
        if (!editor.empty())
            return editor;
    }
    if (!engine::platform().web) {
        std::string desk = ServerAddress::desk(args, engine::env(ServerAddress::DESK_ENV).value_or(std::string()));
        if (!desk.empty())
            return desk;
    }
    // With no page set, href is empty and url_for() ends at its loopback default.
    WebPage const page = web_page ? web_page() : WebPage {};
    return url_for(page.href, page.ws, page.is_public, page.socket);
}

std::string Net::url_for(std::string_view href, std::string_view override_ws, bool is_public, std::string_view socket)
{
    if (!override_ws.empty() && !is_public)
        return std::string(override_ws);
    if (socket.starts_with("ws://") || socket.starts_with("wss://"))
        return std::string(socket);
    std::size_t const scheme_end = href.find("://");
    if (scheme_end == std::string_view::npos)
        return fmt::format("ws://127.0.0.1:{}/ws", ServerAddress::GAME_PORT);
    std::string_view const scheme = href.substr(0, scheme_end);
    std::string_view rest = href.substr(scheme_end + 3);
    // A missing mark gives npos, which keeps the whole text. For example, "host:8000/play?x=1"
    // becomes "host:8000"; https keeps that port, while the plain case swaps it for GAME_PORT.
    rest = rest.substr(0, rest.find('/'));
    rest = rest.substr(0, rest.find('?'));
    rest = rest.substr(0, rest.find('#'));
    if (scheme == "https")
        return fmt::format("wss://{}/ws", rest);
    std::string_view host;
    // A bracketed IPv6 host has colons of its own, so it is cut after the bracket: "[::1]:8000"
    // gives "[::1]", where cutting at the first colon would leave "[".
    if (rest.starts_with('[')) {
        std::size_t const close = rest.find(']');
        host = close == std::string_view::npos ? rest : rest.substr(0, close + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    return fmt::format("ws://{}:{}/ws", host, ServerAddress::GAME_PORT);
}

}
