#include "engine/os/process.h"

#include <cerrno>
#include <climits>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine {

std::string executable_path(std::string const& program)
{
#if defined(__linux__)
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
#endif
    return program;
}

int replace_process(std::string const& path, std::vector<std::string> const& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto const& word : argv)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    execv(path.c_str(), pointers.data());
    return errno;
}

bool open_address(std::string const& address)
{
#if defined(__APPLE__)
    char const* opener = "open";
#else
    char const* opener = "xdg-open";
#endif
    std::vector<char*> argv { const_cast<char*>(opener), const_cast<char*>(address.c_str()), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Reaped by a thread of its own, so the app never waits for the browser and leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}
