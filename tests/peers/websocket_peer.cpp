/*
 * Serves blocking WebSocket connections on loopback: one thread accepts, and each connection runs
 * on its own thread. That thread reads the HTTP request first, and its path decides whether the
 * upgrade is refused, left unanswered or completed; after that, text messages steer the talk. The
 * threads share one state, with the socket and thread lists under a mutex and the flag and
 * counters atomic. Ending raises the flag, wakes and joins the accepting thread, then cuts the
 * sockets and joins their threads, in that order.
 */
#include "tests/peers/websocket_peer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace tavik::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Every network call here blocks, so nothing runs the context; it is declared before the acceptor
// built on it and so outlives it.
struct WebSocketPeer::State {
    asio::io_context context;
    tcp::acceptor acceptor { context };
    std::unique_ptr<ssl::context> tls;
    std::thread accepting;
    // Guards the two lists below, which the accepting thread, the ending connections and the
    // destructor all touch.
    std::mutex mutex;
    std::vector<std::thread> serving;
    std::vector<int> sockets; // to cut at the end, which unblocks their threads
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::atomic<int> closes { 0 };

    // Takes a connection's socket off the list the end cuts (the accepting thread put it there) and closes it under
    // the lock when the talk is over, so the end never cuts a number the system has since given to another socket.
    class Registered {
    public:
        Registered(State& state, tcp::socket& socket)
            : m_state(state)
            , m_socket(socket)
        {
        }
        ~Registered()
        {
            std::lock_guard lock(m_state.mutex);
            // The number is looked up before the close, because a closed socket no longer reports
            // it.
            std::erase(m_state.sockets, m_socket.native_handle());
            beast::error_code ignored;
            m_socket.close(ignored);
        }

    private:
        State& m_state;
        tcp::socket& m_socket;
    };

    // Keeps a connection as it is, reading and sending nothing; bounded, and the peer's end cuts it anyway.
    void hold()
    {
        // 600 naps of 50 ms make 30 s, and a raised flag is noticed within about one nap.
        for (int i = 0; i < 600 && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void accept_loop();
    void serve(tcp::socket socket);
    template<typename Stream>
    void talk(websocket::stream<Stream>& ws, http::request<http::string_body> const& request);
};

namespace {

template<typename Stream>
void send_status(Stream& stream, http::request<http::string_body> const& request, http::status status)
{
    http::response<http::string_body> response { status, request.version() };
    response.set(http::field::content_type, "text/plain");
    response.body() = "no";
    // Sets the Content-Length, 2 for this body, so the client knows where the answer ends.
    response.prepare_payload();
    beast::error_code ignored;
    http::write(stream, response, ignored);
}

}

// Works on a request already read, since the path must be known before the upgrade is answered.
// The target is compared whole, so a query after "/refuse" would make it an ordinary echo path.
template<typename Stream>
void WebSocketPeer::State::talk(websocket::stream<Stream>& ws, http::request<http::string_body> const& request)
{
    auto const target = request.target();
    if (target == "/refuse") {
        send_status(ws.next_layer(), request, http::status::forbidden);
        return;
    }
    if (target == "/silent") {
        hold();
        return;
    }
    beast::error_code ec;
    // Allows messages up to 64 MiB (67,108,864 bytes); a longer one fails the read and ends the
    // talk.
    ws.read_message_max(std::size_t { 64 } << 20);
    // The request is handed in because it has already been taken off the stream; without it accept
    // would wait for another.
    ws.accept(request, ec);
    if (ec)
        return;
    if (target == "/mute") {
        hold();
        return;
    }
    beast::flat_buffer buffer;
    while (!stopping) {
        ws.read(buffer, ec);
        // A finished close handshake is reported as this error, while a connection that was merely
        // cut gives a different one and is not counted.
        if (ec == websocket::error::closed)
            ++closes;
        if (ec)
            return;
        std::string const message = beast::buffers_to_string(buffer.data());
        bool const text = ws.got_text();
        // Reads append to the buffer, so without this the next message would arrive glued to this
        // one.
        buffer.consume(buffer.size());
        // Text such as "!hello" that matches no command below falls through and is echoed whole.
        if (text && message.starts_with("!")) {
            std::istringstream words(message.substr(1));
            std::string command;
            words >> command;
            if (command == "close") {
                // A bare "!close" keeps 1000, because extraction at the end of the input fails
                // without touching the number.
                int code = 1000;
                words >> code;
                std::string reason;
                std::getline(words >> std::ws, reason);
                ws.close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), ec);
                // Wait for the answer to the close, as a peer should.
                while (!ec)
                    ws.read(buffer, ec);
                return;
            }
            // The frame is written beneath the WebSocket layer, as ws.close would go on to read
            // the answer. Code 1000 is 0x03E8, so with the reason "bye" the bytes are 88 05 03 E8
            // and then the three letters. The one-byte length form reaches 125, which leaves at
            // most 123 bytes for the reason.
            if (command == "close-open") {
                int code = 1000;
                words >> code;
                std::string reason;
                std::getline(words >> std::ws, reason);
                // A server's frame is not masked: FIN and the close opcode, the length, the code, the reason.
                std::string frame { '\x88', static_cast<char>(2 + reason.size()), static_cast<char>(code >> 8),
                    static_cast<char>(code & 0xff) };
                frame += reason;
                asio::write(ws.next_layer(), asio::buffer(frame), ec);
                hold();
                return;
            }
            if (command == "freeze") {
                hold();
                return;
            }
            if (command == "burst") {
                std::size_t count = 0, bytes = 0;
                words >> count >> bytes;
                std::string payload(bytes, '\0');
                for (std::size_t i = 0; i < bytes; ++i)
                    payload[i] = static_cast<char>(i % 251);
                // This setting stays on the stream, which is why the echo below sets the type anew
                // for each message.
                ws.binary(true);
                for (std::size_t i = 0; i < count && !ec; ++i)
                    ws.write(asio::buffer(payload), ec);
                continue;
            }
            if (command == "drop") {
                // Acts on the TCP socket itself, so the client gets neither a WebSocket close
                // frame nor a TLS goodbye.
                beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ec);
                beast::get_lowest_layer(ws).close(ec);
                return;
            }
        }
        ws.text(text);
        ws.write(asio::buffer(message), ec);
        if (ec)
            return;
    }
}

void WebSocketPeer::State::serve(tcp::socket socket)
{
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    if (tls) {
        // Moving the socket keeps its system number, the one already on the list. The guard is
        // declared after the stream so that it is destroyed first, while its socket reference is
        // still valid.
        websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), *tls);
        Registered registered(*this, beast::get_lowest_layer(ws));
        ws.next_layer().handshake(ssl::stream_base::server, ec);
        if (ec)
            return;
        http::read(ws.next_layer(), buffer, request, ec);
        if (!ec)
            talk(ws, request);
    } else {
        websocket::stream<tcp::socket> ws(std::move(socket));
        Registered registered(*this, beast::get_lowest_layer(ws));
        http::read(ws.next_layer(), buffer, request, ec);
        if (!ec)
            talk(ws, request);
    }
}

void WebSocketPeer::State::accept_loop()
{
    while (!stopping) {
        beast::error_code ec;
        tcp::socket socket(context);
        acceptor.accept(socket, ec);
        if (ec || stopping)
            return;
        ++accepted;
        std::lock_guard lock(mutex);
        // The number must be taken before the move below empties the socket, and listed before the
        // thread that will remove it exists.
        sockets.push_back(socket.native_handle());
        serving.emplace_back([this, socket = std::move(socket)]() mutable {
            try {
                serve(std::move(socket));
            } catch (...) {
                // A test peer that met a surprise just drops the connection.
            }
        });
    }
}

WebSocketPeer::WebSocketPeer(WebSocketPeerOptions options)
    : m_state(std::make_unique<State>())
{
    if (!options.certificate.empty()) {
        m_state->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        m_state->tls->use_certificate_chain(asio::buffer(options.certificate));
        m_state->tls->use_private_key(asio::buffer(options.key), ssl::context::pem);
    }
    // Port 0 lets the system pick a free port, which port() reads back from the acceptor.
    tcp::endpoint const here(asio::ip::make_address("127.0.0.1"), 0);
    m_state->acceptor.open(here.protocol());
    m_state->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_state->acceptor.bind(here);
    m_state->acceptor.listen();
    // Started last, when everything the thread reads is set up. Clients connecting earlier wait in
    // the listen queue.
    m_state->accepting = std::thread([state = m_state.get()] { state->accept_loop(); });
}

WebSocketPeer::~WebSocketPeer()
{
    m_state->stopping = true;
    ::shutdown(m_state->acceptor.native_handle(), SHUT_RDWR);
    // Once this thread is joined, no socket or serving thread can be added any more.
    m_state->accepting.join();
    std::vector<std::thread> serving;
    {
        std::lock_guard lock(m_state->mutex);
        for (int socket : m_state->sockets)
            ::shutdown(socket, SHUT_RDWR); // the threads see the end of their connection and return
        // The threads are moved out and joined without the lock, since each needs it to unregister
        // its socket; joining under it would deadlock.
        serving.swap(m_state->serving);
    }
    for (auto& thread : serving)
        thread.join();
}

std::uint16_t WebSocketPeer::port() const
{
    return m_state->acceptor.local_endpoint().port();
}

std::string WebSocketPeer::url(std::string_view path, std::string_view host) const
{
    return std::string(m_state->tls ? "wss://" : "ws://") + std::string(host) + ":" + std::to_string(port())
        + std::string(path);
}

int WebSocketPeer::connections() const
{
    // Counted on accept, before any TLS handshake or upgrade, so refused and failed connections
    // are included.
    return m_state->accepted;
}

int WebSocketPeer::closes_heard() const
{
    return m_state->closes;
}

}
