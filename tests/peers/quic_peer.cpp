/*
 * Runs a QUIC listener whose notify callback drains its events, counting opened links, noting why
 * links went, and echoing frames or obeying commands in them. Construction starts the listener,
 * publishes its pointer for answer(), then drains once by hand. The counter and pointer are atomic
 * and the list of reasons has a mutex, since the test reads while the listener's thread writes.
 */
#include "tests/peers/quic_peer.h"

#include "native/link/framing.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavik::test {

std::uint16_t free_udp_port()
{
    int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address asks for port 0, so the system picks a free one, which getsockname then
    // reads back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

QuicPeer::QuicPeer(QuicPeerOptions options)
{
    native::QuicListenerOptions listen;
    listen.silent = options.silent;
    listen.timeouts = options.timeouts;
    // This may run before m_answering is set; answer() then returns without taking, and the events
    // wait for the call at the constructor's end.
    listen.notify = [this] { answer(); };
    auto started = native::QuicListener::start(std::move(listen));
    if (!started.ok()) {
        std::fprintf(stderr, "quic peer: %s\n", started.detail().c_str());
        std::abort();
    }
    m_listener = std::move(started.value());
    m_answering = m_listener.get();
    // Whatever came before the listener was known here.
    answer();
}

QuicPeer::~QuicPeer()
{
    // The listener must go first: the members answer() uses are declared after it, so they would
    // otherwise be destroyed while it could still call back.
    m_listener.reset();
}

std::vector<std::string> QuicPeer::gone() const
{
    std::lock_guard lock(m_mutex);
    return m_gone;
}

void QuicPeer::answer()
{
    using Kind = native::QuicListener::EventKind;
    native::QuicListener* listener = m_answering.load();
    if (!listener)
        return;
    for (auto& event : listener->take()) {
        if (event.kind == Kind::Opened) {
            ++m_opened;
            continue;
        }
        if (event.kind == Kind::Gone) {
            std::lock_guard lock(m_mutex);
            m_gone.push_back(event.reason);
            continue;
        }
        std::string_view const text(reinterpret_cast<char const*>(event.frame.data()), event.frame.size());
        // Commands match by exact text, except the burst with its numbers; text that matches none
        // is echoed.
        if (text == "!close") {
            listener->close(event.link);
        } else if (text == "!drop") {
            listener->drop(event.link);
        } else if (text == "!oversize") {
            listener->send(event.link, engine::Bytes(native::MAX_FRAME_BYTES + 1, 'o'));
        } else if (text.starts_with("!burst ")) {
            unsigned count = 0;
            unsigned bytes = 0;
            // The copy gives sscanf the terminating zero that the view lacks. "!burst 3 300" sends
            // three frames of 300 bytes, in which byte 251 is 0 again; numbers that do not parse
            // stay 0.
            std::sscanf(std::string(text).c_str(), "!burst %u %u", &count, &bytes);
            engine::Bytes frame(bytes);
            for (unsigned i = 0; i < bytes; ++i)
                frame[i] = static_cast<std::uint8_t>(i % 251);
            for (unsigned i = 0; i < count; ++i)
                listener->send(event.link, frame);
            listener->send(event.link, std::string_view("burst done"));
        } else {
            listener->send(event.link, event.frame);
        }
    }
}

}
