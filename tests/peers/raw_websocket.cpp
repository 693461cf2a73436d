/*
 * Keeps one blocking WebSocket connection open from construction to destruction, with each round
 * trip a write followed by a read on the caller's thread.
 */
#include "tests/peers/raw_websocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <string>

namespace tavik::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct RawWebSocket::State {
    // Declared before the stream, which is built on it and must be destroyed first.
    asio::io_context context;
    beast::websocket::stream<tcp::socket> ws { context };
    beast::flat_buffer buffer;
};

RawWebSocket::RawWebSocket(std::uint16_t port, std::string_view path)
    : m_state(std::make_unique<State>())
{
    tcp::resolver resolver(m_state->context);
    asio::connect(m_state->ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    // Stops small messages from being held back to be joined with later ones, which would distort
    // timings.
    m_state->ws.next_layer().set_option(tcp::no_delay(true));
    m_state->ws.handshake("127.0.0.1", std::string(path));
    m_state->ws.binary(true);
}

RawWebSocket::~RawWebSocket()
{
    beast::error_code ignored;
    // The error_code overload keeps a failed close from throwing out of the destructor.
    m_state->ws.close(beast::websocket::close_code::normal, ignored);
}

std::size_t RawWebSocket::round_trip(std::string_view payload)
{
    m_state->ws.write(asio::buffer(payload.data(), payload.size()));
    m_state->ws.read(m_state->buffer);
    std::size_t const size = m_state->buffer.size();
    // A read appends to the buffer, so without this the next size would include this message.
    m_state->buffer.consume(size);
    return size;
}

}
