#include "native/link/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace native::quic {

std::string Address::text() const
{
    char host[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        auto const* in = reinterpret_cast<sockaddr_in const*>(&storage);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        auto const* in6 = reinterpret_cast<sockaddr_in6 const*>(&storage);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    return "?";
}

std::uint16_t Address::port() const
{
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const*>(&storage)->sin_port);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const*>(&storage)->sin6_port);
    return 0;
}

bool Address::operator==(Address const& other) const
{
    return size == other.size && std::memcmp(&storage, &other.storage, size) == 0;
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

engine::Result<std::vector<Address>> resolve(std::string const& host, std::uint16_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int const error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (error != 0)
        return engine::Result<std::vector<Address>>::failure(
            "unresolved", "cannot find " + host + ": " + gai_strerror(error));
    std::vector<Address> addresses;
    for (addrinfo* at = found; at; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address;
        std::memcpy(&address.storage, at->ai_addr, at->ai_addrlen);
        address.size = static_cast<socklen_t>(at->ai_addrlen);
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    if (addresses.empty())
        return engine::Result<std::vector<Address>>::failure("unresolved", "no address for " + host);
    return addresses;
}

namespace {

engine::Result<Fd> udp_socket(int family)
{
    Fd fd(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return engine::Result<Fd>::failure("socket", std::string("cannot make a UDP socket: ") + std::strerror(errno));
    return fd;
}

}

engine::Result<Connected> connect_udp(Address const& remote)
{
    auto fd = udp_socket(remote.storage.ss_family);
    if (!fd.ok())
        return engine::Result<Connected>::failure(fd.why(), fd.detail());
    Connected connected { std::move(fd.value()), {} };
    if (::connect(connected.socket.get(), remote.get(), remote.size) != 0)
        return engine::Result<Connected>::failure(
            "socket", "cannot reach " + remote.text() + ": " + std::strerror(errno));
    connected.local.size = sizeof connected.local.storage;
    if (::getsockname(connected.socket.get(), connected.local.get(), &connected.local.size) != 0)
        return engine::Result<Connected>::failure("socket", std::string("getsockname: ") + std::strerror(errno));
    return connected;
}

engine::Result<Fd> bind_udp(Address& local)
{
    auto fd = udp_socket(local.storage.ss_family);
    if (!fd.ok())
        return fd;
    if (::bind(fd->get(), local.get(), local.size) != 0)
        return engine::Result<Fd>::failure("socket", "cannot listen on " + local.text() + ": " + std::strerror(errno));
    local.size = sizeof local.storage;
    if (::getsockname(fd->get(), local.get(), &local.size) != 0)
        return engine::Result<Fd>::failure("socket", std::string("getsockname: ") + std::strerror(errno));
    return fd;
}

int send_datagram(int socket, Address const* to, std::span<std::uint8_t const> datagram)
{
    ssize_t sent = 0;
    do {
        sent = to ? ::sendto(socket, datagram.data(), datagram.size(), 0, to->get(), to->size)
                  : ::send(socket, datagram.data(), datagram.size(), 0);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? errno : 0;
}

Wake::Wake()
    : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

void Wake::signal()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_fd.get(), &one, sizeof one);
}

void Wake::clear()
{
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(m_fd.get(), &count, sizeof count);
}

bool wait_for(int socket, Wake& wake, std::chrono::nanoseconds limit)
{
    pollfd fds[2] = { { socket, POLLIN, 0 }, { wake.fd(), POLLIN, 0 } };
    // Rounded up: a timer due in 0.3 ms must not spin at 0 ms.
    auto const ms = limit.count() <= 0
        ? 0
        : static_cast<int>(std::min<std::int64_t>((limit.count() + 999'999) / 1'000'000, 60'000));
    int const ready = ::poll(fds, 2, ms);
    if (ready <= 0)
        return false;
    if (fds[1].revents & POLLIN)
        wake.clear();
    return (fds[0].revents & (POLLIN | POLLERR)) != 0;
}

}
