// The built client as a person meets it from a terminal: its answers to --help and --version, the word it reads
// nowhere, the words after "--", and what it prints when its server is down. The client's path comes in
// TAVIK_PROGRAM.

#include "src/app/command_line.h"
#include "src/app/version.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string program()
{
    char const* path = std::getenv("TAVIK_PROGRAM");
    return path ? path : "tavik";
}

// A port on 127.0.0.1 that nothing listens on: bound once to learn a free one, then let go.
int closed_port()
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

struct Ran {
    std::optional<int> code;
    std::vector<std::string> out;
    std::vector<std::string> errors;
};

// Runs the client to its end (a smoke run ends by itself), at most `bound`.
Ran run(std::vector<std::string> args, std::chrono::seconds bound = 30s)
{
    tavik::test::ChildProcess tavik(program(), args, tavik::test::ChildProcess::Errors::Kept);
    EXPECT_TRUE(tavik.started());
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!tavik.line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
            break;
    }
    Ran ran;
    ran.code = tavik.wait(10s);
    ran.out = tavik.lines();
    ran.errors = tavik.error_lines();
    return ran;
}

std::string joined(std::vector<std::string> const& lines)
{
    std::string text;
    for (auto const& line : lines)
        text += line + "\n";
    return text;
}

}

TEST(ServerDown, TheClientSaysWhereItDialledWhyItFailedAndWhenItDialsAgain)
{
    int const port = closed_port();
    ASSERT_GT(port, 0);
    tavik::test::TempDir dir;
    std::string const url = "ws://127.0.0.1:" + std::to_string(port) + "/ws";
    tavik::test::ChildProcess tavik(program(),
        { "--headless", "--server=127.0.0.1:" + std::to_string(port), "--user-dir=" + (dir / "user").string() });
    ASSERT_TRUE(tavik.started());
    std::string const failed = "net: the WebSocket to " + url + " did not open (refused: connecting to 127.0.0.1:"
        + std::to_string(port) + ": Connection refused)";
    std::string const again = "net: dialling " + url + " again, ";
    // The core dials again a few seconds after a failure; the bound only stops a client that never does.
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    auto const has_again = [&] {
        auto const& lines = tavik.lines();
        return std::any_of(lines.begin(), lines.end(), [&](auto const& l) { return l.starts_with(again); });
    };
    while (!has_again() && std::chrono::steady_clock::now() < deadline) {
        if (!tavik.line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
            break;
    }
    auto const lines = tavik.lines();
    (void)tavik.terminate(10s);

    auto const first = std::find(lines.begin(), lines.end(), failed);
    ASSERT_NE(first, lines.end()) << joined(lines);
    auto const next = std::find_if(first, lines.end(), [&](auto const& l) { return l.starts_with(again); });
    ASSERT_NE(next, lines.end()) << joined(lines);
    EXPECT_TRUE(next->ends_with(" s after the last dial did not open")) << *next;
    double const seconds = std::atof(next->substr(again.size()).c_str());
    EXPECT_GE(seconds, 1.0) << "the core waits before it dials again";
    EXPECT_LE(seconds, 10.0);
}

TEST(CommandLine, EachAnswerLineAndExitCode)
{
    tavik::test::TempDir dir;
    std::string const user = "--user-dir=" + (dir / "user").string();
    std::string const bogus = tavik::app::CommandLine::unread_line("--bogus");
    std::string const found = "smoke: match_found on ";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int code;
        // The whole output, or, for a smoke run, the start of its last line.
        std::vector<std::string> out;
        std::vector<std::string> errors;
    };
    std::vector<Case> const cases {
        { "help", { "--help", "--bogus" }, 0, tavik::app::CommandLine::help_lines(), {} },
        { "version", { "--version" }, 0, { std::string(tavik::app::version_line()) }, {} },
        { "help before the end of options only", { "--version", "--", "--help" }, 0,
            { std::string(tavik::app::version_line()) }, {} },
        { "a word read by none", { "--headless", "--local", "--smoke", "--bogus", user }, 0, { found }, { bogus } },
        { "words after --", { "--headless", "--local", "--smoke", user, "--", "--bogus", "whatever" }, 0, { found },
            {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Ran const ran = run(c.args);
        EXPECT_EQ(ran.code, c.code) << joined(ran.out) << joined(ran.errors);
        EXPECT_EQ(ran.errors, c.errors);
        if (c.out.size() == 1 && c.out[0] == found) {
            ASSERT_FALSE(ran.out.empty());
            EXPECT_TRUE(ran.out.back().starts_with(found)) << joined(ran.out);
        } else {
            EXPECT_EQ(ran.out, c.out);
        }
    }
}
