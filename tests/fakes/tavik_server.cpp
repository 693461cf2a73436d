/*
 * Runs the server program as a child process and reads its ports and pin from the listening line
 * it prints, from which url() then builds addresses.
 */
#include "tests/fakes/tavik_server.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace tavik::test {

namespace {

std::vector<std::string> on_a_free_port(std::vector<std::string> args)
{
    // The caller's switches follow this one in the order given.
    args.insert(args.begin(), "--port=0");
    return args;
}

}

std::string tavik_server_program()
{
    if (char const* path = std::getenv("TAVIK_SERVER_PROGRAM"))
        return path;
#ifdef TAVIK_SERVER_BUILT
    return TAVIK_SERVER_BUILT;
#else
    return "tavik-server";
#endif
}

TavikServer::TavikServer(std::vector<std::string> args)
    : m_child(tavik_server_program(), on_a_free_port(std::move(args)))
{
    // Without a line in time the object is still made, with zero ports and empty strings.
    if (auto line = m_child.line(std::chrono::seconds(10))) {
        m_listening = *line;
        m_port = port_in(*line);
        // "..., QUIC on 127.0.0.1:<port> pin <pin>"
        if (auto quic = line->find(", QUIC on "); quic != std::string::npos) {
            // Cutting the line here keeps the first port out of the search.
            m_quic_port = port_in(line->substr(quic));
            // The mark is five characters long, so the pin starts at pin + 5 and runs to the
            // line's end.
            if (auto pin = line->find(" pin ", quic); pin != std::string::npos)
                m_pin = line->substr(pin + 5);
        }
    }
}

std::string TavikServer::url(std::string_view path, std::string_view scheme) const
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<std::string> tls_arguments(TempDir const& dir, TestCertificates const& certificates)
{
    std::ofstream(dir / "cert.pem") << certificates.certificate;
    std::ofstream(dir / "key.pem") << certificates.key;
    return { "--cert=" + (dir / "cert.pem").string(), "--key=" + (dir / "key.pem").string() };
}

}
