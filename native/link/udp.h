#pragma once

// Internal to native/link: UDP sockets, addresses, name lookup and the wake-up of an I/O thread.

#include "engine/value/result.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace native::quic {

struct Address {
    sockaddr_storage storage {};
    socklen_t size { 0 };

    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
    sockaddr const* get() const { return reinterpret_cast<sockaddr const*>(&storage); }
    // "127.0.0.1:9841", "[::1]:9841".
    std::string text() const;
    std::uint16_t port() const;
    bool operator==(Address const& other) const;
};

// An owned descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd { -1 };
};

// The addresses of a host and port, for UDP. Blocks while the system looks the name up. Why: "unresolved".
engine::Result<std::vector<Address>> resolve(std::string const& host, std::uint16_t port);

// A non-blocking UDP socket connected to `remote` (so the system reports an unreachable port), and the local
// address it got. Why: "socket".
struct Connected {
    Fd socket;
    Address local;
};
engine::Result<Connected> connect_udp(Address const& remote);

// A non-blocking UDP socket bound to `local`; port 0 takes a free one, and `local` says which. Why: "socket".
engine::Result<Fd> bind_udp(Address& local);

// One datagram to `to` (nullptr on a connected socket). A full send buffer or any other refusal drops it (QUIC
// resends what is lost); the errno of the refusal is returned, 0 when sent.
int send_datagram(int socket, Address const* to, std::span<std::uint8_t const> datagram);

// Wakes a thread that waits in wait_for().
class Wake {
public:
    Wake();
    bool valid() const { return m_fd.valid(); }
    void signal();
    void clear();
    int fd() const { return m_fd.get(); }

private:
    Fd m_fd;
};

// Waits until `socket` is readable, `wake` is signalled or `limit` passed. True when the socket is readable.
bool wait_for(int socket, Wake& wake, std::chrono::nanoseconds limit);

}
