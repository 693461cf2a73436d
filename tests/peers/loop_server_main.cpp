// loop_server: a touch-loop server for the end-to-end runs, on 127.0.0.1 only.
//
//   loop_server --record=FILE [--values=JSON] [--version=N] [--seconds=N]
//
// Prints "loop server on <port>" once it listens, writes one line per request it heard to FILE ("GET /controls",
// "POST /client <body>", "POST /wrong <n> bytes"), answers /controls with the values and version given (tag
// "v<N>"), and stops by itself after the seconds given (60 by default), or on SIGTERM or SIGINT; the file holds
// everything heard once it has stopped.

#include "tests/peers/loop_server.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::atomic<bool> g_stop { false };

void stop(int)
{
    g_stop = true;
}

std::string value_of(int argc, char** argv, std::string_view key, std::string fallback)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view const arg = argv[i];
        if (arg.starts_with(key))
            return std::string(arg.substr(key.size()));
    }
    return fallback;
}

}

int main(int argc, char** argv)
{
    std::string const record = value_of(argc, argv, "--record=", "");
    if (record.empty()) {
        std::cerr << "loop_server: --record=FILE is needed\n";
        return 2;
    }
    std::string const version = value_of(argc, argv, "--version=", "1");
    std::string const said_seconds = value_of(argc, argv, "--seconds=", "60");
    int seconds = 60;
    std::from_chars(said_seconds.data(), said_seconds.data() + said_seconds.size(), seconds);
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);

    tavik::test::LoopServer server;
    server.set_controls(value_of(argc, argv, "--values=", "{}"), version, "\"v" + version + "\"");
    std::ofstream out(record);
    std::cout << "loop server on " << server.port() << std::endl;

    std::size_t written = 0;
    auto const write_heard = [&] {
        auto const heard = server.heard();
        for (; written < heard.size(); ++written) {
            auto const& h = heard[written];
            out << h.method << ' ' << h.path;
            if (h.path == "/client")
                out << ' ' << h.body;
            else if (h.path == "/wrong")
                out << ' ' << h.body.size() << " bytes";
            out << '\n';
        }
        out.flush();
    };
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && std::chrono::steady_clock::now() < end) {
        write_heard();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // What came in since the last pass is written too, so a stopped server's file is whole.
    write_heard();
    return 0;
}
