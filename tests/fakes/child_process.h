#pragma once

// A program started by a test, with its standard output read line by line: the end-to-end tests start
// tavik-server and wait for its listening line. The child is ended by its own id (SIGTERM, then SIGKILL after a
// bound) when the object goes, so no test leaves one behind.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavik::test {

class ChildProcess {
public:
    // What becomes of its error channel: the test's own, or kept to be read with error_lines().
    enum class Errors { Shared, Kept };

    // Starts `program` with `args` (no shell). Check started().
    ChildProcess(std::string const& program, std::vector<std::string> const& args, Errors errors = Errors::Shared);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The next line of its standard output, waiting at most `limit`; nothing on a time-out or at its end.
    std::optional<std::string> line(std::chrono::milliseconds limit);
    // Every line read so far.
    std::vector<std::string> const& lines() const { return m_lines; }
    // With Errors::Kept: every line it wrote to its error channel so far (a last unfinished one once it ended).
    std::vector<std::string> const& error_lines();

    // Waits at most `limit` for it to end by itself; its exit code, or nothing when it did not end (it is
    // killed then) or ended by a signal.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Sends SIGTERM, then waits as wait() does.
    std::optional<int> terminate(std::chrono::milliseconds limit);

private:
    pid_t m_pid { -1 };
    int m_out { -1 };
    int m_err { -1 };
    std::string m_pending;
    std::string m_err_pending;
    std::vector<std::string> m_err_lines;
    std::vector<std::string> m_lines;
    bool m_reaped { false };
};

// The port in a line such as "... ws://127.0.0.1:40123/ws ..."; 0 when there is none.
int port_in(std::string const& line);

}
