/*
 * Runs a program with its output on pipes, cuts the bytes into lines and collects its exit status.
 * The constructor leaves the process id and the read ends that the other methods work on.
 * terminate() signals and then hands over to wait(), which marks the child reaped; after that
 * neither signals again, since the system may give the id to another process.
 */
#include "tests/fakes/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <thread>
#include <utility>

extern char** environ;

namespace tavik::test {

ChildProcess::ChildProcess(std::string const& program, std::vector<std::string> const& args, Errors errors)
{
    int pipe_ends[2];
    // Close-on-exec keeps these descriptors out of the started program; the copies dup2 makes on
    // its standard channels do not carry the flag and stay open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return;
    int err_ends[2] = { -1, -1 };
    if (errors == Errors::Kept && ::pipe2(err_ends, O_CLOEXEC) != 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    if (err_ends[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_ends[1], STDERR_FILENO);
    std::vector<std::string> words { program };
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of `words`, which must not change until the spawn call
    // is done.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    // The write ends are closed here too, because a read sees the end of output only once no
    // process holds one open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    m_out = pipe_ends[0];
    if (err_ends[1] >= 0) {
        ::close(err_ends[1]);
        // Non-blocking, so error_lines() comes back when the pipe is empty instead of waiting on a
        // running child.
        m_err = err_ends[0];
        ::fcntl(m_err, F_SETFL, ::fcntl(m_err, F_GETFL) | O_NONBLOCK);
    }
}

std::vector<std::string> const& ChildProcess::error_lines()
{
    char buffer[4096];
    for (ssize_t n = 0; m_err >= 0 && (n = ::read(m_err, buffer, sizeof buffer)) > 0;)
        m_err_pending.append(buffer, static_cast<std::size_t>(n));
    for (auto at = m_err_pending.find('\n'); at != std::string::npos; at = m_err_pending.find('\n')) {
        m_err_lines.push_back(m_err_pending.substr(0, at));
        m_err_pending.erase(0, at + 1);
    }
    // An unfinished line is given out only after the child is reaped, and the exchange empties it
    // so a second call does not add it again.
    if (m_reaped && !m_err_pending.empty())
        m_err_lines.push_back(std::exchange(m_err_pending, {}));
    return m_err_lines;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped)
        (void)terminate(std::chrono::seconds(5));
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
}

std::optional<std::string> ChildProcess::line(std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Buffered text is served before the clock is looked at: after one read of "a\nb\nc", two
        // calls give "a" and "b" without polling, and "c" waits for its newline.
        if (auto at = m_pending.find('\n'); at != std::string::npos) {
            std::string line = m_pending.substr(0, at);
            m_pending.erase(0, at + 1);
            m_lines.push_back(line);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd p { m_out, POLLIN, 0 };
        // A time-out or an interrupted poll goes round again, where the deadline decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<int> ChildProcess::terminate(std::chrono::milliseconds limit)
{
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    ::kill(m_pid, SIGTERM);
    return wait(limit);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit)
{
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, zero means the child still runs. An ended child keeps its id until it is
    // waited for, so the kill below still hits the right process.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_reaped = true;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Set before the last output is drained; line() stores what it reads in m_lines, so the text
    // outlives this loop.
    m_reaped = true;
    // What it still wrote before it ended.
    while (line(std::chrono::milliseconds(50))) { }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

int port_in(std::string const& line)
{
    auto at = line.find("127.0.0.1:");
    if (at == std::string::npos)
        return 0;
    at += 10;
    int port = 0;
    std::from_chars(line.data() + at, line.data() + line.size(), port);
    return port;
}

}
