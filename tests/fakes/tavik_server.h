#pragma once

// tavik-server started by a test as a program on a free port of 127.0.0.1, with its listening line read, and
// ended by SIGTERM when the object goes. The program is TAVIK_SERVER_PROGRAM when set, else the one the target
// was built beside (TAVIK_SERVER_BUILT, a compile definition), else "tavik-server" in the working folder.

#include "tests/fakes/child_process.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_certs.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavik::test {

std::string tavik_server_program();

class TavikServer {
public:
    // Starts it with "--port=0" and `args`, and waits at most 10 s for its listening line (port() is 0 without).
    explicit TavikServer(std::vector<std::string> args = {});

    // "<scheme>://127.0.0.1:<port><path>".
    std::string url(std::string_view path = "/ws", std::string_view scheme = "ws") const;
    int port() const { return m_port; }
    // With "--quic-port=": the QUIC port and the pin of the listening line; else 0 and empty.
    int quic_port() const { return m_quic_port; }
    std::string const& pin() const { return m_pin; }
    std::string const& listening() const { return m_listening; }
    ChildProcess& child() { return m_child; }

private:
    ChildProcess m_child;
    std::string m_listening;
    int m_port { 0 };
    int m_quic_port { 0 };
    std::string m_pin;
};

// Writes the certificate and key into `dir` and gives the switches that serve wss:// with them.
std::vector<std::string> tls_arguments(TempDir const& dir, TestCertificates const& certificates);

}
